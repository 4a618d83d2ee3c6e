// Output format 6: files written by a movie export component. The list of installed
// components, the component a setting names (its subtype and maker, the first eight bytes of
// the setting's subformat), which of the setting's options it takes, the setting carried into
// its settings container and back, the option availability the settings window asks, the
// MP3 exporter's settings, and the export run itself.
#pragma once

#include "platform/quicktime/qt_atoms.h"
#include "platform/quicktime/qt_component.h"

#include <cstdint>

class settings_record;

struct qtx_component {
    uint32_t subtype = 0;
    uint32_t maker = 0;
    uint32_t flags = 0;
    char name[32] = {};
};

// Which setting values the current component takes (filled by qt_export_check_options).
struct qtx_options {
    bool audio, video, mpeg_buffer, sample_rate, sample_size, channels, sound_compressor, dv_locked, audio_data_rate,
        width, height, spatial_quality, compressor, depth, temporal_quality, frame_rate, key_frame_rate, data_rate,
        color_table, forced_key_frames, codec_flags, dv_video_format;
};

inline constexpr int qtx_max_components = 30;

struct qtx_state_rec {
    int16_t current = 0;
    int32_t count = 0;
    qtx_component list[qtx_max_components];
    qt_component_instance instance = nullptr;
    uint32_t open_subtype = 0, open_maker = 0;
    qtx_options options{};
    char extension[6] = {};
    int16_t cancel_code = 0;
    int16_t callback_error = 0;
    bool running = false;
    int32_t highest_video_time = 0;
};
extern qtx_state_rec g_qtx;

// The QuickTime version the layer reports (0x0400 and up: 4 or later); tests reach the older
// branches through it.
using qtx_version_fn = int32_t (*)();
void qtx_set_version_hook(qtx_version_fn version);
int32_t qtx_quicktime_version();

// --- the component list and the open component ---
int16_t qtx_list_build();
bool qtx_component_accepted(uint32_t subtype, uint32_t maker);
uint32_t qtx_get_subtype(const settings_record& setting);
uint32_t qtx_get_maker(const settings_record& setting);
int16_t qtx_component_name(char* out);  // 32 bytes
int16_t qtx_update_extension(qt_component_instance instance);
int16_t qtx_open_cd(uint32_t subtype, uint32_t maker, qt_component_instance* out, bool report);
int16_t qtx_open_for_setting(const settings_record& setting, qt_component_instance* out);
void qtx_close();
void qtx_shutdown();
// The output extension of format 6 (".mp3"); empty until the options were checked.
const char* qtx_extension(const settings_record& setting);
const qtx_component* qtx_current_entry();

// --- the setting and the component's settings ---
int16_t qt_export_check_options();
bool qtx_is_image_exporter(uint32_t subtype);
int16_t qtx_apply_settings(uint8_t selector, settings_record& setting, qt_component_instance instance);
int16_t qtx_setting_to_atoms(uint8_t selector, const settings_record& setting, qt_atom_container container,
                             qt_atom parent);
int16_t qtx_atoms_to_setting(uint8_t selector, settings_record& setting, qt_atom_container container, qt_atom parent);
int16_t qtx_settings_dialog();
void qtx_dispose_settings();
// The depths offered; fills the media layer's depth count (no dialog item on this platform:
// the settings window reads the list). Returns the count; `depths` gets up to 16 entries.
int16_t qtx_depth_list(int16_t* depths);
// The hint exporter: left out (see the README); -1 and one error-log line.
int16_t qt_hint_export(qt_atom_container retained);
int16_t qtx_hint_settings_dialog(qt_atom_container* retained);

// --- option availability (the current setting's component) ---
bool media_option_available(uint8_t tab, int16_t item);
bool media_category_available(uint8_t tab);
// The same for the settings summary, which may ask of any setting made current: the options
// are checked again when the current setting names another component than the last check.
bool qtx_summary_option_available(int tab, int item);
bool qtx_summary_component_name(char* out, int32_t size);
bool qtx_summary_carries(bool video);

// --- MP3 ---
bool media_is_mp3_output(const settings_record& setting);
int16_t mp3_rate_index(int32_t rate);
int32_t mp3_rate_at(int16_t index);
int16_t mp3_bitrate_index();
// The 17 menu texts; kilobits per second or kilobytes per second by the preference.
void mp3_bitrate_menu_texts(bool kilobits, char texts[17][16]);
void mp3_bitrate_range_flags(bool* at_most_128, bool* at_least_20);
void mp3_clamp_sample_rate(settings_record& setting);
void mp3_fit_bitrate(settings_record& setting);
void mp3_settings_record(const settings_record& setting, uint8_t out[28]);
int16_t qtx_mp3_default_settings(qt_component_instance instance);
int16_t mp3_preflight();

// --- the run ---
int16_t qtx_compress_start(int32_t* frame_size);
void qtx_prepare_job(settings_record& job);
int16_t qt_export();
// The Stop command while an export runs: its cancel code and the export stop flag; false when
// no export is running.
bool qtx_stop_running_export();
void qtx_release_descriptions();

// Registers format 6 in the table of output back ends and the engine's export job.
void qtx_backend_install();
