/*
 * Describes a planar YUV format whose second and third planes are halved in one direction, and
 * enters it in the frame-format registry. Registration hands over get_info and create, the two
 * steps needed to make a frame.
 */
#include "framework/yuv21_frame.h"

#include "framework/frame_format.h"
#include "framework/frame_layout.h"
#include "platform/toolbox/tb_types.h"

#include <memory>

namespace {

constexpr uint32_t yuv21_type_code = tb_fourcc("Y21 ");
constexpr uint32_t yuv21_category_code = tb_fourcc("YUV ");

// Registers the format during static initialisation (the registry also asks for it on first
// use, so the format is there even when nothing else refers to this unit).
const bool yuv21_registered = (yuv21_frame::register_format(), true);

}  // namespace

yuv21_frame::yuv21_frame(const space_frame_info& info) : space_frame(info)
{
}

yuv21_frame::~yuv21_frame() = default;

// The smart pointer frees the copy should assign throw; release then passes ownership to the
// caller.
space_frame* yuv21_frame::clone() const
{
    auto copy = std::make_unique<yuv21_frame>(info);
    copy->assign(*this);
    return copy.release();
}

uint32_t yuv21_frame::get_type()
{
    return yuv21_type_code;
}

uint32_t yuv21_frame::get_category()
{
    return yuv21_category_code;
}

const kx_string& yuv21_frame::get_name()
{
    // Built on first use, so it is ready when registration runs during static initialisation.
    static const kx_string name("YUV21 Frame");
    return name;
}

space_frame_info& yuv21_frame::get_info(int16_t width, int16_t height, const frame_insets& insets)
{
    static space_frame_info kept;
    // For 320 x 240 the first plane has 76800 samples and the other two 38400 each, before insets
    // or padding. The count passed below must match this table.
    static const frame_layout_sub subs[] = {{1, 1}, {2, 1}, {2, 1}};
    frame_layout_planar(kept, yuv21_type_code, width, height, insets, subs, 3);
    return kept;
}

space_frame* yuv21_frame::create(const space_frame_info& info)
{
    return new yuv21_frame(info);
}

void yuv21_frame::register_format()
{
    (void)yuv21_registered;
    // The cast picks the get_info overload the registry takes.
    frame_format::register_format(yuv21_category_code, get_name(), yuv21_type_code,
                                  static_cast<frame_format::info_function>(&yuv21_frame::get_info), &yuv21_frame::create,
                                  false);
}
