/*
 * Decides whether a job's sound is processed, fills in and checks its audio settings, estimates
 * the memory its audio path needs, and prepares the sound buffers of a pass. What it knows of the
 * source and the media layer comes through the hooks in g_check_env, which have to be installed
 * first. audio_check_settings settles the job's rate, depth and stereo flag and sets the audio-on
 * flag; audio_start then reads those values, so the check has to come before it. A normalising job
 * also has audio_start scan the source, leaving the peak in audio_state for
 * audio_job_volume_factor.
 */
#include "engine/source/audio_checks.h"

#include "base/error_hook.h"
#include "base/tenk.h"
#include "base/trace.h"
#include "engine/media_out.h"
#include "framework/audio_prep.h"
#include "framework/kx_source.h"
#include "framework/time_audio.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <algorithm>

namespace {

audio_check_env g_check_env;

constexpr uint8_t job_selector = 1;
constexpr uint32_t mp3_codec = 0x4D703321;  // 'Mp3!'

bool on(uint8_t group, uint8_t item) { return settings_option_is_on(job_selector, group, item); }

// Steps 3 to 5: whether the output and the job's track actions let sound be processed.
bool job_processes_sound(settings_record& s)
{
    // A missing hook counts as "no", so a job is silent until the media layer has installed its
    // side.
    if (!g_check_env.format_audio_capable || !g_check_env.format_audio_capable()) return false;
    uint8_t format = s.output_format;
    // For MPEG the track action is derived here from option 2/3 and written into the job's
    // setting, so the test on the next line sees the fresh value and not an earlier one.
    if (format == format_mpeg1 || format == format_mpeg2) s.tracks_audio_tracks_action = on(2, 3) ? 2 : 0;
    if (s.tracks_audio_tracks_action != 2) return false;
    switch (format) {
    case format_quicktime: return on(2, 3) && s.audio_encode_quicktime_codec != mp3_codec;
    case format_avi: return on(2, 14);
    case format_real: return (s.output_real_stream_media_tracks & 1) != 0;
    case format_mpeg1:
    case format_mpeg2: return s.audio_encode_mpeg_layer != 1;
    default: return true;
    }
}

// The first failing check's message number, or 0.
int16_t first_bad_setting(const settings_record& s)
{
    // The order of the tests decides which message the user sees when several settings are bad.
    // Frequencies are held against half the output rate: at 22050 Hz half is 11025, so a high-pass
    // limit of 11025 already gives 2114. A limit belonging to a stage that is switched off is not
    // tested.
    int32_t r = s.audio_encode_sample_rate_hz;
    int32_t half = r / 2;
    bool low = on(8, 21), high = on(8, 22), range = on(8, 24), notch = on(8, 26);
    if (r <= 0) return 2111;
    if (s.audio_encode_sample_depth_bits != 8 && s.audio_encode_sample_depth_bits != 16) return 2112;
    if (low && high && s.audio_process_high_pass_limit >= s.audio_process_low_pass_limit) return 2113;
    if (high && s.audio_process_high_pass_limit >= half) return 2114;
    if (low && s.audio_process_low_pass_limit <= 0) return 2115;
    if (range && s.audio_process_dynamic_range_min_amplitude > s.audio_process_dynamic_range_max_amplitude) return 2116;
    if (range && s.audio_process_dynamic_range_max_amplitude == 0) return 2117;
    if (notch && s.audio_process_notch_center <= 0) return 2118;
    if (notch && s.audio_process_notch_center >= half) return 2119;
    if (notch && s.audio_process_notch_width >= r) return 2120;
    if (notch && s.audio_process_notch_overtones >= half) return 2121;
    if (notch && s.audio_process_notch_overtones < 0) return 2122;
    return 0;
}

// The memory the audio path needs, summed wide and held at the 32-bit limit.
int32_t memory_estimate(const settings_record& s, int64_t src, int64_t k)
{
    // The terms are 64-bit so that the sum cannot wrap before it is capped. Example: 44100 Hz, 16
    // bits, stereo, a 44100 Hz source and no optional stages give 88200 + 882000 + 882000 + 176400
    // + 176400 = 2205000 bytes.
    int64_t r = s.audio_encode_sample_rate_hz;
    int64_t d = s.audio_encode_sample_depth_bits;
    bool low = on(8, 21), high = on(8, 22), notch = on(8, 26);
    int64_t e = 0;
    if (high) e += 65536;
    if (low) e += 65536;
    if (on(8, 24)) e += 8 * r + 393204;
    if (notch) e += 65536;
    if (on(8, 25)) e += 4 * r;
    if (on(8, 27)) e += 54 * r;
    if (on(8, 20)) e += 2 * r;
    if (on(8, 2)) e += 2 * (r + src) + 2 * r;
    // Added once however many of the three filters are on, and also without a filter when the
    // output rate lies below the source's.
    if (low || high || notch || r < src) e += 6 * r + 327680;
    if (on(8, 23)) e += 6 * r + 516 * k + 43520;
    if (s.audio_encode_stereo_on) e += 2 * r;
    e += 10 * r * k + 10 * src * k + 2 * r * k + (d / 8) * r * k;
    return e > INT32_MAX ? INT32_MAX : int32_t(e);
}

}  // namespace

audio_check_env& audio_check_environment() { return g_check_env; }

int16_t audio_check_settings(int32_t* estimate)
{
    if (!g_check_env.adapter_present || !g_check_env.adapter_present()) return -1;
    settings_record& s = settings_copy_by_selector(job_selector);
    int32_t src_rate = g_check_env.adapter_sample_rate ? g_check_env.adapter_sample_rate() : 0;
    int64_t k = s.audio_encode_stereo_on ? 2 : 1;
    *estimate = 0;
    // Cleared before the early returns, so a job without sound does not keep the flag of an
    // earlier job.
    if (g_check_env.set_audio_on) g_check_env.set_audio_on(false);
    if (!job_processes_sound(s)) return 0;
    bool has_audio = g_check_env.adapter_has_audio && g_check_env.adapter_has_audio();
    if (g_check_env.set_audio_on) g_check_env.set_audio_on(has_audio);
    if (!has_audio) return 0;
    // Requires version 3 with a low byte of at least 0x20, or a higher major number: 0x00030020
    // passes and 0x00030010 is refused.
    if (((audio_state.sound_version >> 16) & 0xFF) < 3 ||
        (((audio_state.sound_version >> 16) & 0xFF) == 3 && (audio_state.sound_version & 0xFF) < 0x20)) {
        error_report(-1, 2101);
        return -999;
    }
    // Outside RealMedia, an option that is off means "as the source", so the source's value
    // replaces the stored one. This has to precede first_bad_setting, which would otherwise judge
    // values the job will not use.
    if (s.output_format != format_real) {
        if (!on(8, 2)) s.audio_encode_sample_rate_hz = src_rate;
        if (!on(8, 3) && g_check_env.adapter_sample_size) s.audio_encode_sample_depth_bits = g_check_env.adapter_sample_size();
        if (!on(8, 5)) s.audio_encode_stereo_on = g_check_env.adapter_stereo && g_check_env.adapter_stereo() ? 1 : 0;
    }
    int16_t message = first_bad_setting(s);
    if (message != 0) {
        error_report(-1, message);
        return -999;
    }
    int32_t need = memory_estimate(s, src_rate, k);
    if (!s.begin_end_audio_fade_in) s.begin_end_audio_fade_in_duration = 0;
    if (!s.begin_end_audio_fade_out) s.begin_end_audio_fade_out_duration = 0;
    *estimate = need;
    return 0;
}

float audio_job_volume_factor()
{
    const settings_record& s = settings_copy_by_selector(job_selector);
    return audio_get_volume_factor(s.audio_process_volume_type, s.audio_process_volume_volume_percent,
                                   s.audio_process_volume_normalize_percent, audio_state.peak);
}

// The started mark is cleared before the buffers are set up and set again at the very end, so a
// failure at any step between leaves it at 0.
int16_t audio_start()
{
    if (!g_check_env.audio_on || !g_check_env.audio_on()) return 0;
    if (!g_check_env.adapter_present || !g_check_env.adapter_present()) return -1;
    trace_label("audio_start");
    audio_state.started = 0;
    const settings_record& s = settings_copy_by_selector(job_selector);
    int16_t channels = s.audio_encode_stereo_on ? 2 : 1;
    int16_t err = audio_out_snd_setup(channels, uint32_t(int_to_fixed(s.audio_encode_sample_rate_hz)));
    if (err) return err;
    int32_t src_rate = g_check_env.adapter_sample_rate ? g_check_env.adapter_sample_rate() : 0;
    // The input buffer receives the source's sound as read, before any channel conversion:
    // sized from the source's channels (a stereo source read for mono output needs twice the
    // room), never fewer than the output's.
    int16_t src_channels = g_check_env.adapter_stereo && g_check_env.adapter_stereo() ? 2 : 1;
    if (audio_source_snd_setup(src_rate, std::max(channels, src_channels)) != 0) return -1;
    // Volume type 2 needs the source's peak before its gain can be worked out, hence a full read
    // of the sound here.
    if (on(8, 20) && s.audio_process_volume_type == 2) {
        err = audio_find_loudest();
        if (err) return err;
    }
    audio_state.started = 1;
    trace_label("\xC3" "audio_start");
    return 0;
}

// Leaves audio_state.peak as it was when there is no adapter, source or sound track, and still
// returns 0.
int16_t audio_find_loudest()
{
    if (!g_check_env.adapter_present || !g_check_env.adapter_present() || !g_check_env.adapter_source) return 0;
    kx_source* source = g_check_env.adapter_source();
    if (!source || !g_check_env.adapter_has_audio || !g_check_env.adapter_has_audio()) return 0;
    auto* track = dynamic_cast<time_audio*>(source->get_track_of_type(kx_track::audio, true, 0));
    if (!track) return 0;
    trace_label("audio_find_loudest\r");
    if (g_check_env.scan_status) g_check_env.scan_status();
    if (g_check_env.enter_scan_pass) g_check_env.enter_scan_pass();
    int32_t saved_second = audio_state.second;
    audio_state.second = 0;
    uint16_t peak = 0;
    int32_t duration = track->get_duration();
    int16_t channels = track->get_num_channels();
    // Widened before multiplying: two channels of 1200000000 samples make 2400000000, more than 32
    // bits signed can hold.
    int64_t total = int64_t(channels) * duration;
    for (int16_t channel = 0; channel < channels; ++channel) {
        for (int32_t position = 0; position < duration;) {
            // Each read is held to the track's limit and to what remains; a limit of zero or less
            // ends the channel, since the position would otherwise stand still forever.
            int32_t n = std::min(track->get_limit(), duration - position);
            if (n <= 0) break;
            peak = audio_peak_of(track->get_data(position, n, channel), n, peak);
            position += n;
            // Channels are read one after another, so finished channels count in full: position
            // 200 of 1000 in the second of two channels is 1200 of 2000.
            if (g_check_env.scan_progress) g_check_env.scan_progress(int64_t(channel) * duration + position, total);
        }
    }
    trace_label("\xC3" "audio_find_loudest\r");
    audio_state.second = saved_second;
    audio_state.peak = peak;
    // Reports completion even if a channel ended early, and does so before leave_scan_pass so that
    // it still counts for the scan's pass.
    if (g_check_env.scan_progress) g_check_env.scan_progress(total, total);
    if (g_check_env.leave_scan_pass) g_check_env.leave_scan_pass();
    return 0;
}
