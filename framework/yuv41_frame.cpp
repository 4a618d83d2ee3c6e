/*
 * Describes a planar YUV format whose second and third planes are quartered in one direction, and
 * enters it in the frame-format registry. Registration hands over get_info and create, the two
 * steps needed to make a frame.
 */
#include "framework/yuv41_frame.h"

#include "framework/frame_format.h"
#include "framework/frame_layout.h"
#include "platform/toolbox/tb_types.h"

#include <memory>

namespace {

constexpr uint32_t yuv41_type_code = tb_fourcc("Y41 ");
constexpr uint32_t yuv41_category_code = tb_fourcc("YUV ");

// Registers the format during static initialisation (the registry also asks for it on first
// use, so the format is there even when nothing else refers to this unit).
const bool yuv41_registered = (yuv41_frame::register_format(), true);

}  // namespace

yuv41_frame::yuv41_frame(const space_frame_info& info) : space_frame(info)
{
}

yuv41_frame::~yuv41_frame() = default;

// The smart pointer frees the copy should assign throw; release then passes ownership to the
// caller.
space_frame* yuv41_frame::clone() const
{
    auto copy = std::make_unique<yuv41_frame>(info);
    copy->assign(*this);
    return copy.release();
}

uint32_t yuv41_frame::get_type()
{
    return yuv41_type_code;
}

uint32_t yuv41_frame::get_category()
{
    return yuv41_category_code;
}

const kx_string& yuv41_frame::get_name()
{
    // Built on first use, so it is ready when registration runs during static initialisation.
    static const kx_string name("YUV41 Frame");
    return name;
}

space_frame_info& yuv41_frame::get_info(int16_t width, int16_t height, const frame_insets& insets)
{
    static space_frame_info kept;
    // For 320 x 240 the first plane has 76800 samples and the other two 19200 each, before insets
    // or padding. The count passed below must match this table.
    static const frame_layout_sub subs[] = {{1, 1}, {4, 1}, {4, 1}};
    frame_layout_planar(kept, yuv41_type_code, width, height, insets, subs, 3);
    return kept;
}

space_frame* yuv41_frame::create(const space_frame_info& info)
{
    return new yuv41_frame(info);
}

void yuv41_frame::register_format()
{
    (void)yuv41_registered;
    // The cast picks the get_info overload the registry takes.
    frame_format::register_format(yuv41_category_code, get_name(), yuv41_type_code,
                                  static_cast<frame_format::info_function>(&yuv41_frame::get_info), &yuv41_frame::create,
                                  false);
}
