/*
 * Storage and copying for planar frames. Allocation takes one block, puts the pointer tables at
 * its front and the pixels behind them, then aims every row pointer at its row; the copying and
 * comparing code reaches samples through those pointers, except where whole pixel data is copied
 * at once. The table size and the table filling rest on the same row count, so they must change
 * together. Copies refuse an unallocated source, while a comparison just reports inequality.
 */
#include "framework/space_frame.h"

#include "base/video_exception.h"

#include "base/kx_require.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Blocks are rounded up so that a block carved from the top of a job block keeps the
// alignment its row pointers need.
constexpr int64_t block_alignment = alignof(std::max_align_t);

// Rounds up in 64 bits, so the limit is tested before narrowing. With an alignment of 16, 100
// bytes become 112.
int32_t round_block(int64_t size)
{
    int64_t rounded = (size + block_alignment - 1) / block_alignment * block_alignment;
    if (rounded > INT32_MAX)
        KX_THROW(video_exception, -108, "space_frame", "space_frame::allocate: frame of %lld bytes is too large",
                 static_cast<long long>(size));
    return static_cast<int32_t>(rounded);
}

// Insets count in full for each layer, without division by its subsampling: height 5, v_sub 2 and
// insets of 1 above and below give 3 + 2 = 5 rows.
int64_t rows_with_margins(const space_frame_info& info, const base_frame_info::base_layer_info& layer)
{
    return static_cast<int64_t>(space_frame::get_adj_height(info.height, layer)) + info.insets.top + info.insets.bottom;
}

void require_allocated(const space_frame& frame, const char* what)
{
    if (!frame.is_allocated())
        KX_THROW(video_exception, -50, "space_frame", "space_frame::%s: frame is not allocated", what);
}

}  // namespace

space_frame::space_frame(const space_frame_info& geometry) : info(geometry)
{
}

// Release by name: the destructor reaches no override.
space_frame::~space_frame()
{
    space_frame::release();
}

int32_t space_frame::get_adj_height(int32_t height, const base_frame_info::base_layer_info& layer)
{
    return (height + layer.v_sub - 1) / layer.v_sub;
}

int32_t space_frame::get_skip_adj_width(int32_t width, const layer_info& layer)
{
    // The division comes first, so a partly covered sample takes a whole step: width 5, h_sub 2
    // and skip 4 give 3 x 4 = 12 bytes.
    return (width + layer.h_sub - 1) / layer.h_sub * layer.skip;
}

int32_t space_frame::get_table_size() const
{
    // Starts with one pointer per layer for the layer table. Three unsubsampled layers of height 4
    // without insets need 3 + 12 = 15 pointers.
    int64_t pointers = static_cast<int64_t>(info.layers.size());
    for (const layer_info& layer : info.layers)
        pointers += rows_with_margins(info, layer);
    return static_cast<int32_t>(pointers * static_cast<int64_t>(sizeof(uint8_t*)));
}

void space_frame::allocate(kx_alloc* from, uint8_t* external_pixels)
{
    // A second call changes nothing, even if it brings other external pixels; the frame must be
    // released first.
    if (allocated)
        return;
    int64_t table = get_table_size();
    // External pixels leave only the tables to store. An oversized frame throws here, before a
    // block is taken.
    int32_t size = round_block(external_pixels ? table : table + get_data_size());
    buffer = take_block(from, size);
    allocator = from;
    external = external_pixels != nullptr;
    pixels = external ? external_pixels : reinterpret_cast<uint8_t*>(buffer) + table;
    // Needs buffer and pixels in place, since each row address is computed from them.
    set_up_rows();
    allocated = true;
}

void space_frame::release()
{
    base_frame::release();
    // These pointers led into the block or the external pixels. With the layer table null,
    // get_rows returns null instead of a stale row.
    pixels = nullptr;
    layer_table = nullptr;
    external = false;
}

void space_frame::set_up_rows()
{
    layer_table = reinterpret_cast<uint8_t***>(buffer);
    uint8_t** p = reinterpret_cast<uint8_t**>(buffer) + info.layers.size();
    // First pass: each layer gets its own slice of the pointer area, margin rows included.
    for (size_t i = 0; i < info.layers.size(); ++i) {
        layer_table[i] = p;
        p += rows_with_margins(info, info.layers[i]);
    }
    for (size_t i = 0; i < info.layers.size(); ++i) {
        const layer_info& layer = info.layers[i];
        // Moves the layer's base past its top margin rows, so that index 0 is the first visible
        // row. With a top inset of 2, offset 100 and row_bytes 40, row -2 lies at 100 - 80 = 20.
        layer_table[i] += info.insets.top;
        int32_t last = get_adj_height(info.height, layer) + info.insets.bottom;
        for (int32_t k = -info.insets.top; k < last; ++k)
            layer_table[i][k] = pixels + layer.offset + static_cast<int64_t>(k) * layer.row_bytes;
    }
}

void space_frame::assign(const space_frame& other)
{
    require_allocated(other, "assign");
    if (!allocated)
        allocate(allocator, nullptr);
    // Copies bytes in storage order without comparing geometries, so the picture carries over only
    // between equal layouts. The smaller size bounds the copy.
    std::memcpy(pixels, other.pixels, static_cast<size_t>(std::min(get_data_size(), other.get_data_size())));
    time = other.time;
}

// Compares every visible sample of every layer (the sample step is honoured, so interleaved
// layers are compared whole).
bool space_frame::same_content(const space_frame& other) const
{
    // Insets and row distances are left out of the comparison, so frames with different margins
    // can still be equal.
    const space_frame_info& a = info;
    const space_frame_info& b = other.info;
    if (a.width != b.width || a.height != b.height || a.extra != b.extra || a.type != b.type ||
        a.layers.size() != b.layers.size())
        return false;
    for (size_t l = 0; l < a.layers.size(); ++l) {
        const layer_info& la = a.layers[l];
        const layer_info& lb = b.layers[l];
        if (la.h_sub != lb.h_sub || la.v_sub != lb.v_sub || la.skip != lb.skip)
            return false;
    }
    // Without pixels there is nothing to compare, so even two unallocated frames of equal geometry
    // count as different.
    if (!allocated || !other.allocated)
        return false;
    for (size_t l = 0; l < a.layers.size(); ++l) {
        const layer_info& layer = a.layers[l];
        int32_t rows = get_adj_height(a.height, layer);
        int32_t samples = (a.width + layer.h_sub - 1) / layer.h_sub;
        for (int32_t m = 0; m < rows; ++m) {
            const uint8_t* ra = layer_table[l][m];
            const uint8_t* rb = other.layer_table[l][m];
            for (int32_t x = 0; x < samples; ++x)
                if (ra[x * layer.skip] != rb[x * layer.skip])
                    return false;
        }
    }
    return true;
}

void space_frame::copy_from(space_frame& dst, const space_frame& src, bool by_rows)
{
    copy_rows(dst, src, 0, dst.info.height, by_rows);
}

void space_frame::copy_alpha(space_frame& dst, const space_frame& src, int32_t start, int32_t end)
{
    if (!dst.info.has_alpha())
        return;
    // Alpha is taken as layer 3 at full resolution: picture rows and columns index it directly,
    // without subsampling.
    const layer_info& alpha = dst.info.layers[3];
    bool source_alpha = src.info.has_alpha();
    const size_t width = static_cast<size_t>(dst.info.width);
    for (int32_t r = start; r < end; ++r) {
        uint8_t* out = dst.layer_table[3][r];
        const uint8_t* in = source_alpha ? src.layer_table[3][r] : nullptr;
        int16_t in_skip = source_alpha ? src.info.layers[3].skip : 0;
        // A planar alpha layer (every frame the colour conversions make) is a row copy or
        // fill; a sample at a time cost as much as the conversion it follows.
        if (alpha.skip == 1 && (!in || in_skip == 1)) {
            if (in)
                std::memcpy(out, in, width);
            else
                std::memset(out, 255, width);
            continue;
        }
        for (int32_t x = 0; x < dst.info.width; ++x)
            out[x * alpha.skip] = in ? in[x * in_skip] : 255;
    }
}

// Frames of other sizes, or a source without the destination's colour layers, are refused:
// the copy would read or write outside the frames.
void space_frame::copy_rows(space_frame& dst, const space_frame& src, int32_t start, int32_t end, bool /*by_rows*/)
{
    require_allocated(dst, "copy_rows");
    require_allocated(src, "copy_rows");
    const space_frame_info& d = dst.info;
    const space_frame_info& s = src.info;
    if (d.insets == s.insets && start == 0 && end == d.height) {
        int32_t n = std::min(d.data_size, s.data_size);
        // With 300 source bytes and 400 in the destination, the last 100 bytes become 255.
        std::memcpy(dst.pixels, src.pixels, static_cast<size_t>(n));
        if (d.data_size > n)
            std::memset(dst.pixels + n, 255, static_cast<size_t>(d.data_size - n));
        return;
    }
    int32_t colour_layers = d.get_layer_count(true);
    bool fits = d.width == s.width && d.height == s.height && start >= 0 && start <= end && end <= d.height &&
                s.get_layer_count(true) >= colour_layers;
    // The layer count is tested first, because this loop indexes the source's layers by the
    // destination's count.
    for (int32_t i = 0; fits && i < colour_layers; ++i)
        fits = d.layers[i].h_sub == s.layers[i].h_sub && d.layers[i].v_sub == s.layers[i].v_sub;
    if (!fits)
        KX_THROW(video_exception, -50, "space_frame",
                 "space_frame::copy_rows: cannot copy rows %ld to %ld of a %dx%d frame of %d layers into a %dx%d "
                 "frame of %d layers",
                 static_cast<long>(start), static_cast<long>(end), s.width, s.height, static_cast<int>(s.layers.size()),
                 d.width, d.height, static_cast<int>(d.layers.size()));
    copy_alpha(dst, src, start, end);
    for (int32_t i = 0; i < colour_layers; ++i) {
        const layer_info& out = d.layers[i];
        const layer_info& in = s.layers[i];
        // A subsampled layer of an odd-sized frame has a last row and column that cover a
        // single picture row or column: the counts round up, as the layout does.
        int32_t samples = (d.width + out.h_sub - 1) / out.h_sub;
        int32_t last = (end + out.v_sub - 1) / out.v_sub;
        // The first row rounds down and the last rounds up, so strips may share a row: with v_sub
        // 2, picture rows 1 to 3 copy layer rows 0 and 1, and rows 3 to 5 copy 1 and 2.
        for (int32_t r = start / out.v_sub; r < last; ++r) {
            uint8_t* to = dst.layer_table[i][r];
            const uint8_t* from = src.layer_table[i][r];
            if (out.skip == 1 && in.skip == 1) {
                std::memcpy(to, from, static_cast<size_t>(samples));
            } else {
                // Each side advances by its own step, which lets interleaved and planar layers be
                // copied into each other.
                for (int32_t x = 0; x < samples; ++x)
                    to[x * out.skip] = from[x * in.skip];
            }
        }
    }
}

void space_frame_copy_row(uint8_t* dst, const uint8_t* src, int32_t length)
{
    // The order matters when the ranges overlap: with dst one byte after src, 1 2 3 4 and length 3
    // become 1 1 1 1.
    for (int32_t i = 0; i < length; ++i)
        dst[i] = src[i];
}

void space_frame_fill_row(uint8_t* row, uint8_t value, int32_t length, int32_t step)
{
    // A step of 0 would never reach the end of the row.
    KX_REQUIRE(step >= 1, "space_frame");
    // The length counts bytes, not samples: length 12 with step 4 writes positions 0, 4 and 8.
    for (int32_t i = 0; i < length; i += step)
        row[i] = value;
}
