// Vector row loops of the colour converter (AVX2, chosen at run time): each output sample is
// the sum of a bias and three table terms, clamped and shifted down by 10, exactly as the
// per-sample loop computes it (the terms are read from the same tables).
#pragma once

#include <cstdint>

// One output channel's tables and limits.
struct color_rows_channel {
    const int32_t* terms[3];
    int32_t bias;
    int32_t low;
    int32_t high;
};

// True when the processor runs the vector loops.
bool color_rows_available();

// out[x] = clamp(bias + terms0[c0[x]] + terms1[c1[x]] + terms2[c2[x]], low, high) >> 10 for
// x in [0, width): as bytes, or as 32-bit values.
void color_rows_bytes(uint8_t* out, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                      const color_rows_channel& channel, int32_t width);
void color_rows_values(int32_t* out, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                       const color_rows_channel& channel, int32_t width);
