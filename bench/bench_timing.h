// Helpers the benchmarks share: wall seconds and milliseconds, the median of runs, a shell
// command, the best of three runs (the machine may be shared), and files and command output.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Milliseconds on the steady clock, for steps timed in-process.
inline double now_ms()
{
    return std::chrono::duration<double, std::milli>(clock_type::now().time_since_epoch()).count();
}

// The middle of the runs (the upper one of an even count): a shared machine's slow runs fall
// to one side.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Wall seconds of one shell command; a failure is said on stderr.
inline double time_command(const std::string& command)
{
    const auto start = clock_type::now();
    if (!run(command))
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return seconds_since(start);
}

// A path quoted for the shell, a whole file's bytes, and what a command printed.
inline std::string quoted_path(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline std::vector<uint8_t> read_all(const std::filesystem::path& p)
{
    // One read of the whole file: a character-by-character copy costs more than the work timed.
    std::error_code error;
    const auto size = std::filesystem::file_size(p, error);
    std::vector<uint8_t> bytes(error ? 0 : size_t(size));
    std::ifstream in(p, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

inline std::string output_of(const std::string& command)
{
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

// Wall and CPU seconds (user + system) and peak memory of a whole process, or of work done in
// this process (CPU and peak of this process).
struct usage {
    double wall = 0;
    double cpu = 0;
    long peak_kb = 0;
    bool ok = false;
};

inline double cpu_seconds(const rusage& r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// One shell command as a child process, measured by the kernel's accounting of that child.
inline usage measure_command(const std::string& command)
{
    usage u;
    const auto start = clock_type::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage r{};
    if (pid > 0 && wait4(pid, &status, 0, &r) == pid) {
        u.wall = seconds_since(start);
        u.cpu = cpu_seconds(r);
        u.peak_kb = r.ru_maxrss;
        u.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!u.ok)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return u;
}

// What ffprobe reads of a movie's picture stream: codec, size, pixel layout, rate and frames
// counted by decoding; the comparison that a ratio needs.
inline std::string picture_stream_of(const std::filesystem::path& movie)
{
    return output_of("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                     "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames -of default=nw=1 " +
                     quoted_path(movie) + " | grep -E '^(codec_name|width|height|pix_fmt|r_frame_rate|nb_read_frames)='"
                     " | paste -sd,");
}

template <typename F>
double best_of_three(F f)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, f());
    return best;
}

}  // namespace bench
