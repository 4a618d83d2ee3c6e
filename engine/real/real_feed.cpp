#include "engine/real/real_feed.h"

#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/real/real_out.h"
#include "engine/real/real_state.h"
#include "engine/time_stats.h"
#include "events/event_timing.h"
#include "framework/video_gworld.h"
#include "settings/settings_record.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <cstring>

namespace {

const settings_record& feed_job() { return g_settings_process; }
int32_t job_channels() { return feed_job().audio_encode_stereo_on ? 2 : 1; }
bool keyframes_forced() { return feed_job().option_is_on(5, 17) && feed_job().video_encode_keyframes_frequency > 0; }

// The time of the next audio buffer: the bytes already sent at the setting's rate.
uint32_t audio_time_ms()
{
    const double per_second = double(feed_job().audio_encode_sample_rate_hz) * 2 * job_channels();
    return per_second > 0 ? uint32_t(double(g_real.audio_bytes_sent) / per_second * 1000.0) : 0;
}

int16_t send_audio_buffer(uint32_t flags)
{
    const uint32_t ms = audio_time_ms();
    g_real.last_sent_ms = std::max(g_real.last_sent_ms, ms);
    const rm_sample s{g_real.audio_buffer.data(), g_real.audio_buffer_size, ms, flags};
    if (g_real.engine->encode_audio(s) != rm_ok)
        return -1;
    g_real.audio_bytes_sent += uint32_t(g_real.audio_buffer_size);
    return 0;
}

}  // namespace

int32_t real_audio_second_bytes(int32_t index, int64_t scale, int64_t duration, int32_t rate, int32_t channels)
{
    const int64_t frame = 2 * int64_t(channels);
    int64_t frames = rate;
    if (scale > 0 && (int64_t(index) + 1) * scale >= duration) {
        // The rest of the range, in whole sample frames.
        const double part = double(duration - int64_t(index) * scale) / double(scale);
        frames = std::clamp<int64_t>(int64_t(part * rate), 0, rate);
    }
    return int32_t(frames * frame);
}

int16_t comp_RA_start()
{
    if (!real_is_available() || !g_real.engine)
        return -1;
    int32_t size = 0;
    if (g_real.engine->audio_buffer_size(&size) != rm_ok)
        size = 0;
    // An input that takes no bytes would never be fed.
    if (size <= 0)
        return -1;
    const int64_t second = int64_t(feed_job().audio_encode_sample_rate_hz) * 2 * job_channels();
    const int64_t room = int64_t(size) + std::max<int64_t>(second, 0);
    if (room > INT32_MAX)
        return -1;
    g_real.audio_buffer.assign(size_t(room), 0);
    g_real.audio_buffer_size = size;
    g_real.audio_fill = 0;
    g_real.audio_bytes_sent = 0;
    return 0;
}

int16_t comp_realaudio()
{
    if (!real_is_available() || !g_real.engine || !engine_source().present || !engine_source().present())
        return -1;
    if (g_real.audio_buffer.empty())
        return -1;
    time_phase_begin(8);
    const qt_sound_input& in = qt_acompress_input();
    const int32_t rate = in.rate == 11024 ? 11025 : in.rate;
    const int32_t channels = job_channels();
    const int32_t index = g_audio_seconds_done;
    // The last second: where the range ends, or earlier where the source's sound does (the
    // job's sound ends there, and this second is the last one it hands over).
    bool sound_ends = false;
    if (feed_job().audio_encode_sample_rate_hz > 0)
        process_audio_block_samples(index, &sound_ends);
    const bool last =
        sound_ends || (g_time.src_scale > 0 && (int64_t(index) + 1) * g_time.src_scale >= g_time.src_duration);
    int64_t bytes = real_audio_second_bytes(index, g_time.src_scale, g_time.src_duration, rate, channels);
    // Never past what the sound chain delivered, nor past the room left.
    bytes = std::min<int64_t>(bytes, in.buffer ? int64_t(in.buffer->size()) * 2 : 0);
    bytes -= bytes % (2 * channels);
    bytes = std::min<int64_t>(bytes, int64_t(g_real.audio_buffer.size()) - g_real.audio_fill);
    if (bytes > 0) {
        std::memcpy(g_real.audio_buffer.data() + g_real.audio_fill, in.buffer->data(), size_t(bytes));
        g_real.audio_fill += int32_t(bytes);
    }
    const int32_t size = g_real.audio_buffer_size;
    while (g_real.audio_fill > size) {
        if (send_audio_buffer(0) != 0)
            return -1;
        g_real.audio_fill -= size;
        std::memmove(g_real.audio_buffer.data(), g_real.audio_buffer.data() + size, size_t(g_real.audio_fill));
    }
    if (last && g_real.audio_fill > 0) {
        std::memset(g_real.audio_buffer.data() + g_real.audio_fill, 0, size_t(size - g_real.audio_fill));
        if (send_audio_buffer(rm_flag_last) != 0)
            return -1;
        g_real.audio_fill = 0;
    }
    return 0;
}

int16_t comp_RA_close()
{
    g_real.audio_buffer.clear();
    g_real.audio_buffer.shrink_to_fit();
    g_real.audio_fill = 0;
    return 0;
}

int16_t comp_RM_video_start()
{
    const video_size size = video_get_output_size(feed_job());
    if (size.width <= 0 || size.height <= 0)
        return -1;
    g_real.frame_width = size.width;
    g_real.frame_height = size.height;
    g_real.frame_buffer.assign(size_t(size.width) * size.height * 3, 0);
    if (keyframes_forced())
        g_real.keyframe_countdown = feed_job().video_encode_keyframes_frequency;
    return 0;
}

namespace {

// The output time at which the k-th source picture after the one shown now begins, rounded up
// to the output scale, so that the frame asked for there is that picture. A step of one source
// frame cut to whole output units (20 of 1/600 s for 30000/1001 fps) lands just before the
// next picture begins and shows the same picture again.
int32_t next_picture_out_time(int32_t k)
{
    const int64_t frame = g_time.frame_duration;
    const int64_t video_scale = g_time.video_scale;
    const int64_t out_scale = g_time.out_video_scale;
    if (frame <= 0 || video_scale <= 0 || out_scale <= 0)
        return g_time.out_pos + k;
    const int64_t start = (g_time.video_pos / frame + k) * frame;
    const int64_t out = (start * out_scale + video_scale - 1) / video_scale;
    return int32_t(std::min<int64_t>(out, INT32_MAX));
}

// The finished picture to the engine, which must be the output size the pin was made for: the
// chain's 4:2:0 planes as they are when it ends in them, else the output buffer's pixels.
int32_t send_finished_picture(uint32_t ms, uint32_t flags)
{
    qt_yuv_planes planes;
    qt_yuv_layout layout = qt_yuv_420;
    if (video_final_planes(&planes, &layout)) {
        if (layout != qt_yuv_420 || planes.width != g_real.frame_width || planes.height != g_real.frame_height)
            return rm_fail;
        rm_planes given;
        for (int i = 0; i < 3; ++i) {
            given.data[i] = planes.data[i];
            given.stride[i] = planes.stride[i];
        }
        return g_real.engine->encode_video_planes(given, ms, flags);
    }
    const qt_gworld picture = video_state.final_buffer;
    if (!picture || vid_port_width(picture) != g_real.frame_width || vid_port_height(picture) != g_real.frame_height ||
        vid_gworld_to_packed24(g_real.frame_buffer.data(), picture) != 0)
        return rm_fail;
    return g_real.engine->encode_video({g_real.frame_buffer.data(), int32_t(g_real.frame_buffer.size()), ms, flags});
}

}  // namespace

bool real_takes_yuv420()
{
    return g_real.engine && g_real.engine->takes_planes();
}

int16_t comp_RM_video_frame()
{
    if (!g_real.video || !g_real.engine)
        return 0;
    if (g_real.frame_buffer.empty())
        return -1;
    const int32_t scale = g_time.out_video_scale > 0 ? g_time.out_video_scale : 1000;
    const uint32_t ms = uint32_t(double(g_time.out_pos) / scale * 1000.0);
    uint32_t flags = 0;
    if (keyframes_forced()) {
        --g_real.keyframe_countdown;
        if (g_real.keyframe_countdown < 1 || event_keyframe_due(g_time.out_pos, g_time.out_video_scale)) {
            flags |= rm_flag_key_frame;
            g_real.keyframe_countdown = feed_job().video_encode_keyframes_frequency;
        }
    }
    if (g_process.last_frame) {
        flags |= rm_flag_last;
        g_real.last_sent_ms = ms;
    }
    if (send_finished_picture(ms, flags) != rm_ok)
        return -1;
    if (g_real.engine->after_frame() != rm_ok)
        return -1;
    int32_t rate = 0;
    if (g_real.engine->statistic(g_real.statistics_name, &rate) != rm_ok)
        rate = 0;
    // The next frame is the next source picture, at the output time where it begins; frame
    // times the engine refuses are passed over in a two-pass job's final pass.
    bool accepted = true;
    for (int32_t k = 1; k <= 1000; ++k) {
        g_time.out_frame_duration = std::max<int32_t>(next_picture_out_time(k) - g_time.out_pos, 1);
        const int64_t t = int64_t(g_time.out_pos) + g_time.out_frame_duration;
        const uint32_t next_ms = uint32_t(double(t) / scale * 1000.0);
        g_real.last_sent_ms = std::max(g_real.last_sent_ms, next_ms);
        accepted = true;
        g_real.engine->check_frame_time(next_ms, &accepted);
        if (accepted || !real_two_pass_final())
            break;
    }
    const int32_t audio = engine_stages().audio_calc_datarate_out ? engine_stages().audio_calc_datarate_out() : 0;
    g_time_stats.avg_rate = audio + rate / 8;
    return 0;
}

int16_t comp_RM_video_close()
{
    if (!g_real.engine)
        return -1;
    g_real.frame_buffer.clear();
    g_real.frame_buffer.shrink_to_fit();
    return 0;
}
