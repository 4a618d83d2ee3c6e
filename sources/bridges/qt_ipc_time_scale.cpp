/*
 * Converts times between scales and to sample counts in wide integer arithmetic, keeping the low
 * 32 bits of each result.
 */
#include "sources/bridges/qt_ipc_time_scale.h"

int32_t qt_ipc_convert_time(int32_t t, int32_t from, int32_t to)
{
    if (from <= 0 || from == to)
        return t;
    const int64_t a = from;
    const int64_t b = to;
    // 1 at scale 600 to scale 1000: (1000 + 300) / 600 = 2.
    const int64_t value = ((t % a) * b + a / 2) / a + (t / a) * b;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

int32_t qt_ipc_scale_to_samples(uint32_t x, uint32_t scale, int32_t rate)
{
    if (scale == 0)
        return 0;
    const __int128 samples = static_cast<__int128>(x) * rate / scale;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(samples)));
}
