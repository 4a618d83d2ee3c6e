// Full-range 8-bit samples (0 to 255) to the video levels MPEG and DV carry: luma 16 to 235,
// chroma 16 to 240 about 128, each rounded to nearest. A row at a time, sixteen samples at once
// where the processor has SSE2; every sample equal to the one-sample formulas.
#pragma once

#include <cstdint>

// 16 + v * 219 / 255, rounded to nearest.
uint8_t tb_video_luma(uint8_t v);
// 128 + (v - 128) * 224 / 255, rounded to nearest (no sample lies halfway: 255 is odd).
uint8_t tb_video_chroma(uint8_t v);

void tb_video_luma_row(const uint8_t* in, uint8_t* out, int32_t count);
void tb_video_chroma_row(const uint8_t* in, uint8_t* out, int32_t count);
// One 4:1:1 chroma line (NTSC DV) from the 4:2:0 row of its own pair of lines (`own`, three
// quarters) and the nearer neighbouring row (`near`, a quarter), each two neighbouring samples
// averaged, then to the video levels: `count` samples out from 2 * `count` in.
void tb_video_chroma_411_row(const uint8_t* own, const uint8_t* near, uint8_t* out, int32_t count);
