/*
 * Carries out commands that arrive from outside the menus by passing them on to the batch and its
 * list. The close-source flag is the one state kept here. The engine reads and clears it through
 * two hooks, which are set by the install call.
 */
#include "app/commands/app_remote_commands.h"

#include "app/commands/app_commands.h"
#include "app/commands/win_process_apply.h"
#include "batch/batch_file.h"
#include "engine/engine_hooks.h"

#include <cstdio>
#include <cstring>

namespace {

bool g_close_source = false;

}  // namespace

void app_set_close_source(bool on)
{
    g_close_source = on;
}

bool app_close_source_after_job()
{
    return g_close_source;
}

void app_remote_commands_install()
{
    engine_ui().close_input_after_job = app_close_source_after_job;
    engine_ui().clear_close_input_after_job = [] { app_set_close_source(false); };
}

bool app_is_plain_setting_name(const char* name)
{
    return name && !std::strchr(name, '/') && !std::strstr(name, "..");
}

int16_t cmd_start_with_destination(const char* folder, bool close_source)
{
    if (folder && *folder)
        if (int16_t error = cmd_choose_default_destination(folder))
            return error;
    // Set after the destination is accepted, so a refused folder leaves the flag as it was, and
    // before the start, so the job finds it.
    app_set_close_source(close_source);
    return cmd_start();
}

int16_t cmd_set_destination(const char* text)
{
    return win_process_set_destination(text ? text : "");
}

int16_t cmd_select_by_setting(const char* name)
{
    char fixed[256] = {};
    // The case fix writes into its buffer, hence the copy; names over 255 characters are cut.
    std::snprintf(fixed, sizeof fixed, "%s", name ? name : "");
    setting_name_fix_case(fixed, sizeof fixed);
    win_process_select_by_setting(fixed);
    return 0;
}

int16_t cmd_save_log()
{
    return batch_save_log_text();
}
