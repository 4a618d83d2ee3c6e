// A rectangle in pixels: top, left, bottom, right (16-bit each), the bottom and right edges
// exclusive.
#pragma once

#include <cstdint>

struct kx_rect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};
