/*
 * Turns the wizard's answers and the facts about the source into an encoding setting, kept in a
 * wizard_build with its data rates and job flags. wiz_build_unnamed starts from the defaults, lets
 * the delivery and web method pick a builder, then adds the web file options and lays custom
 * values over the result. Rates are split in a fixed order: the total is set first, the sound
 * takes its part and the video gets what is left. wiz_calc_drates makes the same split for web
 * answers without building a whole setting.
 */
#include "app/windows/wizard/winwiz_build.h"

#include "app/windows/wizard/winwiz_web.h"
#include "base/tenk.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/source/audio_checks.h"
#include "platform/toolbox/toolbox.h"
#include "settings/settings_defaults.h"
#include "settings/settings_formats.h"
#include "video/video_sizes.h"

#include <algorithm>

namespace {

constexpr int32_t second = 10000;  // one second in ten-thousandths
constexpr int32_t sixteen_bits = 16;

// Fades of page 22: black over grey, grey over white.
int16_t fade_colour(const wizard_answers& a)
{
    // White is also the result when only choice 3 is selected; the caller asks only if one of
    // choices 3, 4 and 5 is.
    if (wiz_answer(a, 22, 4))
        return wizard_fade_black;
    if (wiz_answer(a, 22, 5))
        return wizard_fade_grey;
    return wizard_fade_white;
}

// The answers propose a rate, the source limits it, and then b caps it at 25 and c at 15.
int32_t cdrom_target_rate(const wizard_answers& a, float source_rate, bool b, bool c)
{
    int32_t target;
    if (wiz_answer(a, 21, 4))
        target = a.rate_choice == 0 ? 8 : a.rate_choice == 1 ? 12 : 25;
    else
        target = a.rate_choice == 0 ? 10 : a.rate_choice == 1 ? 25 : 30;
    const int32_t whole = int32_t(source_rate);
    // One frame of slack lets 30 stand for a 29.97 source, whose whole part is 29. A 24 source
    // asked for 30 drops to 25, and one of 15 drops to 15.
    if (target > whole + 1)
        target = whole >= 29 ? 30 : whole >= 23 ? 25 : whole >= 14 ? 15 : whole >= 11 ? 12 : whole >= 9 ? 10 : 8;
    if (b)
        target = std::min(target, int32_t(25));
    if (c)
        target = std::min(target, int32_t(15));
    return target;
}

void cdrom_sorenson(wizard_build& b)
{
    settings_record& s = b.setting;
    const float source_rate = wiz_source_rate(b.facts);
    s.video_encode_quicktime_codec_type = tb_fourcc("SVQ1");
    s.video_encode_quicktime_codec_manufacturer = tb_fourcc("SVis");
    const bool low = b.answers.rate_choice == 0 || b.answers.rate_choice == 1;
    // Bytes per second: 90 or 150 times 1024.
    b.rates.total = low ? 92160 : 153600;
    s.audio_encode_stereo_on = low ? 0 : 1;
    const float rate = wiz_snap_frame_rate(30, source_rate);
    s.video_encode_frame_rate_value = float_to_tenk(rate);
    // A key frame every five seconds: 150 frames at a rate of 30, 120 at 24.
    s.video_encode_keyframes_frequency = int32_t(5 * rate);
    s.audio_encode_quicktime_codec = tb_fourcc("ima4");
    s.audio_encode_sample_depth_bits = sixteen_bits;
    s.audio_encode_sample_rate_hz = 44100;
    b.job.has_audio = b.facts.has_audio;
    // The sound is budgeted at a flat 22050 bytes per second and not measured; from a total of
    // 92160 that leaves 70110 for video.
    b.rates.audio = b.facts.has_audio ? 22050 : 0;
    b.rates.video = b.rates.total - b.rates.audio;
}

// The sound is made smaller step by step until it fits its share of the total.
void cdrom_fit_sound(wizard_build& b)
{
    settings_record& s = b.setting;
    const double share = b.rates.audio;
    // The rate is measured again after each step, so stereo is given up before sample rate, and
    // nothing is reduced further than needed.
    if (wiz_sound_rate(b) > share)
        s.audio_encode_stereo_on = 0;
    // The test on the current rate keeps a sound already at 11025 from being raised to 22050.
    if (wiz_sound_rate(b) > share && s.audio_encode_sample_rate_hz > 22050)
        s.audio_encode_sample_rate_hz = 22050;
    if (wiz_sound_rate(b) > share)
        s.audio_encode_sample_rate_hz = 11025;
    // The field comes in as the allowed share and leaves as the measured rate, which may still be
    // above the share, as there is no step below mono at 11025.
    b.rates.audio = wiz_sound_rate(b);
}

// Sets up the sound and video of the CD builds that cdrom_sorenson does not take. When both flags
// are set, cc decides the total, being the lower one.
void cdrom_default_codec(wizard_build& b, bool cb, bool cc)
{
    settings_record& s = b.setting;
    const wizard_answers& a = b.answers;
    b.rates.total = cc ? 307200 : cb ? 512000 : 921600;
    // The sound's share in percent: 15, raised to 27 by choice 0 and lowered by 5 by choice 1.
    // With cb alone and choice 0 it is 27 percent of 512000, or 138240 bytes per second.
    double share = 15;
    if (wiz_answer(a, 21, 0))
        share += 12;
    if (wiz_answer(a, 21, 1))
        share -= 5;
    b.rates.audio = share * b.rates.total / 100;
    b.job.has_audio = b.facts.has_audio;
    s.audio_encode_stereo_on = b.facts.stereo ? 1 : 0;
    const int32_t rate = b.facts.sample_rate;
    // The limits lie a little under the standard rates, so a source slightly off still gets its
    // rate. A 32000 source becomes 22050.
    s.audio_encode_sample_rate_hz = rate > 44000 ? 44100 : rate > 22000 ? 22050 : 11025;
    s.audio_encode_quicktime_codec = tb_fourcc("ima4");
    s.audio_encode_sample_depth_bits = sixteen_bits;
    if ((cb || cc) && s.audio_encode_sample_rate_hz > 22050)
        s.audio_encode_sample_rate_hz = 22050;
    // Needs the share, the audio flag and the starting sound format set above; the video rate
    // below uses what it leaves in rates.audio.
    cdrom_fit_sound(b);
    b.job.has_video = b.facts.has_video;
    b.rates.video = std::max(0.0, b.rates.total - b.rates.audio);
    s.video_encode_data_rate_bytes_per_second = int32_t(b.rates.video);
    const int32_t target = cdrom_target_rate(a, wiz_source_rate(b.facts), cb, cc);
    // The fraction is cut off: a target of 12 from a 25 source snaps to 12.5 and is stored as 12,
    // with a key frame every 4 frames.
    const int32_t whole = int32_t(wiz_snap_frame_rate(float(target), wiz_source_rate(b.facts)));
    s.video_encode_frame_rate_value = int_to_tenk(whole);
    s.video_encode_keyframes_frequency = std::max(int32_t(1), whole / 3);
}

void cdrom_common_end(wizard_build& b)
{
    settings_record& s = b.setting;
    if (!wiz_answer(b.answers, 21, 6))
        s.video_process_noise_reduction_type = 2;
    // Frames taller than 350 lines, such as 480 or 576, are deinterlaced; a 240-line source is
    // not.
    if (b.facts.height > 350) {
        s.option_set(3, 4, 1);
        s.video_process_deinterlace_type = 2;
    }
    // Sizes are given height first, so the limit is 320 wide by 240 high.
    const video_size size = video_constrain_size(video_size{b.facts.height, b.facts.width}, video_size{240, 320}, 4);
    s.video_encode_image_size_height = size.height;
    s.video_encode_image_size_width = size.width;
    // Comes last because it replaces the format and the sound codec that the builders before it
    // chose.
    if (b.answers.avi) {
        s.output_format = settings_fmt::avi;
        wiz_set_suffix(s);
        s.video_encode_avi_codec = settings_win_fourcc("cvid");
        s.audio_encode_quicktime_codec = tb_fourcc("NONE");
        s.audio_encode_windows_media_codec = 1;
        s.option_set(5, 18, 1);
    }
}

// Each extra option checks the web method as well as the answer, because answers given on another
// method's page stay remembered in the rows.
void web_files(wizard_build& b)
{
    const wizard_answers& a = b.answers;
    if (a.delivery != 0)
        return;
    b.setting.option_set(1, 14, 1);
    if (a.web_method == 1 && wiz_answer(a, 15, 0))
        b.setting.option_set(1, 11, 1);
    if (a.web_method == 2 && wiz_answer(a, 26, 0))
        b.setting.option_set(1, 18, 1);
}

}  // namespace

// A page or choice outside the table counts as not selected, so callers need no range checks of
// their own.
bool wiz_answer(const wizard_answers& a, int page, int choice)
{
    return page >= 0 && page <= wizard_last_page && choice >= 0 && choice < wizard_row_choices &&
           a.rows[page][choice] != 0;
}

// The extension follows from the setting's format, so output_format must be set before this call.
void wiz_set_suffix(settings_record& s)
{
    char extension[32] = {};
    media_format_extension(s, extension);
    settings_set_text(s.output_file_suffix_value, extension);
}

// Measures the sound of the setting as it stands, through the build's own function if it has one,
// else through the engine. job.has_audio must already be set, since both ways are given it.
int32_t wiz_sound_rate(wizard_build& b)
{
    if (b.sound_rate)
        return b.sound_rate(b.setting, b.job);
    // The engine's rule reads the job's output flags; the builder's stand for them here.
    const bool was_on = g_media_out.audio_on, was_format = g_media_out.format_audio;
    // These flags are shared with the engine, so they are borrowed for the calculation and put
    // back straight after.
    g_media_out.audio_on = b.job.has_audio;
    g_media_out.format_audio = true;
    qt_acomp_rate_changed();
    const int32_t rate = audio_calc_datarate_out(0, b.setting);
    g_media_out.audio_on = was_on;
    g_media_out.format_audio = was_format;
    return rate;
}

// Goes through ten-thousandths and back, so the rate compared has the precision that settings are
// stored with.
float wiz_source_rate(const wizard_build_facts& f)
{
    return tenk_to_float(float_to_tenk(f.frame_rate));
}

// Moves a wanted rate to one that suits the source. A wanted 20 becomes 15 from a 29.97 source, 12
// from 24 and 12.5 from 25.
float wiz_snap_frame_rate(float f, float source_rate)
{
    // The first bound passed wins, so the table must stay in falling order: 3 passes 2.5 and stays
    // 3, 0.5 passes 0.35 and stays 0.5. Rates of 0.05 or less are returned unchanged.
    if (f < 5) {
        static constexpr std::pair<float, float> rungs[] = {{3.5f, 4},    {2.5f, 3},      {1.5f, 2},
                                                            {0.75f, 1},   {0.35f, 0.5f},  {0.17f, 0.25f},
                                                            {0.1f, 0.125f}, {0.05f, 0.1f}};
        for (const auto& [above, rung] : rungs)
            if (f > above)
                return rung;
        return f;
    }
    // Halves and quarters of 25, so that frames are dropped evenly.
    if (source_rate > 24.5f && source_rate < 26)
        return f >= 22 ? 25 : f >= 10 ? 12.5f : 6.25f;
    if (source_rate > 23 && source_rate <= 24.5f)
        return f >= 21 ? 24 : f >= 10 ? 12 : f >= 7 ? 8 : 6;
    return f >= 27 ? 30 : f >= 13 ? 15 : f >= 8 ? 10 : f >= 6.5f ? 7.5f : f >= 5.5f ? 6 : 5;
}

// Picks the largest size at which p pixels per second still give an acceptable frame rate. With p
// at 400000 and a wanted rate of 10, 320 by 240 gives only 5.2, while 240 by 180 gives 9.3, above
// the limit of 8, and is taken.
wizard_frame_pick wiz_pick_frame_size(double p, bool low_rate, const wizard_answers& a, float source_rate)
{
    double m = low_rate ? 0.5 : 10;
    if (wiz_answer(a, 20, 1))
        m *= 1.5;
    if (wiz_answer(a, 20, 0))
        m *= 0.5;
    if (wiz_answer(a, 20, 2))
        m *= 0.5;
    // A slow source has no more frames to give, so the size is not reduced to reach a rate above
    // its own.
    m = std::min(m, double(source_rate));
    static constexpr int16_t sizes[][2] = {{320, 240}, {240, 180}, {192, 144}, {160, 120}};
    wizard_frame_pick pick;
    for (const auto& size : sizes) {
        // Assigned on each turn, so 160 by 120 remains when no size reaches the limit.
        pick = {size[0], size[1], float(p / (double(size[0]) * size[1]))};
        if (pick.frame_rate >= 0.8 * m)
            break;
    }
    return pick;
}

// Puts page 22's fades and volume into the setting. wiz_build_unnamed calls it after the Windows
// Media builder but before the RealMedia and CD ones, which can therefore still overwrite its
// fields.
void wiz_apply_final_options(wizard_build& b)
{
    settings_record& s = b.setting;
    const wizard_answers& a = b.answers;
    // Any of the three turns on both fades, each one second long; the colour is chosen separately.
    if (wiz_answer(a, 22, 3) || wiz_answer(a, 22, 4) || wiz_answer(a, 22, 5)) {
        s.option_set(9, 1, 1);
        s.begin_end_video_fade_in = s.begin_end_video_fade_out = 1;
        s.begin_end_video_fade_in_duration = s.begin_end_video_fade_out_duration = second;
        s.begin_end_video_fade_from_color = s.begin_end_video_fade_to_color = fade_colour(a);
    }
    if (wiz_answer(a, 22, 0)) {
        s.option_set(9, 2, 1);
        s.begin_end_audio_fade_in = s.begin_end_audio_fade_out = 1;
        s.begin_end_audio_fade_in_duration = s.begin_end_audio_fade_out_duration = second;
    }
    if (wiz_answer(a, 22, 1)) {
        s.option_set(8, 20, 1);
        s.audio_process_volume_type = 2;
    }
    s.video_encode_image_size_scale_quality = 2;
}

void wiz_build_still(wizard_build& b)
{
    settings_record& s = b.setting;
    // The scale is a percentage and fractions are cut off: a width of 640 at 50 gives 320.
    const int16_t width = int16_t(b.facts.width * (b.preview_scale / 100.0));
    const int16_t height = int16_t(b.facts.height * (b.preview_scale / 100.0));
    s.video_encode_display_size_width = s.video_encode_image_size_width = width;
    s.video_encode_display_size_height = s.video_encode_image_size_height = height;
    if (wiz_answer(b.answers, 23, 1)) {
        s.output_format = settings_fmt::png;
        s.video_encode_depth_value = 32;
        s.option_set(3, 8, 0);
    } else {
        s.output_format = settings_fmt::jpeg;
        s.option_set(3, 8, 1);
        // Maps 0 to 100 onto 0 to 1024, so 50 gives 512. The product is formed as an int and
        // cannot overflow.
        s.video_encode_quicktime_spatial_quality_value = uint32_t(std::clamp<int16_t>(b.quality, 0, 100) * 1024 / 100);
    }
    wiz_set_suffix(s);
    s.video_process_still_source_type = wiz_answer(b.answers, 23, 3) ? 1 : 0;
    // The same limits as the slider on page 23; they also make the cast to 8 bits lossless.
    s.video_process_still_source_count = uint8_t(std::clamp<int16_t>(b.still_count, 2, 10));
    b.job.video_output = true;
}

void wiz_build_cdrom(wizard_build& b)
{
    const wizard_answers& a = b.answers;
    bool cb = a.cd_b != 0, cc = a.cd_c != 0;
    // With none of the three selected, the build is made for the lowest total, 307200.
    if (!a.cd_a && !cb && !cc)
        cb = cc = true;
    // An AVI build never takes the Sorenson path, since cdrom_common_end does not replace that
    // video codec's rates and key frames.
    if (!cc && !a.avi)
        cdrom_sorenson(b);
    else
        cdrom_default_codec(b, cb, cc);
    cdrom_common_end(b);
}

// Splits the total between sound and video for the web answers. Does nothing without a source.
void wiz_calc_drates(wizard_build& b)
{
    if (!b.facts.present)
        return;
    const wizard_answers& a = b.answers;
    // Bytes per second: 2.5, 5, 12 and 20 times 1024. The first selected choice of page 18 counts;
    // with none, the total already in the build is kept.
    static constexpr int32_t shown[] = {2560, 5120, 12288, 20480};
    for (int i = 0; i < 4; ++i)
        if (wiz_answer(a, 18, i)) {
            b.rates.total = shown[i];
            break;
        }
    // Choice 0 keeps a fifth in reserve and choice 2 triples the total: 5120 becomes 4096 or
    // 15360.
    if (wiz_answer(a, 17, 0))
        b.rates.total *= 0.8;
    else if (wiz_answer(a, 17, 2))
        b.rates.total *= 3;
    settings_record& s = b.setting;
    b.job.has_audio = b.facts.has_audio && !wiz_answer(a, 19, 0);
    if (a.web_method == 0) {
        s.output_format = settings_fmt::quicktime;
        b.job.sound_output = true;
        if (b.job.has_audio)
            wiz_qt_audio_rate(b, 3, int32_t(b.rates.total));
    } else if (a.web_method == 1) {
        s.output_format = settings_fmt::real;
        // The RealMedia function works in bits, hence times 8 going in and divided by 8 coming
        // out.
        if (b.facts.real_available && b.job.has_audio)
            b.rates.audio = wiz_real_audio_rate(b, int32_t(8 * b.rates.total), -1) / 8;
    }
    b.rates.audio = b.job.has_audio ? wiz_sound_rate(b) : 0;
    // Held at zero when the sound alone needs more than the total.
    b.rates.video = std::max(0.0, b.rates.total - b.rates.audio);
    s.video_encode_data_rate_bytes_per_second = int32_t(b.rates.video);
    if (!b.facts.has_video)
        b.rates.video = 0;
}

// Builds one setting from the answers without naming it. A null custom pointer means no values of
// the user's own.
void wiz_build_unnamed(wizard_build& b, const wizard_custom_values* custom)
{
    if (!b.facts.present)
        return;
    const wizard_answers& a = b.answers;
    // Defaults come first, so fields that the chosen builder does not touch hold no values from an
    // earlier build.
    set_curr_deflt(b.setting);
    b.job.has_video = b.facts.has_video;
    if (a.delivery == 4) {
        wiz_build_still(b);
    } else if (a.delivery == 0 && a.web_method == 0) {
        const std::vector<wizard_qt_alternate> plan = wiz_qt_web_plan(a, b.facts);
        // Only the first alternate of the plan is built here; an empty plan leaves the defaults.
        if (!plan.empty())
            wiz_build_qt_alternate(b, plan.front());
    } else if (a.web_method == 2) {
        // The method is tested without the delivery; the page flow sets web_method to 0 for
        // deliveries 1 and 2, which keeps them out of this branch.
        wiz_build_windows_media(b);
        wiz_apply_final_options(b);
    } else {
        wiz_apply_final_options(b);
        if (a.delivery == 0)
            wiz_build_real(b);
        else if (a.delivery == 1 || a.delivery == 2)
            wiz_build_cdrom(b);
    }
    web_files(b);
    // Applied last, so that the custom values win over whatever the builders chose.
    if (custom)
        wiz_custom_apply(*custom, &b.setting);
}

// Takes out the fields that wiz_custom_apply writes back; a field added to one must be added to
// the other. The size is the display size, not the image size.
wizard_custom_values wiz_custom_from(const settings_record& s)
{
    wizard_custom_values v;
    v.video_codec = s.video_encode_quicktime_codec_type;
    v.video_codec_maker = s.video_encode_quicktime_codec_manufacturer;
    v.frame_rate = s.video_encode_frame_rate_value;
    v.video_rate = s.video_encode_data_rate_bytes_per_second;
    v.width = s.video_encode_display_size_width;
    v.height = s.video_encode_display_size_height;
    v.sound_codec = s.audio_encode_quicktime_codec;
    v.sample_rate = s.audio_encode_sample_rate_hz;
    v.stereo = s.audio_encode_stereo_on != 0;
    v.sample_bits = s.audio_encode_sample_depth_bits;
    v.sound_bits_per_second = s.audio_encode_data_rate_bits_per_second;
    return v;
}

void wiz_custom_apply(const wizard_custom_values& v, settings_record* s)
{
    s->video_encode_quicktime_codec_type = v.video_codec;
    s->video_encode_quicktime_codec_manufacturer = v.video_codec_maker;
    s->video_encode_frame_rate_value = v.frame_rate;
    // A negative rate is stored as zero.
    s->video_encode_data_rate_bytes_per_second = std::max(int32_t(0), v.video_rate);
    s->video_encode_display_size_width = v.width;
    s->video_encode_display_size_height = v.height;
    s->video_encode_display_size_display_at = 4;
    s->audio_encode_quicktime_codec = v.sound_codec;
    s->audio_encode_sample_rate_hz = v.sample_rate;
    s->audio_encode_stereo_on = v.stereo ? 1 : 0;
    s->audio_encode_sample_depth_bits = v.sample_bits;
    s->audio_encode_data_rate_bits_per_second = v.sound_bits_per_second;
}

std::string wiz_unique_setting_name(uint8_t* counter, const std::string& pattern,
                                    const std::function<bool(const std::string&)>& taken)
{
    // The counter runs from 1 to 50 and wraps, 49 being followed by 50 and then 1, so fifty
    // attempts try each number once. It keeps its value for the caller's next name.
    for (int attempt = 0; attempt < 50; ++attempt) {
        *counter = uint8_t(*counter >= 50 ? 1 : *counter + 1);
        // The pattern comes from the resource file: its "%d" is replaced, never formatted.
        std::string name = pattern;
        // Only the first mark is replaced. A pattern without one gives the same name each time, so
        // if that is taken the result is empty.
        const size_t at = name.find("%d");
        if (at != std::string::npos)
            name.replace(at, 2, std::to_string(int(*counter)));
        if (!taken(name))
            return name;
    }
    // An empty name tells the caller that every attempt was taken.
    return {};
}
