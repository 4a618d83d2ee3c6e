// The program's own folders: the program file, the data folder that holds the preferences
// file and the program's sub-folders (settings, batches), and files inside it.
#pragma once

#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <string>

// What is known of the running program.
struct app_process_info {
    tb_fsspec app_spec;   // the program file
    tb_str255 name;       // its file name, length-prefixed
};

// The program file from /proc/self/exe; -37 when its path does not fit the name field.
int16_t app_get_process_info(app_process_info* info);

// The data folder: $ZENTREL_HOME when set, else $XDG_DATA_HOME/Zentrel (default
// ~/.local/share/Zentrel), made when missing. Its path, without a trailing "/", goes to
// `folder`; an error when it cannot be made.
int16_t app_data_folder(std::string* folder);

// Copies of the program starting at once on one data folder take turns: the first start makes
// the preferences and the stock settings, which another copy must not read half-written. Waits
// for the data folder's start-up lock and returns its descriptor (-1 when there is no lock to
// take: no data folder, or a file system without locks; the start then goes on unguarded).
int app_data_folder_lock();
void app_data_folder_unlock(int lock);

// The data folder, a "/" and `file_name`, length-prefixed; -37 when that does not fit.
int16_t app_folder_pstr_path(unsigned char* path, const char* file_name);

// The file specification of the preferences file `name` in the data folder; a missing file is
// not an error.
int16_t prefs_file_spec(tb_fsspec* file_spec, const char* name);

// The folder `name` in the data folder, following a shortcut to a folder. Made when missing:
// then -10000 (the folder is new; `folder` is valid). Failures are reported here and answer
// -999.
int16_t app_get_sub_folder(const char* name, tb_fsspec* folder);
