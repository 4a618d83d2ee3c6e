/*
 * Maps the key paths of a settings document onto the bytes of settings_record. Each row of one
 * constant table joins a path to a field's offset, its width and the converter for its value, plus
 * a name list or an array layout where the field needs one. Macros build the rows from the
 * record's member names, so offsets follow the record when its layout changes, and a compile-time
 * check compares widths with converters. Callers walk the table through its pointer and count, or
 * look up one row by path. Nothing here changes at run time, so the calls need no order.
 */
#include "settings/settings_fields.h"

#include <cstddef>
#include <iterator>
#include <utility>

#include "settings/settings_record.h"

namespace {

using nv = settings_named_value;

// Named values, as settings documents spell them.
constexpr nv output_format_names[] = {
    {"quicktime", 1}, {"real", 2},    {"animated_gif", 4}, {"quicktime_export", 6}, {"asf", 8},
    {"windows_media", 10}, {"avi", 9}, {"mpeg-1", 51},     {"mpeg-2", 52},          {"bink", 70},
    {"jpeg", 101},    {"gif", 102},   {"png", 103},        {"pict", 104},           {"qtif", 105},
    {"ps_export", 106}, {"aiff", 201}, {"wave", 203},
};
// The document holds the word and the record the number: "present_full" stands for 2 in the
// one-byte autoplay mode.
constexpr nv autoplay_names[] = {{"window", 1}, {"present_full", 2}, {"present_normal", 3}};
// The numbers are choices, not durations: "1/2 Second" is 2 and "1 Second" is 3. The field is four
// bytes wide, hence named_s32 in its row.
constexpr nv interleave_names[] = {{"1 Frame", 1}, {"1/2 Second", 2}, {"1 Second", 3}};
// Shared by nine of the ten track action rows, so a changed spelling or number here affects all
// nine.
constexpr nv action_names[] = {{"copy", 1}, {"process", 2}};
// The music tracks alone spell their actions with capitals.
constexpr nv music_action_names[] = {{"Copy", 1}, {"Process", 2}};
// Used by the image size row, where the choice is kept in two bytes.
constexpr nv scale_quality_names[] = {{"fast", 1}, {"accurate", 2}};
// The names look like numbers but are matched to choices: "150" is stored as 2, not as 150. The
// field is one signed byte, which could not hold 150 or 200 as such.
constexpr nv display_at_names[] = {{"100", 1}, {"150", 2}, {"200", 3}, {"custom", 4}};
// A closed list of ratios, unlike the MPEG-1 aspect ratio, whose row has no names and goes through
// the tenk converter.
constexpr nv mpeg2_aspect_names[] = {{"1:1", 1}, {"4:3", 2}, {"16:9", 3}, {"2.21:1", 4}};
// Stored in one byte, 1 for "NTSC" and 2 for "PAL"; zero has no name here.
constexpr nv tv_standard_names[] = {{"NTSC", 1}, {"PAL", 2}};
// Holds only the way the rate is given. The figures have rows of their own, bytes_per_second and
// size, so changing the mode does not touch them.
constexpr nv data_rate_mode_names[] = {{"Rate", 1}, {"Total KBytes", 2}, {"Total MBytes", 3}};
// The frequency, interval and natural figures are separate rows; this list covers the two-byte
// type alone.
constexpr nv keyframe_type_names[] = {{"natural", 1}, {"fixed", 2}, {"all", 3}};
// The percentage that goes with dithering is a separate one-byte row and is not implied by the
// name chosen.
constexpr nv dither_names[] = {{"Fast", 1}, {"Accurate", 2}, {"Posterize", 3}, {"Animation", 4}, {"Custom", 5}};
// Not interchangeable with the MPEG list below, though both contain "2-pass VBR": it is 4 here and
// 3 there.
constexpr nv qt_data_rate_names[] = {{"Basic", 1}, {"No Spikes", 2}, {"Flat", 3}, {"2-pass VBR", 4}};
// "None" is 1, not 0, although the key ends in "on". The row is therefore a named value and not a
// flag; a nonzero test on the field would be true for "None" as well.
constexpr nv temporal_scalability_names[] = {{"None", 1}, {"Temporal 2", 2}, {"Temporal 3", 3}};
// Counts from 1, whereas the audio speed list counts from 0: "Standard" is 2 here and 1 there.
constexpr nv mpeg_speed_names[] = {{"Fast", 1}, {"Standard", 2}, {"High Quality", 3}};
// Two bytes would be enough for these values, but the record's field has four, and the row's
// converter must match the field.
constexpr nv chroma_names[] = {{"4:2:0", 1}, {"4:2:2", 2}};
// Kept apart from the QuickTime modes because the same spelling has another number there. Using
// the wrong list would turn a 3 for "2-pass VBR" into "Flat".
constexpr nv mpeg_data_rate_names[] = {{"Constant", 1}, {"1-pass VBR", 2}, {"2-pass VBR", 3}};
// The four crop coordinates are separate rows, so they are kept whichever type is chosen.
constexpr nv crop_type_names[] = {{"manual", 1}, {"numeric", 2}};
// Listed out of numeric order. Each name carries its own number, so "odd" is 3 although it comes
// first; a number must not be worked out from the position in the list.
constexpr nv deinterlace_names[] = {{"odd", 3}, {"even", 2}, {"intelecine", 4}, {"blend", 1}};
// A smaller choice for a second field. Both names have the same numbers as in the deinterlace
// list, "blend" 1 and "even" 2, but "odd" and "intelecine" are not offered.
constexpr nv intelecine_names[] = {{"blend", 1}, {"even", 2}};
// Shared by five rows: video noise reduction, blur, sharpen, audio noise removal and noise gate.
// Some of these fields have one byte and some two; the width comes from the row's converter, so
// one list serves both.
constexpr nv preset_names[] = {{"mild", 1}, {"moderate", 2}, {"extreme", 3}, {"custom", 4}};
// The names contain spaces and mixed capitals, and are part of the document format just as
// written. The frame count has its own row.
constexpr nv still_source_names[] = {{"Current Frame", 1}, {"Enhanced from many", 2}};
// One of the two lists that start at 0. A zeroed field therefore means "Faster" here, while in the
// lists that start at 1 a zero matches no name.
constexpr nv audio_speed_names[] = {{"Faster", 0}, {"Standard", 1}, {"Better", 2}};
// The two percentages are separate rows of different widths: volume_percent is a signed 16-bit
// value and normalize_percent an unsigned byte.
constexpr nv volume_type_names[] = {{"adjust", 1}, {"normalize", 2}};
// The amplitudes and the lookahead have their own one-byte rows beside this type, so a preset's
// name does not carry their values.
constexpr nv dynamic_range_names[] = {{"limit_90", 1}, {"hotter", 2}, {"narrow", 3}, {"custom", 4}};
// Frequency and strength are joined in one number, so 50 Hz Mild is 3. Center, width and overtones
// are stored apart, in four-byte rows.
constexpr nv notch_names[] = {
    {"60 Hz Mild", 1}, {"60 Hz Moderate", 2}, {"50 Hz Mild", 3}, {"50 Hz Moderate", 4}, {"Custom", 5},
};
// The same four choices and numbers as preset_names, but capitalised. The spelling belongs to the
// document format, so the two lists cannot be merged.
constexpr nv reverb_names[] = {{"Mild", 1}, {"Moderate", 2}, {"Extreme", 3}, {"Custom", 4}};
// Stored in two bytes; the stream format beside it is a plain number without names.
constexpr nv purevoice_names[] = {{"Half", 1}, {"Full", 2}};
// The other list that starts at 0: "off" is a named value of its own, and a zeroed field reads as
// "off". The amount is a separate unsigned 16-bit row.
constexpr nv mp3_vbr_names[] = {{"off", 0}, {"high_quality", 1}, {"moderate", 2}, {"small", 3}, {"custom", 4}};
// Used for both the from and the to color of a video fade. The components are not part of this
// number: each side has a second row, six bytes wide, for its RGB value.
constexpr nv fade_color_names[] = {{"black", 1}, {"white", 2}, {"gray", 3}, {"rgb", 4}};
// Belongs to the high quality first and last frames, whose type is one signed byte; their quality
// is a separate four-byte row.
constexpr nv hq_type_names[] = {{"basic", 1}, {"jpeg", 2}};

// Byte distance from the start of the record. The member may be a path into an array or a nested
// structure, such as metadata_other[0].type, which is how the numbered rows below reach a single
// element.
#define SF_OFFSET(member) static_cast<int32_t>(offsetof(settings_record, member))
// The declval call stands inside sizeof and is never evaluated, so no record is built. An array
// member gives the size of the whole array; A therefore passes member[0] to get the size of one
// element, and divides the two for the count.
#define SF_WIDTH(member) static_cast<int32_t>(sizeof(std::declval<settings_record&>().member))

// A one-value row.
#define F(path, member, conv) \
    settings_field{path, SF_OFFSET(member), SF_WIDTH(member), settings_conv::conv, nullptr, 0, 1, 0, nullptr}
// A named-value row.
#define N(path, member, conv, names)                                                         \
    settings_field{path, SF_OFFSET(member), SF_WIDTH(member), settings_conv::conv, names,   \
                   static_cast<int32_t>(std::size(names)), 1, 0, nullptr}
// An array row: four one-byte elements written as child tags.
#define A(path, member, conv, tag)                                                                \
    settings_field{path, SF_OFFSET(member), SF_WIDTH(member[0]), settings_conv::conv, nullptr, 0, \
                   SF_WIDTH(member) / SF_WIDTH(member[0]),                                          \
                   SF_WIDTH(member[0]), tag}

// Makes two rows for one stream. The number is pasted into the key as text and also used as an
// index, with the document counting from 1 and the array from 0: REAL_VIDEO_PAIR(3) gives the keys
// of "stream3" and the element [2]. Pass a plain literal, because an expression such as 1+2 would
// end up in the key as written.
#define REAL_VIDEO_PAIR(n)                                                                           \
    F("video_encode>real>surestream>stream" #n ">codec<", video_encode_real_surestream[n - 1].codec, int_u32), \
    F("video_encode>real>surestream>stream" #n ">flavor<", video_encode_real_surestream[n - 1].flavor, int_u32)
// Bitrates lie in an array of their own, not in the codec and flavor structure, so they need a
// separate macro although the keys share the same "streamN" parent.
#define REAL_VIDEO_BITRATE(n) \
    F("video_encode>real>surestream>stream" #n ">bitrates<", video_encode_real_surestream_bitrates[n - 1], int_u32)
// A third parallel array: stream 8 takes its codec, bitrate and frame limit from index 7 of three
// different members.
#define REAL_VIDEO_MAX_FPS(n) \
    F("video_encode>real>surestream>stream" #n ">max_fps<", video_encode_real_surestream_max_fps[n - 1], int_u32)
// Signed, unlike the other stream figures. The first five elements are also reached through the
// Windows Media keys, so a change to their type or order affects both groups of rows.
#define REAL_VIDEO_CONNECTION(n) \
    F("video_encode>real>surestream>stream" #n ">connection<", video_encode_real_surestream_connection[n - 1], int_s32)
// Covers five streams, with an array separate from the RealMedia bitrates. Only the connections
// are shared between the two formats: stream 2 has its own bitrate here, but its connection is
// element [1] of the RealMedia array.
#define WM_BITRATE(n)                                                              \
    F("video_encode>windows_media>intelligent_stream>stream" #n ">bitrate<",       \
      video_encode_windows_media_intelligent_stream_bitrate[n - 1], int_u32)
// The Windows Media connections are the first five RealMedia connection fields.
#define WM_CONNECTION(n)                                                           \
    F("video_encode>windows_media>intelligent_stream>stream" #n ">connection<",    \
      video_encode_real_surestream_connection[n - 1], int_s32)
// Same numbering as the video pairs, but over the audio array: stream 1 is element [0]. The two
// arrays are independent, so an audio stream's codec does not follow the video stream of the same
// number.
#define REAL_AUDIO_PAIR(n)                                                                           \
    F("audio_encode>real>surestream>stream" #n ">codec<", audio_encode_real_surestream[n - 1].codec, int_u32), \
    F("audio_encode>real>surestream>stream" #n ">flavor<", audio_encode_real_surestream[n - 1].flavor, int_u32)
// One numbered pair of text fields, a type and its value. The table lists it for 1 to 20, so
// "other20" ends at index 19; a larger number would need both a longer array in the record and
// another entry in the table.
#define METADATA_OTHER(n)                                                      \
    F("metadata>other" #n ">type<", metadata_other[n - 1].type, text),         \
    F("metadata>other" #n ">value<", metadata_other[n - 1].value, text)

// A path for a single value ends in "<"; an array path ends in ">" and its row names the child
// tag. Neither the path nor the offset is unique. The two quicktime_effects rows share one path
// and differ in tag, the minimum quality has two paths for one field, and the Windows Media
// connections lie over RealMedia ones. Spelling is part of the key: the 3D action is under
// "threed" but its preload flag under "threeD", and the timecode rows differ in the same way,
// "timecode_tracks" and "timecode".
constexpr settings_field fields[] = {
    // output
    N("output>format>name<", output_format, named_u8, output_format_names),
    F("output>subformat>value<", output_subformat_value, block),
    F("output>file_suffix>value<", output_file_suffix_value, text),
    F("output>set_server_url>override_default<", output_set_server_url_override_default, flag),
    F("output>set_server_url>value<", output_set_server_url_value, text),
    N("output>quicktime>autoplay>mode<", output_quicktime_autoplay_mode, named_u8, autoplay_names),
    F("output>quicktime>poster_frame>codec<", output_quicktime_poster_frame_codec, int_u32),
    F("output>quicktime>poster_frame>codec_mfg<", output_quicktime_poster_frame_codec_mfg, int_u32),
    F("output>quicktime>poster_frame>quality<", output_quicktime_poster_frame_quality, int_s32),
    F("output>create_html>add_controller<", output_create_html_add_controller, flag),
    F("output>create_html>autoplay<", output_create_html_autoplay, flag),
    F("output>create_html>loop<", output_create_html_loop, flag),
    F("output>create_html>label_text<", output_create_html_label_text, text),
    F("output>real>html_alt>text<", output_real_html_alt_text, text),
    F("output>quicktime>export>procedural<", output_quicktime_export_procedural, int_u8),
    F("output>real>compatibility>version<", output_real_compatibility_version, int_s8),
    F("output>real>stream_media>tracks<", output_real_stream_media_tracks, int_s8),
    N("output>avi>interleave>type<", output_avi_interleave_type, named_s32, interleave_names),
    F("output>mp3>private_use<", output_mp3_private_use, flag),
    F("output>mp3>copyrighted<", output_mp3_copyrighted, flag),
    F("output>mp3>original_copy<", output_mp3_original_copy, flag),
    F("output>mpeg>use_mpeg_hardware>value<", output_mpeg_use_mpeg_hardware_value, flag),
    F("output>mpeg>multiplexed>value<", output_mpeg_multiplexed_value, flag),
    F("output>mpeg>toast_vcd<", output_mpeg_toast_vcd, flag),
    F("output>quicktime>alternate>connection>speed<", output_quicktime_alternate_connection_speed, int_s32),
    F("output>quicktime>alternate>language>name<", output_quicktime_alternate_language_name, int_s32),
    F("output>quicktime>alternate>platform>operating_system<", output_quicktime_alternate_platform_operating_system, int_s32),
    F("output>quicktime>alternate>quality>value<", output_quicktime_alternate_quality_value, int_s32),
    F("output>quicktime>alternate>custom_path>location<", output_quicktime_alternate_custom_path_location, text),
    F("output>quicktime>alternate>processor>speed<", output_quicktime_alternate_processor_speed, int_s16),
    F("output>quicktime>alternate>rating>value<", output_quicktime_alternate_rating_value, int_s16),
    F("output>quicktime>alternate>version>number<", output_quicktime_alternate_version_number, int_s32),

    // tracks, with the QuickTime video-track flag between the actions and the preload flags
    N("tracks>video_tracks>action<", tracks_video_tracks_action, named_u8, action_names),
    N("tracks>audio_tracks>action<", tracks_audio_tracks_action, named_u8, action_names),
    N("tracks>text_tracks>action<", tracks_text_tracks_action, named_u8, action_names),
    N("tracks>sprite>action<", tracks_sprite_action, named_u8, action_names),
    N("tracks>threed>action<", tracks_threed_action, named_u8, action_names),
    N("tracks>music>action<", tracks_music_action, named_u8, music_action_names),
    N("tracks>mpeg>action<", tracks_mpeg_action, named_u8, action_names),
    N("tracks>timecode_tracks>action<", tracks_timecode_tracks_action, named_u8, action_names),
    N("tracks>other_tracks_1>action<", tracks_other_tracks_1_action, named_u8, action_names),
    F("tracks>other_tracks_1>type<", tracks_other_tracks_1_type, int_u32),
    N("tracks>other_tracks_2>action<", tracks_other_tracks_2_action, named_u8, action_names),
    F("tracks>other_tracks_2>type<", tracks_other_tracks_2_type, int_u32),
    F("output>quicktime>video_track>high_quality<", output_quicktime_video_track_high_quality, flag),
    // The video preload flag alone is written as a number.
    F("tracks>video_tracks>preload<", tracks_video_tracks_preload, int_u8),
    F("tracks>audio_tracks>preload<", tracks_audio_tracks_preload, flag),
    F("tracks>text_tracks>preload<", tracks_text_tracks_preload, flag),
    F("tracks>sprite>preload<", tracks_sprite_preload, flag),
    F("tracks>threeD>preload<", tracks_threed_preload, flag),
    F("tracks>music>preload<", tracks_music_preload, flag),
    F("tracks>mpeg>preload<", tracks_mpeg_preload, flag),
    F("tracks>timecode>preload<", tracks_timecode_preload, flag),
    F("tracks>other_tracks_1>preload<", tracks_other_tracks_1_preload, flag),
    F("tracks>other_tracks_2>preload<", tracks_other_tracks_2_preload, flag),

    // crop, image and display size
    N("video_process>crop>type<", video_process_crop_type, named_u8, crop_type_names),
    F("video_process>crop>coordinates>top<", video_process_crop_coordinates_top, int_s16),
    F("video_process>crop>coordinates>left<", video_process_crop_coordinates_left, int_s16),
    F("video_process>crop>coordinates>bottom<", video_process_crop_coordinates_bottom, int_s16),
    F("video_process>crop>coordinates>right<", video_process_crop_coordinates_right, int_s16),
    N("video_encode>image_size>scale_quality<", video_encode_image_size_scale_quality, named_s16, scale_quality_names),
    F("video_encode>image_size>height<", video_encode_image_size_height, int_s16),
    F("video_encode>image_size>width<", video_encode_image_size_width, int_s16),
    F("video_encode>display_size>height<", video_encode_display_size_height, int_s16),
    F("video_encode>display_size>width<", video_encode_display_size_width, int_s16),
    N("video_encode>display_size>display_at<", video_encode_display_size_display_at, named_s8, display_at_names),
    F("video_encode>image_size>ratio>width<", video_encode_image_size_ratio_width, int_s32),
    F("video_encode>image_size>ratio>height<", video_encode_image_size_ratio_height, int_s32),
    F("video_encode>mpeg>mpeg-1>aspect_ratio<", video_encode_mpeg_mpeg1_aspect_ratio, tenk),
    N("video_encode>mpeg>mpeg-2>aspect_ratio<", video_encode_mpeg_mpeg2_aspect_ratio, named_s16, mpeg2_aspect_names),
    N("video_encode>ntsc_or_pal>format<", video_encode_ntsc_or_pal_format, named_u8, tv_standard_names),

    // video processing
    N("video_process>deinterlace>type<", video_process_deinterlace_type, named_u8, deinterlace_names),
    F("video_process>deinterlace>adaptive<", video_process_deinterlace_adaptive, flag),
    N("video_process>deinterlace>intelecine<", video_process_deinterlace_intelecine, named_u8, intelecine_names),
    N("video_process>noise_reduction>type<", video_process_noise_reduction_type, named_u8, preset_names),
    F("video_process>noise_reduction>amount<", video_process_noise_reduction_amount, int_s32),
    F("video_process>noise_reduction>threshold<", video_process_noise_reduction_threshold, int_s32),
    F("video_process>noise_reduction>temporal<", video_process_noise_reduction_temporal, flag),
    N("video_process>blur>type<", video_process_blur_type, named_s16, preset_names),
    F("video_process>blur>radius<", video_process_blur_radius, real_f32),
    F("video_process>blur>amount<", video_process_blur_amount, real_f32),
    N("video_process>sharpen>mode<", video_process_sharpen_mode, named_s16, preset_names),
    F("video_process>sharpen>radius<", video_process_sharpen_radius, real_f32),
    F("video_process>sharpen>amount<", video_process_sharpen_amount, real_f32),
    N("video_process>still_source>type<", video_process_still_source_type, named_u8, still_source_names),
    F("video_process>still_source>count<", video_process_still_source_count, int_u8),
    F("video_process>gamma>amount<", video_process_gamma_amount, int_s16),
    F("video_process>brightness>amount<", video_process_brightness_amount, int_s16),
    F("video_process>contrast>amount<", video_process_contrast_amount, int_s16),
    F("video_process>black_restore>amount<", video_process_black_restore_amount, int_s16),
    F("video_process>white_restore>amount<", video_process_white_restore_amount, int_s16),
    F("video_process>hue>amount<", video_process_hue_amount, int_s16),
    F("video_process>saturation>amount<", video_process_saturation_amount, int_s16),
    F("video_process>black_restore>smoothness<", video_process_black_restore_smoothness, int_s16),
    F("video_process>white_restore>smoothness<", video_process_white_restore_smoothness, int_s16),
    A("video_process>quicktime_effects>", video_process_quicktime_effects_enabled, flag, "enabled"),
    A("video_process>quicktime_effects>", video_process_quicktime_effects_type, int_u8, "type"),

    // video encoding
    F("video_encode>depth>value<", video_encode_depth_value, int_s16),
    F("video_encode>data_rate>bytes_per_second<", video_encode_data_rate_bytes_per_second, int_s32),
    N("video_encode>data_rate>mode<", video_encode_data_rate_mode, named_s8, data_rate_mode_names),
    F("video_encode>data_rate>size<", video_encode_data_rate_size, int_s32),
    F("video_encode>quicktime>data_rate>vbr>peak_limit<", video_encode_quicktime_data_rate_vbr_peak_limit, flag),
    F("video_encode>quicktime>data_rate>vbr>peak_bytes_per_second<", video_encode_quicktime_data_rate_vbr_peak_bytes_per_second, int_s32),
    F("video_encode>frame_rate>value<", video_encode_frame_rate_value, tenk),
    F("video_encode>quicktime>spatial_quality>value<", video_encode_quicktime_spatial_quality_value, int_u32),
    F("video_encode>quicktime>temporal_quality>value<", video_encode_quicktime_temporal_quality_value, int_u32),
    F("video_encode>frame_rate>long_frames<", video_encode_frame_rate_long_frames, flag),
    N("video_encode>keyframes>type<", video_encode_keyframes_type, named_s16, keyframe_type_names),
    F("video_encode>keyframes>frequency<", video_encode_keyframes_frequency, int_s32),
    F("video_encode>keyframes>interval<", video_encode_keyframes_interval, int_s32),
    F("video_encode>keyframes>natural<", video_encode_keyframes_natural, int_s16),
    N("video_encode>dither>mode<", video_encode_dither_mode, named_s8, dither_names),
    F("video_encode>dither>percent<", video_encode_dither_percent, int_s8),
    F("video_encode>quicktime>codec>type<", video_encode_quicktime_codec_type, int_u32),
    F("video_encode>quicktime>codec>manufacturer<", video_encode_quicktime_codec_manufacturer, int_u32),
    N("video_encode>quicktime>data_rate>mode<", video_encode_quicktime_data_rate_mode, named_s16, qt_data_rate_names),
    F("video_encode>real>video_prefs>quality<", video_encode_real_video_prefs_quality, int_s8),
    REAL_VIDEO_PAIR(1), REAL_VIDEO_PAIR(2), REAL_VIDEO_PAIR(3), REAL_VIDEO_PAIR(4),
    REAL_VIDEO_PAIR(5), REAL_VIDEO_PAIR(6), REAL_VIDEO_PAIR(7), REAL_VIDEO_PAIR(8),
    REAL_VIDEO_BITRATE(1), REAL_VIDEO_BITRATE(2), REAL_VIDEO_BITRATE(3), REAL_VIDEO_BITRATE(4),
    REAL_VIDEO_BITRATE(5), REAL_VIDEO_BITRATE(6), REAL_VIDEO_BITRATE(7), REAL_VIDEO_BITRATE(8),
    REAL_VIDEO_MAX_FPS(1), REAL_VIDEO_MAX_FPS(2), REAL_VIDEO_MAX_FPS(3), REAL_VIDEO_MAX_FPS(4),
    REAL_VIDEO_MAX_FPS(5), REAL_VIDEO_MAX_FPS(6), REAL_VIDEO_MAX_FPS(7), REAL_VIDEO_MAX_FPS(8),
    F("video_encode>real>video_prefs>favor_audio<", video_encode_real_video_prefs_favor_audio, flag),
    F("video_encode>real>vbr>latency<", video_encode_real_vbr_latency, int_u32),
    N("video_encode>quicktime>sorenson>temporal_scalability>on<", video_encode_quicktime_sorenson_temporal_scalability_on, named_u8, temporal_scalability_names),
    F("video_encode>quicktime>sorenson>bit_rate_control>accuracy<", video_encode_quicktime_sorenson_bit_rate_control_accuracy, int_u32),
    F("video_encode>quicktime>sorenson>watermark>where<", video_encode_quicktime_sorenson_watermark_where, int_s8),
    F("video_encode>quicktime>sorenson>watermark>offset<", video_encode_quicktime_sorenson_watermark_offset, int_s16),
    F("video_encode>quicktime>sorenson>watermark>opacity<", video_encode_quicktime_sorenson_watermark_opacity, int_s16),
    F("video_encode>keyframes>size<", video_encode_keyframes_size, int_u16),
    F("video_encode>quicktime>sorenson>block_refresh>frames<", video_encode_quicktime_sorenson_block_refresh_frames, real_f32),
    F("video_encode>min_quality>value<", video_encode_min_quality_value, int_u16),
    // One field under two key paths: a document may carry either.
    F("video_encode>quicktime>sorenson>minimum_quality>value<", video_encode_min_quality_value, int_u16),
    F("video_encode>quicktime>sorenson>options>frame_drop<", video_encode_quicktime_sorenson_options_frame_drop, flag),
    F("video_encode>mpeg>video_buffer_verifier>value<", video_encode_mpeg_video_buffer_verifier_value, int_s16),
    N("video_encode>mpeg>speed_vs_quality>mode<", video_encode_mpeg_speed_vs_quality_mode, named_s16, mpeg_speed_names),
    F("video_encode>frame_mode>value<", video_encode_frame_mode_value, flag),
    N("video_encode>mpeg>chroma_format>value<", video_encode_mpeg_chroma_format_value, named_s32, chroma_names),
    F("video_encode>mpeg>group_of_pictures>open_gop>closed_gop_frequency<", video_encode_mpeg_group_of_pictures_open_gop_closed_gop_frequency, int_s32),
    F("video_encode>mpeg>sequence_header_frequency>value<", video_encode_mpeg_sequence_header_frequency_value, int_s32),
    N("video_encode>mpeg>data_rate>mode<", video_encode_mpeg_data_rate_mode, named_s32, mpeg_data_rate_names),
    F("video_encode>avi>codec<", video_encode_avi_codec, int_u32),
    WM_BITRATE(1), WM_BITRATE(2), WM_BITRATE(3), WM_BITRATE(4), WM_BITRATE(5),
    REAL_VIDEO_CONNECTION(1), REAL_VIDEO_CONNECTION(2), REAL_VIDEO_CONNECTION(3), REAL_VIDEO_CONNECTION(4),
    REAL_VIDEO_CONNECTION(5), REAL_VIDEO_CONNECTION(6), REAL_VIDEO_CONNECTION(7), REAL_VIDEO_CONNECTION(8),
    WM_CONNECTION(1), WM_CONNECTION(2), WM_CONNECTION(3), WM_CONNECTION(4), WM_CONNECTION(5),
    F("video_encode>windows_media>bitrate<", video_encode_windows_media_bitrate, int_u32),
    F("video_encode>windows_media>video_prebuf<", video_encode_windows_media_video_prebuf, real_f32),

    // audio encoding and processing share one stretch of the record
    F("audio_encode>sample_rate>Hz<", audio_encode_sample_rate_hz, int_s32),
    F("audio_encode>sample_depth>bits<", audio_encode_sample_depth_bits, int_s16),
    F("audio_encode>stereo>on<", audio_encode_stereo_on, flag),
    F("audio_encode>data_rate>bits_per_second<", audio_encode_data_rate_bits_per_second, int_s32),
    N("audio_encode>speed_vs_quality>mode<", audio_encode_speed_vs_quality_mode, named_u8, audio_speed_names),
    N("audio_process>volume>type<", audio_process_volume_type, named_s16, volume_type_names),
    F("audio_process>volume>volume_percent<", audio_process_volume_volume_percent, int_s16),
    F("audio_process>volume>normalize_percent<", audio_process_volume_normalize_percent, int_u8),
    F("audio_process>high_pass>limit<", audio_process_high_pass_limit, int_s32),
    F("audio_process>low_pass>limit<", audio_process_low_pass_limit, int_s32),
    N("audio_process>noise_removal>type<", audio_process_noise_removal_type, named_u8, preset_names),
    F("audio_process>noise_removal>threshold<", audio_process_noise_removal_threshold, int_u8),
    N("audio_process>dynamic_range>type<", audio_process_dynamic_range_type, named_u8, dynamic_range_names),
    F("audio_process>dynamic_range>min_amplitude<", audio_process_dynamic_range_min_amplitude, int_u8),
    F("audio_process>dynamic_range>max_amplitude<", audio_process_dynamic_range_max_amplitude, int_u8),
    F("audio_process>dynamic_range>lookahead<", audio_process_dynamic_range_lookahead, int_u8),
    N("audio_process>noise_gate>type<", audio_process_noise_gate_type, named_u8, preset_names),
    F("audio_process>noise_gate>threshold<", audio_process_noise_gate_threshold, int_u8),
    F("audio_process>noise_gate>min_duration<", audio_process_noise_gate_min_duration, real_f32),
    N("audio_process>notch>kind<", audio_process_notch_kind, named_u8, notch_names),
    F("audio_process>notch>center<", audio_process_notch_center, int_s32),
    F("audio_process>notch>width<", audio_process_notch_width, int_s32),
    F("audio_process>notch>overtones<", audio_process_notch_overtones, int_s32),
    N("audio_process>reverb>kind<", audio_process_reverb_kind, named_u8, reverb_names),
    F("audio_process>reverb>decay<", audio_process_reverb_decay, int_u8),
    F("audio_process>reverb>mix<", audio_process_reverb_mix, int_u8),
    F("audio_encode>quicktime>codec<", audio_encode_quicktime_codec, int_u32),
    REAL_AUDIO_PAIR(1), REAL_AUDIO_PAIR(2), REAL_AUDIO_PAIR(3), REAL_AUDIO_PAIR(4),
    REAL_AUDIO_PAIR(5), REAL_AUDIO_PAIR(6), REAL_AUDIO_PAIR(7), REAL_AUDIO_PAIR(8),
    F("audio_encode>quicktime>qdesign_music>attack_sensitivity<", audio_encode_quicktime_qdesign_music_attack_sensitivity, int_s32),
    F("audio_encode>quicktime>qdesign_music>spectral_emphasis<", audio_encode_quicktime_qdesign_music_spectral_emphasis, int_s16),
    F("audio_encode>quicktime>qdesign_music>spectral_spread<", audio_encode_quicktime_qdesign_music_spectral_spread, int_s16),
    F("audio_encode>quicktime>qdesign_music>optimize_mode<", audio_encode_quicktime_qdesign_music_optimize_mode, int_s16),
    F("audio_encode>quicktime>qdesign_music>optimize<", audio_encode_quicktime_qdesign_music_optimize, int_s16),
    N("audio_encode>quicktime>purevoice>mode<", audio_encode_quicktime_purevoice_mode, named_s16, purevoice_names),
    F("audio_encode>quicktime>purevoice>stream_format<", audio_encode_quicktime_purevoice_stream_format, int_s16),
    F("audio_encode>mp3>joint_stereo<", audio_encode_mp3_joint_stereo, int_s16),
    N("audio_encode>mp3>vbr_mode<", audio_encode_mp3_vbr_mode, named_u8, mp3_vbr_names),
    F("audio_encode>mp3>vbr_amount<", audio_encode_mp3_vbr_amount, int_u16),
    F("audio_encode>mpeg>layer<", audio_encode_mpeg_layer, int_s32),
    F("audio_encode>windows_media>codec<", audio_encode_windows_media_codec, int_s32),

    // begin and end
    F("begin_end>video>fade>in<", begin_end_video_fade_in, flag),
    F("begin_end>video>fade>out<", begin_end_video_fade_out, flag),
    N("begin_end>video>fade>from_color<", begin_end_video_fade_from_color, named_s16, fade_color_names),
    F("begin_end>video>fade>from_color_rgb<", begin_end_video_fade_from_color_rgb, color_rgb),
    N("begin_end>video>fade>to_color<", begin_end_video_fade_to_color, named_s16, fade_color_names),
    F("begin_end>video>fade>to_color_rgb<", begin_end_video_fade_to_color_rgb, color_rgb),
    F("begin_end>video>fade>in_duration<", begin_end_video_fade_in_duration, tenk),
    F("begin_end>video>fade>out_duration<", begin_end_video_fade_out_duration, tenk),
    F("begin_end>audio>fade>in<", begin_end_audio_fade_in, flag),
    F("begin_end>audio>fade>out<", begin_end_audio_fade_out, flag),
    F("begin_end>audio>fade>in_duration<", begin_end_audio_fade_in_duration, tenk),
    F("begin_end>audio>fade>out_duration<", begin_end_audio_fade_out_duration, tenk),
    F("begin_end>video>high_quality_frames>first<", begin_end_video_high_quality_frames_first, flag),
    F("begin_end>video>high_quality_frames>last<", begin_end_video_high_quality_frames_last, flag),
    F("begin_end>end_frame_link>url<", begin_end_end_frame_link_url, text),
    F("begin_end>video>high_quality_frames>quality<", begin_end_video_high_quality_frames_quality, int_s32),
    N("begin_end>video>high_quality_frames>type<", begin_end_video_high_quality_frames_type, named_s8, hq_type_names),
    F("begin_end>in_point>time<", begin_end_in_point_time, text),
    F("begin_end>out_point>time<", begin_end_out_point_time, text),

    // metadata
    F("metadata>title>value<", metadata_title_value, text),
    F("metadata>author>value<", metadata_author_value, text),
    F("metadata>copyright>value<", metadata_copyright_value, text),
    F("metadata>album>value<", metadata_album_value, text),
    F("metadata>software>value<", metadata_software_value, text),
    METADATA_OTHER(1), METADATA_OTHER(2), METADATA_OTHER(3), METADATA_OTHER(4), METADATA_OTHER(5),
    METADATA_OTHER(6), METADATA_OTHER(7), METADATA_OTHER(8), METADATA_OTHER(9), METADATA_OTHER(10),
    METADATA_OTHER(11), METADATA_OTHER(12), METADATA_OTHER(13), METADATA_OTHER(14), METADATA_OTHER(15),
    METADATA_OTHER(16), METADATA_OTHER(17), METADATA_OTHER(18), METADATA_OTHER(19), METADATA_OTHER(20),

    // The Sorenson access key lies after the option list and the handles.
    F("video_encode>quicktime>sorenson>access_key<", video_encode_quicktime_sorenson_access_key, text),
};

// Gives the bytes a converter handles: a positive width, 0 when the width is the field's own, or
// -1 for a value that is not listed. Being constexpr, it serves both the compile-time check below
// and the exported function at run time.
constexpr int32_t conv_width(settings_conv conv)
{
    // Has no default label, so a compiler that warns about unhandled enumerators can point to a
    // converter added without a width.
    switch (conv) {
    case settings_conv::int_s8:
    case settings_conv::int_u8:
    // A flag is one byte. On/off values kept in wider members need an integer converter instead,
    // as joint_stereo does with int_s16.
    case settings_conv::flag:
    // For named values the width is that of the stored number; the length of the name plays no
    // part.
    case settings_conv::named_s8:
    case settings_conv::named_u8:
        return 1;
    case settings_conv::int_s16:
    case settings_conv::int_u16:
    case settings_conv::named_s16:
        return 2;
    case settings_conv::int_s32:
    case settings_conv::int_u32:
    case settings_conv::real_f32:
    case settings_conv::named_s32:
    case settings_conv::tenk:
        return 4;
    // The whole color is one value of six bytes, so its row is an ordinary one and not an array
    // row.
    case settings_conv::color_rgb:
        return 6;
    // Text and blocks have no fixed size. The row's own width, taken from the member, is the one
    // that counts, and 0 tells the check to pass over it.
    case settings_conv::text:
    case settings_conv::block:
        return 0;
    }
    // Reached only by a value without a case above. Since sizeof is at least 1, a table row with
    // such a converter fails the check and stops the build.
    return -1;
}

// Every row's converter reads and writes exactly its field's width.
consteval bool widths_match()
{
    // Goes through the rows themselves, so a new row is covered without further work. In an array
    // row the width is that of one element, which is what its converter handles each time.
    for (const settings_field& f : fields) {
        int32_t want = conv_width(f.conv);
        // Zero is skipped for text and blocks. For example, the blur type uses named_s16 and needs
        // 2; if the member became a single byte, its width would be 1 and the result false.
        if (want != 0 && want != f.width)
            return false;
    }
    return true;
}
// Makes a mismatch a build error instead of a read or write that runs into the neighbouring field.
// Only sizes are compared: exchanging int_s16 for int_u16 would pass, so the sign and the choice
// of name list must be matched by hand.
static_assert(widths_match(), "a field's width differs from its converter's");

#undef F
#undef N
#undef A

}  // namespace

// Gives the first row of a constant array that lasts as long as the program, so the pointer may be
// kept and must not be freed. No end marker follows the last row; take the limit from
// settings_fields_count.
const settings_field* settings_fields_table()
{
    return fields;
}

// Counts rows, not distinct fields: a field with two key paths is counted twice, and an array row
// once.
int32_t settings_fields_count()
{
    // Taken from the array itself, so it stays right when rows are added or removed.
    return static_cast<int32_t>(std::size(fields));
}

// Finds a row by its exact path, including the closing mark: "output>format>name<" is found, while
// the same text without "<" is not. The argument is a view and need not end with a NUL. The result
// points into the constant table, so the caller does not own it.
const settings_field* settings_field_find(std::string_view key_path)
{
    // A linear search in table order, so the first of several equal paths wins. For
    // "video_process>quicktime_effects>" that is the "enabled" row; the "type" row can be reached
    // only by walking the table.
    for (const settings_field& f : fields)
        if (key_path == f.key_path)
            return &f;
    // An unknown path gives null, and so does an empty one, since no row has an empty path. Check
    // the result before using it.
    return nullptr;
}

// Makes the file-local conv_width available to other code, so that the build check and the callers
// share one set of widths. On 0, use the row's width instead.
int32_t settings_conv_width(settings_conv conv)
{
    return conv_width(conv);
}
