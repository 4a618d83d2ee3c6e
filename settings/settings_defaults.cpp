/*
 * Fills a settings_record with default values, holds the current setting's name and provides the
 * bounded text copy used for both. set_curr_deflt clears the options and frees the sound codec
 * block, then calls one function for each group of fields. The groups write separate fields and do
 * not read each other's, but default_options has to follow the clearing or its options would be
 * lost. Loads start from such a record before a document is read onto it, so a value changed here
 * also changes what those loads start with.
 */
#include "settings/settings_defaults.h"

#include <cstring>

#include "platform/toolbox/tb_types.h"

// Not empty even before the first load, so comparisons and saves have a name to work with. Longer
// names are cut to 255 characters and a terminator.
char settings_current_name[256] = "Untitled";

namespace {

void default_output(settings_record& r)
{
    // Belongs with the suffix set next; change the two together.
    r.output_format = 1;
    // The extension the media layer gives the QuickTime format.
    settings_set_text(r.output_file_suffix_value, ".mov");
    r.output_set_server_url_override_default = 0;
    settings_set_text(r.output_set_server_url_value, "");
    r.output_quicktime_autoplay_mode = 1;
    // The two elements are set one by one, so both hold 1 whatever the record held before.
    r.output_quicktime_autoplay_after[0] = 1;
    r.output_quicktime_autoplay_after[1] = 1;
    // Codec and manufacturer are a pair of four-character codes; one changed without the other
    // would name a different component.
    r.output_quicktime_poster_frame_codec = tb_fourcc("jpeg");
    r.output_quicktime_poster_frame_codec_mfg = tb_fourcc("appl");
    r.output_quicktime_poster_frame_quality = 768;
    r.output_create_html_add_controller = 1;
    r.output_create_html_autoplay = 1;
    r.output_create_html_loop = 0;
    settings_set_text(r.output_create_html_label_text, "");
    settings_set_text(r.output_real_html_alt_text, "Click to launch RealPlayer.");
    r.output_quicktime_export_procedural = 0;
    r.output_real_compatibility_version = 6;
    r.output_real_stream_media_tracks = 3;
    r.output_avi_interleave_type = 3;
    r.output_mp3_private_use = 0;
    r.output_mp3_copyrighted = 0;
    r.output_mp3_original_copy = 0;
    r.output_mpeg_use_mpeg_hardware_value = 1;
    r.output_mpeg_multiplexed_value = 1;
    r.output_mpeg_toast_vcd = 0;
}

void default_alternates(settings_record& r)
{
    r.output_quicktime_alternate_connection_speed = 3;
    r.output_quicktime_alternate_language_name = 0;
    r.output_quicktime_alternate_platform_operating_system = 1;
    r.output_quicktime_alternate_quality_value = 5;
    // Only the terminator is written, which is enough to make the path read as empty.
    settings_set_text(r.output_quicktime_alternate_custom_path_location, "");
    r.output_quicktime_alternate_processor_speed = 200;
    r.output_quicktime_alternate_rating_value = 1;
    r.output_quicktime_alternate_version_number = 3;
}

void default_tracks(settings_record& r)
{
    // Video, audio and MPEG tracks get action 2 and the remaining kinds action 1; the preload
    // values further down are 0 for every kind.
    r.tracks_video_tracks_action = 2;
    r.tracks_audio_tracks_action = 2;
    r.tracks_mpeg_action = 2;
    r.tracks_text_tracks_action = 1;
    r.tracks_sprite_action = 1;
    r.tracks_threed_action = 1;
    r.tracks_music_action = 1;
    r.tracks_timecode_tracks_action = 1;
    r.tracks_other_tracks_1_action = 1;
    r.tracks_other_tracks_2_action = 1;
    // Question marks name no particular track type, so the two free rows start without one.
    r.tracks_other_tracks_1_type = tb_fourcc("????");
    r.tracks_other_tracks_2_type = tb_fourcc("????");
    r.output_quicktime_video_track_high_quality = 0;
    r.tracks_video_tracks_preload = 0;
    r.tracks_audio_tracks_preload = 0;
    r.tracks_text_tracks_preload = 0;
    r.tracks_sprite_preload = 0;
    r.tracks_threed_preload = 0;
    r.tracks_music_preload = 0;
    r.tracks_mpeg_preload = 0;
    r.tracks_timecode_preload = 0;
    r.tracks_other_tracks_1_preload = 0;
    r.tracks_other_tracks_2_preload = 0;
}

void default_crop_and_size(settings_record& r)
{
    r.video_process_crop_type = 1;
    // All four edges are zero, so no crop rectangle is stored by default.
    r.video_process_crop_coordinates_top = 0;
    r.video_process_crop_coordinates_left = 0;
    r.video_process_crop_coordinates_bottom = 0;
    r.video_process_crop_coordinates_right = 0;
    r.video_encode_image_size_scale_quality = 2;
    // Image and display size agree, and 320 by 240 reduces to the 4 to 3 ratio stored below; a new
    // default size should keep the three in step.
    r.video_encode_image_size_width = 320;
    r.video_encode_image_size_height = 240;
    r.video_encode_display_size_width = 320;
    r.video_encode_display_size_height = 240;
    r.video_encode_display_size_display_at = 1;
    r.video_encode_image_size_ratio_code = 4;
    // Ratios are whole numbers scaled by 10000: 4 to 3 is stored as 40000 and 30000, and the MPEG
    // aspect ratio of 1 as 10000.
    r.video_encode_image_size_ratio_width = 4 * 10000;
    r.video_encode_image_size_ratio_height = 3 * 10000;
    r.video_encode_mpeg_mpeg1_aspect_ratio = 1 * 10000;
}

void default_video_processing(settings_record& r)
{
    r.video_process_deinterlace_type = 2;
    r.video_process_deinterlace_intelecine = 2;
    r.video_process_noise_reduction_type = 1;
    // Only index 2 is written; the other elements keep what the record already held.
    r.video_process_noise_reduction_after_type[2] = 5.0f;
    r.video_process_noise_reduction_amount = 25;
    r.video_process_noise_reduction_threshold = 50;
    r.video_process_noise_reduction_temporal = 0;
    r.video_process_blur_type = 1;
    // Radius and amount are floating point here, unlike the integer noise reduction values above,
    // hence the suffixes.
    r.video_process_blur_radius = 1.5f;
    r.video_process_blur_amount = 50.0f;
    r.video_process_sharpen_radius = 1.5f;
    r.video_process_sharpen_amount = 50.0f;
    r.video_process_still_source_type = 0;
    r.video_process_still_source_count = 1;
    r.video_process_gamma_amount = 0;
    r.video_process_brightness_amount = 0;
    r.video_process_contrast_amount = 0;
    r.video_process_black_restore_amount = 0;
    r.video_process_white_restore_amount = 0;
    r.video_process_hue_amount = 0;
    r.video_process_saturation_amount = 0;
    // Indexed by effect slot: the first three get type 1 and the fourth type 2, while the loop
    // leaves all four disabled.
    static constexpr uint8_t effect_types[4] = {1, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        r.video_process_quicktime_effects_enabled[i] = 0;
        r.video_process_quicktime_effects_type[i] = effect_types[i];
    }
}

void default_audio_encoding(settings_record& r)
{
    r.audio_encode_sample_rate_hz = 11025;
    r.audio_encode_sample_depth_bits = 16;
    r.audio_encode_stereo_on = 0;
    // In bits per second, whereas the video data rate in default_video_encoding is in bytes per
    // second.
    r.audio_encode_data_rate_bits_per_second = 32000;
    r.audio_encode_speed_vs_quality_mode = 1;
    r.audio_encode_quicktime_codec = tb_fourcc("ima4");
    r.audio_encode_quicktime_qdesign_music_attack_sensitivity = 50;
    r.audio_encode_quicktime_qdesign_music_spectral_emphasis = 50;
    r.audio_encode_quicktime_qdesign_music_spectral_spread = 50;
    r.audio_encode_quicktime_qdesign_music_optimize_mode = 27;
    r.audio_encode_quicktime_purevoice_mode = 2;
    r.audio_encode_mp3_joint_stereo = 0;
    r.audio_encode_mp3_vbr_mode = 0;
    r.audio_encode_mp3_vbr_amount = 50;
    r.audio_encode_mpeg_layer = 3;
    r.audio_encode_windows_media_codec = 1;

    // Each entry pairs a codec with a number that belongs to it, so move them together. The
    // position is the stream's index: streams 3 and 4 both get cook with 4.
    static constexpr settings_real_stream real_audio[8] = {
        {tb_fourcc("sipr"), 0}, {tb_fourcc("sipr"), 1}, {tb_fourcc("cook"), 2},  {tb_fourcc("cook"), 4},
        {tb_fourcc("cook"), 4}, {tb_fourcc("cook"), 6}, {tb_fourcc("cook"), 13}, {tb_fourcc("cook"), 13},
    };
    // The bound must match the table's size; a larger one would read past its end.
    for (int i = 0; i < 8; ++i)
        r.audio_encode_real_surestream[i] = real_audio[i];
}

void default_audio_processing(settings_record& r)
{
    // Parameters get values whatever their type or kind selector says, so switching a selector
    // later finds usable numbers.
    r.audio_process_volume_type = 1;
    r.audio_process_volume_volume_percent = 100;
    r.audio_process_volume_normalize_percent = 90;
    // The high pass limit lies below the low pass limit, leaving the band from 20 to 20000 between
    // them.
    r.audio_process_high_pass_limit = 20;
    r.audio_process_low_pass_limit = 20000;
    r.audio_process_noise_removal_type = 1;
    r.audio_process_noise_removal_threshold = 5;
    r.audio_process_dynamic_range_type = 3;
    // Keep the minimum below the maximum when changing either of these.
    r.audio_process_dynamic_range_min_amplitude = 20;
    r.audio_process_dynamic_range_max_amplitude = 90;
    r.audio_process_dynamic_range_lookahead = 40;
    r.audio_process_noise_gate_type = 1;
    r.audio_process_noise_gate_threshold = 25;
    // The one fractional value of this group; an integer here would lose the 0.2.
    r.audio_process_noise_gate_min_duration = 0.2f;
    r.audio_process_notch_kind = 1;
    r.audio_process_notch_center = 60;
    r.audio_process_notch_width = 10;
    r.audio_process_notch_overtones = 1;
    r.audio_process_reverb_kind = 1;
    r.audio_process_reverb_decay = 70;
    r.audio_process_reverb_mix = 10;
}

void default_video_encoding(settings_record& r)
{
    r.video_encode_depth_value = 24;
    // Bytes per second: 184320 is 180 times 1024, or 1474560 bits per second.
    r.video_encode_data_rate_bytes_per_second = 184320;
    r.video_encode_data_rate_mode = 1;
    r.video_encode_data_rate_size = 5000;
    // Frames per second scaled by 10000, so 15 is stored as 150000 and 29.97 would be 299700. The
    // keyframe frequency below is a plain 15 without the scale.
    r.video_encode_frame_rate_value = 15 * 10000;
    r.video_encode_frame_rate_long_frames = 0;
    r.video_encode_quicktime_spatial_quality_value = 512;
    r.video_encode_quicktime_temporal_quality_value = 512;
    r.video_encode_keyframes_type = 2;
    // Frequency, interval, natural and size are all filled in, although the keyframe type is a
    // single choice, so another type finds its number ready.
    r.video_encode_keyframes_frequency = 15;
    r.video_encode_keyframes_interval = 3;
    r.video_encode_keyframes_natural = 50;
    r.video_encode_keyframes_size = 100;
    r.video_encode_dither_mode = 2;
    r.video_encode_dither_percent = 100;
    r.video_encode_quicktime_codec_type = tb_fourcc("cvid");
    r.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
    r.video_encode_quicktime_data_rate_mode = 1;
    r.video_encode_quicktime_data_rate_after = 0;
    // The same four letters as the QuickTime codec, but packed by settings_win_fourcc; keep each
    // field with its own helper.
    r.video_encode_avi_codec = settings_win_fourcc("cvid");
    r.video_encode_frame_mode_value = 1;
}

void default_sorenson(settings_record& r)
{
    // These values are stored whichever codec is selected; the default codec set in
    // default_video_encoding is a different one.
    r.video_encode_quicktime_sorenson_temporal_scalability_on = 1;
    r.video_encode_quicktime_sorenson_bit_rate_control_accuracy = 50;
    r.video_encode_quicktime_sorenson_watermark_where = 4;
    r.video_encode_quicktime_sorenson_watermark_offset = 4;
    r.video_encode_quicktime_sorenson_watermark_opacity = 75;
    r.video_encode_quicktime_sorenson_block_refresh_frames = 4.0f;
}

// The bit rates are those of audiences 1 to 8; connection N is audience N.
void default_real_video(settings_record& r)
{
    // Read in parallel with max_fps: the same index describes the same audience, so reorder or
    // extend both tables and the loop bound together.
    static constexpr uint32_t bitrates[8] = {12, 31, 34, 58, 68, 236, 404, 904};
    static constexpr uint32_t max_fps[8] = {6, 10, 10, 15, 15, 30, 30, 30};
    r.video_encode_real_video_prefs_quality = 1;
    r.video_encode_real_video_prefs_favor_audio = 1;
    r.video_encode_real_vbr_latency = 7000;
    // Index 0 gives connection 1 with bit rate 12 and at most 6 frames per second; index 7 gives
    // connection 8 with 904 and 30.
    for (int i = 0; i < 8; ++i) {
        r.video_encode_real_surestream[i] = settings_real_stream{tb_fourcc("RV30"), 0};
        // Connections count from 1 while the arrays count from 0.
        r.video_encode_real_surestream_connection[i] = i + 1;
        r.video_encode_real_surestream_bitrates[i] = bitrates[i];
        r.video_encode_real_surestream_max_fps[i] = max_fps[i];
    }
}

void default_mpeg_and_windows_media(settings_record& r)
{
    r.video_encode_mpeg_video_buffer_verifier_value = 20;
    r.video_encode_mpeg_speed_vs_quality_mode = 2;
    r.video_encode_mpeg_chroma_format_value = 1;
    r.video_encode_mpeg_group_of_pictures_open_gop_closed_gop_frequency = 0;
    r.video_encode_mpeg_sequence_header_frequency_value = 1;
    r.video_encode_mpeg_data_rate_mode = 1;
    // Ordered from slowest to fastest: stream 0 gets 12 and stream 4 gets 200. Dropping an entry
    // without changing the size would leave a zero rate at the end.
    static constexpr uint32_t wm_bitrates[5] = {12, 28, 35, 64, 200};
    for (int i = 0; i < 5; ++i)
        r.video_encode_windows_media_intelligent_stream_bitrate[i] = wm_bitrates[i];
}

void default_begin_end(settings_record& r)
{
    // Fades and holds start at 0, yet the fade colours and durations below are set, so turning a
    // fade on needs no further values.
    r.begin_end_video_fade_in = 0;
    r.begin_end_video_fade_out = 0;
    r.begin_end_video_fade_from_color = 1;
    r.begin_end_video_fade_to_color = 1;
    // Components are 16 bits wide, so 65535 is full strength: the third is at its maximum and the
    // first two at zero, alike for both fades.
    r.begin_end_video_fade_from_color_rgb = settings_rgb{0, 0, 65535};
    r.begin_end_video_fade_to_color_rgb = settings_rgb{0, 0, 65535};
    r.begin_end_video_fade_in_duration = 5000;
    r.begin_end_video_fade_out_duration = 5000;
    r.begin_end_audio_fade_in = 0;
    r.begin_end_audio_fade_out = 0;
    r.begin_end_audio_fade_in_duration = 5000;
    r.begin_end_audio_fade_out_duration = 5000;
    r.begin_end_hold_first = 0;
    r.begin_end_hold_last = 0;
    r.begin_end_hold_first_duration = 0;
    r.begin_end_hold_last_duration = 0;
    r.begin_end_video_high_quality_frames_first = 0;
    r.begin_end_video_high_quality_frames_last = 0;
    r.begin_end_video_high_quality_frames_type = 1;
    r.begin_end_video_high_quality_frames_quality = 50;
    settings_set_text(r.begin_end_end_frame_link_url, "");
    // Times are kept as text in hours, minutes, seconds and thousandths, so the out point lies
    // fifteen seconds after the in point.
    settings_set_text(r.begin_end_in_point_time, "00:00:00.000");
    settings_set_text(r.begin_end_out_point_time, "00:00:15.000");
}

void default_palette(settings_record& r)
{
    r.palette_kind = 4;
    // One more than a byte can hold, so this field must stay wider than 8 bits.
    r.palette_colors = 256;
    r.palette_flag = 0;
    r.palette_after_flag = 2;
    r.palette_buffer_value = 5000;
}

void default_metadata(settings_record& r)
{
    static constexpr const char* kinds[20] = {
        "artist", "comment",         "creation date", "description", "director",
        "disclaimer", "edit date",   "host",          "information", "keywords",
        "make",   "model",           "original format", "original source", "performers",
        "producer", "product",       "special playback reqs", "warning", "writer",
    };
    settings_set_text(r.metadata_title_value, "");
    settings_set_text(r.metadata_author_value, "");
    settings_set_text(r.metadata_copyright_value, "");
    settings_set_text(r.metadata_album_value, "");
    settings_set_text(r.metadata_software_value, "Encoded with Zentrel 5");
    // Every slot gets its kind with an empty value: slot 0 becomes artist and slot 19 writer. A
    // name missing from the end of the table would be null, which settings_set_text stores as an
    // empty text.
    for (int i = 0; i < 20; ++i) {
        settings_set_text(r.metadata_other[i].value, "");
        settings_set_text(r.metadata_other[i].type, kinds[i]);
    }
}

void default_options(settings_record& r)
{
    // Each pair gives the first two arguments of option_set, so {5, 39} becomes option_set(5, 39,
    // 1). No pair occurs twice and their order has no effect. Options not listed stay as
    // clear_options left them, and the element type limits both numbers to 255.
    static constexpr uint8_t on[][2] = {
        {1, 8},  {1, 9},  {1, 4},  {1, 7},  {1, 5},
        {2, 2},  {2, 8},  {2, 3},  {2, 12}, {2, 13}, {2, 14},
        {3, 2},  {3, 3},  {3, 8},
        {8, 2},  {8, 3},  {8, 5},  {8, 18}, {8, 11},
        {5, 15}, {5, 18}, {5, 39}, {5, 38}, {5, 34}, {5, 24}, {5, 10}, {5, 17},
        {11, 5},
    };
    for (const auto& option : on)
        r.option_set(option[0], option[1], 1);
}

}  // namespace

// Copies as much of the text as fits and terminates it: with size 4, "abcdef" gives n = 6, cut to
// 3, and the field holds "abc". Null counts as an empty text. The text must not overlap the field,
// because the bytes are copied with memcpy.
void settings_set_text(char* field, std::size_t size, const char* text)
{
    // Tested first because size is unsigned: size - 1 would wrap to a huge number and the
    // terminator would land outside the field.
    if (size == 0)
        return;
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1)
        n = size - 1;
    // Keeps a null text away from memcpy, which does not allow null even for zero bytes.
    if (n > 0)
        std::memcpy(field, text, n);
    // Bytes after the terminator keep their old content, so compare fields as strings, not as raw
    // memory.
    field[n] = '\0';
}

// The record must be constructed already, since its handles are tested here. Other handles than
// the sound codec's are left alone; a caller that wants none must call dispose_handles itself, as
// settings_load_item_modified does.
void set_curr_deflt(settings_record& record)
{
    record.clear_options();
    if (record.handles[settings_h_sound_codec]) {
        tb_dispose_handle(record.handles[settings_h_sound_codec]);
        // Set to null so that a later dispose_handles or a second call does not free the block
        // again.
        record.handles[settings_h_sound_codec] = nullptr;
    }
    default_output(record);
    default_alternates(record);
    default_tracks(record);
    default_crop_and_size(record);
    default_video_processing(record);
    default_audio_encoding(record);
    default_audio_processing(record);
    default_video_encoding(record);
    default_sorenson(record);
    default_real_video(record);
    default_mpeg_and_windows_media(record);
    default_begin_end(record);
    default_palette(record);
    default_metadata(record);
    // Relies on the clearing at the top: it only switches options on and would not turn off one
    // left from before.
    default_options(record);
}

// Leaves settings_current_file and the modified and saved flags untouched; settings_init has set
// the flags before it calls this and creates the file after it.
void settings_reset_current()
{
    settings_set_text(settings_current_name, "Untitled");
    set_curr_deflt(g_settings_current);
}
