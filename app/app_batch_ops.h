// What the application commands ask of the batch window's model and its batch: opening the
// batch file, the rows and their selection, adding files, settings, destinations, the status
// line and starting the run. The batch window installs its operations at start-up; until then
// (and for any slot left empty) a command that needs one answers app_batch_missing.
#pragma once

#include "platform/toolbox/tb_files.h"

#include <cstdint>

// The answer of a command whose batch operation is not installed.
inline constexpr int16_t app_batch_missing = -1730;

struct app_batch_ops {
    // Makes the batch file the window's batch, creating it when missing.
    int16_t (*open_batch)(const tb_fsspec* file) = nullptr;
    void (*select_all)() = nullptr;
    void (*select_none)() = nullptr;
    // Removes the selected entries: 0, or refused while a job runs.
    int16_t (*remove_selected)() = nullptr;
    // Adds one file with a setting name (empty: none) and a destination text (empty: the
    // default folder) to what the batch holds.
    int16_t (*add_file)(const char* path, const char* setting, const char* destination) = nullptr;
    // Selects the rows of that file name and, when not empty, that setting: 0 or -1.
    int16_t (*find_entry)(const char* name, const char* setting) = nullptr;
    // Applies `count` setting names (256 bytes each) to the selected rows.
    int16_t (*apply_settings)(int32_t count, const char (*names)[256], bool grouped) = nullptr;
    void (*set_status)(const char* text) = nullptr;
    void (*set_list_mode)(int16_t mode) = nullptr;
    // Makes the folder the batch's default destination.
    int16_t (*set_default_destination)(const char* folder) = nullptr;
    // The batch has entries and no job runs.
    bool (*can_start)() = nullptr;
    // Starts the run: 0, or why it did not start (the start checks report what they found).
    int16_t (*start)() = nullptr;
};

void app_batch_ops_install(const app_batch_ops& ops);
const app_batch_ops& app_batch();
