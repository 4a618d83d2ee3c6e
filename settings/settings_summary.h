// The settings summary: a setting turned into one short text per category, the seventeen
// tabs of the settings window (output, tracks, image, colour, video encoding, Sorenson
// options, audio, begin and end, alternates, metadata, and batch items 1 to 4 as alternates).
// Each text is a list of entries joined by ", ", made of the application's numbered texts
// (every number used is checked against resources/ when the program is built), values of the
// setting and a few fixed strings.
#pragma once

#include <cstdint>

#include "settings/settings_record.h"
#include "settings/settings_tabs.h"

// The room of a summary text, its terminator included.
inline constexpr int32_t settings_summary_size = 2000;

// What the summary asks of the media layer, the codec tables, the video path, the
// preferences and the batch. Each may be missing: what it would add is then left out.
struct settings_summary_services {
    // The output's flags for copy `selector`, worked out from the current setting's format.
    bool (*format_info)(uint8_t selector, settings_format_flags* out);
    // Sets the media layer's flag that the output carries sound.
    void (*set_output_sound)();
    // The output sound data rate of the setting, bytes per second.
    int32_t (*audio_data_rate)(uint8_t selector, const settings_record& record);
    // The format whose codec lists an output format uses.
    uint8_t (*codec_format)(uint8_t format);
    // QuickTime video codecs by type and maker: the display name (false when not in the
    // table) and what the codec does.
    bool (*video_codec_name)(uint32_t type, uint32_t maker, char* out, int32_t size);
    bool (*video_codec_spatial_quality)(uint32_t type, uint32_t maker);
    bool (*video_codec_temporal_quality)(uint32_t type, uint32_t maker);
    bool (*video_codec_temporal)(uint32_t type, uint32_t maker);
    bool (*video_codec_query)(uint32_t type, uint32_t maker, int16_t question);
    // The name of a pixel-depth code (`out` holds 256 bytes); empty when it has none.
    void (*depth_name)(bool long_form, int16_t code, char* out);
    // The QuickTime sound codec's display name; false when not in the table.
    bool (*sound_codec_name)(uint32_t type, char* out, int32_t size);
    // AVI codec names (`out` holds 256 bytes) and whether the video codec limits its data rate.
    void (*avi_video_codec_name)(uint32_t fourcc, char* out);
    void (*avi_audio_codec_name)(int32_t tag, char* out);
    bool (*avi_video_codec_data_rate)(uint32_t fourcc);
    // The installed Sorenson Video compressor: the professional edition, and its major version.
    bool (*sorenson_pro)();
    int16_t (*sorenson_major_version)();
    // The chosen QuickTime export component: its name, whether it offers setting item
    // (category, item), whether its output carries video (or sound), and the answers the MP3
    // exporter gives for its audio items.
    bool (*export_component_name)(char* out, int32_t size);
    bool (*option_available)(int category, int item);
    bool (*export_carries)(bool video);
    void (*set_mp3_export_answers)();
    // The software MPEG encoder's mode, and whether a hardware MPEG encoder can encode.
    int16_t (*mpeg_software_mode)();
    bool (*mpeg_hardware_can_encode)(uint8_t selector);
    // RealMedia codec names by codec and flavor, and the Avid AVR profile's name.
    bool (*real_audio_codec_name)(uint32_t codec, uint32_t flavor, char* out, int32_t size);
    bool (*real_video_codec_name)(uint32_t codec, uint32_t flavor, char* out, int32_t size);
    bool (*avr_profile_name)(const settings_record& record, char* out, int32_t size);
    // The display size of a QuickTime output.
    bool (*scaled_output_size)(settings_record& record, int16_t* width, int16_t* height);
    // The preferences: the unit sizes are shown in, and the streaming-server base URL of
    // server 1 RealMedia, 2 Windows Media, 3 QuickTime.
    uint8_t (*size_units)();
    void (*server_url_prefix)(int32_t which, char* out, int32_t size);
    // The batch: its item count, an item's source name and setting name, and its status.
    int16_t (*item_count)();
    bool (*item)(int16_t index, char* source, int32_t source_size, char* setting, int32_t setting_size);
    void (*set_item_status)(int16_t index, int16_t status, int16_t error);
};
void settings_summary_services_install(const settings_summary_services* services);
const settings_summary_services& settings_summary_services_installed();

// Fills `text` (settings_summary_size bytes) with the summary of category 1 to 17 of `record`,
// the copy `selector` names (0 current, 1 job, 2 batch item); `detail` asks for the longer
// wording of the settings window. 0; -1 with an empty text for categories 7, 12 and any
// outside 1 to 17. Category 8 may rewrite an MP3 setting's sub-format, and categories 13 to
// 16 make a batch item's setting the current one.
int16_t settings_summary_category_text(uint8_t selector, settings_record& record, char* text, int category,
                                       bool detail);

// The separator rules: a non-empty text gets ", " at its end (one, however often it is asked);
// at the end a trailing ", " goes, and a text shorter than two characters is emptied.
void summary_append_separator(char* text);
void summary_trim_separator(char* text);
// With `detail` and the file-suffix option on: " (suffix)".
void summary_append_suffix(uint8_t selector, const settings_record& record, char* text, bool detail);

// The describers of the categories.
void summary_output_text(uint8_t selector, settings_record& record, char* text, bool detail);
void summary_tracks_text(uint8_t selector, settings_record& record, char* text, bool detail);
void summary_image_text(uint8_t selector, settings_record& record, char* text, bool detail);
void summary_colour_text(uint8_t selector, settings_record& record, char* text, bool detail);
void summary_video_text(uint8_t selector, settings_record& record, char* text, bool detail);
void summary_sorenson_text(uint8_t selector, settings_record& record, char* text);
void summary_audio_text(uint8_t selector, settings_record& record, char* text, bool detail);
void summary_begin_end_text(uint8_t selector, settings_record& record, char* text, bool detail);
void summary_alternate_text(uint8_t selector, settings_record& record, char* text);
void summary_metadata_text(uint8_t selector, settings_record& record, char* text);
void summary_batch_alternate_text(settings_record& record, char* text, int n);

// True for an MP3 output: a QuickTime export by the MP3 exporter, or a QuickTime movie whose
// sound codec is MP3.
bool settings_is_mp3_output(const settings_record& record);
