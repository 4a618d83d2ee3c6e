// Kernel dimensions: the one the settings' radius gives, and the check every kernel filter
// makes before it builds weights.
#pragma once

#include "base/video_exception.h"

#include <cmath>
#include <cstdint>

// trunc(2 r + 0.5), at least 3, made odd by adding one.
inline int16_t kernel_dim_from_radius(double radius)
{
    const double d = std::trunc(2.0 * radius + 0.5);
    int32_t dim = d < 3.0 ? 3 : d > 255.0 ? 255 : static_cast<int32_t>(d);
    if (dim % 2 == 0)
        ++dim;
    return static_cast<int16_t>(dim);
}

// The kernels are made for odd dimensions of 3 and more; a larger one than 255 would need
// margins no frame keeps.
inline void kernel_dim_check(const char* filter, int16_t dim)
{
    if (dim < 3 || dim > 255 || dim % 2 == 0)
        throw video_exception(-50, -1, kx_exception_message("%s::init: kernel dimension %d (odd, 3 to 255)", filter, dim),
                              kx_string(filter), __LINE__);
}
