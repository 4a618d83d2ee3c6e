// The rows of a DV picture from full-range 4:2:0 planes: luma and chroma brought to the video
// range, and NTSC's 4:1:1 chroma made from two 4:2:0 rows. Sixteen samples at a time where the
// processor has SSE2; every sample the same as the one-at-a-time formulas give.
#pragma once

#include <cstdint>

// Full range to the video range: 16 + v * 219 / 255, rounded to nearest.
uint8_t qt_dv_luma(uint8_t v);
// Full range to the video range about 128: 128 + (v - 128) * 224 / 255, rounded to nearest.
uint8_t qt_dv_chroma(uint8_t v);

void qt_dv_luma_row(const uint8_t* in, uint8_t* out, int32_t count);
void qt_dv_chroma_row(const uint8_t* in, uint8_t* out, int32_t count);
// One 4:1:1 chroma line from the 4:2:0 row of its own pair of lines (`own`, three quarters) and
// the nearer neighbouring row (`near`, a quarter), each two neighbouring samples averaged, then
// to the video range: `count` samples out from 2 * `count` in.
void qt_dv_chroma_411_row(const uint8_t* own, const uint8_t* near, uint8_t* out, int32_t count);
