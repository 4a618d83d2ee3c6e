// The hook slots that wait for a part of the program still to be built: each slot with the
// feature whose owner fills it. Start-up fills every other slot; the wiring check holds the
// program to this list, so a slot leaves it when its owner lands.
#include "app/start/app_wiring.h"

namespace {

struct waiting_slot {
    const char* slot;
    const char* filled_by;
};

const waiting_slot g_waiting[] = {
    // The video path's display buffer, which the output window shows: the video path here
    // keeps none, and the output window shows nothing of an averaged still once its job ends.
    {"still_environment.display_buffer", "video path's display buffer shown by the output window"},
    {"qt_input_environment.read_movie_settings", "settings stored in a source movie"},
    {"settings_old_services.sound_codec_read", "sound compression settings (the compressor an old setting names)"},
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
