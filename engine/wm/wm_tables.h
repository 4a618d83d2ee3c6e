// The "windows_media" output's codec and rate tables: the video codecs it offers, the sample
// rates, bit rates and channels each audio codec allows, the settings window's pop-up routines
// that keep a setting's sound to an allowed combination, the check before an item runs and the
// output file's suffix.
#pragma once

#include <cstdint>
#include <string>

class settings_record;

struct wm_codec_entry {
    uint32_t fourcc;  // first character in the lowest byte
    char name[128];
};

inline constexpr int32_t wm_codec_capacity = 20;
inline constexpr int32_t wm_tag_wma = 353;
inline constexpr int32_t wm_tag_acelp = 304;

struct wm_codec_table {
    wm_codec_entry entries[wm_codec_capacity];
    int16_t count;
};
extern wm_codec_table g_wm_codecs;

// Fills the video codec table and gives the settings the Windows Media Audio formats; the
// media layer calls it when it starts.
void wm_codec_table_init();

// What the settings window's output pane offers the routines below: fill an item's pop-up
// (33-byte entries), select an entry, redraw an item. Installed by the settings window.
struct wm_pane_services {
    void (*set_menu_items)(int16_t item, const char (*entries)[33], int16_t count) = nullptr;
    void (*set_value)(int16_t item, int16_t value) = nullptr;
    void (*redraw)(int16_t item) = nullptr;
};
void wm_pane_services_install(const wm_pane_services* services);
// The installed services; null until the settings window installs them.
const wm_pane_services* wm_pane_services_installed();

// Audio codec pop-up.
void wm_audio_popup_init(settings_record& setting, int16_t item);
int16_t wm_audio_codec_index(int32_t tag);
int32_t wm_audio_codec_tag(int16_t index);
void wm_audio_fix_rate(settings_record& setting);
// Sample rate pop-up.
void wm_audio_rate_popup(int16_t item, const settings_record& setting);
int16_t wm_audio_rate_index(int32_t rate, const settings_record& setting);
int32_t wm_audio_rate_at(int16_t index, const settings_record& setting);
void wm_audio_apply_rate(int32_t rate, settings_record& setting);
// After a rate was chosen: a bit rate the codec allows at that rate (the first allowed one
// when the stored one is not), mono or stereo when only one is allowed; the bit-rate and
// channel items are redrawn.
void wm_audio_fit_bitrate(int32_t rate, settings_record& setting);
// Bit rate pop-up.
void wm_audio_bitrate_popup(int16_t item, const settings_record& setting);
int16_t wm_audio_bitrate_index(int32_t bit_rate, const settings_record& setting);
int32_t wm_audio_bitrate_at(int16_t index, const settings_record& setting);
void wm_audio_pick_format(int32_t bit_rate, settings_record& setting);
// Channels: the mode of the setting's pair (0 mono only, 1 stereo only, 2 either).
int16_t wm_audio_apply_format(settings_record& setting);
// Video codec pop-up.
void wm_video_codec_names(int16_t item, const settings_record& setting);
void wm_video_codec_set(int16_t index, settings_record& setting);

// The check before an item of the format runs, on the current setting: 0, or -999 after
// reporting 1916 (a sound codec or format no encoder here makes) or 1917 (a video codec
// outside the table or without an encoder here).
int16_t wm_check_codec();
// Whether the setting's sound and video codecs can be encoded here (the same rules).
int16_t wm_codec_refusal(const settings_record& setting);
// What of the setting's sound makes 1916: the codec, or the rate and bit rate it asks for.
std::string wm_audio_refusal_detail(const settings_record& setting);

// ".wmv" when the setting's video option is on, else ".wma".
void wm_output_suffix(const settings_record& setting, char* buffer);
void wm_suffix_for(bool video, char* buffer);
