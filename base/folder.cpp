/*
 * Creates folders and walks folder trees, taking length-prefixed paths and working on the native
 * file system. A walk resolves and checks its starting folder, then recurses with one shared
 * record that carries the callback, the depth, the stop flag and the current entry. Each folder is
 * listed and sorted before its first callback, and a sub-folder is entered right after its own
 * entry was reported. The find callback plugs into such a walk and keeps its result in the
 * caller's search record.
 */
#include "base/folder.h"

#include "base/text.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// One entry of a folder listing.
struct dir_entry {
    std::string name;
    bool is_folder;
};

// The entries of a folder in name order, "." and ".." left out; empty when it cannot be read.
std::vector<dir_entry> list_folder(const std::string& path)
{
    std::vector<dir_entry> entries;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return entries;
    // The whole listing is read and the handle closed before callbacks run, so a callback may add
    // or delete entries without disturbing readdir, and deep recursion holds no open handles.
    while (const dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        bool is_folder;
        if (e->d_type != DT_UNKNOWN) {
            is_folder = e->d_type == DT_DIR;
        } else {
            // Links to folders are not folders here, so a walk cannot loop through them.
            struct stat st;
            is_folder = lstat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({name, is_folder});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const dir_entry& a, const dir_entry& b) { return a.name < b.name; });
    return entries;
}

std::string pstr_to_string(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

}  // namespace

int16_t folder_create(int16_t vref, int32_t dir_id, const unsigned char* path, int32_t*)
{
    if (!path || path[0] == 0)
        return tb_err_bdnam;
    unsigned char name[256];
    std::memcpy(name, path, path[0] + 1u);
    // Stops at length 1 so that the root "/" keeps its only character.
    while (name[0] > 1 && name[name[0]] == '/')
        --name[0];
    tb_fsspec file_spec;
    int16_t code = tb_make_fsspec(vref, dir_id, name, &file_spec);
    // Not found is the normal case here, since the folder is yet to be made.
    if (code != tb_no_err && code != tb_err_fnf)
        return code;
    int32_t created = 0;
    return tb_dir_create(&file_spec, &created) == tb_no_err ? 0 : -1;
}

int16_t folder_create_fsspec(const tb_fsspec* file_spec, int16_t, int32_t* out_dir_id)
{
    if (!file_spec)
        return tb_err_param;
    return folder_create(file_spec->vref, file_spec->parid, file_spec->name, out_dir_id);
}

int16_t folder_walk(int16_t vref, int32_t dir_id, const unsigned char* path, int max_depth,
                    folder_walk_fn callback, void* user_data)
{
    if (!callback)
        return tb_err_param;
    if (!path)
        return tb_err_bdnam;
    tb_fsspec file_spec;
    int16_t code = tb_make_fsspec(vref, dir_id, path, &file_spec);
    // Unlike in folder_create, not found is an error here: there must be a folder to walk.
    if (code)
        return code;
    tb_cat_info info;
    if ((code = tb_get_cat_info(&file_spec, &info)))
        return code;
    if (!(info.attributes & tb_attr_folder))
        return tb_err_dirnf;

    folder_walk_rec walk{};
    walk.callback = callback;
    walk.user_data = user_data;
    walk.stop = false;
    walk.max_depth = max_depth;
    walk.depth = 0;
    walk.vref = file_spec.vref;
    std::string folder = pstr_to_string(file_spec.name);
    // Trailing slashes go because the worker adds its own: "/a/" would otherwise give entries such
    // as "/a//b".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder_walk_native(folder.c_str(), &walk);
    return tb_no_err;
}

int16_t folder_walk_fsspec(const tb_fsspec* file_spec, int max_depth, folder_walk_fn callback,
                           void* user_data)
{
    if (!file_spec)
        return tb_err_param;
    return folder_walk(file_spec->vref, file_spec->parid, file_spec->name, max_depth, callback, user_data);
}

void folder_walk_native(const char* path, folder_walk_rec* walk)
{
    // The depth counts the folders already open above this one. With max_depth 1 the starting
    // folder passes at depth 0, and its sub-folders arrive at depth 1 and return at once.
    if (walk->max_depth != 0 && walk->depth >= walk->max_depth)
        return;
    ++walk->depth;
    std::string folder = path;
    std::string prefix = folder == "/" ? folder : folder + "/";
    for (const dir_entry& e : list_folder(folder)) {
        // A stop set inside a sub-folder is seen here by each outer level in turn; leaving by
        // break still restores the depth below.
        if (walk->stop)
            break;
        std::string full = prefix + e.name;
        // Skipping a folder skips its contents too, whose paths would be longer still.
        if (full.size() > 255)
            continue;
        // The entry is shared by all levels and overwritten by the next one, so a callback must
        // copy what it wants to keep.
        std::memset(&walk->entry, 0, sizeof walk->entry);
        walk->entry.attributes = e.is_folder ? tb_attr_folder : 0;
        walk->entry.vref = walk->vref;
        walk->entry.name[0] = static_cast<unsigned char>(full.size());
        std::memcpy(walk->entry.name + 1, full.data(), full.size());
        walk->callback(&walk->entry, &walk->stop, walk->user_data);
        if (e.is_folder && !walk->stop)
            folder_walk_native(full.c_str(), walk);
    }
    --walk->depth;
}

void folder_find_callback(const tb_cat_info* entry, bool*, void* search)
{
    auto* find = static_cast<folder_find_rec*>(search);
    if (!entry || !find || !find->wanted || !(entry->attributes & tb_attr_folder))
        return;
    unsigned char leaf[256];
    // Steps back to the last slash. For "/a/bc" the length is 5 and start stops at 3, which leaves
    // a leaf of 2 characters; without a slash start reaches 0 and the leaf is the whole name.
    int start = entry->name[0];
    while (start > 0 && entry->name[start] != '/')
        --start;
    leaf[0] = static_cast<unsigned char>(entry->name[0] - start);
    std::memcpy(leaf + 1, entry->name + start + 1, leaf[0]);
    if (text_pstr_compare(entry->name, find->wanted) == 0 ||
        text_pstr_compare(leaf, find->wanted) == 0) {
        // The walk is not stopped, so with several matches the last one reported is kept.
        tb_make_fsspec(entry->vref, entry->parid, entry->name, &find->found);
        find->found_flag = true;
    }
}
