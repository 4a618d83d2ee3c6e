// Recorded pictures: a frame and a list of filled shapes, each with its colour, drawn in order
// into a 32-bit offscreen buffer. They stand in for the QuickDraw pictures that sprite images
// are compressed from (erase, rectangles, ovals, polygons).
#pragma once

#include "engine/qt_sprite/qt_sprite.h"
#include "platform/quicktime/qt_gworld.h"

#include <cstdint>
#include <vector>

class qt_drawn_picture {
public:
    explicit qt_drawn_picture(const qt_rect& frame) : frame_(frame) {}
    const qt_rect& frame() const { return frame_; }

    void erase_rect(const qt_rect& r, const qt_rgb_color& c) { shapes_.push_back({shape_kind::rect, c, r, {}}); }
    void paint_rect(const qt_rect& r, const qt_rgb_color& c) { shapes_.push_back({shape_kind::rect, c, r, {}}); }
    void paint_oval(const qt_rect& r, const qt_rgb_color& c) { shapes_.push_back({shape_kind::oval, c, r, {}}); }
    // A closed polygon through the points (h across, v down), filled by the even-odd rule.
    void paint_poly(const std::vector<qt_point>& points, const qt_rgb_color& c)
    {
        shapes_.push_back({shape_kind::poly, c, {}, points});
    }

    // Draws every shape into the 32-bit buffer, the frame's top-left at `dest`'s top-left,
    // clipped to `dest` and the buffer. -50 for a buffer of another depth.
    int16_t draw(qt_gworld world, const qt_rect& dest) const;

private:
    enum class shape_kind { rect, oval, poly };
    struct shape {
        shape_kind kind;
        qt_rgb_color color;
        qt_rect rect;
        std::vector<qt_point> points;
    };
    bool covers(const shape& s, double x, double y) const;

    qt_rect frame_;
    std::vector<shape> shapes_;
};
