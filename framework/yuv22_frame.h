// The 'Y22 ' frame format ("YUV22 Frame", category 'YUV '): Y, U and V planes, chroma subsampled 2
// x 2 (4:2:0); chroma offset by 128.
#pragma once

#include "base/kx_string.h"
#include "framework/frame_insets.h"
#include "framework/space_frame.h"

#include <cstdint>

class yuv22_frame : public space_frame {
public:
    using space_frame::get_info;

    explicit yuv22_frame(const space_frame_info& info);
    ~yuv22_frame() override;

    space_frame* clone() const override;

    static uint32_t get_type();
    static uint32_t get_category();
    static const kx_string& get_name();
    // The format's geometry for a size and insets, in one kept object refilled by every call.
    static space_frame_info& get_info(int16_t width, int16_t height, const frame_insets& insets);
    // A new, unallocated frame; the caller owns it.
    static space_frame* create(const space_frame_info& info);
    // Enters the format in the frame-format registry (a second call changes nothing).
    static void register_format();
};
