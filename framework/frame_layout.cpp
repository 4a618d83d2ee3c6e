/*
 * Computes where each layer of a frame lies in its data block and how large that block must be.
 * Both layouts work in 64 bits, have check_size refuse a result that does not fit, and only then
 * overwrite the caller's info through reset, so a refused geometry leaves info as it was.
 */
#include "framework/frame_layout.h"

#include "base/video_exception.h"

#include <cinttypes>
#include <limits>
#include <vector>

namespace {

// Sizes are computed in 64 bits; a geometry whose data does not fit the stored 32-bit fields
// is refused before anything is allocated for it.
void check_size(uint32_t type, int16_t width, int16_t height, int64_t data_size)
{
    if (width < 0 || height < 0 || data_size < 0 || data_size > std::numeric_limits<int32_t>::max())
        KX_THROW(video_exception, -50, "frame_layout",
                 "frame_layout: a %dx%d frame of type 0x%08" PRIx32 " needs %" PRId64 " bytes, more than a frame can hold",
                 width, height, type, data_size);
}

int32_t cut(int64_t value)
{
    return static_cast<int32_t>(value);
}

void reset(space_frame_info& info, uint32_t type, int16_t width, int16_t height, const frame_insets& insets)
{
    // Assigns a freshly built info, so the callers set data_size and add the layers after this
    // call, not before.
    info = space_frame_info(type, width, height, insets, 0, nullptr, 0, 0);
}

}  // namespace

void frame_layout_planar(space_frame_info& info, uint32_t type, int16_t width, int16_t height,
                         const frame_insets& insets, const frame_layout_sub* subs, int32_t count)
{
    std::vector<space_frame_info::space_layer_info> layers;
    int64_t start = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Rounds the subsampled width up, so an odd last column keeps its chroma: width 5 with
        // h_sub 2 gives 3 samples, and insets of 2 left and 2 right make a row of 7 bytes.
        int64_t row_bytes = (width + subs[i].h_sub - 1) / subs[i].h_sub + insets.left + insets.right;
        int64_t rows = (height + subs[i].v_sub - 1) / subs[i].v_sub + insets.top + insets.bottom;
        int64_t offset = start + insets.top * row_bytes + insets.left;
        // Two negative factors would multiply to a plausible positive size, so they are caught
        // here; the -1 makes check_size throw.
        if (row_bytes < 0 || rows < 0)
            check_size(type, width, height, -1);
        layers.emplace_back(subs[i].h_sub, subs[i].v_sub, cut(offset), cut(row_bytes), 1);
        // The next plane begins right after this one, insets included; after the last layer start
        // is the total size.
        start += rows * row_bytes;
    }
    check_size(type, width, height, start);
    reset(info, type, width, height, insets);
    info.data_size = cut(start);
    info.add_layer(layers.data(), layers.data() + layers.size());
}

void frame_layout_packed_yuv(space_frame_info& info, uint32_t type, int16_t width, int16_t height,
                             const frame_insets& insets)
{
    // Width 5 makes 3 groups; with one inset unit on each side that is 5 groups, or 20 bytes a
    // row.
    int64_t row_bytes = 4 * ((width + 1) / 2 + insets.left + insets.right);
    int64_t rows = static_cast<int64_t>(height) + insets.top + insets.bottom;
    // Byte offset of the first visible group. With 20-byte rows and top and left insets of 1 it is
    // 24, so Y starts at 24, U at 25 and V at 27, stepping 2, 4 and 4 bytes.
    int64_t s = insets.top * row_bytes + 4 * insets.left;
    check_size(type, width, height, row_bytes < 0 || rows < 0 ? -1 : rows * row_bytes);
    const space_frame_info::space_layer_info layers[] = {
        {1, 1, cut(s), cut(row_bytes), 2},
        {2, 1, cut(s + 1), cut(row_bytes), 4},
        {2, 1, cut(s + 3), cut(row_bytes), 4},
    };
    reset(info, type, width, height, insets);
    info.data_size = cut(rows * row_bytes);
    info.add_layer(layers, layers + 3);
}
