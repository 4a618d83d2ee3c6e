/*
 * Moves values between the Adjust tab's controls and the edited setting. A change is split into
 * group and control; a slider's value goes straight to the field that amount_of picks, while the
 * effects group has its own handler, which redraws the group afterwards. A refresh goes the other
 * way: it loads a group's controls from the setting when the group is on and records which of them
 * should show.
 */
#include "app/windows/settings/win_set_tab_adjust.h"

#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_image_source.h"
#include "engine/quicktime/qtfx.h"
#include "settings/settings_formats.h"

#include <limits>

namespace {

constexpr int16_t effects_group = 8;

// The amount (and smoothness) each slider group sets; group 8 keeps effect flags instead.
int16_t* amount_of(settings_record& s, int16_t item, int16_t control)
{
    switch (item) {
    case 1: return &s.video_process_gamma_amount;
    case 2: return &s.video_process_brightness_amount;
    case 3: return &s.video_process_contrast_amount;
    case 4:
        return control == 2   ? &s.video_process_black_restore_amount
               : control == 4 ? &s.video_process_black_restore_smoothness
                              : nullptr;
    case 5:
        return control == 2   ? &s.video_process_white_restore_amount
               : control == 4 ? &s.video_process_white_restore_smoothness
                              : nullptr;
    case 6: return &s.video_process_hue_amount;
    case 7: return &s.video_process_saturation_amount;
    default: return nullptr;
    }
}

void effects_changed(int16_t control, int32_t value)
{
    if (control < 1 || control > 12)
        return;
    // Each effect has three controls in a row: check box, settings button, name. Control 7 gives
    // effect 2 and remainder 0, the check box of the third effect.
    const int16_t effect = static_cast<int16_t>((control - 1) / 3);  // 0-based
    switch ((control - 1) % 3) {
    case 0: win_set_tab_edited().video_process_quicktime_effects_enabled[effect] = value ? 1 : 0; break;
    case 1: qtfx_edit_effect_params(effect); break;
    default: return;  // the effect's name
    }
    // Switching an effect shows or hides its button and name, and editing may change the name, so
    // the group is loaded again.
    win_set_adjust_refresh(effects_group);
}

// The effect's name when its slot holds one; an effect that is not installed has none.
const char* effect_name(int16_t effect)
{
    const qtfx_slot& slot = g_qtfx_slots[size_t(effect)];
    return slot.effect_type != 0 ? slot.name.c_str() : "";
}

void refresh_effects()
{
    const settings_record& s = win_set_tab_edited();
    const bool editable = !win_set_tab_edits_item();
    const bool quicktime = s.output_format == settings_fmt::quicktime;
    win_set_group_show(effects_group, editable);
    // A batch item's setting hides the whole group; a group that is merely off stays visible
    // without its controls.
    if (!editable || !win_set_tab_group_on(effects_group)) {
        win_set_controls_show(effects_group, 1, 12, false);
        return;
    }
    // Outside QuickTime output three effects are offered; the fourth's controls are left as
    // they are.
    const int16_t effects = quicktime ? 4 : 3;
    for (int16_t e = 0; e < effects; ++e) {
        const int16_t first = static_cast<int16_t>(e * 3 + 1);
        const bool on = s.video_process_quicktime_effects_enabled[e] != 0;
        win_set_tab_set_value(effects_group, first, on ? 1 : 0);
        win_set_tab_set_text(effects_group, first + 2, effect_name(e));
        win_set_controls_show(effects_group, first, first, true);
        win_set_controls_show(effects_group, first + 1, first + 2, on);
    }
}

}  // namespace

void win_set_adjust_changed(w32_hwnd, int32_t id, int32_t value)
{
    int16_t item = 0, control = 0;
    win_set_split_item_id(id, nullptr, &item, &control);
    if (item == effects_group) {
        effects_changed(control, value);
        return;
    }
    int16_t* amount = amount_of(win_set_tab_edited(), item, control);
    // The range is tested before narrowing, so a value such as 40000 is dropped and the stored
    // amount stays, rather than wrapping to a negative one.
    if (amount && value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max())
        *amount = static_cast<int16_t>(value);
}

void win_set_adjust_refresh(int16_t item)
{
    if (item < 1 || item > effects_group || !win_set_group_at(item))
        return;
    if (item == effects_group) {
        refresh_effects();
        return;
    }
    settings_record& s = win_set_tab_edited();
    const bool on = win_set_tab_group_on(item);
    win_set_group_show(item, true);
    if (item == 4 || item == 5) {
        // Both pointers are valid here, since amount_of has a field for controls 2 and 4 of these
        // two groups.
        if (on) {
            win_set_tab_set_value(item, 2, *amount_of(s, item, 2));
            win_set_tab_set_value(item, 4, *amount_of(s, item, 4));
        }
        win_set_controls_show(item, 1, 4, on);
        return;
    }
    if (on)
        win_set_tab_set_value(item, 1, *amount_of(s, item, 1));
    win_set_controls_show(item, 1, 1, on);
}
