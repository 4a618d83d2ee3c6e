// Writes one of the settings that bench/compare runs through the whole program, as the
// document the program reads from its settings folder:
//   bench_setting RECIPE FILE [LOGO]
// Every recipe starts from the program's defaults with Photo-JPEG at quality 768 and without
// the default noise reduction, so that the ffmpeg command beside it does the same work:
//   w1         640 x 480 -> 320 x 240 at 25 fps, IMA 4:1 11025 Hz mono
//   hd         1920 x 1080 -> 1280 x 720 at 25 fps, likewise
//   blend      blend deinterlacing at the source's size and rate (29.97)
//   adaptive   adaptive blend deinterlacing, likewise; adaptive-even the adaptive
//              deinterlacer rebuilding the even lines
//   ivtc       inverse telecine to 23.976, one-field fallback
//   noise      the mild noise reduction alone
//   watermark  LOGO laid over the whole picture
//   audio      the sound chain (low and high pass, notch, gate, dynamic range, noise removal,
//              reverb, volume) into 16-bit big-endian PCM, 44100 Hz stereo
//   real       RealVideo 2 at 320 x 240, 300 kbit/s and 15 fps, RealAudio 14.4, no web page
#include "platform/toolbox/tb_alias.h"
#include "platform/toolbox/tb_files.h"
#include "settings/settings_defaults.h"
#include "settings/settings_document.h"
#include "settings/settings_record.h"
#include "xml/xml_tag.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr uint32_t fourcc(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

void frame_rate(settings_record& r, int32_t ten_thousandths)
{
    r.option_set(5, 8, 1);
    r.video_encode_frame_rate_value = ten_thousandths;
}

// Photo-JPEG at quality 768 (ffmpeg's -q:v 9), at the source's size and 29.97 frames a
// second, no noise reduction.
void photo_jpeg(settings_record& r)
{
    r.video_encode_quicktime_codec_type = fourcc("jpeg");
    r.video_encode_quicktime_spatial_quality_value = 768;
    r.option_set(3, 3, 0);
    r.option_set(3, 8, 0);
    frame_rate(r, 299700);
}

void scale_320x240(settings_record& r)
{
    r.option_set(3, 3, 1);
    r.video_encode_image_size_scale_quality = 2;
    r.video_encode_image_size_width = 320;
    r.video_encode_image_size_height = 240;
}

void w1(settings_record& r)
{
    scale_320x240(r);
    frame_rate(r, 250000);
}

// The high-definition transcode: 1920 x 1080 at 25 to 1280 x 720, accurate scaling.
void hd(settings_record& r)
{
    scale_320x240(r);
    r.video_encode_image_size_width = 1280;
    r.video_encode_image_size_height = 720;
    frame_rate(r, 250000);
}

void deinterlace(settings_record& r, uint8_t type)
{
    r.option_set(3, 4, 1);
    r.video_process_deinterlace_type = type;
    r.video_process_deinterlace_adaptive = 0;
}

void blend(settings_record& r)
{
    deinterlace(r, 1);
}

void adaptive(settings_record& r, uint8_t type)
{
    deinterlace(r, type);
    r.video_process_deinterlace_adaptive = 1;
}

void ivtc(settings_record& r)
{
    deinterlace(r, 4);
    r.video_process_deinterlace_intelecine = 2;
    frame_rate(r, 239760);
}

void noise(settings_record& r)
{
    r.option_set(3, 8, 1);
    r.video_process_noise_reduction_type = 1;
}

bool watermark(settings_record& r, const char* logo)
{
    tb_fsspec spec{};
    tb_handle alias = nullptr;
    if (tb_make_fsspec_path(logo, &spec) != 0 || tb_new_alias(nullptr, &spec, &alias) != 0)
        return false;
    r.option_set(3, 10, 1);
    r.handles[settings_h_watermark] = alias;
    return true;
}

// Every stage of the sound chain on, each at its default strength, into plain PCM so that
// the stages are all the sound work there is.
void audio(settings_record& r)
{
    r.audio_encode_quicktime_codec = fourcc("twos");
    r.audio_encode_sample_rate_hz = 44100;
    r.audio_encode_stereo_on = 1;
    for (uint8_t item = 20; item <= 27; ++item)
        r.option_set(8, item, 1);
}

void real(settings_record& r)
{
    r.output_format = 2;
    std::snprintf(r.output_file_suffix_value, sizeof r.output_file_suffix_value, ".rm");
    r.output_real_compatibility_version = 6;
    r.output_real_stream_media_tracks = 3;
    scale_320x240(r);
    for (uint8_t n = 1; n <= 8; ++n) {
        r.option_set(5, uint8_t(22 + n), n == 1);
        r.option_set(8, uint8_t(9 + n), n == 1);
    }
    r.video_encode_real_surestream[0] = settings_real_stream{fourcc("RV20"), 0};
    r.video_encode_real_surestream_bitrates[0] = 300;
    r.video_encode_real_surestream_max_fps[0] = 15;
    r.audio_encode_real_surestream[0] = settings_real_stream{fourcc("lpcJ"), 0};
    r.option_set(5, 31, 0);  // no VBR
    r.option_set(1, 14, 0);  // no web page
    r.option_set(1, 11, 0);  // no ".ram"
}

bool apply(settings_record& r, const std::string& recipe, const char* logo)
{
    photo_jpeg(r);
    if (recipe == "w1")
        w1(r);
    else if (recipe == "hd")
        hd(r);
    else if (recipe == "blend")
        blend(r);
    else if (recipe == "adaptive")
        adaptive(r, 1);
    else if (recipe == "adaptive-even")
        adaptive(r, 2);
    else if (recipe == "ivtc")
        ivtc(r);
    else if (recipe == "noise")
        noise(r);
    else if (recipe == "watermark")
        return logo && watermark(r, logo);
    else if (recipe == "audio")
        audio(r);
    else if (recipe == "real")
        real(r);
    else
        return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_setting RECIPE FILE [LOGO]\n");
        return 2;
    }
    settings_record record;
    set_curr_deflt(record);
    if (!apply(record, argv[1], argc > 3 ? argv[3] : nullptr)) {
        std::fprintf(stderr, "bench_setting: no recipe %s (or no logo)\n", argv[1]);
        return 2;
    }
    xml_tag document(kx_string(), nullptr);
    kx_string text;
    if (settings_to_document(record, &document, false, text) != 0)
        return 1;
    std::ofstream(argv[2], std::ios::binary).write(text.c_str(), text.length());
    return 0;
}
