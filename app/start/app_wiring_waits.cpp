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
constexpr const char* wizard_preview = "wizard still preview (video_render_temp_frame, issue 78 follow-up)";
constexpr const char* hotspot_marquee = "hotspot marquee (issue 85)";

const waiting_slot g_waiting[] = {
    {"still_environment.display_buffer", input_window},
    {"qt_input_environment.read_movie_settings", "settings stored in a source movie"},
    {"settings_old_services.sound_codec_read", "sound compression settings (the compressor an old setting names)"},
    {"win_events.marquee_end", hotspot_marquee},
    {"win_events.marquee_release", hotspot_marquee},
    {"win_events.marquee_prepared", hotspot_marquee},
    {"app_windows.front_color_table", "input and output windows (the front picture's colour table)"},
    {"wizard_environment.render_preview", wizard_preview},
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
