// Vector row loops of the colour converter (AVX2, chosen at run time): each output sample is
// the sum of a bias and three table terms, clamped and shifted down by 10, exactly as the
// per-sample loop computes it (the terms are read from the same tables).
#pragma once

#include <cstdint>

// A table of terms as arithmetic: terms[v] = slope x v + ((step x v + offset) >> 22), plus
// `at_zero` for v = 0. The shift floors; the sums stay within 32 bits for bytes v.
struct color_rows_line {
    int32_t slope = 0;
    int32_t step = 0;
    int32_t offset = 0;
    int32_t at_zero = 0;
};

// One output channel's tables and limits, and the tables as lines where every entry of all
// three is its line's value (then the vector loops compute rather than look up).
struct color_rows_channel {
    const int32_t* terms[3] = {nullptr, nullptr, nullptr};
    int32_t bias = 0;
    int32_t low = 0;
    int32_t high = 0;
    color_rows_line lines[3];
    bool lines_fit = false;
};

// True when the processor runs the vector loops.
bool color_rows_available();

// Sets the channel's lines and lines_fit from its tables (checked entry by entry).
void color_rows_fit_lines(color_rows_channel& channel);

// out[x] = clamp(bias + terms0[c0[x]] + terms1[c1[x]] + terms2[c2[x]], low, high) >> 10 for
// x in [0, width): as bytes (the low byte), or as 32-bit values. `vectors` takes the vector
// loop where the processor has it; the scalar loop otherwise.
void color_rows_bytes(uint8_t* out, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                      const color_rows_channel& channel, int32_t width, bool vectors);
void color_rows_values(int32_t* out, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                       const color_rows_channel& channel, int32_t width, bool vectors);
