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
constexpr const char* wizard = "settings wizard";

const waiting_slot g_waiting[] = {
    {"engine_ui.close_input_window", input_window},
    {"engine_ui.out_dispose_movie", output_window},
    {"engine_ui.out_prepare", output_window},
    {"engine_ui.out_invalidate", output_window},
    {"engine_ui.out_redraw_rate", output_window},
    {"engine_ui.out_stopped", output_window},
    {"engine_ui.close_preview", "preview window"},
    {"still_environment.input_time", input_window},
    {"still_environment.display_buffer", input_window},
    {"qt_input_environment.win_in_create", input_window},
    {"qt_input_environment.win_in_show", input_window},
    {"qt_input_environment.read_movie_settings", "settings stored in a source movie"},
    {"qt_input_environment.after_dispose", "settings wizard and batch window view"},
    {"qt_engine_input_services.project_view", input_window},
    {"mpeg_engine_env.front_window", input_window},
    {"batch_window.analyze_item", batch_window_view},
    {"batch_window.close_input_window", input_window},
    {"batch_window.close_output_window", output_window},
    {"batch_window.view_time", input_window},
    {"batch_window.redraw_time_controls", input_window},
    {"settings_tab_services.preset_count", "batch window view (presets)"},
    {"settings_summary_services.avr_profile_name", "AVR codec profiles"},
    {"settings_old_services.sound_codec_read", "sound compression settings (the compressor an old setting names)"},
    {"qv_sam_bridges.open_ipc", "host-application bridges"},
    {"aspect_rect_install", input_window},
    {"batch_list_services.thumbnail", "batch window view (the items' preview pictures)"},
    {"event_list_services.row", "event-stream window"},
    {"hi_cursor_services.input_window_cursor", input_window},
    {"app_windows.wizard_restart", wizard},
    {"app_windows.wizard_restart_with_movie", wizard},
    {"app_windows.wizard_show", wizard},
    {"app_windows.front_color_table", "input and output windows (the front picture's colour table)"},
    {"app_windows.front_picture_name", "input and output windows"},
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
