// What the commands ask of the settings wizard, the settings window and the input and output
// windows: each window fills its own slots when it opens for business. An empty slot is a
// window this build does not have; the commands then do what they can without it.
#pragma once

#include "base/hook.h"

#include <cstdint>
#include <string>

struct qt_color_table;

struct app_window_service_hooks {
    // The wizard starts over without a source, or with the source just opened.
    hook<void()> wizard_restart;
    hook<void()> wizard_restart_with_movie;
    hook<void()> wizard_show;
    // Command 40093 while the wizard is open: the wizard stores the setting it built under a
    // name the user gives (false: the wizard is not open).
    hook<bool()> wizard_save_named;
    // The settings window edits the current setting (target 0), or shows one of its tabs.
    hook<void(int32_t target)> settings_set_target;
    hook<void(int32_t tab)> settings_select;
    // The Edit menu's clipboard items (1 to 4, 12) while the settings window is in front.
    hook<void(int32_t item)> settings_edit;
    // The batch window's settings method: 1 for the advanced settings, else the wizard.
    hook<int32_t()> settings_method;
    // The colour table of the front input or output picture: 0 and the table, -1 when it has
    // none, else the error of getting it.
    hook<int16_t(qt_color_table* out)> front_color_table;
    // The front picture's file name: the source's when the input window is in front, the
    // output file's when the output window is; false otherwise (or with no source open).
    hook<bool(std::string* name)> front_picture_name;
    // The preferences dialog (Edit menu).
    hook<void()> prefs_dialog;
    // The event-stream window: opening it, adding a marker, an Edit menu entry while in front.
    hook<void()> events_open;
    hook<void()> events_add_marker;
    hook<void(int32_t entry)> events_edit;
    // The Windows menu's Source: the input window in front, opening the selected batch entry
    // when there is none.
    hook<void()> source_window;
    // Half, Full, Double and Fit (codes 7 to 10) for the input window.
    hook<void(int16_t code)> source_view_size;
    // The input window's panel buttons: the settings window on the shown item's own setting,
    // and the destination of the shown item.
    hook<void()> settings_edit_item;
    hook<void()> edit_destination;
    // The Edit menu's Clear In/Out Points for the source in the input window.
    hook<void()> source_clear_in_out;
    // The Windows menu's Output: the output window made or brought to the front.
    hook<void()> output_window;
    // Half, Full, Double and Fit (codes 7 to 10) for the output window in front; false when it
    // is not in front.
    hook<bool(int16_t code)> output_view_size;
};

app_window_service_hooks& app_window_services();
