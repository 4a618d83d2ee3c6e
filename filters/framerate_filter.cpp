/*
 * Maps output frames to source frames by index and changes only their times. init settles the
 * source frame duration and scale, refuses values that would break the divisions, and derives the
 * output length and frame count. get_frame then turns an output index into an upstream tick, lets
 * the upstream fill the frame and puts the output time back.
 */
#include "filters/framerate_filter.h"

#include "base/video_exception.h"
#include "framework/space_frame.h"

#include <algorithm>
#include <cstdint>

namespace {

[[noreturn]] void refuse(const char* what, int64_t value)
{
    throw video_exception(-50, -1,
                          kx_exception_message("framerate_filter::init: %s %lld (must be 1 or more)", what,
                                               static_cast<long long>(value)),
                          "framerate_filter", __LINE__);
}

// Values beyond 32 bits stop at the nearest limit instead of wrapping.
int32_t to_32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

int64_t framerate_filter::scale(int64_t v, int64_t n, int64_t d)
{
    // The 128-bit product cannot overflow for two non-negative 64-bit factors; adding half the
    // divisor does the rounding, and a quotient too large for the result becomes INT64_MAX.
    const unsigned __int128 product = static_cast<unsigned __int128>(v) * static_cast<unsigned __int128>(n);
    const unsigned __int128 q = (product + static_cast<unsigned __int128>(d / 2)) / static_cast<unsigned __int128>(d);
    return q > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(q);
}

void framerate_filter::init(const video_config* configuration)
{
    space_inplace_filter::init(configuration);
    if (!config)
        config = get_config();
    rate = dynamic_cast<framerate_config*>(config);
    if (!rate)
        KX_THROW(video_exception, -50, "framerate_filter",
                 "framerate_filter::init: the configuration is not a frame-rate configuration");
    source_duration = rate->source_duration == -1 ? upstream->get_frame_duration() : rate->source_duration;
    source_scale = rate->source_scale == -1 ? upstream->get_timescale() : rate->source_scale;
    if (source_duration == -1)
        throw video_exception(-50, -1, kx_string("framerate_filter::init: Source frame duration unspecified."),
                              "framerate_filter", 62);
    if (source_duration < 1)
        refuse("source frame duration", source_duration);
    if (source_scale < 1)
        refuse("source time scale", source_scale);
    if (rate->target_duration < 1)
        refuse("target frame duration", rate->target_duration);
    if (rate->target_scale < 1)
        refuse("target time scale", rate->target_scale);
    const int32_t upstream_scale = upstream->get_timescale();
    if (upstream_scale < 1)
        refuse("upstream time scale", upstream_scale);
    const int64_t length = std::max<int32_t>(upstream->get_duration(), 0);
    // Upstream ticks become source frames, then target ticks. For 6000 ticks at 600 a second,
    // source frames of 100 at 2500 and a target duration of 100, this gives 25000 ticks, or 250
    // frames.
    output_duration = to_32(scale(length, int64_t(source_scale) * rate->target_duration,
                                                 int64_t(upstream_scale) * source_duration));
    // Rounds up, so a partial last frame counts: 25001 ticks of 100 each make 251 frames.
    output_frame_count = to_32((int64_t(std::max(output_duration, 0)) + rate->target_duration - 1) / rate->target_duration);
}

// Output frame a shows source frame a, asked for at the middle of its time: its start rounded
// to the upstream's ticks can fall before it (29.97 frames a second, 20.02 ticks of 600 each,
// start at tick 20 for frame 1, which is still frame 0's). Clamped to the upstream's first and
// last tick; the frame leaves with the output frame's own time.
void framerate_filter::get_frame(space_frame& frame)
{
    frame_time r = frame.get_time();
    const int32_t td = rate->target_duration;
    // Without a usable frame number the index comes from the time, and the time is then snapped to
    // that frame's start: tick 250 with a duration of 100 is frame 2 at tick 200.
    const int64_t a = r.is_bad_frame_loc() ? r.get_time() / td : r.get_frame_loc();
    r.set(to_32(a), to_32(a * td));
    r.set_duration(td);
    const int32_t upstream_scale = upstream->get_timescale();
    const int64_t last = int64_t(upstream->get_duration()) - 1;
    // The middle of frame a is (2a + 1) / 2 frame durations, hence the doubled divisor. Frame 1
    // with a duration of 1001 at 30000 and an upstream scale of 600 gives 30.03, so tick 30.
    int64_t t = a < 0 ? 0 : scale(2 * a + 1, int64_t(upstream_scale) * source_duration, 2 * int64_t(source_scale));
    // The lower bound is applied last, so an upstream of length 0, whose last tick would be -1, is
    // still asked for tick 0.
    t = std::max<int64_t>(0, std::min(t, last));
    frame.set_frame_time(frame_time(-1, static_cast<int32_t>(t), 0, upstream_scale));
    upstream->get_frame(frame);
    frame.set_frame_time(r);
}
