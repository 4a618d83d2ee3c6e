// The batch: the list of source items the engine encodes one after another, each with its
// own source adapter, its status and its per-item records in the batch file. Items are known
// by their index (0-based position) and, in the batch file, by their item id. Everything runs
// on the user-interface thread; operations answer 0, -1 for an index out of range or a
// missing record, or -999 when a message was already shown.
//
// The batch API in short:
//   batch_init                                   once at start-up
//   batch_new_file / batch_open_file / batch_close / batch_save / batch_save_as   the file
//   batch_add_movie / batch_add / batch_remove   items (remove without `final` only marks)
//   batch_get_item / batch_set_item and the per-field accessors below   reading and changing
//   batch_window_install                         the batch window's side (selection, status)
//   batch_start, then batch_idle each loop turn  a run (batch_run.h)
#pragma once

#include "base/hook.h"

#include "batch/batch_entry.h"
#include "framework/kx_rect.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <string>
#include <vector>

class kx_string;
class maml;

inline constexpr int16_t batch_max_items = 2000;
inline constexpr int16_t batch_list_step = 100;
// Id of the batch-level resources; no item gets it.
inline constexpr int16_t batch_res_id = 1127;

// Run states.
enum : int16_t { batch_choosing = 1, batch_processing = 2, batch_stopped_state = 3 };

struct batch_record {
    int16_t state = batch_stopped_state;
    int16_t failure_count = 0;
    int16_t warning_count = 0;
    int16_t current_index = -1;
    std::vector<batch_entry> entries;  // count() items
    int32_t capacity = 0;              // room of the list, in items (grows by 100)
    bool has_list = false;
    tb_fsspec file_spec{};
    int16_t log_refnum = 0;
    int16_t res_refnum = 0;
    int16_t item_started = 0;
    uint8_t mode = 0;  // 0 normal, 1 palette examination, 2 palette encoding
    int16_t palette_colours = 0;
    int16_t current_item_id = 0;
    int32_t in_time = 0;
    int32_t out_time = 0;
    int16_t add_files_count = 0;  // times File > Add Files was used (the third tells of drops)

    int16_t count() const { return int16_t(entries.size()); }
};

extern batch_record g_batch;

// The batch window's side, installed by it; each may be null.
struct batch_window_hooks {
    hook<void(int16_t index)> select_row;
    // Analyses a new item: its preview picture into the record (preview_picture, preview_kind).
    hook<void(int16_t index)> analyze_item;
    hook<void()> close_input_window;
    hook<void()> close_output_window;
    hook<void(const char* text)> show_status;
    // Removes (false) or puts back (true) the list's cell callbacks around a run.
    hook<void(bool on)> set_cell_callbacks;
    hook<void()> refresh;  // buttons, summary, menus
    hook<void(const char* name)> set_title;
    // Opens a batch file into the window (the open path of the window, with its messages).
    hook<int16_t(const tb_fsspec& file_spec)> open_into_window;
    // Parses a destination text into the record (the destination commands' format): 0, or
    // the error of recording the folder or site it names.
    hook<int16_t(const char* text, batch_destination* out)> destination_from_string;
    // The default destination folder, without asking; false when it does not resolve.
    hook<bool(char* path, int32_t size)> default_destination;
    // The input window's media view: its current time and time scale; false without a view.
    hook<bool(int32_t* time, int32_t* scale)> view_time;
    hook<void()> redraw_time_controls;
    // Shows the row of an entry again (its status changed).
    hook<void(int16_t index)> refresh_row;
    // What a run's start asks of the window: entry 0's crop and in and out points handed on.
    hook<void()> copy_first_entry_options;
};
void batch_window_install(const batch_window_hooks& hooks);
batch_window_hooks& batch_window();

// Clears the batch; state 3.
void batch_init();

// Appends an item for the file (Algorithms of adding). `destination` may be null.
int16_t batch_add(const tb_fsspec& file_spec, const char* setting_name, const char* destination, int16_t status,
                  bool analyze, bool alias);
int16_t batch_add_movie(const tb_fsspec& file_spec, const char* setting_name, const char* destination,
                        int16_t status, bool analyze);
int16_t batch_add_with_adapter(const tb_fsspec& file_spec, const char* setting_name, const char* destination,
                               int16_t status, bool analyze, qv_sam_adapter* adapter);
// Without `final` marks the item deleted (16); with it removes it and its records for good.
void batch_remove(int16_t index, bool final);
// Removes for good every entry whose `selected` flag is set, with its records, in one pass, and
// writes the list once: how many went.
int32_t batch_remove_selected_entries();

// The companion of a source: "wav" (a sound file beside an AVI file, when the preference is
// on) or "kxes" (an event-stream file); false when there is none.
bool batch_find_companion(const tb_fsspec& file_spec, const char* extension, tb_fsspec* out);
// Whether a sound file beside an AVI source joins it (off by default).
void batch_set_companion_sound(bool on);

int16_t batch_get_item(int16_t index, batch_entry* out);
int16_t batch_set_item(int16_t index, const batch_entry& entry);
int16_t batch_get_item_adapter(int16_t index, qv_sam_adapter** out);
int16_t batch_get_item_status(int16_t index, int16_t* status);
int16_t batch_set_item_status(int16_t index, int16_t status, int16_t detail);
int16_t batch_set_item_setting_name(int16_t index, const char* name);
int16_t batch_set_item_upload_progress(int16_t index, int16_t value);
int16_t batch_set_item_upload_state(int16_t index, int16_t value);
int16_t batch_set_item_interlaced(int16_t index, uint8_t value);
int16_t batch_get_item_interlaced(int16_t index, uint8_t* value);
int16_t batch_find_item(int16_t item_id);
int16_t batch_current_item_id();
int16_t batch_find_running_item();
bool batch_is_multi();
// Command-line batch mode (the shell sets it).
void batch_set_command_line_mode(bool on);

// Make the input window's current time the in (or out) point of the item shown there.
void batch_set_in_point_here();
void batch_set_out_point_here();

// Per-item records, stored as resources of the batch file under the item id. Index -1 is no
// item: setters then do nothing and answer 0 (the settings-text setters answer -1).
int16_t batch_get_item_fsspec(int16_t index, tb_fsspec* out, int16_t kind, bool quiet);
int16_t batch_set_item_output_alias();
int16_t batch_get_item_crop(int16_t index, kx_rect* rect);
int16_t batch_set_item_crop(int16_t index, const kx_rect& rect);
int16_t batch_get_item_crop_aspect(int16_t index, int32_t values[3]);
int16_t batch_set_item_crop_aspect(int16_t index, const int32_t values[3]);
int16_t batch_get_item_aspect(int16_t index, int32_t values[3]);
int16_t batch_set_item_aspect(int16_t index, const int32_t values[3]);
int16_t batch_get_item_inout(int16_t index, int32_t* in, int32_t* out);
// The stored range alone: -1 when the item has none, and nothing is stored or remembered.
int16_t batch_read_item_inout(int16_t index, int32_t* in, int32_t* out);
int16_t batch_set_item_inout(int16_t index, int32_t in, int32_t out);
int16_t batch_get_item_mpos(int16_t index, int32_t* value);
int16_t batch_set_item_mpos(int16_t index, int32_t value);
int16_t batch_get_item_time(int16_t index, int32_t* time);
int16_t batch_set_item_time(int16_t index, int32_t time);
int16_t batch_get_item_crop_source(int16_t index, kx_rect* rect);
int16_t batch_set_item_crop_source(int16_t index, const kx_rect& rect);
int16_t batch_get_item_events(int16_t index, maml* list);
int16_t batch_set_item_events(int16_t index, maml* list);
int16_t batch_get_item_events_file(int16_t index, tb_fsspec* file_spec);
int16_t batch_set_item_events_file(int16_t index, const tb_fsspec* file_spec);
int16_t batch_get_item_error(int16_t index, int32_t* code, char* text, int32_t size);
int16_t batch_set_item_error(int16_t index, int32_t code, const char* text);
// Forgets the item's stored error, so the next one is kept.
int16_t batch_clear_item_error(int16_t index);
// The output the item's job is making ('POut', its final path), kept from the moment the name
// is chosen until the item's result is recorded: a run that was killed in between is taken
// up again into the same file, so an item never leaves two outputs. Null or empty removes it.
int16_t batch_get_item_pending_output(int16_t index, std::string* path);
int16_t batch_set_item_pending_output(int16_t index, const char* path);
int16_t batch_get_item_setting_override(int16_t index, kx_string& text);
int16_t batch_set_item_setting_override(int16_t index, const char* text);
int16_t batch_get_item_modified_setting(int16_t index, kx_string& text);
int16_t batch_set_item_modified_setting(int16_t index, const char* text);
int16_t batch_get_settings_list(tb_handle* out);
int16_t batch_set_settings_list(tb_handle list);

// Shows (and keeps) the batch's status text; the current one.
void batch_show_status(const char* text);
const char* batch_status_text();
