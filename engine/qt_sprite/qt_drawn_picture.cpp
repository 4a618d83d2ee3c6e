/*
 * Paints a recorded list of filled shapes into a 32-bit pixel buffer. The drawing method clips the
 * destination to the buffer, then walks the shapes in recording order and asks the hit test about
 * each pixel centre, so a later shape overwrites an earlier one. Pixels that no shape covers keep
 * what the buffer held.
 */
#include "engine/qt_sprite/qt_drawn_picture.h"

#include <algorithm>

bool qt_drawn_picture::covers(const shape& s, double x, double y) const
{
    switch (s.kind) {
    case shape_kind::rect:
        return x >= s.rect.left && x < s.rect.right && y >= s.rect.top && y < s.rect.bottom;
    case shape_kind::oval: {
        const double rx = (s.rect.right - s.rect.left) / 2.0, ry = (s.rect.bottom - s.rect.top) / 2.0;
        // A flat or inverted oval covers nothing; returning here also keeps the divisions below
        // away from a zero radius.
        if (rx <= 0 || ry <= 0) return false;
        const double dx = (x - (s.rect.left + rx)) / rx, dy = (y - (s.rect.top + ry)) / ry;
        return dx * dx + dy * dy <= 1.0;
    }
    case shape_kind::poly: {
        bool inside = false;
        const size_t n = s.points.size();
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const qt_point& a = s.points[i];
            const qt_point& b = s.points[j];
            // The half-open test on v counts a vertex shared by two edges once and skips
            // horizontal edges, so b.v - a.v is never zero in the division.
            if ((a.v > y) != (b.v > y) && x < double(b.h - a.h) * (y - a.v) / double(b.v - a.v) + a.h)
                inside = !inside;
        }
        return inside;
    }
    }
    return false;
}

int16_t qt_drawn_picture::draw(qt_gworld world, const qt_rect& dest) const
{
    if (!world || qt_gworld_depth(world) != 32 || qt_gworld_pixel_format(world) != 0) return -50;
    const qt_rect bounds = qt_gworld_bounds(world);
    const int32_t row_bytes = qt_gworld_row_bytes(world);
    uint8_t* base = qt_gworld_base(world);
    const int32_t top = std::max<int32_t>(dest.top, bounds.top), bottom = std::min<int32_t>(dest.bottom, bounds.bottom);
    const int32_t left = std::max<int32_t>(dest.left, bounds.left), right = std::min<int32_t>(dest.right, bounds.right);
    for (const shape& s : shapes_) {
        for (int32_t y = top; y < bottom; ++y) {
            // Shapes are placed in the frame's coordinates, tested at pixel centres.
            const double py = y - dest.top + frame_.top + 0.5;
            uint8_t* row = base + size_t(y - bounds.top) * size_t(row_bytes);
            for (int32_t x = left; x < right; ++x) {
                if (!covers(s, x - dest.left + frame_.left + 0.5, py)) continue;
                uint8_t* p = row + size_t(x - bounds.left) * 4;
                // Bytes are alpha, red, green, blue; a 16-bit channel keeps its high byte, so
                // 0x80FF is stored as 0x80.
                p[0] = 0xFF;
                p[1] = uint8_t(s.color.red >> 8);
                p[2] = uint8_t(s.color.green >> 8);
                p[3] = uint8_t(s.color.blue >> 8);
            }
        }
    }
    return 0;
}
