// The batch window's preset bar: the chosen group of stock settings (or the user's own) and
// its item, the pop-up that offers them, and applying a choice to the batch's source: one
// named setting, or several as one group of alternates. The settings applied last are kept in
// the batch file, so that a new source dropped on the window gets them again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Preset groups: 152 to 162 the stock groups (group command + 149), 163 the user's settings,
// 164 none, 165 the custom group chosen without an item.
inline constexpr int32_t preset_group_first = 152;
inline constexpr int32_t preset_group_custom = 163;
inline constexpr int32_t preset_group_none = 164;
inline constexpr int32_t preset_group_custom_bare = 165;
// At most this many of the user's settings are listed; longer names are passed over.
inline constexpr int32_t preset_custom_max = 255;
inline constexpr size_t preset_name_max = 255;

// One row of the preset table: the pop-up command, the group's title, the item's label and
// the settings it applies (more than one: alternates, in order).
struct preset_row {
    int32_t command;
    const char* title;
    const char* label;
    std::vector<const char*> settings;
};
const std::vector<preset_row>& win_process_preset_table();
// The row of a command, null for a separator's number or a command outside the table.
const preset_row* win_process_preset_row(int32_t command);

// The pop-up's command: 20000 + i to 30999 → group command (command div 1000) − 17 with item
// i; 32000 → the wizard (15, 0); 33000 + i → the user's settings (17, i + 1). False for any
// other command.
bool win_process_preset_command(int32_t command, int32_t* group_command, int32_t* item);

// A chosen preset: applies it (win_process_vo_preset_menu).
void win_process_vo_preset_select(int32_t item, int32_t group_command);
// The preset table for the group command and item; then records the choice and, unless the
// bar is being rebuilt, redraws the strip and the summary box.
void win_process_vo_preset_menu(int32_t item, int32_t group_command);
// Records a choice (group command below 15 → group + 149; 15 keeps the group; 16 → 165; 17 and
// above → 163); nothing for item 0 with a group command below 15.
void win_process_set_preset(int32_t group_command, int32_t item);
// Shows the recorded choice's title and label again without applying anything.
void win_process_rebuild_presets();
void win_process_select_custom_preset();

// One named setting for the batch's source: the batch keeps its first entry only, which gets
// the name. 0, or the error of loading it (reported, and the preset forgotten).
int16_t win_process_apply_named_setting(const char* name);
// Copies the name into the 256-byte slot and checks that the setting loads (1313 reported when
// not): 0 or the error. Nothing while the bar is rebuilt.
int16_t win_process_check_named_setting(const char* name, char* slot);
// `count` named settings as alternates: the first entry gets the first name and count − 1
// copies of it the others, in one group; the output count becomes `count`.
int16_t win_process_apply_setting_pair(int32_t count, const char (*names)[256]);

// The end of a drop: the user's setting chosen last is chosen again, and the batch file's
// settings list applied to the new source.
void win_process_vo_new_source();
// Applies the batch file's settings list again: -1 when it cannot be read, else 0.
int16_t win_process_vo_restore_settings_list();
// The settings the entries carry now (the first four), as the batch file keeps them.
std::vector<std::string> win_process_saved_settings_list();

// Start-up, once the settings folder is there: reads the user's settings, rebuilds the bar
// and takes the output count from a batch of several entries.
void win_process_vo_init_presets();
// The folder of the user's settings: "My Custom Settings" in the settings folder.
std::string win_process_settings_folder();
// The user's settings as listed (file names).
const std::vector<std::string>& win_process_custom_settings();
// Re-reads them (start-up's step, also for tests): 0, or the error reported.
int16_t win_process_read_custom_settings();

// Forgets the chosen preset: none (title text 2004), output count 0.
void win_process_forget_preset();
// A new window: no preset chosen (or the custom group kept), the bar shown again.
void win_process_presets_window_created();
// A click in the preset bar: taken always; the pop-up opens only while nothing runs.
bool win_process_preset_bar_click();
// The command the pop-up marks for the current choice.
int32_t win_process_marked_command();
// Paints the preset bar with its text in the window's port.
void win_process_vo_paint(const char* text);

// The chosen preset, as the bar and the tests read it.
int32_t win_process_preset_group();
int32_t win_process_preset_item();
const std::string& win_process_preset_title();
const std::string& win_process_preset_label();
// How many times the pop-up was opened (tests).
int32_t win_process_preset_popups();

// Joins the menu commands and the wizard with the presets.
void win_process_presets_install();
