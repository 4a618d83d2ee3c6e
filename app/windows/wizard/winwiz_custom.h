// The custom adjustments page of the wizard (page 30): where its ten controls stand and what
// they show, worked out from the page-30 values and the wizard's data rates. The view places
// and fills its controls from these; changes go to `winwiz_custom_control_hit`.
#pragma once

#include "app/windows/wizard/winwiz_build.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr int16_t wizard_custom_first = 50;  // controls 50 to 59
inline constexpr int wizard_custom_count = 10;

// What the page's layout depends on.
struct wizard_custom_facts {
    bool has_video = true;
    bool quicktime = true;          // the output format is QuickTime
    double video_rate = 0;          // the wizard's video rate, bytes per second
    double audio_rate = 0;          // the wizard's sound rate, bytes per second
    int32_t setting_video_rate = 0; // the setting's own video rate
    uint32_t video_codec = 0;       // the codec chosen on the page
};

struct wizard_custom_place {
    bool shown = false;
    int16_t left = 0;
    int16_t top = 0;
};

// One text the page draws beside its controls.
struct wizard_custom_label {
    int16_t text = 0;
    int16_t x = 0;         // the left edge, or the right edge when `right_aligned`
    int16_t baseline = 0;
    bool right_aligned = false;
    bool centred = false;  // centred on x
    int16_t style = 4;     // 4 plain, 513 bold, 1028 italic
};

struct wizard_custom_layout {
    std::array<wizard_custom_place, wizard_custom_count> control;  // control 50 + i
    std::array<wizard_custom_label, 24> labels;
    int labels_used = 0;
    std::array<int16_t, 3> rules{};  // y of the 2-pixel rules drawn (0 none)
    bool video_rows = false;
    bool sound_rows = false;
    bool data_rate_row = false;
};

// Where the controls stand and what the page writes. A negative video rate, or a source with
// no picture, counts as 0: no video rows.
wizard_custom_layout wiz_custom_layout(const wizard_custom_facts& f, bool kilobytes);

// What each control shows: the edit texts of 51 to 54 and the menu positions (from 1) of 57 to 59
// (0 when no entry matches).
struct wizard_custom_contents {
    std::string width, height, frame_rate, total_rate;
    int32_t sample_rate_position = 0;
    int32_t channels_position = 1;
    int32_t sample_size_position = 2;
};

wizard_custom_contents wiz_custom_contents(const wizard_custom_values& v, double total_rate, bool kilobytes);
// The sample-rate menu's entries (kHz, as the menu writes them).
const std::array<const char*, 7>& wiz_custom_sample_rates();
