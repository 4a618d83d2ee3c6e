/*
 * Answers time questions about a frame and keeps its location and time consistent when one of them
 * is set.
 */
#include "framework/frame_time.h"

frame_time::frame_time(int32_t frame_loc, int32_t time, int32_t duration, int32_t scale)
    : frame_loc(frame_loc), time(time), duration(duration), scale(scale)
{
}

bool frame_time::contains(int32_t t) const
{
    if (time < 0 || t < 0 || duration <= 0)
        return false;
    // The end is summed in 64 bits, so a frame near the 32-bit limit still compares correctly.
    // Time 100 with duration 40 covers 100 to 139.
    return time <= t && static_cast<int64_t>(t) < static_cast<int64_t>(time) + duration;
}

// Wraps like the stored 32-bit value would.
int32_t frame_time::get_prev_time() const
{
    return static_cast<int32_t>(static_cast<int64_t>(time) - 1);
}

int32_t frame_time::get_end_time() const
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(time) + duration));
}

void frame_time::set(int32_t loc, int32_t t)
{
    frame_loc = loc;
    time = t;
}

void frame_time::set_frame_loc(int32_t value)
{
    frame_loc = value;
    time = -1;
}

void frame_time::set_time(int32_t value)
{
    time = value;
    frame_loc = -1;
}
