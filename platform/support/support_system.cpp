// System information, the data folder and the debug file.
#include "platform/support/support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The first variable that is set and not empty decides: ZENTREL_HOME is taken as it stands, the
// other two get a subfolder, as in HOME=/home/user giving /home/user/.local/share/Zentrel. The
// folder is created on the way; an empty result means there is none to use, and callers must check
// for it.
std::string support_data_folder()
{
    fs::path folder;
    if (const char* home = std::getenv("ZENTREL_HOME"); home && *home) {
        folder = home;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        folder = fs::path(xdg) / "Zentrel";
    } else if (const char* user = std::getenv("HOME"); user && *user) {
        folder = fs::path(user) / ".local/share/Zentrel";
    } else {
        return "";
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec && !fs::is_directory(folder))
        return "";
    return folder.string();
}

// Reports the fixed version 10.0 whatever the system; either pointer may be null.
int16_t WINAPI_GetOSVersionInfo(int32_t* major, int32_t* minor)
{
    if (major)
        *major = 10;
    if (minor)
        *minor = 0;
    return 0;
}

int32_t WINAPI_GetScreenBitDepth()
{
    const int32_t depth = w32_screen_depth();
    return depth > 0 ? depth : 32;
}

namespace {

constexpr const char* deleted_mark = " (deleted)";

// Device and inode together identify a file, whatever path leads to it. A path that cannot be
// looked up counts as different.
bool same_file(const std::string& path, const struct stat& info)
{
    struct stat other {};
    return stat(path.c_str(), &other) == 0 && other.st_dev == info.st_dev && other.st_ino == info.st_ino;
}

}  // namespace

std::string support_program_path()
{
    std::error_code ec;
    std::string path = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec)
        return "";
    // A program file replaced or removed while this copy runs is shown with a mark after its
    // path; the program is still the one started from that path. A file whose own name ends
    // with the mark is told apart by being the running program itself.
    const size_t mark = std::strlen(deleted_mark);
    // stat on /proc/self/exe reaches the running file even after its name is gone. "/opt/app
    // (deleted)" is cut by 10 characters to "/opt/app" unless the file at the full path is the
    // running one; if stat fails, the path stays as read.
    struct stat running {};
    if (path.size() > mark && path.compare(path.size() - mark, mark, deleted_mark) == 0 &&
        stat("/proc/self/exe", &running) == 0 && !same_file(path, running))
        path.resize(path.size() - mark);
    return path;
}

// Cuts the path to fit and ends it with a zero: with size 5, "/opt/app" gives "/opt" and the
// result 4. The result counts bytes without the zero and is 0 when the path is unknown.
int32_t WINAPI_GetModuleFilename(w32_hinstance, char* out, int32_t size)
{
    if (!out || size <= 0)
        return 0;
    const std::string path = support_program_path();
    const size_t n = std::min(path.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, path.data(), n);
    out[n] = '\0';
    return static_cast<int32_t>(n);
}

// Tests whether the data folder can be written, not where the program lies; having no data folder
// counts as read-only.
bool WINAPI_IsModuleOnReadOnlyMedia(w32_hinstance)
{
    const std::string folder = support_data_folder();
    return folder.empty() || access(folder.c_str(), W_OK) != 0;
}

int16_t WINAPI_GetRegistryEntry(const char* key, const char* value_name, int32_t* value)
{
    return w32_registry_get_int(key, value_name, value);
}

std::string support_debug_file_path()
{
    const std::string folder = support_data_folder();
    return folder.empty() ? std::string() : folder + "/Zentrel Debug.txt";
}

// The file is opened and closed for each line, so a line has left the program's buffers before the
// call returns and is not lost in a later crash.
void WINAPI_DebugFile_Add(const char* line)
{
    const std::string path = support_debug_file_path();
    if (path.empty() || !line)
        return;
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

void WINAPI_DebugFile_Clear()
{
    const std::string path = support_debug_file_path();
    if (path.empty())
        return;
    // Opening with "w" empties the file, or creates an empty one.
    if (FILE* f = std::fopen(path.c_str(), "w"))
        std::fclose(f);
}

int16_t WINAPI_QTMLRegisterPrivateComponents_Init(w32_hinstance)
{
    return 0;
}

int16_t WINAPI_QTMLRegisterPrivateComponents_Cleanup()
{
    return 0;
}
