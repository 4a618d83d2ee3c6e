// The hook slots that wait for a part of the program still to be built: each slot with the
// feature whose owner fills it. Start-up fills every other slot; the wiring check holds the
// program to this list, so a slot leaves it when its owner lands.
#include "app/start/app_wiring.h"

namespace {

struct waiting_slot {
    const char* slot;
    const char* filled_by;
};

constexpr const char* input_window = "input window";
constexpr const char* output_window = "output window";
constexpr const char* batch_window_view = "batch window view";
constexpr const char* wizard_preview = "wizard still preview (video_render_temp_frame, issue 78 follow-up)";
constexpr const char* batch_presets = "batch window presets (issue 76)";
constexpr const char* event_detail = "event-stream window's detail pane (issue 84)";
constexpr const char* hotspot_marquee = "hotspot marquee (issue 85)";

const waiting_slot g_waiting[] = {
    {"engine_ui.out_dispose_movie", output_window},
    {"engine_ui.out_prepare", output_window},
    {"engine_ui.out_invalidate", output_window},
    {"engine_ui.out_redraw_rate", output_window},
    {"engine_ui.out_stopped", output_window},
    {"engine_ui.close_preview", "preview window"},
    {"still_environment.display_buffer", input_window},
    {"qt_input_environment.read_movie_settings", "settings stored in a source movie"},
    {"batch_window.analyze_item", batch_window_view},
    {"batch_window.close_output_window", output_window},
    {"settings_tab_services.preset_count", "batch window view (presets)"},
    {"settings_old_services.sound_codec_read", "sound compression settings (the compressor an old setting names)"},
    {"batch_list_services.thumbnail", "batch window view (the items' preview pictures)"},
    {"win_events.detail_create", event_detail},
    {"win_events.detail_show", event_detail},
    {"win_events.detail_apply", event_detail},
    {"win_events.detail_draw", event_detail},
    {"win_events.marquee_end", hotspot_marquee},
    {"win_events.marquee_release", hotspot_marquee},
    {"hi_cursor_services.input_window_cursor", input_window},
    {"app_windows.settings_edit_item", "settings window on a batch item's own setting (target 2)"},
    {"app_windows.edit_destination", "destinations (the Destination command of an item)"},
    {"app_windows.front_color_table", "input and output windows (the front picture's colour table)"},
    {"wizard_environment.render_preview", wizard_preview},
    {"wizard_presets.apply_named_setting", batch_presets},
    {"wizard_presets.apply_setting_pair", batch_presets},
    {"wizard_presets.select_custom_preset", batch_presets},
    {"wizard_presets.add_user_setting", batch_presets},
    {"wizard_presets.set_preset", batch_presets},
    {"wizard_environment.rebuild_presets", "batch window view (presets)"},
    {"output_backends.Animated GIF", "animated GIF output"},
    {"output_backends.Bink", "Bink output"},
    {"output_backends.GIF", "GIF still output"},
    {"output_backends.Image export", "image export components"},
    {"output_backends.WAVE", "WAVE output"},
};

}  // namespace

const char* app_wiring_wait_for(const std::string& slot)
{
    for (const waiting_slot& w : g_waiting)
        if (slot == w.slot)
            return w.filled_by;
    return nullptr;
}

std::vector<std::string> app_wiring_waiting_slots()
{
    std::vector<std::string> names;
    for (const waiting_slot& w : g_waiting)
        names.push_back(w.slot);
    return names;
}
