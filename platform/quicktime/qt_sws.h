// A reusable planar conversion through the platform's scaler (windowed-sinc filter), between
// planar RGB ('RGB ': R, G, B planes) and planar 4:2:0 YUV ('Y22 ', full range) at any two
// sizes. The engine's own scalers are measured and checked against it.
#pragma once

#include "platform/toolbox/tb_types.h"

#include <cstdint>

struct qt_sws_rec;
using qt_sws = qt_sws_rec*;

// Null when a format is not one of the two or the sizes are empty. `taps` is the kernel's
// radius in source samples (2 or 3).
qt_sws qt_sws_create(int32_t src_width, int32_t src_height, tb_ostype src_format, int32_t dst_width, int32_t dst_height,
                     tb_ostype dst_format, int32_t taps);
// Three planes in, three planes out, in the formats' layer order; 0 or -50.
int16_t qt_sws_run(qt_sws sws, const uint8_t* const src[3], const int32_t src_stride[3], uint8_t* const dst[3],
                   const int32_t dst_stride[3]);
void qt_sws_dispose(qt_sws sws);
