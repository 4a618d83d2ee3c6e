/*
 * Describes a packed YUV format and enters it in the frame-format registry. Registration hands
 * over get_info and create, so a frame can be made from its codes without naming the class.
 */
#include "framework/yuvu_frame.h"

#include "framework/frame_format.h"
#include "framework/frame_layout.h"
#include "platform/toolbox/tb_types.h"

#include <memory>

namespace {

constexpr uint32_t yuvu_type_code = tb_fourcc("YUVU");
// The category has the same code as the type, so this format does not fall under 'YUV '.
constexpr uint32_t yuvu_category_code = tb_fourcc("YUVU");

// Registers the format during static initialisation (the registry also asks for it on first
// use, so the format is there even when nothing else refers to this unit).
const bool yuvu_registered = (yuvu_frame::register_format(), true);

}  // namespace

yuvu_frame::yuvu_frame(const space_frame_info& info) : space_frame(info)
{
}

yuvu_frame::~yuvu_frame() = default;

// The smart pointer frees the copy should assign throw; release then passes ownership to the
// caller.
space_frame* yuvu_frame::clone() const
{
    auto copy = std::make_unique<yuvu_frame>(info);
    copy->assign(*this);
    return copy.release();
}

uint32_t yuvu_frame::get_type()
{
    return yuvu_type_code;
}

uint32_t yuvu_frame::get_category()
{
    return yuvu_category_code;
}

const kx_string& yuvu_frame::get_name()
{
    // Built on first use, so it is ready when registration runs during static initialisation.
    static const kx_string name("YUVU Frame");
    return name;
}

space_frame_info& yuvu_frame::get_info(int16_t width, int16_t height, const frame_insets& insets)
{
    // One object serves every call, so a caller must copy the result before asking for another
    // size.
    static space_frame_info kept;
    frame_layout_packed_yuv(kept, yuvu_type_code, width, height, insets);
    return kept;
}

space_frame* yuvu_frame::create(const space_frame_info& info)
{
    return new yuvu_frame(info);
}

void yuvu_frame::register_format()
{
    (void)yuvu_registered;
    // The cast picks the get_info overload the registry takes.
    frame_format::register_format(yuvu_category_code, get_name(), yuvu_type_code,
                                  static_cast<frame_format::info_function>(&yuvu_frame::get_info), &yuvu_frame::create,
                                  false);
}
