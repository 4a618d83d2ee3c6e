// The wizard's builder joined to the program: the current source and codecs as the builder's
// facts, the current setting as what it writes, the generated names, storing the setting under
// its name, the page-30 values, and the batch window's presets, which the wizard reaches through
// `wizard_preset_hooks()` (installed by the batch window).
#pragma once

#include "app/windows/wizard/winwiz_build.h"
#include "app/windows/wizard/winwiz_custom.h"
#include "base/hook.h"

#include <cstdint>
#include <string>
#include <vector>

// The batch window's preset side of the wizard.
struct wizard_preset_hook_table {
    // The setting of that name given to the selected entries.
    hook<int16_t(const std::string& name)> apply_named_setting;
    // The settings given to the selected entries as one group of alternates.
    hook<int16_t(const std::vector<std::string>& names)> apply_setting_pair;
    hook<void()> select_custom_preset;
    // The user's settings list gets the name; its new length.
    hook<int16_t(const std::string& name)> add_user_setting;
    // The preset bar's recorded choice (group command, item).
    hook<void(int16_t group, int16_t item)> set_preset;
};
wizard_preset_hook_table& wizard_preset_hooks();

// The preset bar's group of the user's settings.
inline constexpr int16_t wizard_user_settings_group = 17;
// The pattern of generated setting names ('TXTs').
inline constexpr int16_t wizard_text_name_pattern = 23178;
// The longest setting name the wizard stores.
inline constexpr size_t wizard_name_max = 31;

// The facts of the current source and of the codecs installed.
wizard_build_facts winwiz_facts();

// A setting name no batch entry and no listed setting has; empty when all 50 are taken.
std::string winwiz_unique_name(const std::function<bool(const std::string&)>& taken);
// Taken by a batch entry's setting or by a listed setting.
bool winwiz_name_taken(const std::string& name);

// The setting the answers make, into the current setting; with apply, named, stored and given
// to the selected batch entries.
void winwiz_build_setting(bool apply);
void winwiz_calc_data_rates();
// Save Setting: page 30's values over the setting, then stored under a name the user gives.
void winwiz_save_named_setting();

// Page 30's values: taken from the setting the wizard built, edited by the page's fields.
wizard_custom_values& winwiz_custom_values();
void winwiz_custom_take();
// A change of one of page 30's controls: its text (51 to 54) or menu position from 1 (50, 56 to 59).
void winwiz_custom_control_hit(int16_t control, const std::string& text, int32_t position);
// What page 30's layout depends on now (the wizard's video rate held at 0 first when negative).
wizard_custom_facts winwiz_custom_facts();

// Installs the builder's slots into `wizard_environment()`.
void winwiz_build_install();
