// One encoding setting: a fixed record with one field per settings key path, the option list
// that switches its option groups on and off, the data blocks it keeps by handle and the
// Sorenson access key. Three process-wide copies exist for the whole run (current, job and
// batch item), chosen by a one-byte selector.
//
// The record is standard-layout: the key-path field table (settings_fields.h) and the XML
// converters address its fields by byte offset from the start of the record, and the order
// of the fields is the order the stored layouts and the option overlay rely on. Do not
// reorder fields; add new ones only where no offset-based reader depends on the old place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/toolbox/tb_memory.h"

// A colour as three unsigned 16-bit components, red first.
struct settings_rgb {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// The on/off switch of one option group: group (settings-window tab 1 to 17), item (the pane
// group of that tab), on (non-zero is on).
struct settings_option {
    uint8_t group;
    uint8_t item;
    uint8_t on;
};

// The record's data blocks, in the order that stored settings list them.
enum settings_handle_index : int {
    settings_h_static_mask = 0,     // static-mask image file location
    settings_h_watermark,           // watermark image file location
    settings_h_sorenson_watermark,  // Sorenson Video watermark file location
    settings_h_export,              // QuickTime export component settings (atom container)
    settings_h_video_codec,         // QuickTime video compression settings
    settings_h_sound_codec,         // QuickTime sound compression settings ('wave')
    settings_h_hint,                // QuickTime hint exporter settings
    settings_h_avi_codec,           // AVI codec settings
    settings_h_effect1,             // parameter containers of QuickTime video effects 1 to 4
    settings_h_effect2,
    settings_h_effect3,
    settings_h_effect4,
    settings_handle_count
};

// A RealMedia SureStream stream's codec and its flavor, kept as a pair.
struct settings_real_stream {
    uint32_t codec;
    uint32_t flavor;
};

// A free metadata entry: the annotation kind's name, then its text.
struct settings_metadata_entry {
    char type[128];
    char value[128];
};

class settings_record {
public:
    settings_record();
    settings_record(const settings_record& other);
    ~settings_record();

    settings_record& operator=(const settings_record& other);

    // Every field at its default, no options, no handles and an empty access key.
    void reset();
    // Copies fields, options and access key and takes this record's own duplicate of each
    // handle that `other` holds; the blocks this record held before are disposed of.
    // Raises std::bad_alloc when memory is short, leaving this record unchanged.
    void copy(const settings_record& other);
    void dispose_handles();

    bool option_is_on(uint8_t group, uint8_t item) const;
    // Stores `on` unchanged (7 stays 7); appends a triple when the pair is new, also for 0.
    void option_set(uint8_t group, uint8_t item, uint8_t on);
    bool any_option_on() const;
    void clear_options();
    int32_t option_count() const { return option_count_; }
    const settings_option* options() const { return options_; }

    // ---- Field area: output ----
    uint8_t output_format;                                // output>format>name<
    uint8_t output_subformat_value[32];
    char output_file_suffix_value[32];
    uint8_t output_set_server_url_override_default;
    char output_set_server_url_value[1024];
    uint8_t output_quicktime_autoplay_mode;
    uint8_t output_quicktime_autoplay_after[2];           // no key path; default 1, 1; older layouts carry the first
    uint32_t output_quicktime_poster_frame_codec;
    uint32_t output_quicktime_poster_frame_codec_mfg;
    int32_t output_quicktime_poster_frame_quality;
    uint8_t output_create_html_add_controller;
    uint8_t output_create_html_autoplay;
    uint8_t output_create_html_loop;
    char output_create_html_label_text[128];
    char output_real_html_alt_text[128];
    uint8_t output_quicktime_export_procedural;
    int8_t output_real_compatibility_version;
    int8_t output_real_stream_media_tracks;
    int32_t output_avi_interleave_type;
    uint8_t output_mp3_private_use;
    uint8_t output_mp3_copyrighted;
    uint8_t output_mp3_original_copy;
    uint8_t output_mpeg_use_mpeg_hardware_value;
    uint8_t output_mpeg_multiplexed_value;
    uint8_t output_mpeg_toast_vcd;
    int32_t output_quicktime_alternate_connection_speed;
    int32_t output_quicktime_alternate_language_name;
    int32_t output_quicktime_alternate_platform_operating_system;
    int32_t output_quicktime_alternate_quality_value;
    char output_quicktime_alternate_custom_path_location[1024];
    int16_t output_quicktime_alternate_processor_speed;
    int16_t output_quicktime_alternate_rating_value;
    int32_t output_quicktime_alternate_version_number;

    // ---- Tracks (1 copy, 2 process) ----
    uint8_t tracks_video_tracks_action;
    uint8_t tracks_audio_tracks_action;
    uint8_t tracks_text_tracks_action;
    uint8_t tracks_sprite_action;
    uint8_t tracks_threed_action;
    uint8_t tracks_music_action;
    uint8_t tracks_mpeg_action;
    uint8_t tracks_timecode_tracks_action;
    uint8_t tracks_other_tracks_1_action;
    uint32_t tracks_other_tracks_1_type;
    uint8_t tracks_other_tracks_2_action;
    uint32_t tracks_other_tracks_2_type;
    uint8_t output_quicktime_video_track_high_quality;
    uint8_t tracks_video_tracks_preload;
    uint8_t tracks_audio_tracks_preload;
    uint8_t tracks_text_tracks_preload;
    uint8_t tracks_sprite_preload;
    uint8_t tracks_threed_preload;                        // tracks>threeD>preload<
    uint8_t tracks_music_preload;
    uint8_t tracks_mpeg_preload;
    uint8_t tracks_timecode_preload;
    uint8_t tracks_other_tracks_1_preload;
    uint8_t tracks_other_tracks_2_preload;

    // ---- Crop, image and display size ----
    uint8_t video_process_crop_type;
    int16_t video_process_crop_coordinates_top;
    int16_t video_process_crop_coordinates_left;
    int16_t video_process_crop_coordinates_bottom;
    int16_t video_process_crop_coordinates_right;
    int16_t video_encode_image_size_scale_quality;
    int16_t video_encode_image_size_height;
    int16_t video_encode_image_size_width;
    int16_t video_encode_display_size_height;
    int16_t video_encode_display_size_width;
    int8_t video_encode_display_size_display_at;
    int32_t video_encode_image_size_ratio_code;           // no key path; image-ratio choice 0 to 6
    int32_t video_encode_image_size_ratio_width;          // ten-thousandths
    int32_t video_encode_image_size_ratio_height;         // ten-thousandths
    int32_t video_encode_mpeg_mpeg1_aspect_ratio;         // ten-thousandths
    int16_t video_encode_mpeg_mpeg2_aspect_ratio;
    uint8_t video_encode_ntsc_or_pal_format;

    // ---- Video processing ----
    uint8_t video_process_deinterlace_type;
    uint8_t video_process_deinterlace_adaptive;
    uint8_t video_process_deinterlace_intelecine;
    uint8_t video_process_noise_reduction_type;
    // No key path; the third (the value older layouts carry) defaults to 5.0.
    float video_process_noise_reduction_after_type[3];
    int32_t video_process_noise_reduction_amount;
    int32_t video_process_noise_reduction_threshold;
    uint8_t video_process_noise_reduction_temporal;
    int16_t video_process_blur_type;
    float video_process_blur_radius;
    float video_process_blur_amount;
    int16_t video_process_sharpen_mode;
    float video_process_sharpen_radius;
    float video_process_sharpen_amount;
    uint8_t video_process_still_source_type;
    uint8_t video_process_still_source_count;
    int16_t video_process_gamma_amount;
    int16_t video_process_brightness_amount;
    int16_t video_process_contrast_amount;
    int16_t video_process_black_restore_amount;
    int16_t video_process_white_restore_amount;
    int16_t video_process_hue_amount;
    int16_t video_process_saturation_amount;
    int16_t video_process_black_restore_smoothness;
    int16_t video_process_white_restore_smoothness;
    uint8_t video_process_quicktime_effects_enabled[4];
    uint8_t video_process_quicktime_effects_type[4];

    // ---- Video encoding ----
    int16_t video_encode_depth_value;
    int32_t video_encode_data_rate_bytes_per_second;
    int8_t video_encode_data_rate_mode;
    int32_t video_encode_data_rate_size;
    uint8_t video_encode_quicktime_data_rate_vbr_peak_limit;
    int32_t video_encode_quicktime_data_rate_vbr_peak_bytes_per_second;
    int32_t video_encode_frame_rate_value;                // ten-thousandths
    uint32_t video_encode_quicktime_spatial_quality_value;
    uint32_t video_encode_quicktime_temporal_quality_value;
    uint8_t video_encode_frame_rate_long_frames;
    int16_t video_encode_keyframes_type;
    int32_t video_encode_keyframes_frequency;
    int32_t video_encode_keyframes_interval;
    int16_t video_encode_keyframes_natural;
    int8_t video_encode_dither_mode;
    int8_t video_encode_dither_percent;
    uint32_t video_encode_quicktime_codec_type;
    uint32_t video_encode_quicktime_codec_manufacturer;
    int16_t video_encode_quicktime_data_rate_mode;
    int16_t video_encode_quicktime_data_rate_after;       // no key path; default 0
    int8_t video_encode_real_video_prefs_quality;
    settings_real_stream video_encode_real_surestream[8];
    uint32_t video_encode_real_surestream_bitrates[8];
    uint32_t video_encode_real_surestream_max_fps[8];
    uint8_t video_encode_real_video_prefs_favor_audio;
    uint32_t video_encode_real_vbr_latency;
    uint8_t video_encode_quicktime_sorenson_temporal_scalability_on;
    uint32_t video_encode_quicktime_sorenson_bit_rate_control_accuracy;
    int8_t video_encode_quicktime_sorenson_watermark_where;
    int16_t video_encode_quicktime_sorenson_watermark_offset;
    int16_t video_encode_quicktime_sorenson_watermark_opacity;
    uint16_t video_encode_keyframes_size;
    float video_encode_quicktime_sorenson_block_refresh_frames;
    uint16_t video_encode_min_quality_value;              // also ...>sorenson>minimum_quality>value<
    uint8_t video_encode_quicktime_sorenson_options_frame_drop;
    int16_t video_encode_mpeg_video_buffer_verifier_value;
    int16_t video_encode_mpeg_speed_vs_quality_mode;
    uint8_t video_encode_frame_mode_value;
    int32_t video_encode_mpeg_chroma_format_value;
    int32_t video_encode_mpeg_group_of_pictures_open_gop_closed_gop_frequency;
    int32_t video_encode_mpeg_sequence_header_frequency_value;
    int32_t video_encode_mpeg_data_rate_mode;
    uint32_t video_encode_avi_codec;                      // Windows code: first character low
    uint32_t video_encode_windows_media_intelligent_stream_bitrate[5];
    // Connections of RealMedia streams 1 to 8; the first five are also those of the Windows
    // Media streams 1 to 5.
    int32_t video_encode_real_surestream_connection[8];
    uint32_t video_encode_windows_media_bitrate;
    float video_encode_windows_media_video_prebuf;

    // ---- Audio encoding and processing ----
    int32_t audio_encode_sample_rate_hz;
    int16_t audio_encode_sample_depth_bits;
    uint8_t audio_encode_stereo_on;
    int32_t audio_encode_data_rate_bits_per_second;
    uint8_t audio_encode_speed_vs_quality_mode;
    int16_t audio_process_volume_type;
    int16_t audio_process_volume_volume_percent;
    uint8_t audio_process_volume_normalize_percent;
    int32_t audio_process_high_pass_limit;
    int32_t audio_process_low_pass_limit;
    uint8_t audio_process_noise_removal_type;
    uint8_t audio_process_noise_removal_after_type;       // no key path
    uint8_t audio_process_noise_removal_threshold;
    uint8_t audio_process_dynamic_range_type;
    uint8_t audio_process_dynamic_range_min_amplitude;
    uint8_t audio_process_dynamic_range_max_amplitude;
    uint8_t audio_process_dynamic_range_lookahead;
    uint8_t audio_process_noise_gate_type;
    uint8_t audio_process_noise_gate_threshold;
    float audio_process_noise_gate_min_duration;
    uint8_t audio_process_notch_kind;
    int32_t audio_process_notch_center;
    int32_t audio_process_notch_width;
    uint8_t audio_process_notch_after_width;              // no key path
    int32_t audio_process_notch_overtones;
    uint8_t audio_process_notch_after_overtones;          // no key path
    uint8_t audio_process_reverb_kind;
    uint8_t audio_process_reverb_decay;
    uint8_t audio_process_reverb_mix;
    uint32_t audio_encode_quicktime_codec;
    settings_real_stream audio_encode_real_surestream[8];
    int32_t audio_encode_quicktime_qdesign_music_attack_sensitivity;
    int16_t audio_encode_quicktime_qdesign_music_spectral_emphasis;
    int16_t audio_encode_quicktime_qdesign_music_spectral_spread;
    int16_t audio_encode_quicktime_qdesign_music_optimize_mode;
    int16_t audio_encode_quicktime_qdesign_music_optimize;
    int16_t audio_encode_quicktime_purevoice_mode;
    int16_t audio_encode_quicktime_purevoice_stream_format;
    int16_t audio_encode_mp3_joint_stereo;
    uint8_t audio_encode_mp3_vbr_mode;
    uint16_t audio_encode_mp3_vbr_amount;
    int32_t audio_encode_mpeg_layer;
    int32_t audio_encode_windows_media_codec;

    // ---- Begin and end ----
    uint8_t begin_end_video_fade_in;
    uint8_t begin_end_video_fade_out;
    int16_t begin_end_video_fade_from_color;
    settings_rgb begin_end_video_fade_from_color_rgb;
    int16_t begin_end_video_fade_to_color;
    settings_rgb begin_end_video_fade_to_color_rgb;
    int32_t begin_end_video_fade_in_duration;             // ten-thousandths of a second
    int32_t begin_end_video_fade_out_duration;
    uint8_t begin_end_audio_fade_in;
    uint8_t begin_end_audio_fade_out;
    int32_t begin_end_audio_fade_in_duration;
    int32_t begin_end_audio_fade_out_duration;
    // No key path; gated by option (9, 3). The first flag and duration also serve as the
    // sound-offset switch and the sound offset.
    uint8_t begin_end_hold_first;
    uint8_t begin_end_hold_last;
    int32_t begin_end_hold_first_duration;                // ten-thousandths of a second
    int32_t begin_end_hold_last_duration;
    uint8_t begin_end_video_high_quality_frames_first;
    uint8_t begin_end_video_high_quality_frames_last;
    char begin_end_end_frame_link_url[512];
    int32_t begin_end_video_high_quality_frames_quality;
    int8_t begin_end_video_high_quality_frames_type;
    char begin_end_in_point_time[32];
    char begin_end_out_point_time[32];

    // ---- Values of the 8-bit palette path, no key path ----
    int16_t palette_kind;                                 // 4: the final frame is mapped to the palette
    int16_t palette_colors;
    uint8_t palette_flag;                                 // carried over from older layouts
    uint8_t palette_after_flag;
    int32_t palette_buffer_value;
    uint8_t palette_block_byte;
    char palette_block_text[32];

    // ---- Metadata ----
    char metadata_title_value[128];
    char metadata_author_value[128];
    char metadata_copyright_value[128];
    char metadata_album_value[128];
    char metadata_software_value[128];
    settings_metadata_entry metadata_other[20];

    // ---- Outside the field area ----
    // The option list: reach it through the option methods only. (Public so that every data
    // member has the same access, which keeps the record standard-layout.)
    settings_option* options_;
    int32_t option_count_;
    int32_t option_capacity_;

    tb_handle handles[settings_handle_count];
    char video_encode_quicktime_sorenson_access_key[256];
};

// Bytes from the start of the record to the end of the field area (the metadata group).
inline constexpr std::size_t settings_field_area_size =
    offsetof(settings_record, metadata_other) + sizeof(settings_metadata_entry) * 20;

// The three live copies, selector 0, 1 and 2.
extern settings_record g_settings_current;
extern settings_record g_settings_process;
extern settings_record g_settings_item;

enum : uint8_t { settings_sel_current = 0, settings_sel_process = 1, settings_sel_item = 2 };

// The copy a selector names; only 0, 1 and 2 are valid.
settings_record& settings_copy_by_selector(uint8_t selector);
