// The quantiser's working record, shared by its driver and its mapping.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "video/colour_histogram.h"
#include "video/colour_list.h"
#include "video/colour_tree.h"

#include <cstdint>
#include <memory>
#include <vector>

struct quant_config {
    int32_t sample_percent = 50;
    int32_t colours = 256;
    bool activity_weighting = true;
    bool count_weighting = true;
    bool reserve_black_white = true;
    bool animation = false;
    bool error_diffusion = true;
    double error_limit_factor = 0.001;
    int32_t animation_threshold = 100;
    int32_t target_samples = 50000;
    int32_t pool_blocks = 1;
    uint8_t min_precision[3] = {8, 8, 8};
};

struct ob_context {
    std::unique_ptr<color_histogram> histogram;
    std::unique_ptr<color_list> gathered;
    std::unique_ptr<color_tree> tree;
    std::unique_ptr<qt_color_table> table;
    qt_rect frame_rect{0, 0, 4096, 4096};
    // Animation mode: per pixel, the colour it was mapped from in the last frame, and whether
    // an earlier frame wrote it. Sized from the frame.
    std::vector<uint32_t> previous;
    std::vector<uint8_t> previous_written;
    int32_t previous_width = 0;
    int32_t previous_height = 0;
    bool previous_valid = false;
    // Per column the red, green and blue error in sixteenths; grows with the frame.
    std::vector<int32_t> error_row;
    int32_t carry[3] = {0, 0, 0};
    int32_t phase = 0;
    int32_t step = 1;
};

// Maps one frame (see quant_dither); throws std::bad_alloc when its buffers cannot grow.
int16_t ob_write_movie(ob_context& context, const quant_config& config, qt_gworld source, qt_gworld dest);
