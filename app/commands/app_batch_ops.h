// What the application commands ask of the batch window's model and its batch: opening the
// batch file, the rows and their selection, adding files, settings, destinations, the status
// line and starting the run. The batch window installs its operations at start-up; until then
// (and for any slot left empty) a command that needs one answers app_batch_missing.
#pragma once

#include "base/hook.h"

#include "platform/toolbox/tb_files.h"

#include <cstdint>

// The answer of a command whose batch operation is not installed.
inline constexpr int16_t app_batch_missing = -1730;

struct app_batch_ops {
    // Makes the batch file the window's batch, creating it when missing.
    hook<int16_t(const tb_fsspec* file)> open_batch;
    hook<void()> select_all;
    hook<void()> select_none;
    // Removes the selected entries: 0, or refused while a job runs.
    hook<int16_t()> remove_selected;
    // Adds one file with a setting name (empty: none) and a destination text (empty: the
    // default folder) to what the batch holds.
    hook<int16_t(const char* path, const char* setting, const char* destination)> add_file;
    // Selects the rows of that file name and, when not empty, that setting: 0 or -1.
    hook<int16_t(const char* name, const char* setting)> find_entry;
    // Applies `count` setting names (256 bytes each) to the selected rows.
    hook<int16_t(int32_t count, const char (*names)[256], bool grouped)> apply_settings;
    hook<void(const char* text)> set_status;
    hook<void(int16_t mode)> set_list_mode;
    // Makes the folder the batch's default destination.
    hook<int16_t(const char* folder)> set_default_destination;
    // The batch has entries and no job runs.
    hook<bool()> can_start;
    // Starts the run: 0, or why it did not start (the start checks report what they found).
    hook<int16_t()> start;
    // File > Add Files: the open dialog's files replace the batch's entries.
    hook<int16_t()> add_files;
};

void app_batch_ops_install(const app_batch_ops& ops);
const app_batch_ops& app_batch();
