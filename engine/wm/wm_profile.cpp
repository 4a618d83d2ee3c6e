/*
 * Translates the job's setting into the records from which the writer builds its profile.
 * wm_generate_profile fills g_wm_profile and has the enabled streams counted; with video on,
 * wm_make_profile then reads that count back, gives each enabled stream its own rate and generates
 * the profile. Without video the sound and script parts go to the writer directly.
 */
#include "engine/wm/wm_profile.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/media_time.h"
#include "events/eventstream.h"
#include "settings/settings_record.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

wm_profile_description g_wm_profile;

namespace {

const settings_record& profile_job() { return g_settings_process; }

// Stream k is option 33 + k, so the first stream is option 33.
bool stream_on(int32_t k) { return profile_job().option_is_on(5, uint8_t(33 + k)); }

int32_t stored_rate(int32_t k)
{
    // The setting stores units of 1024 bits per second: 256 becomes 262144. The shift is done in
    // 64 bits and the result capped at INT32_MAX.
    const uint64_t bits = uint64_t(profile_job().video_encode_windows_media_intelligent_stream_bitrate[k]) << 10;
    return int32_t(std::min<uint64_t>(bits, INT32_MAX));
}

const int32_t* script_rate_if_events()
{
    // An empty event list passes no script rate, so the list has to be in place before the profile
    // is generated.
    return g_event_stream.size() > 0 ? &g_wm_profile.script_bitrate : nullptr;
}

// The note goes to the error report: the job cannot go on without a target rate, and a run
// without a user must not wait on a note.
void note(int16_t text)
{
    error_report_text(-1, text_res_get(text));
}

}  // namespace

void wm_profile_clear()
{
    g_wm_profile = {};
    g_wm_profile.script_bitrate = 2048;
}

int32_t wm_job_frame_rate()
{
    const int32_t rate = profile_job().video_encode_frame_rate_value;
    if (rate > 0)
        return rate;
    // A scale of 30000 with a frame duration of 1001 gives 299700, that is 29.97 frames a second.
    if (g_time.frame_duration > 0 && g_time.video_scale > 0)
        return int32_t(std::min<int64_t>(int64_t(g_time.video_scale) * 10000 / g_time.frame_duration, INT32_MAX));
    return 150000;
}

void wm_set_bitrates()
{
    int32_t count = 0;
    for (int32_t k = 0; k < wm_max_video_streams; ++k)
        count += stream_on(k) ? 1 : 0;
    winmedia_set_num_bitrates(count);
}

int32_t wm_first_stream_bitrate()
{
    for (int32_t k = 0; k < wm_max_video_streams; ++k)
        if (stream_on(k))
            return stored_rate(k);
    return stored_rate(0);
}

int32_t wm_make_profile()
{
    const int32_t n = winmedia_num_bitrates();
    if (n == 0) {
        note(23273);
        return -1;
    }
    // Packs the enabled rates to the front: with only streams 2 and 4 on, video[0] and video[1]
    // receive them. A single stream needs no packing, because wm_generate_profile has already put
    // its rate in each record.
    if (n >= 2) {
        int32_t j = 0;
        for (int32_t k = 0; k < wm_max_video_streams; ++k)
            if (stream_on(k))
                g_wm_profile.video[j++].bit_rate = stored_rate(k);
    }
    return winmedia_GenerateProfile(&g_wm_profile.audio, script_rate_if_events(), g_wm_profile.video, n);
}

int32_t wm_generate_profile()
{
    const settings_record& s = profile_job();
    wm_audio_profile& a = g_wm_profile.audio;
    a.bit_rate = s.audio_encode_data_rate_bits_per_second;
    a.codec_tag = s.audio_encode_windows_media_codec;
    a.sample_rate = s.audio_encode_sample_rate_hz;
    a.channels = s.audio_encode_stereo_on ? 2 : 1;
    a.bits_per_sample = s.audio_encode_sample_depth_bits;
    // Must precede wm_make_profile, which takes the number of streams from the writer.
    wm_set_bitrates();
    const video_size size = video_get_output_size(s);
    const int32_t frame_rate = wm_job_frame_rate();
    // Whole seconds between key frames, at least one; the frame rate is never 0 here.
    const int32_t spacing = std::max(1, int32_t(int64_t(s.video_encode_keyframes_frequency) * 10000 / frame_rate));
    for (wm_video_stream& v : g_wm_profile.video) {
        v.fourcc = int32_t(s.video_encode_avi_codec);
        v.bit_rate = wm_first_stream_bitrate();
        v.height = size.height;
        v.width = size.width;
        v.frame_rate = frame_rate;
        v.reserved = 0;
        v.key_spacing = spacing;
        v.bytes_per_pixel = 4;
        // Seconds to milliseconds: 1.5 becomes 1500.
        v.prebuffer_ms = int32_t(s.video_encode_windows_media_video_prebuf * 1000.0f);
    }
    g_wm_profile.script_bitrate = s.video_encode_windows_media_bitrate;
    if (s.option_is_on(2, 2)) {
        winmedia_set_has_video(1);
        return wm_make_profile();
    }
    winmedia_set_has_video(0);
    return winmedia_GenerateProfile(&a, script_rate_if_events(), nullptr, 0);
}
