// Mapping a 32-bit frame to palette indices through the colour tree, with Floyd–Steinberg
// error diffusion in integer sixteenths. An error larger than its cluster's spread allows is
// dropped, and in animation mode a pixel that barely changed maps from its last colour, so
// still areas keep their indices from frame to frame.
#include "video/quant_context.h"

#include <algorithm>

namespace {

// Each component must already lie in 0..255, or it would spill into its neighbour; the caller
// packs clamped values. 1, 2, 3 gives 0x010203.
uint32_t pack(const int32_t c[3]) { return (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[2]); }

void unpack(uint32_t v, int32_t c[3])
{
    c[0] = int32_t((v >> 16) & 0xFF);
    c[1] = int32_t((v >> 8) & 0xFF);
    c[2] = int32_t(v & 0xFF);
}

// Sizes the frame-wide buffers from the frame; a new size forgets the last frame.
void size_buffers(ob_context& context, const quant_config& config, int32_t columns, int32_t rows)
{
    // The row only grows, but the part in use is cleared for each frame, so no error travels from
    // one frame into the next.
    if (context.error_row.size() < size_t(columns) * 3) context.error_row.resize(size_t(columns) * 3);
    std::fill(context.error_row.begin(), context.error_row.begin() + size_t(columns) * 3, 0);
    std::fill(context.carry, context.carry + 3, 0);
    if (!config.animation) return;
    if (context.previous_width != columns || context.previous_height != rows) {
        context.previous.assign(size_t(columns) * size_t(rows), 0);
        context.previous_written.assign(size_t(columns) * size_t(rows), 0);
        context.previous_width = columns;
        context.previous_height = rows;
        context.previous_valid = false;
    }
}

}  // namespace

// Each pixel is looked up twice: first as it is, to learn how much error its cluster accepts, then
// with that error added, to choose the index.
int16_t ob_write_movie(ob_context& context, const quant_config& config, qt_gworld source, qt_gworld dest)
{
    qt_rect sb = qt_gworld_bounds(source);
    qt_rect db = qt_gworld_bounds(dest);
    int32_t columns = std::min({int32_t(context.frame_rect.right), qt_rect_width(sb), qt_rect_width(db)});
    int32_t rows = std::min({int32_t(context.frame_rect.bottom), qt_rect_height(sb), qt_rect_height(db)});
    if (columns <= 0 || rows <= 0) return 0;
    size_buffers(context, config, columns, rows);

    const uint8_t* src_base = qt_gworld_base(source);
    uint8_t* dst_base = qt_gworld_base(dest);
    size_t src_stride = size_t(qt_gworld_row_bytes(source));
    size_t dst_stride = size_t(qt_gworld_row_bytes(dest));
    const color_tree& tree = *context.tree;
    int32_t* row_error = context.error_row.data();
    int32_t* carry = context.carry;
    const bool animation = config.animation;

    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* src = src_base + size_t(y) * src_stride;
        uint8_t* dst = dst_base + size_t(y) * dst_stride;
        for (int32_t x = 0; x < columns; ++x) {
            // Byte 0 of the four-byte pixel is skipped; bytes 1 to 3 are red, green and blue.
            color_entry c{src[x * 4 + 1], src[x * 4 + 2], src[x * 4 + 3], 1, 1.0f};
            double base = tree.find(c).error_limit_base * config.error_limit_factor;
            double limit = base * base;
            int32_t e[3];
            // Back from sixteenths, with 8 added for rounding: a carry of 100 gives 108 / 16 = 6.
            for (int k = 0; k < 3; ++k) e[k] = (carry[k] + 8) / 16;
            int32_t a[3] = {c.red, c.green, c.blue};
            // Squared lengths are compared, which saves a root. A limit of 0 means no limit, so
            // the error is then added whatever its size.
            if (limit == 0 || double(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) < limit)
                for (int k = 0; k < 3; ++k) a[k] += e[k];
            int32_t a8[3];
            // The lookup needs bytes, but `a` keeps its unclamped value, so what is cut off here
            // still reaches the neighbours through `err`.
            for (int k = 0; k < 3; ++k) a8[k] = std::clamp(a[k], 0, 255);

            bool close = false;
            int32_t p[3] = {0, 0, 0};
            size_t at = size_t(y) * size_t(columns) + size_t(x);
            if (animation && context.previous_valid && context.previous_written[at]) {
                unpack(context.previous[at], p);
                int32_t d = 0;
                for (int k = 0; k < 3; ++k) d += (a8[k] - p[k]) * (a8[k] - p[k]);
                // With the default threshold of 100, a change of 5 in each component (75) is close
                // and one of 6 (108) is not.
                close = d < config.animation_threshold;
            }
            const int32_t* look = close ? p : a8;
            const color_tree::palette_entry& entry =
                tree.find(color_entry{uint8_t(look[0]), uint8_t(look[1]), uint8_t(look[2]), 1, 1.0f});
            int32_t err[3] = {a[0] - entry.color.red, a[1] - entry.color.green, a[2] - entry.color.blue};

            // One row buffer serves two rows: slots right of x still hold what the row above left,
            // slots up to x collect for the row below. An error of 16 sends 7 right, 3 below left,
            // 5 below and 1 below right.
            for (int k = 0; k < 3; ++k) {
                if (x + 1 < columns) {
                    carry[k] = 7 * err[k] + row_error[(x + 1) * 3 + k];
                    row_error[(x + 1) * 3 + k] = err[k];
                } else {
                    // At the row's end the carry takes what slot 0 holds for the next row's first
                    // pixel, and the slot is emptied to collect anew.
                    carry[k] = row_error[k];
                    row_error[k] = 0;
                }
                row_error[x * 3 + k] += 5 * err[k];
                if (x > 0) row_error[(x - 1) * 3 + k] += 3 * err[k];
            }
            dst[x] = uint8_t(entry.index & 0xFF);
            if (animation) {
                // A close pixel keeps its old reference colour, so a slow drift adds up against it
                // until the threshold is reached.
                if (!close) context.previous[at] = pack(a8);
                context.previous_written[at] = 1;
                context.previous_valid = true;
            }
        }
    }
    return 0;
}
