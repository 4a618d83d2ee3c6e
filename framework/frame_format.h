// The frame-format registry: frame formats are known to the rest of the system only by their
// four-character type codes. Each format registers its geometry (info) function, its create
// function and its category ('RGB ', 'YUV ', 'CMAP', 'YUVU') once, from its own unit.
#pragma once

#include "base/kx_string.h"
#include "framework/frame_insets.h"
#include "framework/space_frame_info.h"

#include <cstdint>

class space_frame;

class frame_format {
public:
    // The format's geometry for a size and insets: a kept object that the next call
    // overwrites.
    using info_function = space_frame_info& (*)(int16_t width, int16_t height, const frame_insets& insets);
    // A new, unallocated frame of the format's class; the caller owns it.
    using create_function = space_frame* (*)(const space_frame_info& info);

    // Records a format. A type registered before keeps its first functions, category and name.
    static void register_format(uint32_t category, const kx_string& name, uint32_t type, info_function info,
                                create_function create, bool is_default);
    static uint32_t get_category(uint32_t type);
    // The geometry of a frame of that type and size, in one result object shared by every
    // caller and overwritten by the next call; a caller that keeps it copies it.
    static space_frame_info& get_info(uint32_t type, int16_t width, int16_t height, const frame_insets& insets);
    static space_frame* create_frame(uint32_t type, int16_t width, int16_t height, const frame_insets& insets);
    static space_frame* create_frame_for_info(const space_frame_info& info);
    // Accepts a prototype geometry and keeps nothing.
    static void register_info(const space_frame_info& info, bool flag);

    // The display name, and the default type of a category (0 when it has none).
    static kx_string get_name(uint32_t type);
    static uint32_t get_default_type(uint32_t category);
    // Every registered type code, in code order.
    static int32_t get_type_count();
    static uint32_t get_type(int32_t index);

    // Four-character code as text ("RGB "), for messages.
    static kx_string code_text(uint32_t code);
};
