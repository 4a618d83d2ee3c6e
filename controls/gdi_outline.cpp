/*
 * Inverts the pixels along a shape's edge wherever an 8 by 8 pattern has a set bit.
 * gdi_xor_frame_shape checks the port and then takes one of two routes: a rectangle goes to a loop
 * that walks its four edges directly, while an oval or polygon is first marked in a byte map the
 * size of the port and flipped from there. Both routes fetch the pattern from the resource file on
 * each call and anchor it to the port's pixels, not to the shape, so a moved shape shows a
 * different part of it.
 */
#include "controls/gdi_outline.h"

#include "base/text_res.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_resources.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// 'PAT#', the pattern lists' resource type.
constexpr tb_ostype pattern_list_type = tb_ostype(uint32_t('P') << 24 | uint32_t('A') << 16 | uint32_t('T') << 8 | '#');

// Nothing is checked here, so callers test x and y against the port first. At four bytes a pixel
// and 1024 bytes a row, (3, 2) lies 2 * 1024 + 12 = 2060 bytes from the base.
uint8_t* outline_pixel(qt_gworld w, int32_t x, int32_t y)
{
    return qt_gworld_base(w) + static_cast<ptrdiff_t>(y) * qt_gworld_row_bytes(w) + x * 4;
}

// The pattern list of the application's resource file, looked up with that file current.
bool pattern_list(int16_t list_id, std::vector<uint8_t>* out)
{
    if (app_res_open() != 0 || app_res_file() <= 0)
        return false;
    const int16_t saved = tb_res_current();
    tb_res_use(app_res_file());
    tb_handle h = tb_get1_resource(pattern_list_type, list_id);
    // The caller's resource file is made current again before the result is tested, so the failing
    // return restores it too.
    tb_res_use(saved);
    if (!h)
        return false;
    const int32_t size = tb_get_handle_size(h);
    *out = size > 0 ? std::vector<uint8_t>(*h, *h + size) : std::vector<uint8_t>();
    // The bytes were copied out above because the handle must not be read after its release.
    tb_release_resource(h);
    return true;
}

}  // namespace

bool res_get_pattern(uint8_t pattern[8], int16_t list_id, int16_t index)
{
    // Filled before anything can fail, so each early return leaves a solid pattern.
    // gdi_xor_frame_shape ignores the result and relies on this.
    std::memset(pattern, 0xFF, 8);
    std::vector<uint8_t> list;
    if (!pattern_list(list_id, &list))
        return false;
    if (list.size() < 2)
        return false;
    const int32_t count = list[0] << 8 | list[1];
    // After the two count bytes come eight bytes a pattern: index 3 needs 2 + 3 * 8 = 26 bytes and
    // is copied from offset 18. The size is tested as well as the count, since a list may claim
    // more patterns than it holds.
    if (index < 1 || index > count || list.size() < 2 + static_cast<size_t>(index) * 8)
        return false;
    std::memcpy(pattern, list.data() + 2 + static_cast<size_t>(index - 1) * 8, 8);
    return true;
}

namespace {

// The outline's pixels, each once: a pixel met twice would be put back by the second XOR.
class outline {
public:
    // Neither size may be negative, as the casts would turn it into a huge allocation.
    outline(int32_t width, int32_t height) : width_(width), height_(height), seen_(size_t(width) * size_t(height)) {}
    void add(int32_t x, int32_t y)
    {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            seen_[size_t(y) * size_t(width_) + size_t(x)] = 1;
    }
    void add_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        // One step for each pixel of the longer axis, so the line has no gaps. From (0, 0) to (4,
        // 2) there are 4 steps and y runs 0, 0, 1, 1, 2. When both ends coincide, steps is 0 and
        // the single point is added without dividing.
        const int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int32_t i = 0; i <= steps; ++i)
            add(steps ? x0 + (x1 - x0) * i / steps : x0, steps ? y0 + (y1 - y0) * i / steps : y0);
    }
    void apply(qt_gworld port, const uint8_t pattern[8]) const
    {
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                // The pattern repeats every 8 pixels with its high bit leftmost: pixel (10, 9)
                // tests row 1 against 0x80 >> 2 = 0x20.
                if (!seen_[size_t(y) * size_t(width_) + size_t(x)] || !(pattern[y & 7] & (0x80 >> (x & 7))))
                    continue;
                uint8_t* p = outline_pixel(port, x, y);
                // Only the three colour bytes are flipped; byte 0 of the pixel keeps its value.
                p[1] ^= 0xFF;
                p[2] ^= 0xFF;
                p[3] ^= 0xFF;
            }
        }
    }

private:
    int32_t width_, height_;
    std::vector<uint8_t> seen_;
};

}  // namespace

namespace {

// A rectangle's frame: its pixels visited once each, row by row for the top and bottom edges
// and column by column between them, so nothing the size of the port is walked.
void xor_rect_frame(qt_gworld port, int32_t top, int32_t left, int32_t bottom, int32_t right, const uint8_t pattern[8])
{
    const qt_rect b = qt_gworld_bounds(port);
    const int32_t width = b.right - b.left, height = b.bottom - b.top;
    auto flip = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= width || y >= height || !(pattern[y & 7] & (0x80 >> (x & 7))))
            return;
        uint8_t* p = outline_pixel(port, x, y);
        p[1] ^= 0xFF;
        p[2] ^= 0xFF;
        p[3] ^= 0xFF;
    };
    for (int32_t x = left; x < right; ++x) {
        flip(x, top);
        // right and bottom are exclusive, so the last row is bottom - 1. In a rectangle one pixel
        // high it is also the top row, and a second flip would erase it.
        if (bottom - 1 != top)
            flip(x, bottom - 1);
    }
    // The corners belong to the rows above, so the sides skip the first and last row. A rectangle
    // 4 wide and 3 high flips 4 + 4 + 2 = 10 pixels.
    for (int32_t y = top + 1; y < bottom - 1; ++y) {
        flip(left, y);
        if (right - 1 != left)
            flip(right - 1, y);
    }
}

}  // namespace

void gdi_xor_frame_shape(qt_gworld port, int16_t kind, const std::vector<gdi_point>& points, int16_t pattern_index)
{
    // The pixel arithmetic assumes four bytes a pixel, hence the depth test.
    if (!port || qt_gworld_depth(port) != 32 || points.empty())
        return;
    if (kind == shape_rect) {
        if (points.size() < 2 || points[1].h <= points[0].h || points[1].v <= points[0].v)
            return;
        uint8_t pattern[8];
        res_get_pattern(pattern, 140, pattern_index);
        xor_rect_frame(port, points[0].v, points[0].h, points[1].v, points[1].h, pattern);
        return;
    }
    const qt_rect b = qt_gworld_bounds(port);
    outline shape(b.right - b.left, b.bottom - b.top);
    if (kind == shape_rect || kind == shape_oval) {
        if (points.size() < 2)
            return;
        const int32_t top = points[0].v, left = points[0].h, bottom = points[1].v, right = points[1].h;
        if (right <= left || bottom <= top)
            return;
        if (kind == shape_rect) {
            shape.add_line(left, top, right - 1, top);
            shape.add_line(right - 1, top, right - 1, bottom - 1);
            shape.add_line(right - 1, bottom - 1, left, bottom - 1);
            shape.add_line(left, bottom - 1, left, top);
        } else {
            // Centre and radii are measured between the first and last pixel inside: left 10 and
            // right 21 give cx 15 and rx 5, reaching from 10 to 20.
            const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
            const double rx = (right - left - 1) / 2.0, ry = (bottom - top - 1) / 2.0;
            // Enough samples that neighbours lie less than a pixel apart, leaving no gaps. Many
            // round to the same pixel, which the map absorbs.
            const int32_t steps = 4 * (right - left + bottom - top);
            for (int32_t i = 0; i < steps; ++i) {
                const double t = 2 * 3.14159265358979 * i / steps;
                shape.add(static_cast<int32_t>(std::lround(cx + rx * std::cos(t))),
                          static_cast<int32_t>(std::lround(cy + ry * std::sin(t))));
            }
        }
    } else if (kind == shape_polygon) {
        // The remainder joins the last point back to the first. Corners shared by two sides are
        // marked twice but flipped once, and a single point gives one pixel.
        for (size_t i = 0; i < points.size(); ++i) {
            const gdi_point& a = points[i];
            const gdi_point& c = points[(i + 1) % points.size()];
            shape.add_line(a.h, a.v, c.h, c.v);
        }
    } else {
        return;
    }
    uint8_t pattern[8];
    res_get_pattern(pattern, 140, pattern_index);
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(port);
    shape.apply(port, pattern);
    qt_set_gworld(saved);
}
