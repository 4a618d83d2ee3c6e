// Open files: the table of reference numbers and reading, writing and positioning in the data
// part or the companion of a file.
#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_files_internal.h"

#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tb_files_detail;

namespace {

// An open file: its descriptor and whether it may be written.
struct open_file {
    // A negative descriptor marks a free slot; open_path and file_of both test for it.
    int fd = -1;
    // Kept so that writing and resizing can be refused with tb_err_wrperm before any system call
    // is made.
    bool writable = false;
};

// Reference numbers are 1 .. table size; 0 and negatives are never handed out.
constexpr int max_open_files = 128;
std::array<open_file, max_open_files> g_open_files;

// Turns a reference number into its table entry: 5 is index 4. A number out of range or already
// closed gives null, which callers answer with tb_err_rfnum. A closed number can be handed out
// again, so it must not be kept after tb_fs_close.
open_file* file_of(int16_t ref)
{
    if (ref < 1 || ref > max_open_files || g_open_files[ref - 1].fd < 0)
        return nullptr;
    return &g_open_files[ref - 1];
}

// An unknown permission opens for reading, which agrees with the writable flag open_path sets.
int open_flags(int8_t perm)
{
    switch (perm) {
    case tb_perm_write: return O_WRONLY;
    case tb_perm_rdwr: return O_RDWR;
    default: return O_RDONLY;
    }
}

// Opens `path` and enters it in the table.
int16_t open_path(const std::string& path, int8_t perm, bool create, int16_t* ref)
{
    // The lowest free slot is found before the file is opened, so a full table neither opens nor
    // creates anything.
    int slot = 0;
    while (slot < max_open_files && g_open_files[slot].fd >= 0)
        ++slot;
    if (slot == max_open_files)
        return tb_err_tmfo;
    // Opened without blocking, so that a pipe or a device is refused rather than waited on
    // for ever; only regular files are read and written here.
    int flags = open_flags(perm) | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) {
        // Saved at once because path_exists makes calls of its own that change errno. If the entry
        // does exist, as with a link whose target is missing, the saved error is translated below.
        int error_number = errno;
        int16_t code;
        if (error_number == ENOENT && !path_exists(path, &code))
            return code;
        // A pipe without a reader answers ENXIO to a non-blocking open for writing.
        if (error_number == ENXIO)
            return tb_err_not_file;
        return tb_errno_code(error_number);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return S_ISDIR(st.st_mode) ? tb_err_param : tb_err_not_file;
    }
    // Non-blocking mode was wanted just for the open itself; the file's other status flags are
    // kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The slot is taken only now, so every failure above leaves the table as it was.
    g_open_files[slot].fd = fd;
    g_open_files[slot].writable = perm == tb_perm_write || perm == tb_perm_rdwr;
    *ref = static_cast<int16_t>(slot + 1);
    return tb_no_err;
}

int16_t file_size(const open_file* file, int64_t* size)
{
    struct stat st;
    if (fstat(file->fd, &st) != 0)
        return tb_errno_code(errno);
    *size = st.st_size;
    return tb_no_err;
}

}  // namespace

int16_t tb_open_df(const tb_fsspec* file_spec, int8_t perm, int16_t* ref)
{
    if (!file_spec || !ref)
        return tb_err_param;
    if (file_spec->name[0] == 0)
        return tb_err_bdnam;
    return open_path(spec_path(file_spec), perm, false, ref);
}

int16_t tb_open_rf(const tb_fsspec* file_spec, int8_t perm, int16_t* ref)
{
    if (!file_spec || !ref)
        return tb_err_param;
    if (file_spec->name[0] == 0)
        return tb_err_bdnam;
    std::string path = spec_path(file_spec);
    int16_t code;
    if (!path_exists(path, &code))
        return code;
    std::string companion = existing_companion(path);
    // A companion found under another letter case is opened as it is; a new one gets the exact
    // ".#res" form.
    if (companion.empty())
        companion = companion_path(path);
    return open_path(companion, perm, perm != tb_perm_read, ref);
}

int16_t tb_fs_read(int16_t ref, int32_t* count, void* buffer)
{
    open_file* file = file_of(ref);
    if (!file)
        return tb_err_rfnum;
    // A null buffer is accepted when nothing is to be read.
    if (!count || *count < 0 || (!buffer && *count > 0))
        return tb_err_param;
    int32_t wanted = *count;
    int32_t done = 0;
    // One read may return less than asked, so it is repeated until the count is met or the end
    // comes. With 100 wanted and 60 left, the first read gives 60, the next 0, and the caller gets
    // a count of 60 with tb_err_eof.
    while (done < wanted) {
        ssize_t got = read(file->fd, static_cast<char*>(buffer) + done, static_cast<size_t>(wanted - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *count = done;
            return tb_errno_code(errno);
        }
        if (got == 0)
            break;
        done += static_cast<int32_t>(got);
    }
    *count = done;
    return done < wanted ? int16_t(tb_err_eof) : int16_t(tb_no_err);
}

int16_t tb_fs_write(int16_t ref, int32_t* count, const void* buffer)
{
    open_file* file = file_of(ref);
    if (!file)
        return tb_err_rfnum;
    if (!count || *count < 0 || (!buffer && *count > 0))
        return tb_err_param;
    if (!file->writable) {
        *count = 0;
        return tb_err_wrperm;
    }
    int32_t wanted = *count;
    int32_t done = 0;
    while (done < wanted) {
        ssize_t put = write(file->fd, static_cast<const char*>(buffer) + done, static_cast<size_t>(wanted - done));
        if (put < 0 && errno == EINTR)
            continue;
        // The count tells how much was written before the failure; the mark stands after those
        // bytes.
        if (put < 0) {
            *count = done;
            return tb_errno_code(errno);
        }
        done += static_cast<int32_t>(put);
    }
    *count = done;
    return tb_no_err;
}

int16_t tb_get_eof(int16_t ref, int32_t* eof)
{
    open_file* file = file_of(ref);
    if (!file)
        return tb_err_rfnum;
    if (!eof)
        return tb_err_param;
    // Held in 64 bits so that a file beyond 2^31 - 1 bytes is reported as that limit and does not
    // turn negative.
    int64_t size = 0;
    if (int16_t err = file_size(file, &size))
        return err;
    *eof = static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size);
    return tb_no_err;
}

// Cuts the file, or extends it with zero bytes when eof lies beyond the present end.
int16_t tb_set_eof(int16_t ref, int32_t eof)
{
    open_file* file = file_of(ref);
    if (!file)
        return tb_err_rfnum;
    if (eof < 0)
        return tb_err_param;
    if (!file->writable)
        return tb_err_wrperm;
    if (ftruncate(file->fd, eof) != 0)
        return tb_errno_code(errno);
    // The mark never stays past the end.
    off_t mark = lseek(file->fd, 0, SEEK_CUR);
    // Resizing does not move the mark: with the mark at 500 and a new end of 200, it is brought
    // back to 200.
    if (mark > eof)
        lseek(file->fd, eof, SEEK_SET);
    return tb_no_err;
}

int16_t tb_get_fpos(int16_t ref, int32_t* position)
{
    open_file* file = file_of(ref);
    if (!file)
        return tb_err_rfnum;
    if (!position)
        return tb_err_param;
    // A seek by 0 from the current position reports the mark without moving it.
    off_t mark = lseek(file->fd, 0, SEEK_CUR);
    if (mark < 0)
        return tb_errno_code(errno);
    *position = static_cast<int32_t>(mark > INT32_MAX ? INT32_MAX : mark);
    return tb_no_err;
}

int16_t tb_set_fpos(int16_t ref, int16_t mode, int32_t offset)
{
    open_file* file = file_of(ref);
    if (!file)
        return tb_err_rfnum;
    int64_t size = 0;
    if (int16_t err = file_size(file, &size))
        return err;
    int64_t base;
    switch (mode) {
    case tb_from_start: base = 0; break;
    case tb_from_eof: base = size; break;
    case tb_from_mark: base = lseek(file->fd, 0, SEEK_CUR); break;
    default: return tb_err_param;
    }
    // Added in 64 bits, so a large offset cannot overflow. In a 100-byte file, -30 from the end
    // gives 70; +20 from the end gives 120, which becomes 100 with tb_err_eof.
    int64_t target = base + offset;
    // Refused before the seek, so the mark stays where it was.
    if (target < 0)
        return tb_err_pos;
    // A mark past the end stops at the end, as the file manager's positioning does.
    int16_t code = tb_no_err;
    if (target > size) {
        target = size;
        code = tb_err_eof;
    }
    if (lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0)
        return tb_errno_code(errno);
    return code;
}

int16_t tb_fs_close(int16_t ref)
{
    open_file* file = file_of(ref);
    if (!file)
        return tb_err_rfnum;
    // The slot is freed before close is called, so it can be reused even when close reports an
    // error; a second tb_fs_close on the same number then gives tb_err_rfnum.
    int fd = file->fd;
    file->fd = -1;
    file->writable = false;
    return close(fd) == 0 ? int16_t(tb_no_err) : tb_errno_code(errno);
}
