// Which of the settings window's 17 tabs a setting offers, and the video data rate of the
// current setting as the output panes show it.
#pragma once

#include <cstdint>

inline constexpr int settings_tab_count = 17;

// What the output of a setting carries, as the media layer works it out for its format.
struct settings_format_flags {
    bool video;
    bool audio;
    bool still;
};

// Services of higher layers the tab choice depends on; each may be missing.
struct settings_tab_services {
    // Works out the output's flags for the copy `selector` (required for the tab choice).
    bool (*format_info)(uint8_t selector, settings_format_flags* out);
    // Whether options of category `n` apply to the chosen export component.
    bool (*category_available)(int n);
    // How many settings the preset last chosen in the batch window applies.
    int (*preset_count)();
    // The copy the settings window edits (its selector).
    uint8_t (*window_selector)();
    // The highest bit rate among the Windows Media streams, bytes per second.
    int32_t (*asf_max_stream_bitrate)();
};
void settings_tab_services_install(const settings_tab_services* services);
const settings_tab_services* settings_installed_tab_services();

// Sets the visibility of tabs 1 to 17 (`visible[0]` is tab 1) for the copy `selector`. 0;
// -1 with nothing changed when the output's flags cannot be worked out.
int16_t winset_tabs_vis(uint8_t selector, bool* visible);

// The video data rate of g_settings_current in bytes per second: 0 when the output carries
// no video, -1 when the format has no such figure (or the output's flags were never worked
// out).
int32_t settings_video_data_rate();
