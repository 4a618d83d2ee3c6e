// The average of several 32-bit frames (pad, red, green, blue) of one size, each component
// the rounded mean of the frames added.
#pragma once

#include <cstdint>
#include <vector>

struct still_average {
    int32_t width = 0;
    int32_t height = 0;
    int32_t count = 0;
    std::vector<uint32_t> sums;
};

// -50 for an empty size, -108 when the sums do not fit in memory.
int16_t still_average_begin(still_average* average, int32_t width, int32_t height);
// Adds one frame of `row_bytes` a row; -50 after 16,777,216 frames (the sums would overflow).
int16_t still_average_add(still_average* average, const uint8_t* pixels, int32_t row_bytes);
// Writes the mean into the frame; -1 when no frame was added.
int16_t still_average_result(const still_average& average, uint8_t* pixels, int32_t row_bytes);
void still_average_dispose(still_average* average);
