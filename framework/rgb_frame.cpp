#include "framework/rgb_frame.h"

#include "framework/base_frame_echo.h"
#include "framework/rgb_frame_info.h"
#include "framework/frame_format.h"
#include "framework/frame_layout.h"
#include "platform/toolbox/tb_types.h"

#include <memory>

namespace {

constexpr uint32_t rgb_type_code = tb_fourcc("RGB ");
constexpr uint32_t rgb_category_code = tb_fourcc("RGB ");

// Registers the format during static initialisation (the registry also asks for it on first
// use, so the format is there even when nothing else refers to this unit).
const bool rgb_registered = (rgb_frame::register_format(), true);

}  // namespace

rgb_frame::rgb_frame(const space_frame_info& info) : space_frame(info)
{
}

rgb_frame::~rgb_frame() = default;

space_frame* rgb_frame::clone() const
{
    auto copy = std::make_unique<rgb_frame>(info);
    copy->assign(*this);
    return copy.release();
}

uint32_t rgb_frame::get_type()
{
    return rgb_type_code;
}

uint32_t rgb_frame::get_category()
{
    return rgb_category_code;
}

const kx_string& rgb_frame::get_name()
{
    static const kx_string name("RGB Frame");
    return name;
}

space_frame_info& rgb_frame::get_info(int16_t width, int16_t height, const frame_insets& insets)
{
    static space_frame_info kept;
    static const frame_layout_sub subs[] = {{1, 1}, {1, 1}, {1, 1}};
    frame_layout_planar(kept, rgb_type_code, width, height, insets, subs, 3);
    return kept;
}

space_frame* rgb_frame::create(const space_frame_info& info)
{
    return new rgb_frame(info);
}

void rgb_frame::register_format()
{
    (void)rgb_registered;
    frame_format::register_format(rgb_category_code, get_name(), rgb_type_code,
                                  static_cast<frame_format::info_function>(&rgb_frame::get_info), &rgb_frame::create,
                                  true);
    // The format's prototype geometry: an empty geometry with the format's identity.
    static const base_frame_echo echo(rgb_type_code, rgb_category_code, get_name());
    rgb_frame_info prototype(space_frame_info(), echo);
    frame_format::register_info(prototype, true);
}
