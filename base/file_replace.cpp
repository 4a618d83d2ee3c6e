/*
 * Replaces a text file by removing the old one, writing the new bytes in a single call and turning
 * a failure into a platform code.
 */
#include "base/file_replace.h"

#include <cerrno>
#include <cstdio>

namespace {

int16_t platform_code(int error)
{
    switch (error) {
    case ENOSPC:
    case EFBIG:
        return -34;
    case ENOENT:
    case ENOTDIR:
        return -120;
    case EACCES:
    case EPERM:
    case EROFS:
        return -54;
    default:
        return -36;
    }
}

}  // namespace

file_replace_result file_replace_text(const std::string& path, const std::string& text, int16_t* code)
{
    *code = 0;
    std::remove(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *code = platform_code(errno);
        return file_replace_result::not_created;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose can change errno, so a write error is saved before the close.
    const int write_error = written ? 0 : errno;
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        *code = platform_code(written ? errno : write_error);
        std::remove(path.c_str());
        return file_replace_result::not_written;
    }
    return file_replace_result::done;
}
