/*
 * Supplies the geometry, creation and copying of a planar YUV frame with chroma halved in both
 * directions, and enters them in the frame-format registry. Registration hands over get_info and
 * create, the two steps needed to make a frame.
 */
#include "framework/yuv22_frame.h"

#include "framework/frame_format.h"
#include "framework/frame_layout.h"
#include "platform/toolbox/tb_types.h"

#include <memory>

namespace {

constexpr uint32_t yuv22_type_code = tb_fourcc("Y22 ");
constexpr uint32_t yuv22_category_code = tb_fourcc("YUV ");

// Registers the format during static initialisation (the registry also asks for it on first
// use, so the format is there even when nothing else refers to this unit).
const bool yuv22_registered = (yuv22_frame::register_format(), true);

}  // namespace

yuv22_frame::yuv22_frame(const space_frame_info& info) : space_frame(info)
{
}

yuv22_frame::~yuv22_frame() = default;

// The smart pointer frees the copy should assign throw; release then passes ownership to the
// caller.
space_frame* yuv22_frame::clone() const
{
    auto copy = std::make_unique<yuv22_frame>(info);
    copy->assign(*this);
    return copy.release();
}

uint32_t yuv22_frame::get_type()
{
    return yuv22_type_code;
}

uint32_t yuv22_frame::get_category()
{
    return yuv22_category_code;
}

const kx_string& yuv22_frame::get_name()
{
    // Built on first use, so it is ready when registration runs during static initialisation.
    static const kx_string name("YUV22 Frame");
    return name;
}

space_frame_info& yuv22_frame::get_info(int16_t width, int16_t height, const frame_insets& insets)
{
    static space_frame_info kept;
    // For 320 x 240 each chroma plane is 160 x 120, a quarter of the samples, before insets or
    // padding. The count passed below must match this table.
    static const frame_layout_sub subs[] = {{1, 1}, {2, 2}, {2, 2}};
    frame_layout_planar(kept, yuv22_type_code, width, height, insets, subs, 3);
    return kept;
}

space_frame* yuv22_frame::create(const space_frame_info& info)
{
    return new yuv22_frame(info);
}

void yuv22_frame::register_format()
{
    (void)yuv22_registered;
    // The cast picks this get_info over the overloads inherited from space_frame.
    frame_format::register_format(yuv22_category_code, get_name(), yuv22_type_code,
                                  static_cast<frame_format::info_function>(&yuv22_frame::get_info), &yuv22_frame::create,
                                  false);
}
