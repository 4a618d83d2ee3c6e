// Folders: creating them and walking their entries with a callback.
#pragma once

#include "platform/toolbox/tb_files.h"

#include <cstdint>

// Creates the folder at the length-prefixed path (a trailing "/" is ignored for the call and
// left in the caller's string). 0 on success, -1 when the folder cannot be made (an existing
// folder included); errors of making its specification other than "not found" are returned.
// `out_dir_id` is not written.
int16_t folder_create(int16_t vref, int32_t dir_id, const unsigned char* path, int32_t* out_dir_id);
int16_t folder_create_fsspec(const tb_fsspec* file_spec, int16_t unused, int32_t* out_dir_id);

// Called once for every entry of a walk. In `entry` only the full path (length-prefixed name)
// and the folder bit (tb_attr_folder) of the attributes are filled; the rest is cleared.
// Setting `*stop` ends the walk after this entry.
using folder_walk_fn = void (*)(const tb_cat_info* entry, bool* stop, void* user_data);

// The state of one walk.
struct folder_walk_rec {
    folder_walk_fn callback;
    void* user_data;
    bool stop;
    int max_depth;  // 0: no limit; 1: the folder's own entries only
    int depth;
    int16_t vref;
    tb_cat_info entry;
};

// Calls `callback` for every entry inside the folder at the length-prefixed full path and,
// down to `max_depth` levels (0: no limit), inside its sub-folders, in name order. -50
// without a callback, -120 when the path is not a folder, errors of finding it returned.
// Entries whose full path does not fit the 255-byte name field are passed over.
int16_t folder_walk(int16_t vref, int32_t dir_id, const unsigned char* path, int max_depth,
                    folder_walk_fn callback, void* user_data);
int16_t folder_walk_fsspec(const tb_fsspec* file_spec, int max_depth, folder_walk_fn callback,
                           void* user_data);

// The recursive worker of folder_walk: walks the folder at `path` (NUL-terminated).
void folder_walk_native(const char* path, folder_walk_rec* walk);

// Search record of folder_find_callback.
struct folder_find_rec {
    const unsigned char* wanted;  // length-prefixed folder name or full path
    tb_fsspec found;
    bool found_flag;
};

// A walk callback that finds a sub-folder: a folder entry whose full path or last component
// equals the wanted name is made into `found` and `found_flag` is set; the walk goes on.
void folder_find_callback(const tb_cat_info* entry, bool* stop, void* search);
