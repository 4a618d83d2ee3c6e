// The commands on named settings: creating one from the current values, storing the current
// values under a new name, renaming, saving, reverting pending edits and deleting (the last
// is settings_cmd_delete of settings_file.h). Names come from two dialogs of the support
// library and must pass the name rules before anything is created or renamed.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// The name a new setting is offered, the category of the settings the wizard names, and the
// longest name a user may give.
inline constexpr const char* settings_default_new_name = "New Setting";
inline constexpr const char* settings_custom_category = "My Custom Settings";
inline constexpr int32_t settings_name_max_length = 26;

// The notes that say why a name was refused.
enum : int16_t {
    settings_note_name_exists = 1402,
    settings_note_bad_first_character = 1403,
    settings_note_name_too_long = 1404,
    settings_note_bad_character = 1405,
};

// What the commands need of the windows; each may be missing.
struct settings_command_services {
    // Shows the note numbered `id`.
    void (*note)(int16_t id);
    // The settings window's native handle and its own data word, which the dialogs get.
    w32_hwnd (*window)();
    int32_t (*window_data)();
    // The setting selected in the settings window's list (256 bytes); false when none is.
    bool (*selected_name)(char* out);
    // Refreshes the settings window's title, and rebuilds the window after the list changed.
    void (*refresh_title)();
    void (*rebuild)();
    // The settings window follows the current setting: its buttons when the setting is marked
    // modified, its tabs and panes when another setting was loaded. Each does nothing while
    // the window is closed.
    void (*buttons_enable)();
    void (*force_update)();
};
void settings_command_services_install(const settings_command_services* services);
// The services as installed (every one null before the shell installs them).
const settings_command_services& settings_command_services_installed();

// 0 when `name` may name a new setting; else the note that says why not, the first of these
// that fails: a first character other than a letter A-Z or a-z or a digit (1403), more than 26
// characters (1404), a listed setting's name (1402), a ":", "\" or "/" in it (1405).
int16_t settings_name_problem(const char* name);

// Asks for a name in the rename dialog, starting from `name` (256 bytes), until one passes the
// rules (each refusal shows its note) or the dialog is cancelled; a refused name sent back
// unchanged counts as cancelled. 0, or -998 with `name` as it was.
int16_t settings_ask_name(char* name);
// The rename dialog alone: 0 and the typed name in `name` (256 bytes), or -998.
int16_t settings_rename_dialog(char* name);

// New: asks for a name (the new-setting dialog) and makes the current values a new setting of
// that name, listed and current. True when made; `out_name` (256 bytes, may be null) gets the
// name.
bool settings_cmd_new(char* out_name);
// The wizard's "save as": loads the setting `name` when it exists; when it does not, the
// current values become a new setting of that name in `category`. 0 or the error (a setting
// of that name that cannot be loaded is neither loaded nor replaced).
int16_t settings_save_as(const char* category, const char* name);
// Names the current setting and saves it into the file of that name.
int16_t settings_set_current_name(const char* name);
// Asks for a name (starting from `name`, 256 bytes, which receives it) and makes the current
// values a new setting of that name in "My Custom Settings". 0, -998 when cancelled, or the
// error of making the file (the current setting then keeps its name and file).
int16_t settings_save_as_named(char* name);
// Renames the setting selected in the settings window; settings_cmd_rename_named renames the
// setting `selected` (in list folder `folder_id` when not 0). The file keeps its folder and is
// never moved over another file; the current setting follows only when it is the one renamed
// (another setting's name never becomes the current one's, so a save cannot write one
// setting's values into another's file).
// 0; -1 when the setting is not listed; -998 when cancelled; a file error.
int16_t settings_cmd_rename();
int16_t settings_cmd_rename_named(const char* selected, int32_t folder_id = 0);
// Save: the pending edits become the committed values in the current setting's file.
int16_t settings_cmd_save();
// Saves the current setting as batch item `item`'s own setting.
int16_t settings_cmd_save_to_item(int32_t item);
// Revert: the pending edits are removed from the current setting's file and the setting is
// loaded again. A file that cannot be read, rewritten or loaded again gives its error and
// nothing else changes.
int16_t settings_revert_named();
// The same for batch item `item`'s own setting, which is then loaded as the current one.
int16_t settings_revert_item(int32_t item);
