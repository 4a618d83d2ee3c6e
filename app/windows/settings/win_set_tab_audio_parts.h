// The Audio tab's rules that need no window: which setting is edited and how its output
// format counts, the rate lists, the processing presets and the resulting data-rate line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class settings_record;

namespace audio_tab {

// The edited setting and how the tab sees it: `raw` is its output format, `family` the format
// its compressors come from (asf counts as avi, aiff as quicktime, and a QuickTime setting
// with the MP3 compressor as an MP3 export).
struct view {
    settings_record& edited;
    uint8_t raw;
    uint8_t family;
    uint8_t target;  // 0 the current named setting, 2 a batch item's own setting
};
view view_of_edited();

bool bits_unit();
bool is_mpeg(uint8_t family);
bool is_vcd(const settings_record& s);
bool audio_processed(const view& v);
// No sound compressor here shows a dialog of its own.
bool compressor_has_dialog();
// Rebuilds the edited setting's kept speech-compressor settings from the current setting.
void keep_speech_settings(settings_record& edited);

// The sample rates an AVI codec offers in the rate pop-up (its rate flags 1 to 5), and whether
// they go into the pop-up without the typed-rate field.
struct rate_list {
    std::vector<int32_t> rates;
    bool without_field = false;
};
rate_list avi_rate_list(const uint32_t flags[5]);

// The general rate pop-up: a pending custom rate (kept in *custom) and a separator first, then
// the standard rates. A custom rate equal to a standard one is cleared; a stored rate that is
// not standard (and at least 1000 Hz) becomes the custom rate, so that what the list shows and
// what choosing an entry stores agree. A rate no entry shows selects entry 1.
struct rate_menu {
    std::vector<std::string> entries;
    int32_t selected = 1;
};
rate_menu general_rate_menu(int32_t stored_rate, int32_t* custom);
// The rate of entry e of that pop-up for the custom rate pending (0: none); 0 for the
// separators or an entry outside the list.
int32_t general_rate_at(int32_t entry, int32_t custom);

// Presets written for types 1 to 3 (notch kinds 1 to 4) of processing groups 23 to 27; other
// types keep the stored values.
void apply_presets(settings_record& s, int16_t item);
// The noise gate's minimum duration as its slider shows it, in tenths of a second.
int32_t tenths(float seconds);

// "<audio rate> sound[, <audio and video rate> with the video]", audio with prefixes of 1000
// and the sum with prefixes of 1024, in the preferred unit.
std::string data_rate_line(const settings_record& s, uint8_t selector, int32_t video_bytes_per_second);

}  // namespace audio_tab
