/*
 * Moves times between scales in 64-bit arithmetic, fits the last output frame to the end, and
 * holds the g_time record.
 */
#include "engine/media_time.h"

media_time_rec g_time = {};

int32_t scale_time(int32_t t, int32_t from_scale, int32_t to_scale)
{
    if (from_scale <= 0) return t;
    // Computed wide: (t mod a) x b alone may pass 32 bits for large scales.
    int64_t a = from_scale;
    int64_t b = to_scale;
    int64_t whole = (int64_t(t) / a) * b;
    int64_t part = ((int64_t(t) % a) * b + a / 2) / a;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole + part)));
}

int32_t scale_time_down(int32_t t, int32_t from_scale, int32_t to_scale)
{
    if (from_scale <= 0) return t;
    const int64_t product = int64_t(t) * to_scale;
    int64_t whole = product / from_scale;
    // Division truncates toward zero, so a negative inexact quotient steps down: -1 from scale 2
    // to 1 gives 0, then -1.
    if (product % from_scale != 0 && product < 0) --whole;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

int32_t frame_duration_to_end(int32_t pos, int32_t duration, int32_t total)
{
    const int64_t left = int64_t(total) - pos;
    if (left <= 0) return duration;
    // With duration 10, 14 left gives 14, 15 left gives 10 and 7 left gives 7.
    if (left - duration < (int64_t(duration) + 1) / 2) return int32_t(left);
    return duration;
}

int32_t qtm_get_duration() { return g_time.src_duration; }
int32_t qtm_get_time_scale() { return g_time.src_scale; }
