// Setting files: finding a setting's file in the settings folder by its name, reading and
// writing its text, and deleting it. A file holds a settings document.
#pragma once

#include <cstdint>

#include "base/kx_string.h"
#include "platform/toolbox/tb_files.h"

// The file the last successful search found.
extern tb_fsspec settings_found_file;

// File type and creator of setting files.
tb_ostype settings_file_type();
tb_ostype settings_file_creator();

// Finds the file of setting `name`. A `hint` whose file is named `name` and can be read is the
// answer at once. Else the settings folder is searched: in folder `folder_id` of the list when
// it is not 0, else everywhere. 0 and `out`; -43 when no file has the name; -48 when two or
// more files in different folders have it and no folder was chosen; -37 for a name that
// would leave the settings folder; a folder error passes through.
int16_t settings_file_find(const char* name, tb_fsspec* out, const tb_fsspec* hint, int32_t folder_id = 0);

// The file's text up to its first NUL byte.
int16_t settings_file_read_text(const tb_fsspec* file, kx_string& out);
// Replaces the file's contents by `text` (up to its first NUL). The text goes to a hidden
// temporary file beside it that is then renamed over the file, so a failed or interrupted
// write leaves the old contents whole. A file that cannot be written (read-only, locked)
// gives its error and keeps its contents.
int16_t settings_file_write_text(const tb_fsspec* file, const char* text);

// Writes `text` into the file of setting `name` (the current setting's file when it has that
// name). -1 for an empty name; the error of the search or of the write. A file that cannot
// be written is reported (message 1307) and its error returned: the setting is not saved.
int16_t settings_file_save(const char* name, const char* text);
// Reads the text of setting `name` (in list folder `folder_id` when not 0). A setting file of
// an earlier version is converted into a settings document first (settings_old_file.h); one
// that cannot be read is reported (message 1308) and refused, and the file stays as it was.
// -1 for an empty name; else the search's, the conversion's or the read's error.
// settings_found_file names the file on success.
int16_t settings_file_load(const char* name, kx_string& out, int32_t folder_id = 0);

// Deletes the setting `name` (in list folder `folder_id` when not 0): its list entry and its
// file. -1 when it is not listed; -48 when the name is not unique and no folder was chosen; a
// file that cannot be deleted is reported (message 1305) and its error returned.
int16_t settings_cmd_delete(const char* name, int32_t folder_id = 0);

// Search record of settings_locate_file_callback.
struct settings_locate_rec {
    bool found;
    const char* name;
};
// A walk callback for callers that know a setting's name: the first file of that name
// becomes settings_found_file, `found` is set and the walk stops.
void settings_locate_file_callback(const tb_cat_info* entry, bool* stop, void* locate);

// Makes the setting `name` in category `category` (a sub-folder of the settings folder, made
// when missing; the settings folder itself for its own name): the file is created when
// missing, becomes the current setting's file, and the current setting is saved into it
// under that name.
int16_t settings_file_create(const char* category, const char* name);

// The folder path of a category: "/" and the byte 0xA5 become "~", and the audio categories
// lie in the folder of their main category. Empty for the settings folder itself; false for a
// category that would leave the settings folder.
bool settings_category_path(const char* category, char* out, std::size_t size);
