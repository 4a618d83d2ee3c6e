// A port's drawing copied out into a graphics world rectangle by rectangle: each rectangle
// lands at its place with its colours (the port keeps blue-green-red, the world red-green-blue),
// clipped to the port, and nothing outside the rectangles asked for is touched.
#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"
#include "platform/quicktime/qt_gworld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int32_t width = 90, height = 50;
constexpr uint8_t untouched = 0x5A;

// The world's pixel at (x, y) as 0xRRGGBB (pad, red, green, blue in memory).
uint32_t world_pixel(qt_gworld world, int32_t x, int32_t y)
{
    const uint8_t* p = qt_gworld_base(world) + int64_t(y) * qt_gworld_row_bytes(world) + int64_t(x) * 4;
    return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool inside(const gdi_rect& r, int32_t x, int32_t y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

TEST(gdi_port_copy, only_the_rectangles_asked_for_reach_the_world_in_their_colours)
{
    gdi_port* port = gdi_port_new(width, height);
    ASSERT_NE(port, nullptr);
    gdi_port* saved = gdi_set_port(port);
    // A different colour in every pixel: red across, green down, blue from both.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            gdi_paint_rect_color({y, x, y + 1, x + 1}, {uint16_t(x * 0x2A3 & 0xFFFF), uint16_t(y * 0x4F1 & 0xFFFF),
                                                        uint16_t((x * 7 + y * 13) * 0x101 & 0xFFFF)});
    gdi_set_port(saved);

    struct copy_case {
        std::string name;
        std::vector<gdi_rect> rects;
        std::vector<gdi_rect> shown;  // where the port's pixels are expected afterwards
    };
    const std::vector<copy_case> cases = {
        {"one inner rectangle", {{5, 7, 20, 31}}, {{5, 7, 20, 31}}},
        {"two apart", {{0, 0, 3, 4}, {40, 60, 50, 90}}, {{0, 0, 3, 4}, {40, 60, 50, 90}}},
        {"reaching past every edge, clipped", {{-8, -5, 12, 10}, {45, 80, 70, 130}}, {{0, 0, 12, 10}, {45, 80, 50, 90}}},
        {"the whole port", {{0, 0, height, width}}, {{0, 0, height, width}}},
        {"empty and reversed: nothing", {{10, 10, 10, 30}, {30, 40, 20, 20}}, {}},
    };
    for (const copy_case& c : cases) {
        SCOPED_TRACE(c.name);
        qt_gworld world = nullptr;
        const qt_rect bounds{0, 0, int16_t(height), int16_t(width)};
        ASSERT_EQ(qt_new_gworld(&world, 32, &bounds, nullptr, 0), 0);
        for (int32_t y = 0; y < height; ++y)
            std::fill_n(qt_gworld_base(world) + int64_t(y) * qt_gworld_row_bytes(world), width * 4, untouched);
        const qt_gworld before = qt_get_gworld();
        qt_set_gworld(world);
        gdi_port_copy_rects(port, c.rects);
        qt_set_gworld(before);
        int32_t wrong = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                bool shown = false;
                for (const gdi_rect& r : c.shown)
                    shown = shown || inside(r, x, y);
                const uint32_t want = shown ? gdi_port_pixel(port, x, y) : 0x5A5A5Au;
                wrong += world_pixel(world, x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
        qt_dispose_gworld(world);
    }
    gdi_port_dispose(port);
}

}  // namespace TEST_FILE_NAMESPACE
