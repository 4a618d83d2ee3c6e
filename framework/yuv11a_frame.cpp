/*
 * Describes a planar YUV format with four full-size planes and enters it in the frame-format
 * registry. Registration hands over get_info and create, so a frame can be made from its codes
 * without naming the class.
 */
#include "framework/yuv11a_frame.h"

#include "framework/frame_format.h"
#include "framework/frame_layout.h"
#include "platform/toolbox/tb_types.h"

#include <memory>

namespace {

constexpr uint32_t yuv11a_type_code = tb_fourcc("Y11A");
constexpr uint32_t yuv11a_category_code = tb_fourcc("YUV ");

// Registers the format during static initialisation (the registry also asks for it on first
// use, so the format is there even when nothing else refers to this unit).
const bool yuv11a_registered = (yuv11a_frame::register_format(), true);

}  // namespace

yuv11a_frame::yuv11a_frame(const space_frame_info& info) : space_frame(info)
{
}

yuv11a_frame::~yuv11a_frame() = default;

// The smart pointer frees the copy should assign throw; release then passes ownership to the
// caller.
space_frame* yuv11a_frame::clone() const
{
    auto copy = std::make_unique<yuv11a_frame>(info);
    copy->assign(*this);
    return copy.release();
}

uint32_t yuv11a_frame::get_type()
{
    return yuv11a_type_code;
}

uint32_t yuv11a_frame::get_category()
{
    return yuv11a_category_code;
}

const kx_string& yuv11a_frame::get_name()
{
    // Built on first use, so it is ready when registration runs during static initialisation.
    static const kx_string name("YUV11a Frame");
    return name;
}

space_frame_info& yuv11a_frame::get_info(int16_t width, int16_t height, const frame_insets& insets)
{
    static space_frame_info kept;
    // The fourth plane is as large as the others: 320 x 240 gives four times 76800 samples, before
    // insets or padding. The count passed below must match this table.
    static const frame_layout_sub subs[] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    frame_layout_planar(kept, yuv11a_type_code, width, height, insets, subs, 4);
    return kept;
}

space_frame* yuv11a_frame::create(const space_frame_info& info)
{
    return new yuv11a_frame(info);
}

void yuv11a_frame::register_format()
{
    (void)yuv11a_registered;
    // The cast picks the get_info overload the registry takes.
    frame_format::register_format(yuv11a_category_code, get_name(), yuv11a_type_code,
                                  static_cast<frame_format::info_function>(&yuv11a_frame::get_info), &yuv11a_frame::create,
                                  false);
}
