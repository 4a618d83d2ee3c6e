// File specifications and the operations on whole files: make, create, delete, rename, copy,
// folders, catalogue information, type and creator, and the following of shortcuts.
#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_files_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include "platform/toolbox/tb_byte_order.h"

namespace tb_files_detail {

// The length byte sets the size, so the name field needs no terminator; a length of 0 gives an
// empty string.
std::string spec_path(const tb_fsspec* file_spec)
{
    return std::string(reinterpret_cast<const char*>(file_spec->name + 1), file_spec->name[0]);
}

// Builds the name that new, moved and copied companions get. To find one already on disk use
// existing_companion, which also accepts other letter cases.
std::string companion_path(const std::string& path)
{
    return path + tb_res_suffix;
}

// Keeps the folder with its slash and drops the name: "/a/b/long.mov" gives "/a/b/.tb-XXXXXX", and
// a bare name gives ".tb-XXXXXX" in the current folder. Staying in the same folder lets a later
// rename replace the destination in one step.
std::string temp_template_beside(const std::string& path)
{
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + ".tb-XXXXXX";
}

int make_locked_temp_beside(const std::string& path, std::string* temp)
{
    *temp = temp_template_beside(path);
    // mkostemp writes the characters it chose over the six X's, so *temp ends up as the name of
    // the real file.
    const int fd = mkostemp(temp->data(), O_CLOEXEC);
    // The lock lasts as long as the open file, and the system drops it when the process dies; that
    // is how tb_sweep_temps tells leftovers from running writes.
    if (fd >= 0)
        flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// Tries the exact name first and reads the folder only when that fails, so the exact form wins
// when several spellings exist.
std::string existing_companion(const std::string& path)
{
    std::string exact = companion_path(path);
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0)
        return exact;
    auto slash = path.rfind('/');
    // The folder to search: "." for a bare name, "/" for "/f", and "/a" for "/a/f".
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string wanted = leaf + tb_res_suffix;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be read counts as having no companion.
    if (!dir)
        return {};
    std::string found;
    while (const dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        // The file's own name must match byte for byte and just the suffix may differ in case: for
        // "A.mov", "A.mov.#RES" is accepted and "a.mov.#res" is not. Equal sizes, tested first,
        // ensure that the part after the name is as long as the suffix.
        if (name.size() == wanted.size() && name.compare(0, leaf.size(), leaf) == 0 &&
            strcasecmp(name.c_str() + leaf.size(), tb_res_suffix) == 0) {
            // The folder text is taken from `path` as given, so a relative path yields a relative
            // companion.
            found = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
            break;
        }
    }
    closedir(dir);
    return found;
}

int16_t set_spec_path(tb_fsspec* file_spec, const std::string& path)
{
    // The length must fit in one byte. On failure the specification is left unchanged.
    if (path.empty() || path.size() > 255)
        return tb_err_bdnam;
    file_spec->name[0] = static_cast<unsigned char>(path.size());
    std::memcpy(file_spec->name + 1, path.data(), path.size());
    return tb_no_err;
}

// The folder part of a path, trailing separators of the entry itself ignored.
static std::string parent_of(const std::string& path)
{
    // "/a/b/" gives "/a", "/a" gives "/", and "b" gives "."; the size test keeps "/" itself from
    // becoming empty.
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

bool path_exists(const std::string& path, int16_t* code)
{
    struct stat st;
    // lstat does not follow links, so a link whose target is missing still counts as existing.
    if (lstat(path.c_str(), &st) == 0) {
        *code = tb_no_err;
        return true;
    }
    if (errno == ENAMETOOLONG) {
        *code = tb_err_bdnam;
        return false;
    }
    struct stat parent;
    // When the parent's stat fails it replaces errno, so the branches below judge that newer
    // error: with "/x/y" and no "/x" it is ENOENT again and gives tb_err_dirnf, while a refused
    // search goes through tb_errno_code.
    if (errno == ENOENT && stat(parent_of(path).c_str(), &parent) == 0 && S_ISDIR(parent.st_mode))
        *code = tb_err_fnf;
    else if (errno == ENOENT || errno == ENOTDIR)
        *code = tb_err_dirnf;
    else
        *code = tb_errno_code(errno);
    return false;
}

}  // namespace tb_files_detail

using namespace tb_files_detail;

namespace {

// Name of the extended attribute that keeps type and creator, 8 bytes big-endian.
constexpr const char* finfo_attr = "user.zentrel.finfo";

// The errno of a failed call on `path`, with a missing entry told apart from a missing
// parent folder.
int16_t path_error(const std::string& path, int error_number)
{
    // The error number comes in as an argument because the lookup below overwrites errno.
    if (error_number == ENOENT) {
        int16_t code;
        errno = 0;
        // The entry exists although the call reported ENOENT, as with a link whose target is
        // missing; the file meant is still not found.
        if (path_exists(path, &code))
            return tb_err_fnf;
        return code;
    }
    return tb_errno_code(error_number);
}

// Follows links, so a link to a folder counts as a folder; a missing path gives false.
bool is_folder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies the bytes of `from` into a fresh file beside `to` and renames it over `to`, so the
// destination is either the old file or the whole copy.
int16_t copy_bytes(const std::string& from, const std::string& to)
{
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return path_error(from, errno);
    std::string tmp_template;
    int out = make_locked_temp_beside(to, &tmp_template);
    if (out < 0) {
        // Translated before close, which may change errno.
        int16_t code = path_error(to, errno);
        close(in);
        return code;
    }
    // The mask can be read only by setting it, so it is set to 0 and put back at once. mkostemp
    // creates files with mode 0600; this gives the copy the mode of an ordinary new file, such as
    // 0644 with a mask of 022.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(out, 0666 & ~mask);

    int16_t code = tb_no_err;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            code = tb_errno_code(errno);
            break;
        }
        if (got == 0)
            break;
        // One write may take just part of the buffer, so the rest is offered again from `done`.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                code = tb_errno_code(errno);
                // Leaves the inner loop only; the test of `code` after it ends the copying.
                break;
            }
            done += put;
        }
        if (code != tb_no_err)
            break;
    }
    unsigned char finfo[8];
    // Type and creator travel with the bytes when exactly 8 bytes are stored. A failure to set
    // them does not fail the copy.
    if (code == tb_no_err && fgetxattr(in, finfo_attr, finfo, sizeof finfo) == sizeof finfo)
        fsetxattr(out, finfo_attr, finfo, sizeof finfo, 0);
    close(in);
    // close can report a write error that was delayed until then, but an earlier error is kept in
    // preference.
    if (close(out) != 0 && code == tb_no_err)
        code = tb_errno_code(errno);
    // Until this rename the destination is untouched, so an error up to here leaves the old file
    // in place.
    if (code == tb_no_err && rename(tmp_template.c_str(), to.c_str()) != 0)
        code = path_error(to, errno);
    if (code != tb_no_err)
        unlink(tmp_template.c_str());
    return code;
}

// Deletes a file and its companion together or neither: a folder in the companion's place is
// refused first, the companion is then moved aside under a temporary name, and it comes back
// when the file itself cannot go.
int16_t delete_with_companion(const std::string& path, const std::string& companion)
{
    struct stat st;
    if (lstat(companion.c_str(), &st) != 0)
        return path_error(companion, errno);
    if (S_ISDIR(st.st_mode))
        return tb_err_fbsy;
    std::string aside = temp_template_beside(companion);
    // Creates an empty file to reserve a free name; the rename below replaces it with the
    // companion.
    int fd = mkostemp(aside.data(), O_CLOEXEC);
    if (fd < 0)
        return path_error(companion, errno);
    close(fd);
    if (rename(companion.c_str(), aside.c_str()) != 0) {
        int16_t code = path_error(companion, errno);
        // Removes the empty placeholder, since the companion did not move onto it.
        unlink(aside.c_str());
        return code;
    }
    // The file goes only after its companion has proved movable. If it cannot go, the error is
    // saved and the companion gets its own name back.
    if (unlink(path.c_str()) != 0) {
        int16_t code = path_error(path, errno);
        rename(aside.c_str(), companion.c_str());
        return code;
    }
    // The file is already gone here. If this fails, the companion stays under a ".tb-" name, the
    // form tb_sweep_temps looks for.
    if (unlink(aside.c_str()) != 0)
        return tb_errno_code(errno);
    return tb_no_err;
}

}  // namespace

// A null or unreadable folder answers 0, the same as a folder with nothing to remove.
int32_t tb_sweep_temps(const char* folder)
{
    DIR* dir = folder ? opendir(folder) : nullptr;
    if (!dir)
        return 0;
    int32_t removed = 0;
    const std::string base = std::string(folder) + "/";
    while (const dirent* e = readdir(dir)) {
        // The names temp_template_beside makes: ".tb-" and six characters.
        if (std::strncmp(e->d_name, ".tb-", 4) != 0 || std::strlen(e->d_name) != 10)
            continue;
        const std::string path = base + e->d_name;
        // O_NOFOLLOW refuses a link under such a name, and O_NONBLOCK keeps a pipe from holding up
        // the sweep. Read access is enough to take the lock.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        // A file whose writer still runs holds its lock; an unlocked one was left by a killed run.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            unlink(path.c_str()) == 0)
            ++removed;
        close(fd);
    }
    closedir(dir);
    return removed;
}

int16_t tb_probe_writable(const char* folder, int32_t bytes)
{
    std::string path = folder ? folder : "";
    // A null or empty folder becomes "/", the root.
    if (path.empty() || path.back() != '/')
        path += '/';
    std::string temp;
    // "probe" is a placeholder that gets cut off again: "/d/probe" leads to a file
    // "/d/.tb-XXXXXX".
    const int fd = make_locked_temp_beside(path + "probe", &temp);
    if (fd < 0)
        return path_error(path, errno);
    static const char zeros[64000] = {};
    int16_t code = tb_no_err;
    // Written in pieces of at most 64000 bytes: 100000 takes 64000 and then 36000. With `bytes` at
    // 0 or below, only the creation is tested.
    for (int32_t done = 0; done < bytes && code == tb_no_err;) {
        const ssize_t put = write(fd, zeros, static_cast<size_t>(std::min<int32_t>(bytes - done, sizeof zeros)));
        if (put < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as an I/O error; otherwise the loop would not end.
        if (put <= 0)
            code = put < 0 ? tb_errno_code(errno) : int16_t{tb_err_io};
        else
            done += static_cast<int32_t>(put);
    }
    unlink(temp.c_str());
    close(fd);
    return code;
}

// Several errors share a code, so the errno cannot be recovered from it. ENOENT gives tb_err_fnf
// here whether the entry or its parent is missing; path_error makes that distinction.
int16_t tb_errno_code(int error_number)
{
    switch (error_number) {
    case 0: return tb_no_err;
    case ENOENT: return tb_err_fnf;
    case ENOTDIR: return tb_err_dirnf;
    case EEXIST: return tb_err_dupfn;
    case ENOTEMPTY: return tb_err_fbsy;
    case EBUSY: return tb_err_fbsy;
    case ETXTBSY: return tb_err_fbsy;
    case EACCES: return tb_err_perm;
    case EPERM: return tb_err_perm;
    case EROFS: return tb_err_wprot;
    case ENOSPC: return tb_err_dskful;
    case EFBIG: return tb_err_dskful;  // past the file-size limit: as full as the disk gets
#ifdef EDQUOT
    case EDQUOT: return tb_err_dskful;
#endif
    case ENAMETOOLONG: return tb_err_bdnam;
    case EMFILE: return tb_err_tmfo;
    case ENFILE: return tb_err_tmfo;
    case ENOMEM: return tb_err_memfull;
    case EBADF: return tb_err_rfnum;
    case EINVAL: return tb_err_param;
    case EISDIR: return tb_err_param;
    case EXDEV: return tb_err_param;
    case ELOOP: return tb_err_dirnf;
    default: return tb_err_io;
    }
}

int16_t tb_make_fsspec(int16_t vref, int32_t parid, const unsigned char* name, tb_fsspec* out)
{
    if (!name || !out)
        return tb_err_param;
    // Read the name before `out` is written: callers pass a specification's own name.
    std::string path(reinterpret_cast<const char*>(name + 1), name[0]);
    // `vref` and `parid` are just stored; the lookup uses the name alone.
    out->vref = vref;
    out->parid = parid;
    // Emptied first, so an error before the path is stored leaves an empty name and not an old
    // one.
    out->name[0] = 0;
    if (path.empty())
        return tb_err_bdnam;
    // In folder "/home", "a.mov" becomes "/home/a.mov"; the test for "/" avoids a double slash at
    // the root. Parts such as ".." are kept as written.
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return tb_errno_code(errno);
        std::string folder(cwd);
        path = (folder == "/" ? folder : folder + "/") + path;
    }
    // Checked after the folder was added, so a short relative name can still be too long as a full
    // path.
    if (int16_t err = set_spec_path(out, path))
        return err;
    int16_t code;
    // Only the code matters: `out` is already filled, also for a file that does not exist yet.
    path_exists(path, &code);
    return code;
}

int16_t tb_make_fsspec_path(const char* path, tb_fsspec* out)
{
    if (!path || !out)
        return tb_err_param;
    size_t length = std::strlen(path);
    // Must come before the length is narrowed to one byte, where 300 would turn into 44.
    if (length == 0 || length > 255) {
        out->vref = 0;
        out->parid = 0;
        out->name[0] = 0;
        return tb_err_bdnam;
    }
    unsigned char name[256];
    name[0] = static_cast<unsigned char>(length);
    std::memcpy(name + 1, path, length);
    return tb_make_fsspec(tb_default_vref, 0, name, out);
}

int16_t tb_create(const tb_fsspec* file_spec, tb_ostype creator, tb_ostype type)
{
    if (!file_spec || file_spec->name[0] == 0)
        return tb_err_bdnam;
    std::string path = spec_path(file_spec);
    // O_EXCL makes the check and the creation one step, so an existing file is not opened or
    // emptied.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? int16_t(tb_err_dupfn) : path_error(path, errno);
    close(fd);
    // The two functions take type and creator in opposite orders. The result is not passed on: the
    // file counts as created even when its type could not be stored.
    tb_set_file_info(file_spec, type, creator);
    return tb_no_err;
}

int16_t tb_set_file_info(const tb_fsspec* file_spec, tb_ostype type, tb_ostype creator)
{
    if (!file_spec || file_spec->name[0] == 0)
        return tb_err_bdnam;
    std::string path = spec_path(file_spec);
    unsigned char finfo[8];
    // Type in bytes 0 to 3 and creator in 4 to 7, the order in which tb_get_cat_info reads them
    // back.
    put_be32(finfo, type);
    put_be32(finfo + 4, creator);
    if (setxattr(path.c_str(), finfo_attr, finfo, sizeof finfo, 0) == 0)
        return tb_no_err;
    // File systems without user attributes keep no type: that is not an error.
    if (errno == ENOTSUP || errno == EPERM)
        return tb_no_err;
    return path_error(path, errno);
}

int16_t tb_delete(const tb_fsspec* file_spec)
{
    if (!file_spec || file_spec->name[0] == 0)
        return tb_err_bdnam;
    std::string path = spec_path(file_spec);
    struct stat st;
    // lstat makes a link be deleted itself; its target stays.
    if (lstat(path.c_str(), &st) != 0)
        return path_error(path, errno);
    if (S_ISDIR(st.st_mode)) {
        // rmdir may report a folder that is not empty as EEXIST, which tb_errno_code would turn
        // into "exists already", so it is mapped here.
        if (rmdir(path.c_str()) != 0)
            return errno == EEXIST ? int16_t(tb_err_fbsy) : path_error(path, errno);
        return tb_no_err;
    }
    std::string companion = existing_companion(path);
    if (companion.empty()) {
        if (unlink(path.c_str()) != 0)
            return path_error(path, errno);
        return tb_no_err;
    }
    return delete_with_companion(path, companion);
}

int16_t tb_rename(const tb_fsspec* file_spec, const unsigned char* new_path, bool replace)
{
    if (!file_spec || file_spec->name[0] == 0 || !new_path || new_path[0] == 0)
        return tb_err_bdnam;
    std::string from = spec_path(file_spec);
    std::string to(reinterpret_cast<const char*>(new_path + 1), new_path[0]);
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        return path_error(from, errno);
    // Tested after the lookup, so a missing source is still reported when both paths are equal.
    if (from == to)
        return replace ? int16_t(tb_no_err) : int16_t(tb_err_dupfn);

    // Both companions are looked up before anything moves. A folder gets an empty name here,
    // meaning none.
    std::string from_res = S_ISDIR(st.st_mode) ? std::string() : existing_companion(from);
    std::string old_target_res = replace ? existing_companion(to) : std::string();
    bool had_target = false;
    if (replace) {
        struct stat target;
        // Remembered because after the rename nothing shows whether a file was replaced, and the
        // handling of companions below depends on it.
        had_target = lstat(to.c_str(), &target) == 0;
        if (rename(from.c_str(), to.c_str()) != 0)
            return path_error(to, errno);
    } else {
        // Refuses an existing target in the same step as the move where the file system can.
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                return tb_err_dupfn;
            // These two errors mean that the kernel or file system does not know the flag, so the
            // target is looked up by hand and a plain rename follows.
            if (errno != EINVAL && errno != ENOSYS)
                return path_error(to, errno);
            struct stat target;
            if (lstat(to.c_str(), &target) == 0)
                return tb_err_dupfn;
            if (rename(from.c_str(), to.c_str()) != 0)
                return path_error(to, errno);
        }
    }
    if (S_ISDIR(st.st_mode))
        return tb_no_err;

    std::string to_res = companion_path(to);
    // A companion of the replaced file in another letter case would stay beside the new one, so it
    // goes here. One named exactly `to_res` is overwritten or removed below, and `from_res` is
    // still needed.
    if (!old_target_res.empty() && old_target_res != to_res && old_target_res != from_res)
        unlink(old_target_res.c_str());
    if (!from_res.empty()) {
        if (rename(from_res.c_str(), to_res.c_str()) != 0) {
            int16_t code = tb_errno_code(errno);
            // Without a replaced target the move can be undone, keeping file and companion
            // together.
            if (!had_target)
                rename(to.c_str(), from.c_str());
            return code;
        }
    } else if (had_target) {
        // The replaced file's resources must not pass to the file that took its place.
        unlink(to_res.c_str());
    }
    return tb_no_err;
}

int16_t tb_copy_data(const tb_fsspec* file_spec, const char* dest_path)
{
    if (!file_spec || file_spec->name[0] == 0 || !dest_path || !*dest_path)
        return tb_err_bdnam;
    std::string from = spec_path(file_spec);
    // Follows a link, so a link to a folder is refused as well.
    if (is_folder(from))
        return tb_err_param;
    return copy_bytes(from, dest_path);
}

int16_t tb_copy_res(const tb_fsspec* file_spec, const char* dest_path)
{
    if (!file_spec || file_spec->name[0] == 0 || !dest_path || !*dest_path)
        return tb_err_bdnam;
    std::string from = existing_companion(spec_path(file_spec));
    std::string to = companion_path(dest_path);
    std::string old = existing_companion(dest_path);
    // With "a.mov.#RES" at the destination, the old name goes first, so the copy as "a.mov.#res"
    // does not end up beside it.
    if (!old.empty() && old != to)
        unlink(old.c_str());
    if (from.empty()) {
        // A destination that has no companion is already in the wanted state, so ENOENT is no
        // error.
        if (unlink(to.c_str()) != 0 && errno != ENOENT)
            return tb_errno_code(errno);
        return tb_no_err;
    }
    return copy_bytes(from, to);
}

int16_t tb_dir_create(const tb_fsspec* file_spec, int32_t* created_dir_id)
{
    if (!file_spec || file_spec->name[0] == 0)
        return tb_err_bdnam;
    std::string path = spec_path(file_spec);
    if (mkdir(path.c_str(), 0777) != 0)
        return errno == EEXIST ? int16_t(tb_err_dupfn) : path_error(path, errno);
    // The id is the low 31 bits of the inode number, so it is not negative, or 0 when the folder
    // cannot be examined.
    if (created_dir_id) {
        struct stat st;
        *created_dir_id = stat(path.c_str(), &st) == 0 ? static_cast<int32_t>(st.st_ino & 0x7fffffff) : 0;
    }
    return tb_no_err;
}

int16_t tb_flush_vol(int16_t)
{
    return tb_no_err;
}

int16_t tb_get_cat_info(const tb_fsspec* file_spec, tb_cat_info* out)
{
    if (!file_spec || !out)
        return tb_err_param;
    if (file_spec->name[0] == 0)
        return tb_err_bdnam;
    // Fields not set below stay 0, such as type and creator when none are stored and the lengths
    // of a folder.
    std::memset(out, 0, sizeof *out);
    std::string path = spec_path(file_spec);
    struct stat st;
    bool dangling = false;
    if (stat(path.c_str(), &st) != 0) {
        // Kept because lstat may change errno; if the entry itself is missing, the first error is
        // the one reported.
        int error_number = errno;
        if (lstat(path.c_str(), &st) != 0)
            return path_error(path, error_number);
        dangling = true;
    }
    std::memcpy(out->name, file_spec->name, file_spec->name[0] + 1u);
    out->vref = file_spec->vref;
    out->parid = file_spec->parid;
    if (S_ISDIR(st.st_mode))
        out->attributes |= tb_attr_folder;
    // Looks at the owner's write bit, not at whether this process may write.
    if (!(st.st_mode & S_IWUSR))
        out->attributes |= tb_attr_locked;
    std::string leaf = path;
    // Trailing slashes are dropped before the last part is taken, so "/a/.b/" gives ".b" and
    // counts as invisible.
    while (leaf.size() > 1 && leaf.back() == '/')
        leaf.pop_back();
    leaf = leaf.substr(leaf.rfind('/') == std::string::npos ? 0 : leaf.rfind('/') + 1);
    if (!leaf.empty() && leaf[0] == '.' && leaf != "." && leaf != "..")
        out->finder_flags |= tb_finder_invisible;
    struct stat link;
    // `st` describes the target when the link could be followed, so a second lstat is needed to
    // see the link itself.
    if (dangling || (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)))
        out->finder_flags |= tb_finder_is_alias;
    if (!S_ISDIR(st.st_mode)) {
        out->data_length = static_cast<int32_t>(st.st_size > INT32_MAX ? INT32_MAX : st.st_size);
        struct stat res;
        std::string companion = existing_companion(path);
        // Without a readable companion the resource length stays 0.
        if (!companion.empty() && stat(companion.c_str(), &res) == 0)
            out->res_length = static_cast<int32_t>(res.st_size > INT32_MAX ? INT32_MAX : res.st_size);
        unsigned char finfo[8];
        // Only a value of exactly 8 bytes is used; a shorter one fails the comparison and a longer
        // one does not fit the buffer.
        if (getxattr(path.c_str(), finfo_attr, finfo, sizeof finfo) == sizeof finfo) {
            out->type = get_be32(finfo);
            out->creator = get_be32(finfo + 4);
        }
    }
    out->modified = static_cast<uint32_t>(st.st_mtime);
    return tb_no_err;
}

int16_t tb_resolve_alias_file(tb_fsspec* file_spec, bool resolve_chains, bool* is_folder_out,
                              bool* was_aliased)
{
    if (!file_spec)
        return tb_err_param;
    if (file_spec->name[0] == 0)
        return tb_err_bdnam;
    // The walk works on this copy, so an error on the way leaves the caller's specification
    // unchanged.
    std::string path = spec_path(file_spec);
    bool followed = false;
    // A bound on the chain, as the system's own lookup has, so a loop of links ends.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link;
        if (lstat(path.c_str(), &link) != 0)
            return path_error(path, errno);
        if (!S_ISLNK(link.st_mode))
            break;
        // Without resolve_chains the walk stops after one link, even if that leads to another
        // link.
        if (followed && !resolve_chains)
            break;
        // A link's size is the length of its text. Some file systems report 0, and then the
        // longest possible path is allowed for.
        std::string target(static_cast<size_t>(link.st_size > 0 ? link.st_size : PATH_MAX), '\0');
        ssize_t got = readlink(path.c_str(), target.data(), target.size());
        if (got < 0)
            return tb_errno_code(errno);
        // readlink adds no terminator, so the string is cut to the count it returned.
        target.resize(static_cast<size_t>(got));
        if (target.empty())
            return tb_err_fnf;
        // A relative target counts from the link's own folder: "/a/l" pointing to "b/c" gives
        // "/a/b/c".
        if (target[0] != '/') {
            auto slash = path.rfind('/');
            target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
        }
        path = target;
        followed = true;
    }
    struct stat st;
    // Checks that the result can be reached. A loop of links that used up the hops fails here with
    // ELOOP, which becomes tb_err_dirnf.
    if (stat(path.c_str(), &st) != 0)
        return path_error(path, errno);
    // A path that was no link keeps its specification as it was.
    if (followed) {
        if (path.size() > 255)
            return tb_err_bdnam;
        set_spec_path(file_spec, path);
    }
    if (is_folder_out)
        *is_folder_out = S_ISDIR(st.st_mode);
    if (was_aliased)
        *was_aliased = followed;
    return tb_no_err;
}
