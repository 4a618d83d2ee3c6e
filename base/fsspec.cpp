/*
 * Works on file specifications whose name field holds a length-prefixed path: compares them,
 * derives new ones, renames, copies and measures files. Routines that build a path do so in a
 * std::string, check it against the 255 bytes the name field can hold, and pass it on
 * length-prefixed. Toolbox calls do the resolving, renaming and copying, while sizes and volume
 * data come straight from the system. Return codes are 0 for success, with either a toolbox code
 * or a plain -1 for failure.
 */
#include "base/fsspec.h"

#include "platform/toolbox/tb_text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

std::string path_of(const fsspec* file_spec)
{
    return std::string(reinterpret_cast<const char*>(file_spec->name + 1), file_spec->name[0]);
}

// The folder of a full path, with its trailing "/".
std::string folder_of(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The mount point of the file system that holds `path`: the highest folder above it on the
// same device.
std::string mount_point(const std::string& path)
{
    struct stat st;
    // A path that cannot be examined is reported as lying on the root file system.
    if (stat(path.c_str(), &st) != 0)
        return "/";
    std::string current = path;
    while (current.size() > 1 && current.back() == '/')
        current.pop_back();
    dev_t device = st.st_dev;
    // Climbs one folder at a time until the parent is on another device. For "/media/disk/a" with
    // "/media" on a different device, the result is "/media/disk".
    while (current != "/") {
        std::string parent = folder_of(current);
        if (parent.size() > 1)
            parent.pop_back();
        // A relative path has no further parent to look at, so the climb ends with what is left.
        if (parent.empty())
            break;
        struct stat up;
        if (stat(parent.c_str(), &up) != 0 || up.st_dev != device)
            break;
        current = parent;
    }
    return current;
}

}  // namespace

// The buffer needs 256 bytes for the longest name and its terminator. Without a specification the
// result is an empty text.
void fsspec_name_to_cstr(const fsspec* file_spec, char* out)
{
    if (!out)
        return;
    out[0] = 0;
    if (!file_spec)
        return;
    std::memcpy(out, file_spec->name + 1, file_spec->name[0]);
    out[file_spec->name[0]] = 0;
}

bool fsspec_equal_names(const unsigned char* a, const unsigned char* b)
{
    return tb_equal_string(a, b, true);
}

bool fsspec_equal(const fsspec* a, const fsspec* b)
{
    // Two null pointers count as equal, a null and a specification do not.
    if (!a || !b)
        return a == b;
    return a->vref == b->vref && a->parid == b->parid && fsspec_equal_names(a->name, b->name);
}

// Picks an unused name next to the source by counting up its last byte: from "/tmp/a" it tries
// "/tmp/b", then "/tmp/c". Nothing is created, so the name is free only at the moment of the test.
int16_t fsspec_make_temp(const fsspec* source, fsspec* out)
{
    if (!source || !out)
        return tb_err_param;
    *out = *source;
    out->vref = tb_default_vref;
    if (out->name[0] == 0)
        return tb_err_bdnam;
    // A reference into the output, so each step changes the name that is probed and finally
    // returned.
    unsigned char& last = out->name[out->name[0]];
    for (;;) {
        ++last;
        // Wrapped round: every name was taken. A "/" would name a folder, not a file.
        if (last == 0)
            return tb_err_dupfn;
        if (last == '/')
            continue;
        fsspec probe;
        int16_t code = tb_make_fsspec(out->vref, out->parid, out->name, &probe);
        // Not found is the success case here; no error means the name exists and the next is
        // tried, while other codes end the search.
        if (code == tb_err_fnf)
            return tb_no_err;
        if (code != tb_no_err)
            return code;
    }
}

int16_t fsspec_child_check(const fsspec* folder, const unsigned char* file_name, fsspec* out)
{
    if (!folder || !file_name || !out)
        return -1;
    // The name must stay a name inside the folder: no separator, no NUL, not "." or "..",
    // so that a name from outside cannot reach another folder.
    std::string_view leaf(reinterpret_cast<const char*>(file_name + 1), file_name[0]);
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find('/') != std::string_view::npos ||
        leaf.find('\0') != std::string_view::npos) {
        // An empty name marks the output as unusable for a caller that overlooks the code.
        out->name[0] = 0;
        return tb_err_bdnam;
    }
    std::string path = path_of(folder);
    // A folder path may or may not end in a slash, and the root always does; adding one only when
    // needed avoids "//name".
    if (path.empty() || path.back() != '/')
        path += '/';
    path.append(reinterpret_cast<const char*>(file_name + 1), file_name[0]);
    if (path.size() > 255) {
        out->name[0] = 0;
        return tb_err_bdnam;
    }
    unsigned char name[256];
    name[0] = static_cast<unsigned char>(path.size());
    std::memcpy(name + 1, path.data(), path.size());
    int16_t code = tb_make_fsspec(folder->vref, folder->parid, name, out);
    // The child need not exist yet, so not found counts as success.
    return code == tb_err_fnf ? int16_t(tb_no_err) : code;
}

int16_t fsspec_rename(const fsspec* file_spec, const unsigned char* new_path)
{
    if (!file_spec || !new_path || new_path[0] == 0)
        return -1;
    std::string target(reinterpret_cast<const char*>(new_path + 1), new_path[0]);
    // A bare name stays in the file's own folder: renaming "/a/b.txt" to "c.txt" gives "/a/c.txt".
    // A name with a slash is taken as the full target.
    if (target.find('/') == std::string::npos)
        target = folder_of(path_of(file_spec)) + target;
    // Checked after the folder was added, since a short name in a deep folder can still be too
    // long for the length byte.
    if (target.size() > 255)
        return -1;
    unsigned char full[256];
    full[0] = static_cast<unsigned char>(target.size());
    std::memcpy(full + 1, target.data(), target.size());
    // One rename replaces the old file: deleting it first would lose it when the rename fails.
    return tb_rename(file_spec, full, true) == tb_no_err ? 0 : -1;
}

int16_t fsspec_rename_to(const fsspec* a, const fsspec* b)
{
    if (!a || !b)
        return tb_err_param;
    // Takes only the name from the second specification, and unlike fsspec_rename hands back the
    // toolbox code itself.
    return tb_rename(a, b->name, false);
}

int16_t fsspec_get_file_size(const fsspec* file_spec, int16_t, int32_t* size)
{
    if (!file_spec || !size)
        return tb_err_param;
    if (file_spec->name[0] == 0)
        return tb_err_bdnam;
    struct stat st;
    std::string path = path_of(file_spec);
    // When the file cannot be examined, an error from resolving its specification takes precedence
    // over the system's own.
    if (stat(path.c_str(), &st) != 0) {
        fsspec probe;
        int16_t code = tb_make_fsspec(file_spec->vref, file_spec->parid, file_spec->name, &probe);
        return code ? code : tb_errno_code(errno);
    }
    *size = static_cast<int32_t>(st.st_size > INT32_MAX ? INT32_MAX : st.st_size);
    return tb_no_err;
}

int16_t fsspec_volume_name(const fsspec* file_spec, char* name, size_t name_size, int16_t,
                           int32_t* free_kb)
{
    // The leading slash is required because the search below climbs until it reaches "/". The
    // length is tested first, so an empty name is never looked into.
    if (!file_spec || file_spec->name[0] == 0 || file_spec->name[1] != '/')
        return -1;
    std::string path = path_of(file_spec);
    // The file itself may not exist yet (an output about to be written): ask its folder.
    struct stat st;
    // Each round drops the last component: for a missing "/a/b/new.mov" it asks "/a/b", then "/a".
    while (stat(path.c_str(), &st) != 0 && path != "/") {
        path = folder_of(path);
        if (path.size() > 1)
            path.pop_back();
    }
    std::string mount = mount_point(path);
    // A zero size must be caught here, as subtracting 1 from it would wrap to a huge length. A
    // longer mount point is cut to fit.
    if (name && name_size > 0) {
        size_t length = mount.size() < name_size - 1 ? mount.size() : name_size - 1;
        std::memcpy(name, mount.data(), length);
        name[length] = 0;
    }
    if (free_kb) {
        struct statvfs vfs;
        if (statvfs(path.c_str(), &vfs) != 0)
            return -1;
        // f_bavail counts blocks open to ordinary users, in units of f_frsize. The product is
        // formed in 64 bits before dividing, and the result is held at the 32-bit maximum.
        unsigned long long kb =
            static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize / 1024;
        *free_kb = static_cast<int32_t>(kb > INT32_MAX ? INT32_MAX : kb);
    }
    return 0;
}

int16_t fsspec_res_fork_clear(const fsspec* file_spec)
{
    int16_t ref = 0;
    int16_t code = tb_open_rf(file_spec, tb_perm_rdwr, &ref);
    if (code)
        return code;
    code = tb_set_eof(ref, 0);
    // The fork is closed even when emptying it failed; that first error is the one returned, and a
    // close error only shows after a successful cut.
    int16_t closed = tb_fs_close(ref);
    return code ? code : closed;
}

int16_t flush_volume(int16_t)
{
    // Does nothing and reports success whatever the volume.
    return 0;
}

int16_t copy_file(const fsspec* source, const fsspec* dest)
{
    if (!source || !dest || dest->name[0] == 0)
        return tb_err_param;
    // Only the path of the destination is used, not its volume or folder numbers.
    std::string to = path_of(dest);
    // The data goes first and the resource part follows only if that worked. If the second step
    // fails, the copied data is not removed here.
    if (int16_t code = tb_copy_data(source, to.c_str()))
        return code;
    return tb_copy_res(source, to.c_str());
}
