#include "settings/settings_list.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/path.h"
#include "settings/settings_folder.h"

namespace {

// Grows as settings are found, up to the capacity; entries keep their order.
std::vector<settings_list_entry> g_entries;
int16_t g_count = 0;

// The change stamp of the last scan: the latest modification time, in nanoseconds, of the
// settings folder and of the sub-folders that scan found. A file added, removed or renamed
// anywhere in the tree changes its folder's time; a new or removed sub-folder changes its
// parent's. Seconds alone would miss two changes within one second.
uint64_t g_folder_time = 0;

// Full paths of the folders of the last scan, index + 1 being the folder id.
std::vector<std::string> g_folders;

uint64_t folder_stamp(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(info.st_mtim.tv_nsec);
}

// The stamp of the folder and every sub-folder the last scan found.
uint64_t tree_stamp(const std::string& top)
{
    uint64_t stamp = folder_stamp(top);
    for (std::size_t i = 1; i < g_folders.size(); ++i) {
        const uint64_t t = folder_stamp(g_folders[i]);
        if (t > stamp)
            stamp = t;
    }
    return stamp;
}

int16_t append(const char* leaf, uint8_t kind, int32_t folder_id, int32_t own_folder_id)
{
    if (g_count >= settings_list_capacity)
        return -1;
    if (static_cast<std::size_t>(g_count) == g_entries.size())
        g_entries.emplace_back();
    settings_list_entry& e = g_entries[static_cast<std::size_t>(g_count++)];
    std::strncpy(e.name, leaf, sizeof e.name - 1);
    e.name[sizeof e.name - 1] = '\0';
    e.kind = kind;
    e.folder_id = folder_id;
    e.own_folder_id = own_folder_id;
    return 0;
}

bool is_sidecar(const char* name)
{
    unsigned char p[256];
    const std::size_t n = std::min<std::size_t>(std::strlen(name), 255);
    p[0] = static_cast<unsigned char>(n);
    std::memcpy(p + 1, name, n);
    return name_is_res_sidecar(p);
}

// Lists every visible walked entry: folders with their own new id, files as settings.
void scan_callback(const tb_cat_info* entry, bool*, void*)
{
    const std::string path = settings_path_text(entry->name);
    char leaf[256];
    settings_path_last_component(entry->name, leaf);
    if (leaf[0] == '.' || (entry->finder_flags & tb_finder_invisible))
        return;
    const int32_t parent = settings_list_folder_id(settings_path_parent(path));
    if (entry->attributes & tb_attr_folder) {
        // Stamped before the walk lists it, so a file added while the scan runs is seen
        // at the next look-up and the sub-folders' own times do not call for a rescan.
        g_folder_time = std::max(g_folder_time, folder_stamp(path));
        g_folders.push_back(path);
        settings_list_add(leaf, 0, parent, static_cast<int32_t>(g_folders.size()), true);
        return;
    }
    // The scan lists every file, so settings of one name in different folders are all
    // listed; the duplicate test of settings_list_add is for names added by commands.
    if (!is_sidecar(leaf))
        append(leaf, 1, parent, 0);
}

}  // namespace

void settings_list_clear()
{
    g_count = 0;
}

int16_t settings_list_count()
{
    return g_count;
}

const settings_list_entry* settings_list_at(int16_t index)
{
    return index >= 0 && index < g_count ? &g_entries[index] : nullptr;
}

int16_t settings_list_add(const char* name, uint8_t kind, int32_t folder_id, int32_t own_folder_id, bool no_check)
{
    if (!name)
        return -50;
    const char* slash = std::strrchr(name, '/');
    const char* leaf = slash ? slash + 1 : name;
    if (is_sidecar(name))
        return 0;
    if (!no_check && settings_list_find(leaf) >= 0)
        return -48;
    return append(leaf, kind, folder_id, own_folder_id);
}

int16_t settings_list_find(const char* name)
{
    return settings_list_find_in(name, 0);
}

int16_t settings_list_find_in(const char* name, int32_t folder_id)
{
    if (!name)
        return -1;
    settings_rescan_folder();
    for (int16_t i = 0; i < g_count; ++i) {
        if (std::strcmp(g_entries[i].name, name) == 0 && (folder_id == 0 || g_entries[i].folder_id == folder_id))
            return i;
    }
    return -1;
}

int16_t settings_list_remove(const char* name, int32_t folder_id)
{
    if (!name || g_count == 0)
        return -1;
    for (int16_t i = 0; i < g_count; ++i) {
        const settings_list_entry& e = g_entries[i];
        if (std::strcmp(e.name, name) != 0 || (folder_id != 0 && e.folder_id != folder_id))
            continue;
        if (e.own_folder_id != 0)
            return -1;
        g_entries.erase(g_entries.begin() + i);
        --g_count;
        return 0;
    }
    return -1;
}

int16_t settings_list_count_named(const char* name)
{
    int16_t n = 0;
    for (int16_t i = 0; i < g_count; ++i) {
        if (g_entries[i].own_folder_id == 0 && std::strcmp(g_entries[i].name, name) == 0)
            ++n;
    }
    return n;
}

bool settings_rescan_folder()
{
    tb_fsspec folder{};
    settings_get_folder(&folder);
    const std::string top = settings_path_text(folder.name);
    if (top.empty())
        return false;
    if (g_folders.empty() || g_folders[0] != top)
        g_folders.assign(1, top);
    const uint64_t now = tree_stamp(top);
    if (!(g_folder_time < now))
        return false;
    settings_list_clear();
    g_folder_time = now;
    g_folders.assign(1, top);
    settings_walk_folder(nullptr, scan_callback);
    return true;
}

std::string settings_list_single_path(const char* name)
{
    if (!name || !name[0] || name[0] == '.' || is_sidecar(name))
        return std::string();
    tb_fsspec folder{};
    settings_get_folder(&folder);
    const std::string top = settings_path_text(folder.name);
    if (top.empty())
        return std::string();
    // A list somebody may be reading by index is never rebuilt here: only the first scan of a
    // run is made for this look-up.
    if (g_folders.empty() || g_folder_time == 0) {
        settings_rescan_folder();
    } else if (g_folders[0] != top || g_folder_time < tree_stamp(top)) {
        return std::string();
    }
    std::string path;
    for (int16_t i = 0; i < g_count; ++i) {
        const settings_list_entry& e = g_entries[static_cast<std::size_t>(i)];
        if (e.kind == 0 || e.own_folder_id != 0 || std::strcmp(e.name, name) != 0)
            continue;
        std::string holder = settings_list_folder_path(e.folder_id);
        while (holder.size() > 1 && holder.back() == '/')
            holder.pop_back();
        if (!path.empty() || holder.empty())
            return std::string();
        path = holder + "/" + name;
    }
    return path;
}

void settings_list_forget_scan()
{
    g_folder_time = 0;
    g_folders.clear();
}

std::string settings_list_folder_path(int32_t folder_id)
{
    if (folder_id < 1 || static_cast<std::size_t>(folder_id) > g_folders.size())
        return std::string();
    return g_folders[static_cast<std::size_t>(folder_id) - 1];
}

std::string settings_list_category(int32_t folder_id)
{
    tb_fsspec folder{};
    settings_get_folder(&folder);
    const std::string top(reinterpret_cast<const char*>(folder.name + 1), folder.name[0]);
    const std::string path = settings_list_folder_path(folder_id);
    return path.size() > top.size() ? path.substr(top.size() + 1) : std::string();
}

int32_t settings_list_folder_id(const std::string& path)
{
    for (std::size_t i = 0; i < g_folders.size(); ++i) {
        if (g_folders[i] == path)
            return static_cast<int32_t>(i) + 1;
    }
    return 0;
}
