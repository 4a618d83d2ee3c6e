// File and folder services of the support library, on POSIX.
#include "platform/support/support_files.h"

#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies the whole path with its terminating zero or leaves an empty string, so a cut-off path is
// not handed on. "/home/a" has 7 characters and needs a size of 8.
bool path_into(const std::string& text, char* out, int32_t size)
{
    if (!out || size <= 0)
        return false;
    if (text.size() + 1 > static_cast<size_t>(size)) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// A single write may accept just part of the data, so the loop goes on from where it stopped. A
// result of 0 counts as failure, as repeating it might not end.
bool write_fully(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies a regular file into a target made for it (refused when one exists); a copy that
// fails half-way takes its partial target with it.
bool copy_into_new(const char* source, const char* target)
{
    const int in = ::open(source, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    // Asked of the open descriptor, so the answer concerns the very file that is read below.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // O_EXCL makes the creation itself the existence check. The source's permission bits are
    // passed on, less those the process's umask removes.
    const int out = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!write_fully(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    // A delayed write error may first show at close, so its result counts. The call stands before
    // `&& ok` so that it runs after a failed copy too.
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok)
        ::unlink(target);
    return ok;
}

}  // namespace

bool WINAPI_MoveFile(const char* source, const char* target, int32_t)
{
    if (!source || !target || !*source || !*target)
        return false;
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EXDEV) {
        // Another file system: the whole copy first, then the source goes.
        if (!copy_into_new(source, target))
            return false;
        ::unlink(source);
        return true;
    }
    // EINVAL and ENOSYS can mean the no-replace rename is not supported here, so another way is
    // tried; other errors, such as an existing target, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: a hard link is refused when the target exists.
    struct stat st {};
    // Folders cannot be hard-linked, so they stop here.
    if (::lstat(source, &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (::link(source, target) != 0) {
        if (errno == EXDEV && copy_into_new(source, target)) {
            ::unlink(source);
            return true;
        }
        return false;
    }
    ::unlink(source);
    return true;
}

int32_t WINAPI_rmdir(const char* path)
{
    if (!path || !*path)
        return -1;
    struct stat st {};
    if (::lstat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return ::rmdir(path) == 0 ? 0 : -1;
}

bool WINAPI_GetPersonalFolderPath(char* out, int32_t size)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    std::string path = folder.toStdString();
    // Stops at one character, so the root folder stays "/" while "/home/u/" becomes "/home/u".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path_into(path, out, size);
}

int16_t support_private_temp_folder(char* out, int32_t size)
{
    const char* base = std::getenv("TMPDIR");
    if (!base || !*base)
        base = "/tmp";
    std::string folder = std::string(base) + "/zentrel-" + std::to_string(::getuid());
    // An existing entry of that name is no failure yet; the checks below decide whether it may be
    // used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return -36;
    struct stat st {};
    // The mask 077 covers the group's and others' bits: 0700 passes, while 0750 leaves 050 and is
    // refused.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return -54;
    return path_into(folder, out, size) ? 0 : -37;
}

int32_t support_processor_count()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // A process limited to 2 of 8 processors gets 2. When the affinity cannot be read, the count
    // of processors online stands in, and 1 if that fails too.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int32_t>(online) : 1;
}
