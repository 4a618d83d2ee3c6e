/*
 * Answers folder queries, makes temporary files and passes moves and removals to the platform
 * layer. The folder queries build a whole path first and hand it over through copy_into, which
 * never delivers a shortened one. Temporary names come from a counter shared by the whole process,
 * and creating the file is itself the test that its name is free.
 */
#include "controls/shell_files.h"

#include "platform/support/support.h"
#include "platform/support/support_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names made in this run; the value used is the one before the increase.
uint32_t g_temp_counter = 0;

// Bounds the search, so a folder full of matching names ends in -48 instead of a very long loop.
constexpr int32_t temp_name_tries = 1000;

// The first byte is the length: 3, 'a', 'b', 'c' gives "abc". No terminator is needed, and null
// gives an empty string.
std::string pstr_text(const unsigned char* p)
{
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

// All or nothing: "/tmp/" needs 6 bytes with its terminator, so a size of 5 leaves an empty
// string, not a cut path that names another folder.
void copy_into(const std::string& text, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return;
    if (text.size() + 1 > static_cast<size_t>(size)) {
        buffer[0] = '\0';
        return;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

}  // namespace

void sys_get_temp_path(char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return;
    char folder[4096];
    if (support_private_temp_folder(folder, sizeof folder) != 0) {
        buffer[0] = '\0';
        return;
    }
    copy_into(std::string(folder) + "/", buffer, size);
}

void sys_get_system_dir(char* buffer, int32_t size)
{
    std::string path = support_program_path();
    const size_t slash = path.find_last_of('/');
    // "/opt/app/run" gives "/opt/app". "/run" keeps its one slash and gives "/", while a path
    // without a slash gives empty text.
    path = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    copy_into(path, buffer, size);
}

void sys_get_documents_dir(char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return;
    char folder[4096];
    if (!WINAPI_GetPersonalFolderPath(folder, sizeof folder)) {
        buffer[0] = '\0';
        return;
    }
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    copy_into(path, buffer, size);
}

int16_t temp_file_name(char* folder, char* out, int32_t out_size, const char* extension)
{
    if (!out || out_size <= 0)
        return -50;
    // Cleared before anything can fail, so each error return below leaves an empty path.
    out[0] = '\0';
    char ext[12];
    std::snprintf(ext, sizeof ext, "%s", extension && *extension ? extension : "tmp");
    std::string dir;
    if (folder && *folder) {
        const size_t n = std::strlen(folder);
        // The length test keeps the root folder "/" from becoming empty. The cut is made in the
        // caller's own buffer, which must be writable.
        if (n > 1 && folder[n - 1] == '/')
            folder[n - 1] = '\0';
        dir = folder;
    } else {
        char temp[4096];
        if (int16_t error = support_private_temp_folder(temp, sizeof temp))
            return error;
        dir = temp;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -43;
    if (dir != "/")
        dir += '/';
    for (int32_t attempt = 0; attempt < temp_name_tries; ++attempt) {
        const std::string path = dir + "Zentrel" + std::to_string(g_temp_counter++) + "." + ext;
        // Tested before the file is made, so a path that does not fit leaves nothing on disk, and
        // the copy below stays within the buffer.
        if (path.size() + 1 > static_cast<size_t>(out_size))
            return -37;
        // Made here, new: a name someone placed in the folder (a file or a link to one
        // elsewhere) is passed over rather than opened.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(out, path.c_str(), path.size() + 1);
            return 0;
        }
        // Only a taken name is worth another try. A folder that vanished after the check above
        // gives -43, and other failures give -36.
        if (errno != EEXIST)
            return errno == ENOENT || errno == ENOTDIR ? int16_t(-43) : int16_t(-36);
    }
    return -48;
}

bool file_move(const unsigned char* source, const unsigned char* target, int32_t option)
{
    if (!source || !target)
        return false;
    // The temporary strings live until the call returns, so both pointers are valid throughout the
    // move.
    return WINAPI_MoveFile(pstr_text(source).c_str(), pstr_text(target).c_str(), option);
}

int16_t folder_delete(const unsigned char* path)
{
    if (!path)
        return -1;
    return WINAPI_rmdir(pstr_text(path).c_str()) == 0 ? 0 : -1;
}

int32_t sys_processor_count()
{
    return support_processor_count();
}
