// One sample laid over another by an alpha: 255 the top sample, 0 the bottom one, between
// (bottom x (255 - a) + top x a) / 255, truncated.
#pragma once

#include <cstdint>

inline void alpha_blend(uint8_t& bottom, int32_t top, int32_t a)
{
    if (a == 255)
        bottom = static_cast<uint8_t>(top);
    else if (a != 0)
        bottom = static_cast<uint8_t>((bottom * (255 - a) + top * a) / 255);
}
