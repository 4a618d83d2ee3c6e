// Adding files to the batch: File > Add Files with its open dialog, files dropped on the
// batch window, a single file handed over by another window or the remote control, and the
// analysis that gives each entry its preview picture.
#pragma once

#include "base/hook.h"
#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"

#include <cstdint>
#include <string>
#include <vector>

struct window_record;

// The open dialog's reply: whether files were chosen, their type, and the first chosen path
// (the folder for a choice of several; the files themselves are in the chosen-files list).
struct win_open_reply {
    bool good = false;
    uint32_t type = 0;
    tb_fsspec file_ref{};
};

// What adding asks of the rest of the batch window. Start-up fills them.
struct win_process_add_services {
    // The preset state applied to the sources a drop has just added.
    hook<void()> new_source;
    // The list sorted by its current column.
    hook<void()> sort_list;
};
win_process_add_services& win_process_add_environment();

// File > Add Files: 0 without a batch window or with a full batch (note 2001), -1 when the
// dialog was cancelled (the batch unchanged), else the error of the last file (0: all added).
int16_t win_process_add();
// The dialog's "_"-joined filter text for the kinds of files asked for.
std::string win_process_filter_text(bool event_streams, bool media, bool images, bool short_images);
// Shows the open dialog and keeps what was chosen as the chosen-files list; true (also the
// reply's good flag) when files were chosen. The chosen folder becomes the preferences' last
// folder.
bool win_process_get_open_files(win_open_reply* reply, const char* title, bool event_streams, bool media, bool images,
                                bool short_images, bool multiple);
// Makes full paths the chosen-files list: one path as it is, several as their shared folder
// and the names under it.
void win_process_choose_files(const std::vector<std::string>& paths);
// Keeps a folder as the preferences' last folder: a path that does not fit the field leaves the
// one kept before.
void win_process_keep_folder(const std::string& folder);

// A drop, in three steps: start clears the batch; each file is added from the drop's path
// buffer (a setting in the setting buffer makes it ready); end writes the list and applies the
// preset state.
int16_t win_proc_rcv_start();
int16_t win_proc_rcv_hW();
int16_t win_proc_rcv_end();
// The drop's buffers: the next file's path, the setting and destination it is given.
void win_process_set_drop_file(const char* path, const char* setting, const char* destination);
// Files dropped on the window: refused (-2) while a job runs, before anything changes; else
// the batch becomes the files that could be added (0, or the error of the last one). Cancelling
// its progress stops it with the files added so far. Like Add Files, it writes the batch file
// once, at its end, whichever way it ends.
int16_t win_process_drop_files(const std::vector<std::string>& paths, const char* setting);
// One file added to what the batch holds: ready with a setting, else with no setting.
int16_t wprh_WV_AddSingleFile(const char* path, const char* setting, const char* destination);

// Analysis: a new entry's preview picture (list mode 2), and every entry still without one,
// with a progress dialog (true when cancelled: the later entries stay without pictures).
int16_t win_process_analyze_entry(const tb_fsspec& file_ref, int16_t entry);
bool win_process_analyze_all();
// How long a full analysis runs before its progress dialog comes (one second; tests shorten it).
void win_process_set_progress_delay(int32_t milliseconds);

// Preview pictures from a frame's pixels (0xRRGGBB-less packed RGB, `width` x `height`):
// fitted into the batch window's preview (433 x 160) or into `bounds`, kept in `picture` as
// a picture of pixels; the fitted size becomes the window's picture rectangle.
bool win_process_make_preview(const uint8_t* rgb, int32_t width, int32_t height, tb_handle* picture);
bool win_process_make_preview_bounded(const uint8_t* rgb, int32_t width, int32_t height, tb_handle* picture,
                                      int32_t bound_width, int32_t bound_height);
// The thumbnail of a list row: its entry's preview picture as 0xRRGGBB pixels.
bool win_process_thumbnail(int32_t row, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);

// A file the wizard's file choice hides: batch files and invisible files.
struct win_file_info {
    uint32_t type = 0;
    uint16_t finder_flags = 0;
};
bool win_process_hide_batch_files(const win_file_info& info);

// The window takes file drops from its creation on; a drag with files over it frames the
// preview. Detached when the window goes.
void win_process_install_drag(window_record* window);
void win_process_attach_drag(window_record* window);
void win_process_detach_drag(window_record* window);
// Whether a drag with files is over the window now.
bool win_process_drag_over();

// Fills the batch's analysis slot, the list's thumbnail and drop slots and the commands'
// Add Files and add-file operations.
void win_process_add_install();
