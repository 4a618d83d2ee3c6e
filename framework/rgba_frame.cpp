/*
 * A frame with four layers of equal, full resolution, filed in the format registry under the same
 * category code as the plain RGB frame but with a type code of its own. The registry receives two
 * entry points: one lays out the geometry for a size and insets, the other builds an unallocated
 * frame from such a geometry. Pixel storage comes later, through allocate or assign.
 */
#include "framework/rgba_frame.h"

#include "framework/frame_format.h"
#include "framework/frame_layout.h"
#include "platform/toolbox/tb_types.h"

#include <memory>

namespace {

constexpr uint32_t rgba_type_code = tb_fourcc("RGBA");
constexpr uint32_t rgba_category_code = tb_fourcc("RGB ");

// Registers the format during static initialisation (the registry also asks for it on first
// use, so the format is there even when nothing else refers to this unit).
const bool rgba_registered = (rgba_frame::register_format(), true);

}  // namespace

rgba_frame::rgba_frame(const space_frame_info& info) : space_frame(info)
{
}

rgba_frame::~rgba_frame() = default;

space_frame* rgba_frame::clone() const
{
    auto copy = std::make_unique<rgba_frame>(info);
    // The copy starts unallocated, so assign also gives it its storage. If this frame is
    // unallocated, assign throws and the unique_ptr deletes the copy.
    copy->assign(*this);
    return copy.release();
}

uint32_t rgba_frame::get_type()
{
    return rgba_type_code;
}

uint32_t rgba_frame::get_category()
{
    return rgba_category_code;
}

const kx_string& rgba_frame::get_name()
{
    static const kx_string name("RGBa Frame");
    return name;
}

space_frame_info& rgba_frame::get_info(int16_t width, int16_t height, const frame_insets& insets)
{
    // One object serves all calls, and each call refills it, so a caller must copy the result
    // before asking for another geometry.
    static space_frame_info kept;
    static const frame_layout_sub subs[] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    frame_layout_planar(kept, rgba_type_code, width, height, insets, subs, 4);
    return kept;
}

space_frame* rgba_frame::create(const space_frame_info& info)
{
    return new rgba_frame(info);
}

void rgba_frame::register_format()
{
    (void)rgba_registered;
    frame_format::register_format(rgba_category_code, get_name(), rgba_type_code,
                                  static_cast<frame_format::info_function>(&rgba_frame::get_info), &rgba_frame::create,
                                  false);
}
