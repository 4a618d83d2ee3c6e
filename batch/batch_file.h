// The batch file: its resource part (the companion "<file>.#res") holds the item list, the
// version and the per-item records; its data part is the batch log, a running text of what
// the batch did (lines end with a carriage return). A change to the resource part adds what
// changed after its end and then points its header there (the resource manager's update), and
// the item list's records that changed are written where they stand: a save costs what
// changed, not the size of the batch, and a batch file survives the program being killed at
// any point.
#pragma once

#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"

#include <cstdint>

inline constexpr int32_t batch_file_version = 50001;

// The four-character code of a NUL-terminated four-byte text ("Z\xA8" "CR" for 'Z®CR').
uint32_t batch_res_type(const char* code);

// Adds `data` to the current resource file (the batch file's resource part) and writes the
// file; the handle is the file's afterwards, or disposed when the addition fails.
int16_t batch_res_store(tb_handle data, uint32_t type, int16_t id, const unsigned char* name);

// Many items added at once (a folder of files from the command line): between the two calls
// the list and the items' records are kept in memory and written once at the end, so that
// adding n items costs one write of the file, not n. What was added before a kill in between
// is lost with the batch being built; nothing already in the file is.
void batch_begin_bulk();
int16_t batch_end_bulk();

// Creates a new, empty batch file there (replacing any file) and opens it.
int16_t batch_new_file(const tb_fsspec& file_spec);
// Opens an existing batch file; -43 when neither of its parts exists.
int16_t batch_open_file(const tb_fsspec& file_spec);
// Stores the item list.
int16_t batch_write_list();
// Stores the list and flushes, when a batch file is open.
void batch_save();
// The menu command: saves the batch under a name the user chooses.
int16_t batch_save_as();
// Saves the batch to `file_spec` (a whole copy of both parts) and opens the copy.
int16_t batch_save_as_file(const tb_fsspec& file_spec);
// Stores the list, releases the items and closes the file. The items stay in the file; only
// the log's text goes.
void batch_close();
// Appends a line to the log, with the time of day in front when `with_time`.
void batch_log(const char* text, bool with_time);
// The menu command: saves the log as a text file (CR LF line ends) and empties the log.
int16_t batch_save_log_text();
int16_t batch_save_log_text_to(const tb_fsspec& file_spec, bool replace);

// A registered controller's log notification; the shell installs it.
void batch_install_log_notify(void (*notify)(const char* text));
// Asks for a file name to save to (prompt text, default name in, path out); the shell
// installs it. Without it the commands that ask do nothing.
void batch_install_save_dialog(bool (*ask)(int16_t prompt, const char* default_name, tb_fsspec* out,
                                           bool* replace));
bool batch_log_notify_installed();
bool batch_save_dialog_installed();
