// The checks the mask filters share: a mask picture must cover the frame it is laid over.
#pragma once

#include "base/video_exception.h"
#include "framework/frame_format.h"
#include "framework/space_frame.h"

#include <cstdint>

// Refuses (-50) a mask smaller than the frames it is read for, naming both sizes.
inline void mask_check_size(const char* filter, const space_frame& mask, const space_frame_info& frames)
{
    const space_frame_info& m = mask.get_info();
    if (m.width < frames.width || m.height < frames.height)
        throw video_exception(-50, -1,
                              kx_exception_message("%s::init: the mask is %dx%d, smaller than the %dx%d frames", filter,
                                                   m.width, m.height, frames.width, frames.height),
                              kx_string(filter), __LINE__);
}
