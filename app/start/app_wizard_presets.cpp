#include "app/start/app_wizard_presets.h"

#include "app/windows/batch/win_process_presets.h"
#include "app/windows/wizard/winwiz_build_env.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

int16_t apply_pair(const std::vector<std::string>& names)
{
    // The preset routine takes the names in 256-byte slots; a longer name is refused there by
    // its check, never cut into another setting's name.
    std::unique_ptr<char[][256]> slots(new char[names.size()][256]());
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].size() >= 256)
            return -37;
        std::memcpy(slots[i], names[i].c_str(), names[i].size() + 1);
    }
    return win_process_apply_setting_pair(int32_t(names.size()), slots.get());
}

// The user's settings read again with the new one among them: its place in the bar's group
// (from 1), 0 when it is not there.
int16_t add_user_setting(const std::string& name)
{
    win_process_read_custom_settings();
    const std::vector<std::string>& list = win_process_custom_settings();
    const auto at = std::find(list.begin(), list.end(), name);
    return at == list.end() ? int16_t(0) : int16_t(at - list.begin() + 1);
}

}  // namespace

void app_wizard_presets_install()
{
    wizard_preset_hook_table& h = wizard_preset_hooks();
    h.apply_named_setting = [](const std::string& name) { return win_process_apply_named_setting(name.c_str()); };
    h.apply_setting_pair = apply_pair;
    h.select_custom_preset = win_process_select_custom_preset;
    h.add_user_setting = add_user_setting;
    h.set_preset = [](int16_t group, int16_t item) { win_process_set_preset(group, item); };
}
