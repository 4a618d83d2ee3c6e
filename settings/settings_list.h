// The list of named settings: every setting file and category folder found in the settings
// folder, rebuilt by a scan whenever the folder has changed since the last one.
#pragma once

#include <cstdint>
#include <string>

// One listed setting or category folder.
struct settings_list_entry {
    char name[256];         // the file or folder name, without any folder part
    uint8_t kind;           // 0 a category folder; else a setting (1 from a scan, else its output format)
    int32_t folder_id;      // the folder that holds it
    int32_t own_folder_id;  // a category folder's own id; 0 for a setting
};

// Indexes are 16-bit; the list holds as many entries as they can name, so every setting of a
// large folder is listed.
inline constexpr int32_t settings_list_capacity = 32767;

// Folder ids of the list: the settings folder itself is 1, its sub-folders are numbered by
// each scan in walk order. An id names a folder until the next scan.
inline constexpr int32_t settings_top_folder_id = 1;

void settings_list_clear();
int16_t settings_list_count();
const settings_list_entry* settings_list_at(int16_t index);

// Appends an entry named by the last component of `name`. 0; 0 and nothing added for a
// resource companion; -48 when the name is listed already (unless `no_check`); -1 when the
// list is full.
int16_t settings_list_add(const char* name, uint8_t kind, int32_t folder_id, int32_t own_folder_id, bool no_check);
// Rescans when the folder changed, then the index of the first entry of that name (exact
// bytes), or -1.
int16_t settings_list_find(const char* name);
// The same, among the entries held by folder `folder_id` (0: any folder).
int16_t settings_list_find_in(const char* name, int32_t folder_id);
// Removes the first setting of that name (in `folder_id` when not 0); entries behind it move
// up. -1 when it is not listed or is a category folder.
int16_t settings_list_remove(const char* name, int32_t folder_id = 0);
// How many listed settings carry that name.
int16_t settings_list_count_named(const char* name);

// Rebuilds the list when the folder's change stamp grew since the last scan; true when it did.
bool settings_rescan_folder();
// The full path of the one setting file of that name, answered from the list: scanned now when
// no scan was made since start-up (or since it was forgotten), else only while the folders are
// as the last scan found them. Empty when the list cannot answer for sure (stale, no file of
// the name, several, a hidden or companion name): the caller searches the folder itself.
std::string settings_list_single_path(const char* name);
// Makes the next look-up scan again (start-up, and after the folder was replaced).
void settings_list_forget_scan();

// The full path of a listed folder id, or empty when the id is unknown.
std::string settings_list_folder_path(int32_t folder_id);
// The id of the listed folder at a full path, or 0.
int32_t settings_list_folder_id(const std::string& path);
// The path of a listed folder below the settings folder ("AVI" for its AVI folder), empty at
// its top: "category/name" names a listed setting as the settings summary prints it.
std::string settings_list_category(int32_t folder_id);
