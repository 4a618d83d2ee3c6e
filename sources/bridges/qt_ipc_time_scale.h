// Time conversions of the movie-export source's tracks, in 64 bits (a 32-bit product overflows at
// 90 kHz), cut to 32 bits at the end.
#pragma once

#include <cstdint>

// t in scale `from` to the nearest unit of scale `to` (halves go up); t itself when `from` is
// not above 0.
int32_t qt_ipc_convert_time(int32_t t, int32_t from, int32_t to);
// x units of scale `scale` as whole samples at `rate` (the fraction dropped); x and the scale
// are taken as unsigned; 0 when the scale is 0.
int32_t qt_ipc_scale_to_samples(uint32_t x, uint32_t scale, int32_t rate);
