// The settings folder "Zentrel Settings" in the program's data folder, where every named
// setting is one file (directly in it or in a category sub-folder), and the checks that keep
// setting and category names inside it.
#pragma once

#include <cstdint>
#include <string>

#include "base/folder.h"
#include "platform/toolbox/tb_files.h"

// The folder's name in the data folder; as a category it names the top of the folder.
inline constexpr const char* settings_folder_name = "Zentrel Settings";

// Answer of settings_get_folder when the folder was made just now.
inline constexpr int16_t settings_folder_new = -10000;

// The message that reports a settings folder that cannot be read.
inline constexpr int16_t settings_message_folder_unreadable = 1310;

// Walks go this many levels below the settings folder and no deeper.
inline constexpr int settings_walk_depth = 6;

// The settings folder: the cached one when known, else it is found (and made when missing:
// then settings_folder_new once; only a plain success is cached).
int16_t settings_get_folder(tb_fsspec* out);
// Forgets the cached folder, so the next call looks again.
void settings_folder_forget();

// Calls `callback` for every file and sub-folder of the settings folder down to
// settings_walk_depth levels. A folder that cannot be reached is reported (message 1310) and
// gives -999.
int16_t settings_walk_folder(void* user_data, folder_walk_fn callback);

// A setting's name is used as a file name in the settings folder: it must be one path
// component (no "/", not "." or "..", not empty) of at most 255 bytes. Nothing else is
// refused, so every name a file in the folder can have is a name.
bool settings_name_is_valid(const char* name);

// The last component of a length-prefixed path, NUL-terminated, into `out` (256 bytes).
void settings_path_last_component(const unsigned char* path, char* out);
// A length-prefixed path as text.
std::string settings_path_text(const unsigned char* path);
// The folder part of a path: what comes before its last "/" (empty without one).
std::string settings_path_parent(const std::string& path);
