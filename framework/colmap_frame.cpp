/*
 * Implements a frame format with a single plane at one sample per pixel, whose colour table
 * belongs to each frame and not to the geometry. Static initialisation hands the registry the
 * codes, the name, the geometry function and the factory, so callers can reach the format by its
 * type code.
 */
#include "framework/colmap_frame.h"

#include "framework/frame_format.h"
#include "framework/frame_layout.h"
#include "platform/toolbox/tb_types.h"

#include <memory>

namespace {

constexpr uint32_t type_code = tb_fourcc("CMAP");
constexpr uint32_t category_code = tb_fourcc("CMAP");

// Registers the format during static initialisation (the registry also asks for it on first
// use, so the format is there even when nothing else refers to this unit).
const bool registered = (colmap_frame::register_format(), true);

}  // namespace

colmap_frame::colmap_frame(const space_frame_info& info) : space_frame(info)
{
}

colmap_frame::~colmap_frame() = default;

space_frame* colmap_frame::clone() const
{
    // The unique_ptr frees the half-made copy if a later step throws.
    auto copy = std::make_unique<colmap_frame>(info);
    copy->assign(*this);
    // The table is a member of this class, out of reach of the base's assign, so it is copied
    // separately.
    if (has_color_table())
        copy->set_color_table(color_table.data(), static_cast<int32_t>(color_table.size()));
    return copy.release();
}

uint32_t colmap_frame::get_type()
{
    return type_code;
}

uint32_t colmap_frame::get_category()
{
    return category_code;
}

const kx_string& colmap_frame::get_name()
{
    static const kx_string name("Colormap Frame");
    return name;
}

space_frame_info& colmap_frame::get_info(int16_t width, int16_t height, const frame_insets& insets)
{
    // A reference kept from an earlier call shows the new size after the next one; copy the object
    // to keep a geometry.
    static space_frame_info kept;
    static const frame_layout_sub subs[] = {{1, 1}};
    frame_layout_planar(kept, type_code, width, height, insets, subs, 1);
    return kept;
}

space_frame* colmap_frame::create(const space_frame_info& info)
{
    return new colmap_frame(info);
}

void colmap_frame::register_format()
{
    (void)registered;
    frame_format::register_format(category_code, get_name(), type_code,
                                  static_cast<frame_format::info_function>(&colmap_frame::get_info), &colmap_frame::create,
                                  true);
}

void colmap_frame::set_color_table(const uint8_t* table, int32_t size)
{
    // Copying before the swap keeps the old table if the allocation throws, and lets the argument
    // point into the current table.
    std::vector<uint8_t> copy;
    if (table && size > 0)
        copy.assign(table, table + size);
    color_table.swap(copy);
}
