/*
 * Describes a planar YUV format with three full-size planes and enters it in the frame-format
 * registry. Registration hands over get_info and create, so a frame can be made from its codes
 * without naming the class.
 */
#include "framework/yuv11_frame.h"

#include "framework/frame_format.h"
#include "framework/frame_layout.h"
#include "platform/toolbox/tb_types.h"

#include <memory>

namespace {

constexpr uint32_t yuv11_type_code = tb_fourcc("Y11 ");
constexpr uint32_t yuv11_category_code = tb_fourcc("YUV ");

// Registers the format during static initialisation (the registry also asks for it on first
// use, so the format is there even when nothing else refers to this unit).
const bool yuv11_registered = (yuv11_frame::register_format(), true);

}  // namespace

yuv11_frame::yuv11_frame(const space_frame_info& info) : space_frame(info)
{
}

yuv11_frame::~yuv11_frame() = default;

// The smart pointer frees the copy should assign throw; release then passes ownership to the
// caller.
space_frame* yuv11_frame::clone() const
{
    auto copy = std::make_unique<yuv11_frame>(info);
    copy->assign(*this);
    return copy.release();
}

uint32_t yuv11_frame::get_type()
{
    return yuv11_type_code;
}

uint32_t yuv11_frame::get_category()
{
    return yuv11_category_code;
}

const kx_string& yuv11_frame::get_name()
{
    // Built on first use, so it is ready when registration runs during static initialisation.
    static const kx_string name("YUV11 Frame");
    return name;
}

space_frame_info& yuv11_frame::get_info(int16_t width, int16_t height, const frame_insets& insets)
{
    static space_frame_info kept;
    // Nothing is subsampled: 320 x 240 gives 76800 samples in each plane, before insets or
    // padding. The count passed below must match this table.
    static const frame_layout_sub subs[] = {{1, 1}, {1, 1}, {1, 1}};
    frame_layout_planar(kept, yuv11_type_code, width, height, insets, subs, 3);
    return kept;
}

space_frame* yuv11_frame::create(const space_frame_info& info)
{
    return new yuv11_frame(info);
}

void yuv11_frame::register_format()
{
    (void)yuv11_registered;
    // The cast picks the get_info overload the registry takes.
    frame_format::register_format(yuv11_category_code, get_name(), yuv11_type_code,
                                  static_cast<frame_format::info_function>(&yuv11_frame::get_info), &yuv11_frame::create,
                                  true);
}
