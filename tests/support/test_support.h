// Helpers shared by every test runner: temporary folders, whole-file reads and writes,
// running a command line and locating fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zt {

namespace fs = std::filesystem;

// A fresh folder removed with everything in it when the object goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

std::vector<uint8_t> read_file(const fs::path& path);
std::string read_text(const fs::path& path);
void write_file(const fs::path& path, const std::vector<uint8_t>& bytes);
void write_text(const fs::path& path, const std::string& text);

// Runs a shell command line; returns its exit status and fills `output` with what it
// printed on standard output when given.
int run(const std::string& command, std::string* output = nullptr);

// True when a program of that name is on the PATH.
bool have_program(const std::string& name);

// What GStreamer's QuickTime demuxer posts when it reads a reference movie: the "redirect"
// element message of each alternate, as its bus logs them ("new-location=(string)…,
// minimum-bitrate=(int)…"), with the log's backslashes and quotes taken out. The bus logs a
// message as it is posted, so nothing depends on whether gst-launch prints it before the
// error that follows (it does not always); a try that hangs at that error ends after a minute.
std::string gstreamer_redirects(const fs::path& movie);

// tests/fixtures/<name>
fs::path fixture(const std::string& name);

// The folder of the running test program (the application's resource file sits there).
fs::path bin_dir();

// The private data folder the running test has to itself (ZENTREL_HOME), empty when it starts.
fs::path home_dir();

// Ends a copy of the runner that a test started to play a part, with its exit status, at once
// (none of the test's own teardown runs), after removing the data folders it was given.
[[noreturn]] void end_role(int status);
// Removes those folders only, for a copy that is to end by a signal.
void remove_role_folders();

// The most memory the test process has held since the running test started, in bytes (its
// peak resident size), so a test can bound what a large input costs.
int64_t peak_memory_bytes();
// Starts the peak over from the present size (each test start does it).
void reset_peak_memory();
// The bound such tests use: a fixed allowance for the program and its sanitizer, and a
// generous multiple of the input.
inline int64_t memory_bound(int64_t input_bytes)
{
    return 256ll * 1024 * 1024 + 64 * input_bytes;
}

// Frame f of a scene in which little changes, as 32-bit pixels: a still gradient with a bright
// block moving across it, so that compressors make difference frames.
void moving_block(uint8_t* pixels, int width, int height, int f);

}  // namespace zt
