// The recipes of changes the stock settings and the settings wizard share.
#include "settings/settings_stock.h"

#include <vector>

#include "platform/toolbox/tb_types.h"
#include "settings/settings_defaults.h"
#include "settings/settings_fixup.h"

namespace {

// Empty until settings_wma_formats_install fills it. While it is empty,
// settings_set_wma_audio_format finds no match and returns -1.
std::vector<settings_wma_format> g_wma_formats;

constexpr uint8_t format_real = 2;
constexpr uint8_t format_quicktime_export = 6;
constexpr uint8_t format_asf = 8;
constexpr uint8_t format_windows_media = 10;
constexpr uint8_t format_mpeg1 = 51;

// Key frames every eight seconds of the frame rate (ten-thousandths of a frame per second).
int32_t eight_seconds_of(int32_t frame_rate)
{
    // The product is taken in 64 bits because a 32-bit one would overflow for rates above
    // 268435455. The division drops any fraction: 75000 (7.5 frames per second) gives 60 frames,
    // and 299700 gives 239.
    return static_cast<int32_t>(int64_t{frame_rate} * 8 / 10000);
}

// The video part the Windows Media and ASF bases share: format and suffix, 1280 bytes per
// second at 7.5 frames per second with a key frame every eight seconds, 160 pixels wide.
void windows_media_video(settings_record& r, bool reset, uint8_t format, const char* suffix, int16_t height)
{
    // The defaults go in first so that the values below land on top of them. Without reset, every
    // field not written here keeps what the caller had.
    if (reset)
        set_curr_deflt(r);
    r.output_format = format;
    settings_set_text(r.output_file_suffix_value, suffix);
    r.video_encode_data_rate_bytes_per_second = 1280;
    r.video_encode_frame_rate_value = 75000;
    // Reads the rate stored on the line above, so the order matters: 75000 gives a key frame every
    // 60 frames.
    r.video_encode_keyframes_frequency = eight_seconds_of(r.video_encode_frame_rate_value);
    r.video_encode_image_size_width = 160;
    r.video_encode_image_size_height = height;
}

}  // namespace

// Starts from the defaults each time, so earlier changes to the record don't survive. with_video
// decides only two options of group 2; the video fields are filled in either way.
void settings_stock_qt_web_base(settings_record& r, bool with_video)
{
    set_curr_deflt(r);
    r.video_encode_data_rate_bytes_per_second = 10240;
    r.video_encode_quicktime_data_rate_mode = 4;  // 2-pass VBR
    // The peak is twice the average rate set above, 20480 bytes per second. It is read back from
    // the field, so the average has to be stored first.
    r.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = 2 * r.video_encode_data_rate_bytes_per_second;
    r.video_encode_quicktime_codec_type = tb_fourcc("SVQ1");
    r.video_encode_quicktime_codec_manufacturer = tb_fourcc("SVis");
    r.video_encode_frame_rate_value = 75000;
    r.video_encode_keyframes_type = 2;  // fixed
    // At 7.5 frames per second, 150 frames put a key frame every 20 seconds.
    r.video_encode_keyframes_frequency = 150;
    r.video_encode_image_size_width = 96;
    r.video_encode_image_size_height = 72;
    r.video_encode_display_size_display_at = 1;
    r.option_set(8, 20, 0);
    r.audio_process_volume_type = 2;  // normalize
    r.option_set(10, 4, 1);
    r.option_set(10, 1, 1);
    r.option_set(2, 2, with_video ? 1 : 0);
    r.option_set(2, 8, with_video ? 1 : 0);
    r.output_quicktime_alternate_version_number = 3;
    r.option_set(10, 6, 1);
    r.option_set(6, 5, 1);
    r.option_set(1, 14, 1);
}

// With reset false the audio fields stay as they were, while the video fields and the options are
// written in both cases.
void settings_stock_windows_media_base(settings_record& r, bool reset)
{
    windows_media_video(r, reset, format_windows_media, ".wmv", 120);
    r.video_encode_avi_codec = settings_win_fourcc("WMV1");
    r.option_set(5, 18, 1);
    if (reset) {
        // These values are stored directly, not through settings_set_wma_audio_format, so they
        // don't depend on an installed format list.
        r.audio_encode_windows_media_codec = 353;
        r.audio_encode_sample_depth_bits = 16;
        r.audio_encode_stereo_on = 0;
        r.audio_encode_sample_rate_hz = 8000;
        r.audio_encode_data_rate_bits_per_second = 8000;
    }
    r.video_encode_windows_media_bitrate = 2048;
    r.video_encode_windows_media_video_prebuf = 3.0f;
    r.option_set(5, 33, 1);
    r.option_set(1, 14, 0);
    r.option_set(1, 18, 0);
}

void settings_make_stock_windows_media(settings_record& r, bool reset)
{
    windows_media_video(r, reset, format_asf, ".asf", 112);
    if (reset) {
        // Takes effect only if the installed list holds exactly 6000 bits per second, 8000 Hz,
        // mono. Otherwise the audio stays as the reset left it, so the list has to be installed
        // before this recipe runs.
        settings_set_wma_audio_format(r, 6000, 8000, 1);
        r.option_set(5, 34, 0);
        r.option_set(5, 33, 1);
    }
    r.video_encode_quicktime_codec_type = tb_fourcc("MP42");
    r.video_encode_quicktime_codec_manufacturer = tb_fourcc("MSFT");
    r.video_encode_avi_codec = settings_win_fourcc("MP43");
    r.option_set(5, 18, 1);
    r.option_set(1, 14, 0);
    r.option_set(1, 18, 0);
}

void settings_stock_real_base(settings_record& r)
{
    set_curr_deflt(r);
    r.output_format = format_real;
    settings_set_text(r.output_file_suffix_value, ".rm");
    // Version 6 passes both version checks of the summary's RealMedia text, which ask for at least
    // 4 and at least 5.
    r.output_real_compatibility_version = 6;
    r.output_real_stream_media_tracks = 3;
    r.video_encode_real_video_prefs_quality = 1;
    r.video_encode_keyframes_frequency = 100;
    r.option_set(1, 14, 1);
    r.option_set(1, 11, 1);
}

// Does not reset the record: it is laid over whatever the caller prepared, and the video data rate
// and frame rate are left alone.
void settings_set_dv_output(settings_record& r)
{
    r.output_format = format_quicktime_export;
    settings_set_text(r.output_file_suffix_value, ".dv");
    settings_set_export_component(r, tb_fourcc("dvc!"), tb_fourcc("appl"));
    r.output_quicktime_export_procedural = 1;
    r.video_encode_ntsc_or_pal_format = 1;  // NTSC
    r.video_encode_image_size_width = 720;
    r.video_encode_image_size_height = 480;
    // Counted in ten-thousandths, so this is 1.1250.
    r.video_encode_mpeg_mpeg1_aspect_ratio = 11250;
    r.audio_encode_sample_rate_hz = 48000;
    r.option_set(3, 8, 0);
}

void settings_set_mpeg1_vcd(settings_record& r)
{
    r.output_format = format_mpeg1;
    r.video_encode_image_size_width = 352;
    r.video_encode_image_size_height = 240;
    r.video_encode_image_size_ratio_code = 0;
    r.video_encode_mpeg_mpeg1_aspect_ratio = 10950;
    r.video_encode_ntsc_or_pal_format = 1;
    // Video rates are in bytes per second but the audio rate below is in bits: 224000 bits are
    // 28000 bytes per second.
    r.video_encode_data_rate_bytes_per_second = 232000;
    r.video_encode_frame_rate_value = 299700;
    // Half a second of video at the 29.97 frames per second set above.
    r.video_encode_keyframes_frequency = 15;
    r.video_encode_quicktime_data_rate_vbr_peak_limit = 0;
    r.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = 256000;
    r.option_set(1, 22, 0);
    r.audio_encode_data_rate_bits_per_second = 224000;
    r.audio_encode_stereo_on = 1;
    r.audio_encode_sample_rate_hz = 44100;
    r.audio_encode_sample_depth_bits = 16;
    r.audio_encode_mpeg_layer = 3;
    settings_set_text(r.output_file_suffix_value, ".mpg");
}

void settings_set_mp3_output(settings_record& r)
{
    r.output_format = format_quicktime_export;
    // settings_is_mp3_output recognises an MP3 export by this same pair of codes. The space in
    // "Mp3 " is part of the code.
    settings_set_export_component(r, tb_fourcc("Mp3 "), tb_fourcc("soun"));
    r.output_quicktime_export_procedural = 1;
    r.audio_encode_data_rate_bits_per_second = 128000;
    r.audio_encode_stereo_on = 1;
    r.audio_encode_sample_rate_hz = 44100;
    settings_set_text(r.output_file_suffix_value, ".mp3");
}

void settings_wma_formats_install(const settings_wma_format* formats, int32_t count)
{
    // Replaces the old list with a copy, so the caller's array need not outlive the call. A null
    // pointer or a count of zero or less gives an empty range and so clears the list.
    g_wma_formats.assign(formats, formats + (formats && count > 0 ? count : 0));
}

int32_t settings_wma_format_count()
{
    return int32_t(g_wma_formats.size());
}

int16_t settings_set_wma_audio_format(settings_record& r, int32_t bit_rate, int32_t sample_rate, int16_t channels)
{
    for (const settings_wma_format& f : g_wma_formats) {
        // All three values must match exactly; no nearest format is looked for. The record is
        // written only after a match, which is why a miss changes nothing.
        if (f.bit_rate != bit_rate || f.sample_rate != sample_rate || f.channels != channels)
            continue;
        r.audio_encode_sample_rate_hz = sample_rate;
        r.audio_encode_data_rate_bits_per_second = bit_rate;
        // Channel counts other than 2 are stored as not stereo.
        r.audio_encode_stereo_on = channels == 2 ? 1 : 0;
        r.audio_encode_sample_depth_bits = 16;
        r.audio_encode_windows_media_codec = 353;
        return 0;
    }
    return -1;
}
