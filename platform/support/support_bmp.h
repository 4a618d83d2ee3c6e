// Writing an 8-bit offscreen picture as an indexed Windows bitmap file.
#pragma once

#include "platform/quicktime/qt_gworld.h"

#include <cstdint>

// Writes `width` × `height` 8-bit pixels (top row first, `row_bytes` a row) as a bottom-up
// 8-bit bitmap whose colour table holds entries 0..`last_index` of `table`. 0 when written;
// -50 for a bad argument (sizes, a last index outside the table or beyond 255), -36 when
// the file cannot be written.
int16_t WINAPI_GWorldTo8BitBMP(const char* path, const uint8_t* pixels, int32_t row_bytes,
                               const qt_color_table* table, int32_t width, int32_t height, int32_t last_index);
