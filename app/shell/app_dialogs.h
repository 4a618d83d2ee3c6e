// The file dialogs, the input box, the keyboard and event filters of the modal dialogs, and
// the stubs that stand for services this platform does not have.
#pragma once

#include "app/shell/app_windows.h"
#include "platform/toolbox/tb_files.h"
#include "platform/win/win.h"

#include <cstdint>

// The reply of the standard file dialogs. The specification's name holds the chosen file's
// full path (length-prefixed).
struct std_file_reply {
    bool good;        // the user confirmed
    bool replacing;   // a file of the chosen name exists
    tb_ostype file_type;
    tb_fsspec file_spec;
};

// A file filter of the open dialogs: true hides the entry.
using hi_file_filter = bool (*)(const tb_cat_info* info);

// The save dialog. Without `native`, asks with `prompt` from `default_name`; with it, starts
// from the full path in the reply's name and offers event-stream files. The chosen full path
// goes into the reply's name; a path longer than the name field is refused with an error.
void hi_put_file(const char* prompt, const char* unused, const char* default_name, std_file_reply* reply,
                 bool native);
// The open dialog for files of the listed types (a file with no recorded type passes) that
// the filter does not hide; the prompt is not shown.
void hi_get_file(const char* prompt, hi_file_filter filter, int16_t type_count, const tb_ostype* types,
                 std_file_reply* reply);
// The same; when one of the three file-kind flags is set the batch window's multi-select
// dialog is meant, which does not exist yet: the reply then stays unconfirmed.
void hi_get_file_multi(const char* prompt, hi_file_filter filter, int16_t type_count, const tb_ostype* types,
                       std_file_reply* reply, bool images, bool media, bool event_streams, int16_t option);
// The folder chooser's filter: hides everything but visible folders.
bool hi_folder_filter(const tb_cat_info* info);
// The one-line input box under the product title; `text` holds the starting text and
// receives the answer. True when closed with OK.
bool hi_input_box(const char* prompt, char* text, int16_t size);

// Keyboard filter of the modal dialogs: Return or Enter confirms with item 1, Escape or
// Ctrl+"." cancels with item 2 (the item's button flashes); other events go to the chained
// filter. True when the event was taken; `item` receives the item.
using dlg_filter = bool (*)(w32_hwnd dialog, const event_record* event, int16_t* item);
bool dlg_key_filter(w32_hwnd dialog, const event_record* event, int16_t* item);
// Installs the filter that dlg_key_filter passes other events to (null for none).
void dlg_set_chained_filter(dlg_filter filter);
// Event filter of the media layer's dialogs: an update event for a program window redraws it.
// The dialog's own drawing and dragging are the window layer's. Always false.
bool dlg_event_filter(w32_hwnd dialog, const event_record* event, int16_t* item);
// The control of a dialog item, or null.
w32_hwnd dlg_get_item_handle(w32_hwnd dialog, int16_t item);

// Services with no counterpart here: they do nothing and answer 0 or false.
int16_t refmovie_progress_noop(int16_t message, int32_t percent, int32_t refcon);
bool platform_stub_false();
