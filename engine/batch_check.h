// The checks of a batch before its run starts: every item to run must still find its
// source, load its setting, have a destination and an output format whose back end and
// codecs are here; the checks also decide whether the run needs palette passes.
#pragma once

#include "base/hook.h"

#include <cstdint>

// The batch queue's side of the checks; each hook may be null (see batch_check_items).
struct batch_check_env {
    hook<int32_t()> item_count;
    hook<int16_t(int32_t index)> status;
    hook<void(int32_t index, int16_t status, int16_t detail)> set_status;
    hook<int16_t(int32_t index)> group_id;
    hook<void(int32_t index)> set_current_index;
    // Resolves the item's source (not quietly); the error.
    hook<int16_t(int32_t index)> resolve_source;
    hook<void(int32_t index, char* out, int32_t size)> item_path;
    hook<void(int32_t index, char* out, int32_t size)> setting_name;
    // Makes the named setting current (the settings list's load for an item).
    hook<int16_t(const char* name)> load_setting;
    hook<int16_t(int32_t index)> dest_kind;
    hook<void(int32_t index, char* out, int32_t size)> dest_label;
    hook<int16_t(const char* label, char* path_out, int32_t size)> folder_by_label;
    hook<int16_t(const char* label)> ftp_by_label;
    hook<int16_t(char* path_out, int32_t size, bool ask)> default_dest;
    hook<int16_t()> choose_dest_folder;
    // Stores every item's crop, in/out and crop-source records again (one group).
    hook<void()> restore_group_records;
    hook<void(int16_t mode, int16_t colours)> set_palette_mode;
    hook<void()> redraw_summary;
    hook<void(const char* text)> show_status;
    hook<void(int16_t note)> show_note;
};

batch_check_env& batch_check_environment();

int16_t batch_check_items();
int16_t batch_check_item_setting(const char* item_path, const char* setting_name);
void batch_check_message(char* out, int32_t size, const char* check_text, const char* item_path,
                         const char* setting_name);
