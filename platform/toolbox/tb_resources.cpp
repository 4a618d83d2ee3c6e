// The resource manager: the chain of open resource files, look-ups, changes and writing.
// The layout itself is read and written in tb_resources_map.cpp.
//
// Choices where the classic manager leaves room:
// - Every change to a file opened read-only (or whose map carries the read-only attribute),
//   and every change to a protected resource, is refused with -198.
// - A (type, id) pair appears once per file: adding a duplicate, or renumbering onto an id in
//   use, is refused with -194; a file that holds a duplicate is refused as damaged (-199).
// - Releasing or detaching a changed resource keeps its new data for the next update.
// - An update appends the data that changed and a new map after the file's end, then points
//   the header at them: the old data and map stay whole until that one small write, so a
//   file killed mid-update reads as before it. What no map points at any more is reclaimed
//   by writing the file whole, to a temporary file that then replaces the old one, once
//   it outweighs what is still used (or the data area's 24-bit offsets run out).
#include "platform/toolbox/tb_resources.h"
#include "platform/toolbox/tb_resources_in_place.h"

#include "platform/toolbox/tb_files_internal.h"
#include "platform/toolbox/tb_resources_map.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

struct tb_res_file {
    int16_t ref = 0;
    std::string res_path;  // the companion that holds the resources
    bool writable = false;
    bool dirty = false;    // the map changed since it was read or written
    tb_res_map map;
    tb_res_layout layout;  // the header as on disk
    // Data no map will point at after the next update (offset in the data area, length with
    // the length word): cleared then, so that nothing removed (a password) stays readable.
    std::vector<std::pair<uint64_t, uint64_t>> dropped;
};

namespace {

// Never destroyed: files still open at exit (the application's own) stay reachable.
std::vector<std::unique_ptr<tb_res_file>>& g_chain = *new std::vector<std::unique_ptr<tb_res_file>>;  // oldest first
std::unordered_map<tb_handle, tb_res_entry*>& g_by_handle = *new std::unordered_map<tb_handle, tb_res_entry*>;
tb_res_file* g_current = nullptr;
int16_t g_res_error = tb_no_err;

std::string& g_scratch_folder = *new std::string;  // with its trailing slash; empty: none

// Forces a file's writes to the disk, unless it lies in the scratch folder: 0 or -1 as fsync.
int sync_unless_scratch(int fd, const std::string& path)
{
    if (!g_scratch_folder.empty() && path.compare(0, g_scratch_folder.size(), g_scratch_folder) == 0)
        return 0;
    return fsync(fd);
}

int16_t set_error(int16_t err)
{
    g_res_error = err;
    return err;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The companion that holds the resources of `path`: the one on disk (whatever the letter
// case of its suffix), else the name a new one gets.
std::string companion_of(const std::string& path)
{
    std::string existing = tb_files_detail::existing_companion(path);
    return existing.empty() ? tb_files_detail::companion_path(path) : existing;
}

// Reads a whole file; files beyond 2 GB cannot be resource files.
int16_t read_whole(const std::string& path, std::vector<uint8_t>* out)
{
    // Without blocking: a pipe in the companion's place is refused, never waited on.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENXIO ? int16_t{tb_err_not_file} : tb_errno_code(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF) {
        int16_t err = S_ISDIR(st.st_mode) ? int16_t{tb_err_fnf} : int16_t{tb_err_map_read};
        close(fd);
        return err;
    }
    out->clear();
    try {
        out->resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        close(fd);
        return tb_err_memfull;
    }
    size_t done = 0;
    while (done < out->size()) {
        ssize_t n = read(fd, out->data() + done, out->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int16_t err = n < 0 ? tb_errno_code(errno) : int16_t{tb_err_eof};
            close(fd);
            return err;
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    return tb_no_err;
}

mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes `bytes` to a temporary file beside `path` and renames it over `path`, so the old
// file stays whole when anything fails.
int16_t write_atomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string temp;
    int fd = tb_files_detail::make_locked_temp_beside(path, &temp);
    if (fd < 0)
        return tb_errno_code(errno);
    struct stat st {};
    fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : new_file_mode());
    size_t done = 0;
    int16_t err = tb_no_err;
    while (done < bytes.size() && err == tb_no_err) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            err = n < 0 ? tb_errno_code(errno) : int16_t{tb_err_io};
        else
            done += static_cast<size_t>(n);
    }
    if (err == tb_no_err && sync_unless_scratch(fd, path) != 0)
        err = tb_errno_code(errno);
    if (close(fd) != 0 && err == tb_no_err)
        err = tb_errno_code(errno);
    if (err == tb_no_err && rename(temp.c_str(), path.c_str()) != 0)
        err = tb_errno_code(errno);
    if (err != tb_no_err)
        unlink(temp.c_str());
    return err;
}

tb_res_file* file_by_ref(int16_t ref)
{
    for (auto& f : g_chain)
        if (f->ref == ref)
            return f.get();
    return nullptr;
}

int16_t free_ref()
{
    for (int16_t ref = 1; ref < 32767; ++ref)
        if (!file_by_ref(ref))
            return ref;
    return 0;
}

// The files a search visits: the current one, then those opened before it.
std::vector<tb_res_file*> search_order()
{
    std::vector<tb_res_file*> files;
    bool started = false;
    for (auto it = g_chain.rbegin(); it != g_chain.rend(); ++it) {
        started = started || it->get() == g_current;
        if (started)
            files.push_back(it->get());
    }
    return files;
}

tb_res_type_list* type_list(tb_res_file* f, tb_ostype type)
{
    for (auto& t : f->map.types)
        if (t.type == type)
            return &t;
    return nullptr;
}

// Whether an id given by a caller is a 16-bit id; otherwise the error is set to -50.
bool id_in_range(int32_t id)
{
    if (id >= INT16_MIN && id <= INT16_MAX)
        return true;
    set_error(tb_err_param);
    return false;
}

tb_res_entry* find_by_id(tb_res_file* f, tb_ostype type, int16_t id)
{
    if (tb_res_type_list* t = type_list(f, type))
        for (auto& e : t->refs)
            if (e->id == id)
                return e.get();
    return nullptr;
}

bool names_equal(const std::string& a, const unsigned char* b)
{
    if (a.size() != b[0])
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(b[i + 1]))
            return false;
    return true;
}

tb_res_entry* find_by_name(tb_res_file* f, tb_ostype type, const unsigned char* name)
{
    if (tb_res_type_list* t = type_list(f, type))
        for (auto& e : t->refs)
            if (e->has_name && names_equal(e->name, name))
                return e.get();
    return nullptr;
}

void set_resource_bit(tb_handle h, bool on)
{
    int8_t state = tb_hget_state(h);
    tb_hset_state(h, static_cast<int8_t>(on ? (state | tb_hstate_resource) : (state & ~tb_hstate_resource)));
}

// The entry's handle, made from its bytes when it has none yet.
tb_handle load(tb_res_entry* e)
{
    if (e->handle) {
        set_error(tb_no_err);
        return e->handle;
    }
    tb_handle h = tb_new_handle(static_cast<int32_t>(e->bytes.size()));
    if (!h) {
        set_error(tb_err_memfull);
        return nullptr;
    }
    if (!e->bytes.empty())
        std::memcpy(*h, e->bytes.data(), e->bytes.size());
    set_resource_bit(h, true);
    e->handle = h;
    g_by_handle[h] = e;
    set_error(tb_no_err);
    return h;
}

// Takes the data of a changed resource out of its handle; the entry stays marked changed
// until the file is written.
// Data marked changed that is what the file holds already keeps its place there.
void keep_changes(tb_res_entry* e)
{
    if (e->changed && e->handle) {
        const size_t size = size_t(tb_get_handle_size(e->handle));
        if (size == e->bytes.size() && (size == 0 || std::memcmp(*e->handle, e->bytes.data(), size) == 0))
            return;
        if (e->data_at >= 0)
            e->file->dropped.emplace_back(uint64_t(e->data_at), 4 + e->bytes.size());
        e->bytes.assign(*e->handle, *e->handle + size);
        e->data_at = -1;
    }
}

void keep_all_changes(tb_res_file* f)
{
    for (auto& t : f->map.types)
        for (auto& e : t.refs)
            keep_changes(e.get());
}

// Lets go of the entry's handle without freeing it.
void unhook_handle(tb_res_entry* e)
{
    if (!e->handle)
        return;
    keep_changes(e);
    g_by_handle.erase(e->handle);
    set_resource_bit(e->handle, false);
    e->handle = nullptr;
}

// A resource handle that its owner disposes directly is forgotten first.
void forget_disposed(tb_handle h)
{
    auto it = g_by_handle.find(h);
    if (it != g_by_handle.end())
        unhook_handle(it->second);
}

const bool g_hook_installed = (tb_set_dispose_hook(forget_disposed), true);

tb_res_entry* entry_of(tb_handle h)
{
    auto it = h ? g_by_handle.find(h) : g_by_handle.end();
    if (it == g_by_handle.end()) {
        set_error(tb_err_res_not_found);
        return nullptr;
    }
    set_error(tb_no_err);
    return it->second;
}

// The entry of a handle that may be changed: -192 when it is no resource, -198 when its file
// is read-only or the resource is protected.
tb_res_entry* changeable_entry(tb_handle h, bool protected_matters)
{
    tb_res_entry* e = entry_of(h);
    if (!e)
        return nullptr;
    if (!e->file->writable || (protected_matters && (e->attrs & tb_res_protected))) {
        set_error(tb_err_res_attr);
        return nullptr;
    }
    return e;
}

// Writes `bytes` at `at`; false with errno set when that fails.
bool write_at(int fd, const std::vector<uint8_t>& bytes, size_t count, off_t at)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = pwrite(fd, bytes.data() + done, count - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The file's resources in reference order.
std::vector<tb_res_entry*> entries_of(tb_res_file* f)
{
    std::vector<tb_res_entry*> entries;
    for (auto& t : f->map.types)
        for (auto& e : t.refs)
            entries.push_back(e.get());
    return entries;
}

int16_t write_whole(tb_res_file* f, const std::vector<tb_res_entry*>& entries)
{
    std::vector<const std::vector<uint8_t>*> data;
    for (tb_res_entry* e : entries)
        data.push_back(&e->bytes);
    std::vector<uint8_t> image;
    std::vector<uint32_t> data_at;
    int16_t err = tb_res_map_build(f->map, data, &image, &data_at);
    if (err == tb_no_err)
        err = write_atomically(f->res_path, image);
    if (err != tb_no_err)
        return err;
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i]->data_at = data_at[i];
    tb_res_map_parse_header(image, &f->layout);
    f->dropped.clear();
    return tb_no_err;
}

// The file opened for writing, when it is still the one this map was read from or last
// written as (its header unchanged, nothing cut off); -1 otherwise (a file replaced behind
// this one's back, copied over or cut short).
int open_as_read(const tb_res_file* f, off_t* size)
{
    const tb_res_layout old = f->layout;
    int fd = open(f->res_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::vector<uint8_t> header(16);
    struct stat st {};
    tb_res_layout on_disk{};
    if (fstat(fd, &st) != 0 || uint64_t(st.st_size) < uint64_t(old.map_offset) + old.map_length ||
        pread(fd, header.data(), 16, 0) != 16 || !tb_res_map_parse_header(header, &on_disk) ||
        on_disk.data_offset != old.data_offset || on_disk.map_offset != old.map_offset ||
        on_disk.data_length != old.data_length || on_disk.map_length != old.map_length) {
        close(fd);
        return -1;
    }
    *size = st.st_size;
    return fd;
}

constexpr int16_t append_refused = 1;  // the file is written whole instead

// Appends the changed data and a new map after the file's current end, then rewrites the
// header to point at them. Answers append_refused when the file must be written whole: its
// layout is not one this can extend, what no map points at would outweigh what is used, the
// data would pass its 24-bit offsets, or the file on disk is no longer the one read.
int16_t append_changes(tb_res_file* f, const std::vector<tb_res_entry*>& entries)
{
    const tb_res_layout old = f->layout;
    const uint64_t data_end = uint64_t(old.data_offset) + old.data_length;
    const uint64_t map_end = uint64_t(old.map_offset) + old.map_length;
    if (!f->dirty && std::all_of(entries.begin(), entries.end(), [](auto* e) { return e->data_at >= 0; }))
        return tb_no_err;  // nothing differs from the file
    // A file with no data yet (one just made) is written whole: appending would leave its
    // empty map inside the data area, and a new file should come out in the canonical layout.
    if (old.data_offset == 0 || old.data_length == 0 || old.map_offset < data_end)
        return append_refused;
    uint64_t used = 0;
    for (tb_res_entry* e : entries)
        used += 4 + e->bytes.size();
    constexpr uint64_t least_reclaimed = 1 << 20;
    if (map_end - old.data_offset > used + std::max(used, least_reclaimed))
        return append_refused;
    // New data goes where the old map ends; the old map is left inside the data area unused.
    std::vector<uint8_t> block;
    std::vector<uint32_t> data_at;
    const uint64_t base = map_end - old.data_offset;
    for (tb_res_entry* e : entries) {
        if (e->data_at >= 0) {
            data_at.push_back(uint32_t(e->data_at));
            continue;
        }
        const uint64_t at = base + block.size();
        if (at > 0xFFFFFF || e->bytes.size() > 0x7FFFFFFF)
            return append_refused;
        data_at.push_back(uint32_t(at));
        const uint32_t n = uint32_t(e->bytes.size());
        const uint8_t length[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        block.insert(block.end(), length, length + 4);
        block.insert(block.end(), e->bytes.begin(), e->bytes.end());
    }
    tb_res_layout layout{old.data_offset, 0, uint32_t(base + block.size()), 0};
    if (uint64_t(layout.data_offset) + layout.data_length > 0x7FFFFFFF)
        return append_refused;
    layout.map_offset = layout.data_offset + layout.data_length;
    std::vector<uint8_t> map_bytes;
    if (int16_t err = tb_res_map_build_map(f->map, data_at, &layout, &map_bytes))
        return err;
    block.insert(block.end(), map_bytes.begin(), map_bytes.end());

    off_t file_size = 0;
    const int fd = open_as_read(f, &file_size);
    if (fd < 0)
        return append_refused;
    // The header is written only once the new data and map are on disk.
    const std::vector<uint8_t> new_header(map_bytes.begin(), map_bytes.begin() + 16);
    int16_t err = tb_no_err;
    if (!write_at(fd, block, block.size(), off_t(map_end)) || sync_unless_scratch(fd, f->res_path) != 0 ||
        !write_at(fd, new_header, 16, 0) || sync_unless_scratch(fd, f->res_path) != 0)
        err = tb_errno_code(errno);
    // Once the header points past them, the dropped data are overwritten with zeros.
    if (err == tb_no_err && !f->dropped.empty()) {
        for (const auto& [at, length] : f->dropped)
            if (!write_at(fd, std::vector<uint8_t>(length, 0), length, off_t(old.data_offset + at)))
                err = tb_errno_code(errno);
        if (err == tb_no_err && sync_unless_scratch(fd, f->res_path) != 0)
            err = tb_errno_code(errno);
    }
    const uint64_t new_end = uint64_t(layout.map_offset) + layout.map_length;
    if (err == tb_no_err && uint64_t(file_size) > new_end)
        (void)ftruncate(fd, off_t(new_end));  // what a killed update left beyond the end
    if (close(fd) != 0 && err == tb_no_err)
        err = tb_errno_code(errno);
    if (err != tb_no_err)
        return err;
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i]->data_at = data_at[i];
    f->layout = layout;
    f->dropped.clear();
    return tb_no_err;
}

int16_t write_file(tb_res_file* f)
{
    const std::vector<tb_res_entry*> entries = entries_of(f);
    for (tb_res_entry* e : entries)
        keep_changes(e);
    int16_t err = append_changes(f, entries);
    if (err == append_refused)
        err = write_whole(f, entries);
    if (err != tb_no_err)
        return err;
    for (tb_res_entry* e : entries)
        e->changed = false;
    f->dirty = false;
    return tb_no_err;
}

bool needs_writing(const tb_res_file* f)
{
    if (f->dirty)
        return true;
    for (auto& t : f->map.types)
        for (auto& e : t.refs)
            if (e->changed)
                return true;
    return false;
}

tb_res_file* current_or_error()
{
    if (!g_current)
        set_error(tb_err_res_file_not_found);
    return g_current;
}

}  // namespace

void tb_res_create(const tb_fsspec* file_spec, tb_ostype creator, tb_ostype type)
{
    if (!file_spec || file_spec->name[0] == 0) {
        set_error(tb_err_bdnam);
        return;
    }
    std::string path = tb_files_detail::spec_path(file_spec);
    std::string res_path = companion_of(path);
    struct stat st {};
    if (stat(res_path.c_str(), &st) == 0 && st.st_size > 0) {
        set_error(tb_err_dupfn);
        return;
    }
    if (!exists(path)) {
        int16_t err = tb_create(file_spec, creator, type);
        if (err != tb_no_err) {
            set_error(err);
            return;
        }
    }
    std::vector<uint8_t> image;
    int16_t err = tb_res_map_build(tb_res_map{}, {}, &image);
    if (err == tb_no_err)
        err = write_atomically(res_path, image);
    set_error(err);
}

int16_t tb_res_open(const tb_fsspec* file_spec, int8_t perm)
{
    if (!file_spec || file_spec->name[0] == 0) {
        set_error(tb_err_bdnam);
        return -1;
    }
    std::string path = tb_files_detail::spec_path(file_spec);
    std::string res_path = companion_of(path);
    for (auto& f : g_chain)
        if (f->res_path == res_path) {
            g_current = f.get();
            set_error(tb_no_err);
            return f->ref;
        }
    if (!exists(res_path)) {
        set_error(exists(path) ? tb_err_eof : tb_err_fnf);
        return -1;
    }
    bool want_write = perm == 0 || (perm & tb_perm_write);
    bool can_write = access(res_path.c_str(), W_OK) == 0;
    if (want_write && !can_write && perm != 0) {
        set_error(tb_errno_code(errno));
        return -1;
    }
    auto f = std::make_unique<tb_res_file>();
    std::vector<uint8_t> image;
    int16_t err = read_whole(res_path, &image);
    if (err == tb_no_err && image.empty())
        err = tb_err_eof;
    if (err == tb_no_err)
        err = tb_res_map_parse(image, &f->map, &f->layout);
    int16_t ref = free_ref();
    if (err == tb_no_err && ref == 0)
        err = tb_err_tmfo;
    if (err != tb_no_err) {
        set_error(err);
        return -1;
    }
    f->ref = ref;
    f->res_path = res_path;
    f->writable = want_write && can_write && !(f->map.file_attrs & tb_map_read_only);
    for (auto& t : f->map.types)
        for (auto& e : t.refs)
            e->file = f.get();
    g_current = f.get();
    g_chain.push_back(std::move(f));
    set_error(tb_no_err);
    return ref;
}

void tb_res_close(int16_t ref)
{
    tb_res_file* f = file_by_ref(ref);
    if (!f) {
        set_error(tb_err_rfnum);
        return;
    }
    int16_t err = f->writable && needs_writing(f) ? write_file(f) : int16_t{tb_no_err};
    for (auto& t : f->map.types)
        for (auto& e : t.refs)
            if (tb_handle h = e->handle) {
                g_by_handle.erase(h);
                set_resource_bit(h, false);
                tb_dispose_handle(h);
                e->handle = nullptr;
            }
    auto it = std::find_if(g_chain.begin(), g_chain.end(), [f](auto& p) { return p.get() == f; });
    if (g_current == f) {
        if (it != g_chain.begin())
            g_current = std::prev(it)->get();
        else
            g_current = g_chain.size() > 1 ? g_chain.back().get() : nullptr;
    }
    g_chain.erase(it);
    set_error(err);
}

void tb_res_update(int16_t ref)
{
    tb_res_file* f = file_by_ref(ref);
    if (!f) {
        set_error(tb_err_rfnum);
        return;
    }
    set_error(f->writable && needs_writing(f) ? write_file(f) : int16_t{tb_no_err});
}

int16_t tb_res_current()
{
    set_error(tb_no_err);
    return g_current ? g_current->ref : 0;
}

void tb_res_use(int16_t ref)
{
    if (ref == 0) {  // no current file, as before any file was opened
        g_current = nullptr;
        set_error(tb_no_err);
        return;
    }
    tb_res_file* f = file_by_ref(ref);
    if (!f) {
        set_error(tb_err_res_file_not_found);
        return;
    }
    g_current = f;
    set_error(tb_no_err);
}

void tb_res_set_scratch_folder(const char* folder)
{
    g_scratch_folder = folder && *folder ? std::string(folder) + "/" : std::string();
}

int16_t tb_res_error()
{
    return g_res_error;
}

tb_handle tb_get_resource(tb_ostype type, int32_t id)
{
    if (!id_in_range(id))
        return nullptr;
    for (tb_res_file* f : search_order())
        if (tb_res_entry* e = find_by_id(f, type, id))
            return load(e);
    set_error(tb_err_res_not_found);
    return nullptr;
}

tb_handle tb_get1_resource(tb_ostype type, int32_t id)
{
    if (!id_in_range(id))
        return nullptr;
    tb_res_file* f = current_or_error();
    if (!f)
        return nullptr;
    if (tb_res_entry* e = find_by_id(f, type, id))
        return load(e);
    set_error(tb_err_res_not_found);
    return nullptr;
}

tb_handle tb_get_named_resource(tb_ostype type, const unsigned char* name)
{
    if (name)
        for (tb_res_file* f : search_order())
            if (tb_res_entry* e = find_by_name(f, type, name))
                return load(e);
    set_error(tb_err_res_not_found);
    return nullptr;
}

tb_handle tb_get1_named_resource(tb_ostype type, const unsigned char* name)
{
    tb_res_file* f = current_or_error();
    if (!f)
        return nullptr;
    if (tb_res_entry* e = name ? find_by_name(f, type, name) : nullptr)
        return load(e);
    set_error(tb_err_res_not_found);
    return nullptr;
}

tb_handle tb_get1_ind_resource(tb_ostype type, int16_t index)
{
    tb_res_file* f = current_or_error();
    if (!f)
        return nullptr;
    tb_res_type_list* t = type_list(f, type);
    if (!t || index < 1 || static_cast<size_t>(index) > t->refs.size()) {
        set_error(tb_err_res_not_found);
        return nullptr;
    }
    return load(t->refs[static_cast<size_t>(index - 1)].get());
}

int16_t tb_count_resources(tb_ostype type)
{
    size_t n = 0;
    for (tb_res_file* f : search_order())
        if (tb_res_type_list* t = type_list(f, type))
            n += t->refs.size();
    set_error(tb_no_err);
    return static_cast<int16_t>(std::min<size_t>(n, 32767));
}

int16_t tb_count1_resources(tb_ostype type)
{
    tb_res_file* f = current_or_error();
    if (!f)
        return 0;
    tb_res_type_list* t = type_list(f, type);
    set_error(tb_no_err);
    return t ? static_cast<int16_t>(t->refs.size()) : 0;
}

int16_t tb_count1_types()
{
    tb_res_file* f = current_or_error();
    if (!f)
        return 0;
    set_error(tb_no_err);
    return static_cast<int16_t>(f->map.types.size());
}

void tb_get1_ind_type(tb_ostype* type, int16_t index)
{
    tb_res_file* f = current_or_error();
    tb_ostype found = 0;
    if (f) {
        if (index >= 1 && static_cast<size_t>(index) <= f->map.types.size()) {
            found = f->map.types[static_cast<size_t>(index - 1)].type;
            set_error(tb_no_err);
        } else {
            set_error(tb_err_res_not_found);
        }
    }
    if (type)
        *type = found;
}

int16_t tb_unique1_id(tb_ostype type, int16_t reserved)
{
    // One pass over the type's resources marks the ids taken, so that finding a free one
    // stays linear however many there are.
    std::vector<bool> taken(32768, false);
    if (reserved > 0)
        taken[size_t(reserved)] = true;
    if (tb_res_file* f = current_or_error())
        if (tb_res_type_list* t = type_list(f, type))
            for (auto& e : t->refs)
                if (e->id >= 0)
                    taken[size_t(e->id)] = true;
    for (int32_t id = 128; id <= 32767; ++id)
        if (!taken[size_t(id)])
            return int16_t(id);
    return 0;  // every id from 128 on is taken
}

bool tb_res_room(uint32_t types, uint32_t refs, uint32_t name_bytes, uint64_t data_bytes)
{
    tb_res_file* f = current_or_error();
    if (!f)
        return false;
    keep_all_changes(f);
    return tb_res_map_fits(f->map, tb_res_growth{types, refs, name_bytes, data_bytes});
}

void tb_add_resource(tb_handle data, tb_ostype type, int32_t id, const unsigned char* name)
{
    if (!id_in_range(id))
        return;
    tb_res_file* f = current_or_error();
    if (!f)
        return;
    if (!data) {
        set_error(tb_err_nil_handle);
        return;
    }
    if (!f->writable) {
        set_error(tb_err_res_attr);
        return;
    }
    if (g_by_handle.count(data) || find_by_id(f, type, id)) {
        set_error(tb_err_add_res);
        return;
    }
    tb_res_type_list* t = type_list(f, type);
    if (!t) {
        f->map.types.push_back(tb_res_type_list{type, {}});
        t = &f->map.types.back();
    }
    auto e = std::make_unique<tb_res_entry>();
    e->file = f;
    e->type = type;
    e->id = static_cast<int16_t>(id);
    if (name) {
        e->has_name = true;
        e->name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    e->changed = true;
    e->handle = data;
    g_by_handle[data] = e.get();
    set_resource_bit(data, true);
    t->refs.push_back(std::move(e));
    f->dirty = true;
    set_error(tb_no_err);
}

void tb_changed_resource(tb_handle h)
{
    if (tb_res_entry* e = changeable_entry(h, false)) {
        e->changed = true;
        set_error(tb_no_err);
    }
}

void tb_write_resource(tb_handle h)
{
    tb_res_entry* e = entry_of(h);
    if (!e || !e->changed)
        return;
    set_error(write_file(e->file));
}

namespace {

// Puts a written part into the resource's data and its handle (a handle its owner resized
// takes what fits).
void put_part(tb_res_entry* e, int32_t offset, const void* buffer, int32_t count)
{
    std::memcpy(e->bytes.data() + offset, buffer, size_t(count));
    if (!e->handle)
        return;
    const int64_t room = int64_t(tb_get_handle_size(e->handle)) - offset;
    if (room > 0)
        std::memcpy(*e->handle + offset, buffer, size_t(std::min<int64_t>(room, count)));
}

}  // namespace

void tb_write_partial_resource(tb_handle h, int32_t offset, const void* buffer, int32_t count)
{
    tb_res_entry* e = changeable_entry(h, false);
    if (!e)
        return;
    keep_changes(e);
    if (offset < 0 || count < 0 || !buffer || uint64_t(offset) + uint64_t(count) > e->bytes.size()) {
        set_error(offset < 0 || count < 0 || !buffer ? int16_t{tb_err_param} : tb_err_past_end);
        return;
    }
    tb_res_file* f = e->file;
    // Data not yet in the file, or a file not as it was read, goes with a whole update.
    off_t size = 0;
    const int fd = e->data_at >= 0 ? open_as_read(f, &size) : -1;
    if (fd < 0) {
        put_part(e, offset, buffer, count);
        e->data_at = -1;
        e->changed = true;
        set_error(write_file(f));
        return;
    }
    const std::vector<uint8_t> part(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + count);
    const off_t at = off_t(f->layout.data_offset) + off_t(e->data_at) + 4 + offset;
    int16_t err = write_at(fd, part, part.size(), at) && sync_unless_scratch(fd, f->res_path) == 0
                      ? int16_t{tb_no_err}
                      : tb_errno_code(errno);
    if (close(fd) != 0 && err == tb_no_err)
        err = tb_errno_code(errno);
    if (err == tb_no_err)
        put_part(e, offset, buffer, count);
    set_error(err);
}

void tb_remove_resource(tb_handle h)
{
    tb_res_entry* e = changeable_entry(h, true);
    if (!e)
        return;
    tb_res_file* f = e->file;
    if (e->data_at >= 0)
        f->dropped.emplace_back(uint64_t(e->data_at), 4 + e->bytes.size());
    g_by_handle.erase(h);
    set_resource_bit(h, false);
    tb_res_type_list* t = type_list(f, e->type);
    std::erase_if(t->refs, [e](auto& p) { return p.get() == e; });
    if (t->refs.empty())
        std::erase_if(f->map.types, [t](auto& list) { return &list == t; });
    f->dirty = true;
    set_error(tb_no_err);
}

void tb_detach_resource(tb_handle h)
{
    if (tb_res_entry* e = entry_of(h))
        unhook_handle(e);
}

void tb_release_resource(tb_handle h)
{
    if (tb_res_entry* e = entry_of(h)) {
        unhook_handle(e);
        tb_dispose_handle(h);
        set_error(tb_no_err);
    }
}

void tb_get_res_info(tb_handle h, int16_t* id, tb_ostype* type, unsigned char* name)
{
    tb_res_entry* e = entry_of(h);
    if (id)
        *id = e ? e->id : 0;
    if (type)
        *type = e ? e->type : 0;
    if (name) {
        size_t n = e && e->has_name ? std::min<size_t>(e->name.size(), 255) : 0;
        name[0] = static_cast<unsigned char>(n);
        if (n)
            std::memcpy(name + 1, e->name.data(), n);
    }
}

void tb_set_res_info(tb_handle h, int32_t id, const unsigned char* name)
{
    if (!id_in_range(id))
        return;
    tb_res_entry* e = changeable_entry(h, true);
    if (!e)
        return;
    tb_res_entry* other = find_by_id(e->file, e->type, id);
    if (other && other != e) {
        set_error(tb_err_add_res);
        return;
    }
    e->id = static_cast<int16_t>(id);
    if (name) {
        e->has_name = true;
        e->name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    e->file->dirty = true;
    set_error(tb_no_err);
}

int16_t tb_get_res_attrs(tb_handle h)
{
    tb_res_entry* e = entry_of(h);
    return e ? static_cast<int16_t>(e->attrs | (e->changed ? tb_res_changed : 0)) : 0;
}

void tb_set_res_attrs(tb_handle h, int16_t attrs)
{
    tb_res_entry* e = changeable_entry(h, false);
    if (!e)
        return;
    e->attrs = static_cast<uint8_t>(attrs & 0xFF & ~tb_res_changed);
    e->file->dirty = true;
    set_error(tb_no_err);
}

int16_t tb_home_res_file(tb_handle h)
{
    tb_res_entry* e = entry_of(h);
    return e ? e->file->ref : -1;
}
