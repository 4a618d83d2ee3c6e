/*
 * Turns the wizard's answers and the facts about the source into streaming settings for RealMedia,
 * QuickTime and Windows Media. The build functions work on one wizard_build, reading its answers
 * and facts and writing its setting record, job flags and rates. Sound is settled before video:
 * for RealMedia and QuickTime the bytes it leaves over decide the frame size and rate. For
 * QuickTime, wiz_qt_web_plan lists the alternates and wiz_build_qt_alternate fills the setting for
 * one of them. In wiz_answer the numbers are the wizard page and the choice on it.
 */
#include "app/windows/wizard/winwiz_web.h"

#include "base/tenk.h"
#include "engine/media_names.h"
#include "engine/real/real_tables.h"
#include "platform/toolbox/toolbox.h"
#include "settings/settings_defaults.h"
#include "settings/settings_formats.h"
#include "settings/settings_stock.h"

#include <algorithm>
#include <array>

namespace {

// RealMedia audiences: the choice of pages 5 and 16, its stream index and total bits/s.
struct real_audience {
    int choice;
    // Indexes the eight stream slots of the setting; the table uses 0, 1, 3, 5 and 7.
    int16_t k;
    int32_t total;
};
constexpr std::array<real_audience, 5> real_audiences{{{0, 0, 20000}, {1, 1, 34000}, {2, 3, 80000},
                                                      {3, 5, 220000}, {4, 7, 320000}}};

int32_t real_audience_total(int16_t k)
{
    // Slots 2, 4 and 6 belong to no audience and give 0.
    for (const real_audience& r : real_audiences)
        if (r.k == k)
            return r.total;
    return 0;
}

// The frame size and rate of a RealMedia stream of v bytes per second of video.
void real_video_size(wizard_build& b, int32_t v, bool keep_low_rate)
{
    if (!b.job.has_video)
        return;
    const wizard_answers& a = b.answers;
    const float source_rate = wiz_source_rate(b.facts);
    wizard_frame_pick pick;
    bool slide_show = wiz_answer(a, 20, 3);
    if (!slide_show) {
        // p is the figure the frame size is picked from. For v 2000 it is 100000; answer 0 on page
        // 20 lowers it to 70000, answer 1 raises it to 150000.
        double p = 50.0 * v;
        if (wiz_answer(a, 20, 0))
            p *= 0.7;
        if (wiz_answer(a, 20, 1))
            p *= 1.5;
        pick = wiz_pick_frame_size(p, false, a, source_rate);
        pick.frame_rate = wiz_snap_frame_rate(pick.frame_rate, source_rate);
        // A rate that falls below 4 frames per second makes the code pick again as a slide show,
        // unless the caller asks to keep it. real_audience_rates does ask, so from there only
        // answer 3 leads to a slide show.
        slide_show = pick.frame_rate < 4 && !keep_low_rate;
    }
    if (slide_show) {
        // A slide show works from a smaller figure: for v 3000 it is 20000 with answer 0, else
        // 50000.
        const double p = wiz_answer(a, 20, 0) ? 20.0 * v / 3 : 50.0 * v / 3;
        pick = wiz_pick_frame_size(p, true, a, source_rate);
        pick.frame_rate = wiz_snap_frame_rate(pick.frame_rate, source_rate);
    }
    settings_record& s = b.setting;
    s.video_encode_frame_rate_value = float_to_tenk(pick.frame_rate);
    s.video_encode_display_size_width = pick.width;
    s.video_encode_display_size_height = pick.height;
    // Stays unset when there is no video; wiz_build_real tests it for 0 to supply a default width.
    b.rates.real_width = pick.width;
}

void real_audience_rates(wizard_build& b)
{
    settings_record& s = b.setting;
    // Reads the audience options, so real_streams must set them first. The totals, the sound rate
    // and the frame size are overwritten on each pass, so the highest slot that is on decides
    // them; the bit rate and frame limit are kept per slot.
    for (int16_t k = 0; k < 8; ++k) {
        if (!s.option_is_on(5, uint8_t(real_audience_item_a(k))))
            continue;
        const int32_t t = real_audience_total(k);
        b.rates.total = t / 8;
        const int32_t sound = wiz_real_audio_rate(b, t, k);
        b.rates.audio = sound / 8;
        if (!b.job.has_video)
            continue;
        // The table counts in bits and real_video_size in bytes. With video and no page 19
        // adjustment, 34000 bits give a sound rate of 8500, which leaves 25500 bits: 3187 bytes
        // for the picker and 25 for the slot's bit rate.
        real_video_size(b, (t - sound) / 8, true);
        s.video_encode_real_surestream_bitrates[k] = uint32_t(std::max(0, (t - sound) / 1000));
        // Adding 0.9 before the cut rounds most fractions up and leaves whole rates alone: 7.5
        // becomes 8 and 12 stays 12. The limit is at least 1.
        const int32_t fps = int32_t(tenk_to_float(s.video_encode_frame_rate_value) + 0.9f);
        s.video_encode_real_surestream_max_fps[k] = uint32_t(std::max(1, fps));
    }
}

void real_streams(wizard_build& b)
{
    settings_record& s = b.setting;
    const wizard_answers& a = b.answers;
    s.output_format = settings_fmt::real;
    wiz_set_suffix(s);
    s.output_real_compatibility_version = 6;
    // 3 stands for video with sound, 2 for video alone, 1 for no video.
    s.output_real_stream_media_tracks = int8_t(b.job.has_video ? (b.job.has_audio ? 3 : 2) : 1);
    // The audience list comes from page 5 or page 16, depending on page 15.
    const int page = wiz_answer(a, 15, 1) ? 5 : 16;
    for (const real_audience& r : real_audiences) {
        // Written as 0 too, so an audience that was on in the record before is switched off. The
        // two option groups are kept alike.
        const uint8_t on = wiz_answer(a, page, r.choice) ? 1 : 0;
        s.option_set(5, uint8_t(real_audience_item_a(r.k)), on);
        s.option_set(8, uint8_t(real_audience_item_b(r.k)), on);
    }
    real_audience_rates(b);
}

// The QuickTime web audiences of page 18: bytes per second, connection speed, quality.
constexpr int32_t qt_audiences[4][3] = {{3072, 2, 2}, {5120, 3, 4}, {12288, 4, 6}, {20480, 5, 8}};

void qt_audio_codec(wizard_build& b, int32_t version, int32_t r)
{
    settings_record& s = b.setting;
    const bool music = wiz_answer(b.answers, 19, 5) || wiz_answer(b.answers, 19, 6);
    // Music needs the encoder that belongs to the alternate's version; without it the code falls
    // through to the codec below. r is in bytes per second and the chosen rate in bits: 4096 bytes
    // are 32768 bits, enough for the 32000 step.
    if (music && ((version == 3 && b.facts.qdesign_music) || (version == 4 && b.facts.qdesign_music2))) {
        s.audio_encode_quicktime_codec = tb_fourcc(version == 4 ? "QDM2" : "QDMC");
        const auto [hz, bits] = r >= 6144   ? std::pair{44100, 48000}
                                : r >= 4096 ? std::pair{22050, 32000}
                                : r >= 2048 ? std::pair{11025, 16000}
                                            : std::pair{8000, 8000};
        s.audio_encode_sample_rate_hz = hz;
        s.audio_encode_data_rate_bits_per_second = bits;
        return;
    }
    // PureVoice: no encoder here, so the batch check refuses the setting by its codec name.
    s.audio_encode_quicktime_codec = tb_fourcc("Qclp");
    // The sample rate goes up twice as r grows, once within each mode: 1000 gives 8000 Hz in mode
    // 1, 1200 gives 11025 in mode 1, 1800 gives 8000 in mode 2, 2500 gives 11025 in mode 2.
    s.audio_encode_sample_rate_hz = (r >= 2300 || (r < 1700 && r >= 1100)) ? 11025 : 8000;
    s.audio_encode_quicktime_purevoice_mode = int16_t(r >= 1700 ? 2 : 1);
}

void qt_video_size(wizard_build& b, int32_t x)
{
    const wizard_answers& a = b.answers;
    settings_record& s = b.setting;
    const float source_rate = wiz_source_rate(b.facts);
    s.video_encode_quicktime_codec_type = tb_fourcc("SVQ1");
    s.video_encode_quicktime_codec_manufacturer = tb_fourcc("SVis");
    wizard_frame_pick pick;
    bool slide_show = wiz_answer(a, 20, 3);
    if (!slide_show) {
        double p = 100.0 * x / 3;
        if (wiz_answer(a, 20, 0))
            p *= 0.7;
        if (wiz_answer(a, 20, 1))
            p *= 1.5;
        // Slow connections get a larger figure than their bytes alone would give: x 4500 gives
        // 150000, doubled to 300000; x 9000 gives 300000, raised to 450000.
        p *= x <= 5120 ? 2 : x <= 10240 ? 1.5 : 1;
        pick = wiz_pick_frame_size(p, false, a, source_rate);
        pick.frame_rate = wiz_snap_frame_rate(pick.frame_rate, source_rate);
        // Unlike the RealMedia path, a rate below 4 always turns into a slide show here. The flag
        // is kept because the display size test further down reads it.
        slide_show = pick.frame_rate < 4;
    }
    if (slide_show) {
        const double p = wiz_answer(a, 20, 0) ? 10.0 * x : 50.0 * x / 3;
        pick = wiz_pick_frame_size(p, true, a, source_rate);
        pick.frame_rate = wiz_snap_frame_rate(pick.frame_rate, source_rate);
    }
    s.video_encode_frame_rate_value = float_to_tenk(pick.frame_rate);
    s.video_encode_display_size_width = pick.width;
    s.video_encode_display_size_height = pick.height;
    if (x <= 7168 && !slide_show)
        s.video_encode_display_size_display_at = 3;
    s.video_encode_quicktime_data_rate_mode = int16_t(b.facts.svq1_pro ? 4 : 1);
    s.option_set(6, 5, 1);
}

}  // namespace

// Picks a step of the codec ladder for r bits per second; the last member returned is the step's
// own rate, not r. Music at 10000 gets the 8000 step. Below the lowest step that step is still
// returned, so music at 3000 gets 6000, more than was asked for.
wizard_real_sound wiz_real_audio_codec(int32_t r, bool stereo, bool music)
{
    const uint32_t cook = tb_fourcc("cook"), sipr = tb_fourcc("sipr");
    if (music) {
        // Stereo has its own steps only above 44000; at 44000 or less, stereo music uses the same
        // ladder as mono.
        if (stereo && r > 44000 && r < 96000)
            return {cook, 11, 44000};
        if (stereo && r >= 96000)
            return {cook, 13, 96000};
        if (r < 8000)
            return {cook, 8, 6000};
        if (r < 12000)
            return {cook, 0, 8000};
        if (r < 16000)
            return {cook, 1, 12000};
        if (r < 32000)
            return {cook, 2, 16000};
        if (r < 44000)
            return {cook, 4, 32000};
        if (r < 64000)
            return {cook, 5, 44000};
        return {cook, 6, 64000};
    }
    if (r < 8500)
        return {sipr, 0, 6500};
    if (r < 16000)
        return {sipr, 1, 8500};
    if (r < 32000)
        return {sipr, 3, 16000};
    if (r < 44000)
        return {cook, 7, 32000};
    if (r < 64000)
        return {cook, 5, 44000};
    return {cook, 14, 64000};
}

int32_t wiz_real_audio_rate(wizard_build& b, int32_t t, int k)
{
    if (!b.facts.real_available)
        return 0;
    const wizard_answers& a = b.answers;
    // With no sound to send the rate is 0, which leaves the whole total to the caller's video.
    if (!b.facts.has_audio || wiz_answer(a, 19, 0)) {
        b.job.has_audio = false;
        b.rates.audio = 0;
        return 0;
    }
    b.job.has_audio = true;
    // The share is in percent: everything without video, else 25 adjusted by the answers on page
    // 19. Answer 5 alone gives 37.5, so a total of 80000 offers 30000 bits, and the music ladder
    // settles on 16000.
    double share = 100;
    if (b.facts.has_video) {
        share = 25;
        if (wiz_answer(a, 19, 1))
            share += 25;
        if (wiz_answer(a, 19, 2))
            share -= 12.5;
        if (wiz_answer(a, 19, 5))
            share += 12.5;
        if (wiz_answer(a, 19, 4))
            share -= 5;
    }
    const int32_t rate = int32_t(share * t / 100);
    const wizard_real_sound sound = wiz_real_audio_codec(rate, b.facts.stereo, wiz_answer(a, 19, 5) || wiz_answer(a, 19, 6));
    // A slot number outside 0 to 7 stores nothing but still gets the rate.
    if (k >= 0 && k < 8)
        b.setting.audio_encode_real_surestream[k] = settings_real_stream{sound.codec, sound.flavor};
    return sound.rate;
}

void wiz_build_real(wizard_build& b)
{
    wiz_calc_drates(b);
    settings_record& s = b.setting;
    const wizard_answers& a = b.answers;
    s.output_format = settings_fmt::real;
    s.option_set(1, 14, 1);
    s.option_set(1, 8, 1);
    s.option_set(1, 9, 1);
    wiz_set_suffix(s);
    if (a.audio_flag == 0) {
        s.option_set(2, 3, 0);
        b.job.has_audio = false;
    }
    if (wiz_answer(a, 22, 1)) {
        s.option_set(8, 20, 1);
        s.audio_process_volume_type = 2;
    }
    if (wiz_answer(a, 22, 2))
        s.option_set(8, 23, 1);
    if (!b.facts.has_video)
        b.rates.video = 0;
    real_streams(b);
    // Used when no video size was picked. The height is then set to three quarters of the width,
    // so 192 gives 144.
    if (b.rates.real_width == 0)
        b.rates.real_width = 192;
    s.video_encode_display_size_width = b.rates.real_width;
    s.video_encode_display_size_height = int16_t(3 * b.rates.real_width / 4);
    s.video_process_noise_reduction_type = 2;
    if (b.facts.height > 350)
        s.video_process_deinterlace_type = 2;
    s.video_process_crop_type = 1;
    // Has to follow real_streams, which works out each slot's frame limit from this same field;
    // set earlier, 12 would be overwritten by the picked rate.
    s.video_encode_frame_rate_value = int_to_tenk(12);
    s.video_encode_frame_rate_long_frames = 0;
    const bool sorenson = s.video_encode_quicktime_codec_type == tb_fourcc("SVQ1");
    s.video_encode_quicktime_data_rate_mode = int16_t(sorenson && b.facts.svq1_pro ? 4 : 1);
}

std::vector<wizard_qt_alternate> wiz_qt_web_plan(const wizard_answers& a, const wizard_build_facts& f)
{
    // Scales the table's rate by the answer on page 17: 5120 becomes 15360 with answer 2 and 4608
    // with answer 0. Answer 2 wins if both are set.
    const double factor = wiz_answer(a, 17, 2) ? 3.0 : wiz_answer(a, 17, 0) ? 0.9 : 1.0;
    const int32_t version = f.qdesign_music2 ? 4 : 3;
    std::vector<wizard_qt_alternate> plan;
    for (int i = 0; i < 4; ++i)
        if (wiz_answer(a, 18, i))
            plan.push_back({version, int32_t(qt_audiences[i][0] * factor), qt_audiences[i][1], qt_audiences[i][2]});
    // Adds one fallback for version 3 at the slowest connection ticked among rows 1 to 3; row 0 is
    // not considered. Without the version 4 encoder the entries above are version 3 already, so
    // none is added.
    if (wiz_answer(a, 18, 4) && version == 4)
        for (int i = 1; i < 4; ++i)
            if (wiz_answer(a, 18, i)) {
                plan.push_back({3, int32_t(qt_audiences[i][0] * factor), qt_audiences[i][1], qt_audiences[i][2]});
                break;
            }
    return plan;
}

void wiz_qt_audio_rate(wizard_build& b, int32_t version, int32_t total)
{
    b.rates.audio = 0;
    const wizard_answers& a = b.answers;
    if (wiz_answer(a, 19, 0))
        return;
    // The adjustments multiply: answers 1 and 5 together make 45 percent, which is 2304 of 5120
    // bytes. The codec is then chosen from that figure.
    double share = 20;
    if (wiz_answer(a, 19, 1))
        share *= 1.5;
    if (wiz_answer(a, 19, 2))
        share /= 1.5;
    if (wiz_answer(a, 19, 5))
        share *= 1.5;
    if (wiz_answer(a, 19, 6))
        share *= 1.2;
    b.rates.audio = share * total / 100;
    qt_audio_codec(b, version, int32_t(b.rates.audio));
}

void wiz_build_qt_alternate(wizard_build& b, const wizard_qt_alternate& alt)
{
    settings_record& s = b.setting;
    const wizard_answers& a = b.answers;
    set_curr_deflt(s);
    s.output_format = settings_fmt::quicktime;
    b.job.has_video = b.facts.has_video;
    b.job.has_audio = b.facts.has_audio && !wiz_answer(a, 19, 0);
    b.job.sound_output = true;
    // Without sound to carry (a silent source, or "no sound" on page 19) the movie gets no sound
    // track: the alternate's sound codec, chosen below for the rates, is never asked for.
    if (!b.job.has_audio)
        s.option_set(2, 3, 0);
    wiz_apply_final_options(b);
    // The order is fixed: the share picks the codec, wiz_sound_rate then replaces the share with
    // the rate for the codec settings stored, and video gets what is left of alt.rate.
    wiz_qt_audio_rate(b, alt.version, alt.rate);
    if (!wiz_answer(a, 19, 0))
        b.rates.audio = wiz_sound_rate(b);
    b.rates.total = alt.rate;
    b.rates.video = std::max(0.0, alt.rate - b.rates.audio);
    s.video_encode_data_rate_bytes_per_second = int32_t(alt.rate - b.rates.audio);
    s.option_set(1, 7, 1);
    s.option_set(1, 14, 1);
    if (wiz_answer(a, 17, 0)) {
        s.option_set(1, 15, 1);
        s.option_set(1, 6, 1);
    }
    s.option_set(10, 6, 1);
    s.output_quicktime_alternate_version_number = alt.version;
    qt_video_size(b, int32_t(alt.rate - b.rates.audio));
    s.option_set(10, 1, 1);
    s.option_set(10, 4, 1);
    s.output_quicktime_alternate_connection_speed = alt.speed;
    s.output_quicktime_alternate_quality_value = alt.quality;
    wiz_set_suffix(s);
}

// Returns the first row that fits both the bit rate b and the source's sample rate s, as the rows
// run from high to low. Stereo with 70000 bits from a 22050 Hz source passes over the 44100 and
// 32000 rows and takes 22008 bits.
wizard_wm_format wiz_wm_pick_format(bool stereo, int32_t b, int32_t s)
{
    if (stereo && b >= 20016) {
        static constexpr wizard_wm_format rows[] = {{2, 128040, 44100}, {2, 96040, 44100}, {2, 64040, 44100},
                                                    {2, 48008, 32000},  {2, 36016, 32000}, {2, 22008, 22050}};
        for (const wizard_wm_format& r : rows)
            if (b >= r.bits && s >= r.sample_rate)
                return r;
        // Used whatever the source's sample rate is, as are the three mono formats at the end; the
        // last one takes any bit rate below 6000.
        return {2, 20016, 22050};
    }
    static constexpr wizard_wm_format rows[] = {{1, 32040, 44100}, {1, 20024, 22050}, {1, 16000, 16000},
                                                {1, 9992, 11025}};
    for (const wizard_wm_format& r : rows)
        if (b >= r.bits && s >= r.sample_rate)
            return r;
    if (b >= 8000)
        return {1, 8000, 8000};
    if (b >= 6000)
        return {1, 6000, 8000};
    return {1, 5000, 8000};
}

void wiz_wm_audio(wizard_build& b, int32_t t)
{
    settings_record& s = b.setting;
    const wizard_answers& a = b.answers;
    // A source rate outside 8000 to 48000, 0 included, is replaced by 22050 so that the format
    // search has a usable figure.
    int32_t source = b.facts.sample_rate;
    if (source < 8000 || source > 48000)
        source = 22050;
    s.audio_encode_sample_depth_bits = 16;
    s.audio_encode_stereo_on = 0;
    if (wiz_answer(a, 28, 0)) {
        b.job.has_audio = false;
        s.audio_encode_data_rate_bits_per_second = 0;
        return;
    }
    b.job.has_audio = b.facts.has_audio;
    double share = 100;
    if (b.facts.has_video) {
        share = 25;
        if (wiz_answer(a, 28, 1))
            share += 25;
        if (wiz_answer(a, 28, 2))
            share -= 12.5;
        if (wiz_answer(a, 28, 5))
            share += 12.5;
        if (wiz_answer(a, 28, 4))
            share -= 5;
    }
    // t and the share are in bytes per second, the formats in bits. With video and no adjustment,
    // 11008 gives 2752 bytes or 22016 bits.
    b.rates.audio = share * t / 100;
    const int32_t bits = int32_t(8 * b.rates.audio);
    // The voice codec needs answer 4 without answer 5 and less than 4000 bytes per second. With
    // video, answer 4 makes the share 20 percent: 11008 gives 17612 bits, which takes the 16000
    // step.
    if (b.facts.wm_voice && !wiz_answer(a, 28, 5) && wiz_answer(a, 28, 4) && b.rates.audio < 4000) {
        // The voice ladder reads the share's own rate.
        s.audio_encode_windows_media_codec = 304;
        const auto [rate, hz] = bits >= 16000 ? std::pair{16000, 16000}
                                : bits >= 8444 ? std::pair{8444, 8000}
                                : bits >= 6444 ? std::pair{6444, 8000}
                                               : std::pair{4933, 8000};
        s.audio_encode_data_rate_bits_per_second = rate;
        s.audio_encode_sample_rate_hz = hz;
    } else {
        const wizard_wm_format f = wiz_wm_pick_format(b.facts.stereo, bits, source);
        // A format the codec list lacks is still stored as asked: the encode refuses it by name.
        if (settings_set_wma_audio_format(s, f.bits, f.sample_rate, f.channels) != 0) {
            s.audio_encode_data_rate_bits_per_second = f.bits;
            s.audio_encode_sample_rate_hz = f.sample_rate;
        }
        if (f.channels == 2)
            s.audio_encode_stereo_on = 1;
    }
    // Replaces the share with the rate of the format taken, so 22008 bits are recorded as 2751
    // bytes.
    b.rates.audio = s.audio_encode_data_rate_bits_per_second / 8;
}

void wiz_build_windows_media(wizard_build& b)
{
    if (!b.facts.present)
        return;
    settings_record& s = b.setting;
    const wizard_answers& a = b.answers;
    // The stock values go in first, and the lines below change them; called later it would undo
    // those changes.
    settings_make_stock_windows_media(s, true);
    s.option_set(1, 18, 0);
    static constexpr int32_t stream_rates[5] = {2048, 3584, 11008, 25088, 50688};
    int32_t first = 0;
    // Stops at the first choice ticked on page 27, so with several ticked the sound is sized for
    // the slowest stream. first stays 0 when none is ticked.
    for (int i = 0; i < 5 && !first; ++i)
        if (wiz_answer(a, 27, i))
            first = stream_rates[i];
    s.output_format = settings_fmt::windows_media;
    wiz_set_suffix(s);
    b.job.has_audio = b.facts.has_audio && !wiz_answer(a, 28, 0);
    s.tracks_audio_tracks_action = 2;
    s.option_set(2, 14, b.job.has_audio);
    s.option_set(2, 3, b.job.has_audio);
    wiz_wm_audio(b, first);
    b.job.has_video = b.facts.has_video;
    s.option_set(2, 2, b.job.has_video);
    if (b.job.has_video) {
        s.tracks_video_tracks_action = 2;
        // Eight seconds' worth of frames between key frames: 120 at 15 frames per second.
        s.video_encode_keyframes_frequency = 8 * tenk_to_int(s.video_encode_frame_rate_value);
        s.video_encode_depth_value = 32;
        // The five page 27 choices map to items 33 to 37, and the unticked ones are written as
        // off.
        for (int i = 0; i < 5; ++i)
            s.option_set(5, uint8_t(33 + i), wiz_answer(a, 27, i) ? 1 : 0);
    }
}
