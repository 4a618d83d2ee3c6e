/*
 * Builds planar geometries from layer records and derives the width and height multiples from the
 * layers' subsampling as layers are appended.
 */
#include "framework/space_frame_info.h"

#include "framework/kx_util.h"

space_frame_info::space_frame_info() = default;

space_frame_info::space_frame_info(uint32_t type, int16_t width, int16_t height, const frame_insets& insets,
                                   int32_t count, const space_layer_info* first, int16_t flags, int16_t extra)
    : base_frame_info(width, height), extra(extra), type(type), insets(insets), flags(flags)
{
    if (count > 0 && first)
        layers.assign(first, first + count);
}

int32_t space_frame_info::get_layer_count(bool without_alpha) const
{
    int32_t count = static_cast<int32_t>(layers.size());
    // Four layers answer 3 and three layers still answer 3, since only a geometry with alpha loses
    // one.
    return without_alpha && has_alpha() ? count - 1 : count;
}

void space_frame_info::add_layer(const space_layer_info* first, const space_layer_info* last)
{
    layers.insert(layers.end(), first, last);
    for (const space_layer_info& layer : layers) {
        // This is a least common multiple: h_sub values 1, 2, 2 give 2, and 2 followed by 3 gives
        // 6. Layers already counted in divide the multiple, so passing over them again changes
        // nothing.
        width_multiple = static_cast<int16_t>(width_multiple * layer.h_sub / kx_util::gcd(width_multiple, layer.h_sub));
        height_multiple = static_cast<int16_t>(height_multiple * layer.v_sub / kx_util::gcd(height_multiple, layer.v_sub));
    }
}
