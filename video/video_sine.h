// The engine's windowed-sinc scaler for 32-bit offscreen buffers: a radius-2 Lanczos kernel
// in two separable passes (down the columns, then along the rows) with 14-bit fixed-point
// weights built once per geometry into a row table and a column table.
#pragma once

#include "platform/quicktime/qt_gworld.h"

#include <cstdint>
#include <vector>

struct sine_column_record {
    int32_t taps = 0;
    int32_t first = 0;
    std::vector<int16_t> weights;
};

struct sine_row_record {
    int32_t taps = 0;
    std::vector<int32_t> offsets;  // source row index x pixels per source row
    std::vector<int16_t> weights;
};

struct sine_scaler_state {
    int32_t column_count = 0;
    std::vector<sine_column_record> columns;
    std::vector<sine_row_record> rows;
    uint8_t ready = 0;
    int16_t rows_to_free = 0;
    int16_t columns_to_free = 0;
    uint8_t one_field = 0;
};

extern sine_scaler_state g_sine_scaler;

// Builds both tables for scaling the source buffer's working rectangle to `dest`; 0 or -1.
int16_t vid_sine_setup(qt_gworld source, const qt_rect* dest, float support);
// Sets the scaler up for the engine's source buffer when the job scales accurately (scale
// quality 2 with the image size on, or a crop that differs from the output): 0 or the set-up's
// error. Decides the one-field mode first (keep-one-field deinterlacing with accurate scaling
// and neither static mask nor watermark).
int16_t vid_sine_setup_source(qt_gworld source, const qt_rect& output);
// Vertical pass into `intermediate`, horizontal pass back into `source`; 0 or -1.
int16_t vid_scale_sine(qt_gworld source, qt_gworld intermediate, float support);
void vscle_sin_cleanV();
// Scaled copy of the source's working rectangle onto the destination's; 0 or an error.
int16_t video_copy_sine_scaled(qt_gworld source, qt_gworld dest);
void video_clear_bitmap_state();

// The column table for a source width and destination width; false when it cannot be made.
bool sc_sine_setup_h(int32_t source_width, int32_t dest_width, float support);
// The row table; `pixels_per_row` is the source buffer's row bytes / 4.
bool sc_sine_setup_v(int32_t source_height, int32_t dest_height, int32_t pixels_per_row, float support);
