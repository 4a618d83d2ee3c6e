// The checks of a batch before its run starts: every item to run must still find its
// source, load its setting, have a destination and an output format whose back end and
// codecs are here; the checks also decide whether the run needs palette passes.
#pragma once

#include <cstdint>

// The batch queue's side of the checks; each hook may be null (see batch_check_items).
struct batch_check_env {
    int32_t (*item_count)() = nullptr;
    int16_t (*status)(int32_t index) = nullptr;
    void (*set_status)(int32_t index, int16_t status, int16_t detail) = nullptr;
    int16_t (*group_id)(int32_t index) = nullptr;
    void (*set_current_index)(int32_t index) = nullptr;
    // Resolves the item's source (not quietly); the error.
    int16_t (*resolve_source)(int32_t index) = nullptr;
    void (*item_path)(int32_t index, char* out, int32_t size) = nullptr;
    void (*setting_name)(int32_t index, char* out, int32_t size) = nullptr;
    // Makes the named setting current (the settings list's load for an item).
    int16_t (*load_setting)(const char* name) = nullptr;
    int16_t (*dest_kind)(int32_t index) = nullptr;
    void (*dest_label)(int32_t index, char* out, int32_t size) = nullptr;
    int16_t (*folder_by_label)(const char* label, char* path_out, int32_t size) = nullptr;
    int16_t (*ftp_by_label)(const char* label) = nullptr;
    int16_t (*default_dest)(char* path_out, int32_t size, bool ask) = nullptr;
    int16_t (*choose_dest_folder)() = nullptr;
    // Stores every item's crop, in/out and crop-source records again (one group).
    void (*restore_group_records)() = nullptr;
    void (*set_palette_mode)(int16_t mode, int16_t colours) = nullptr;
    void (*redraw_summary)() = nullptr;
    void (*show_status)(const char* text) = nullptr;
    void (*show_note)(int16_t note) = nullptr;
};

batch_check_env& batch_check_environment();

int16_t batch_check_items();
int16_t batch_check_item_setting(const char* item_path, const char* setting_name);
void batch_check_message(char* out, int32_t size, const char* check_text, const char* item_path,
                         const char* setting_name);
