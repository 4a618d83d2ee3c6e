#include "app/services/app_source_check.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// The longest path a caller may give: what a file record (tb_fsspec) holds.
constexpr size_t source_path_max = 1023;

const char* kind_name(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return "a folder";
    case S_IFIFO: return "a FIFO";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    case S_IFLNK: return "a symbolic link";
    default: return nullptr;
    }
}

// File systems whose files the kernel makes up as they are read: their sizes say nothing,
// and some (/proc/self/mem) read the reader itself.
bool is_kernel_file_system(const struct statfs& fs)
{
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case BPF_FS_MAGIC:
        return true;
    default:
        return false;
    }
}

std::string named(const std::string& path)
{
    return "\"" + path + "\"";
}

}  // namespace

std::string app_source_refusal(const std::string& path)
{
    if (path.empty())
        return "no file was named";
    if (path.find('\0') != std::string::npos)
        return "the path holds a NUL byte";
    if (path.size() > source_path_max)
        return "the path is " + std::to_string(path.size()) + " bytes long; at most " +
               std::to_string(source_path_max) + " are taken";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return named(path) + " cannot be found: " + std::strerror(errno);
    if (const char* kind = kind_name(st.st_mode))
        return named(path) + " is " + kind + ", not a file";
    // Opened without waiting (a FIFO swapped in since the look would block) and only to learn
    // whether it can be read and where it lies.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return named(path) + " cannot be read: " + std::strerror(errno);
    struct stat opened {};
    struct statfs fs {};
    const bool looked = fstat(fd, &opened) == 0 && fstatfs(fd, &fs) == 0;
    close(fd);
    if (!looked)
        return named(path) + " cannot be read";
    if (!S_ISREG(opened.st_mode))
        return named(path) + " is " + (kind_name(opened.st_mode) ? kind_name(opened.st_mode) : "no file") +
               ", not a file";
    if (is_kernel_file_system(fs))
        return named(path) + " is a file the kernel makes up (/proc, /sys), not a media file";
    return std::string();
}
