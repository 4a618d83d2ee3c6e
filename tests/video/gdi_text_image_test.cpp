#include "video/gdi_text_image.h"

#include "framework/video_gworld.h"
#include "platform/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

struct image {
    qt_gworld world = nullptr;
    image(int16_t width, int16_t height, int16_t depth = 32)
    {
        EXPECT_EQ(video_new_gworld(&world, qt_rect{0, 0, height, width}, depth, nullptr), 0);
    }
    ~image() { video_dispose_gworld(&world); }
    const uint8_t* pixel(int x, int y) const
    {
        return qt_gworld_base(world) + int64_t(y) * qt_gworld_row_bytes(world) + x * 4;
    }
    bool ink(int x, int y) const { return pixel(x, y)[1] < 128; }  // pad, red, green, blue
    int width() const { return qt_rect_width(qt_gworld_bounds(world)); }
    int height() const { return qt_gworld_bounds(world).bottom; }
};

// The inked area of an image: its columns and the bands of rows that hold ink (the lines).
struct ink_box {
    int left = 1 << 30, right = -1;
    std::vector<std::pair<int, int>> bands;  // first and last row of each band
    bool empty() const { return right < 0; }
};

ink_box ink_of(const image& img)
{
    ink_box box;
    bool in_band = false;
    for (int y = 0; y < img.height(); ++y) {
        bool row_ink = false;
        for (int x = 0; x < img.width(); ++x) {
            if (!img.ink(x, y)) continue;
            row_ink = true;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
        }
        if (row_ink && !in_band) box.bands.push_back({y, y});
        if (row_ink) box.bands.back().second = y;
        in_band = row_ink;
    }
    return box;
}

int text_width(const char* text, int16_t height)
{
    support_font* font = WINAPI_CreateFont(height, 0, 0);
    int width = support_font_text_width(font, text, int32_t(std::strlen(text)));
    WINAPI_DeleteFont(font);
    return width;
}

TEST(gdi_text_image, a_line_is_placed_by_its_justification_inside_the_margin)
{
    // Rectangle 20..180 across, margin 10: the inset runs from 25 to 175.
    const char* text = "Zentrel";
    int width = text_width(text, 16);
    struct row {
        int16_t justification;
        int expected_left;  // where the line's box starts
    } rows[] = {
        {gdi_text_left, 25},
        {gdi_text_left_too, 25},
        {gdi_text_right, 175 - width},
        // Centred: half the margin right of the exact centre of the inset.
        {gdi_text_centre, 25 + 150 / 2 - width / 2 + 5},
    };
    for (const row& r : rows) {
        image img(200, 60);
        ASSERT_EQ(gdi_render_text_image(img.world, text, qt_rect{0, 20, 60, 180}, 10, r.justification, 0, 16), 0);
        ink_box box = ink_of(img);
        ASSERT_FALSE(box.empty()) << r.justification;
        ASSERT_EQ(box.bands.size(), 1u);
        // Glyphs sit within a pixel or two of their advance box.
        EXPECT_NEAR(box.left, r.expected_left, 2) << r.justification;
        EXPECT_NEAR(box.right, r.expected_left + width, 3) << r.justification;
        EXPECT_GE(box.bands[0].first, 5);  // below the inset top
    }
    image img(200, 60);
    EXPECT_EQ(gdi_render_text_image(img.world, text, qt_rect{0, 20, 60, 180}, 10, 7, 0, 16), 0);
    EXPECT_TRUE(ink_of(img).empty()) << "an unknown justification draws no line";
}

TEST(gdi_text_image, text_wraps_at_blanks_and_line_breaks_and_words_wider_than_a_line_are_broken)
{
    // One word two and a bit lines wide (a line holds 90 pixels).
    std::string word(2 * (90 / text_width("m", 14)) + 1, 'm');
    struct row {
        const char* text;
        size_t lines;
    } rows[] = {
        {"one two three four five six", 3},      // wrapped at blanks
        {"one\ntwo\r\nthree\rfour", 4},           // a CR LF pair is one break
        {"  lead  in  ", 1},
        {word.c_str(), 3},
        {"trailing newline\n", 1},
        {"", 0},
    };
    for (const row& r : rows) {
        image img(100, 200);
        ASSERT_EQ(gdi_render_text_image(img.world, r.text, qt_rect{0, 0, 200, 100}, 10, gdi_text_left, 0, 14), 0)
            << r.text;
        ink_box box = ink_of(img);
        EXPECT_EQ(box.bands.size(), r.lines) << r.text;
        if (!box.empty()) {
            EXPECT_GE(box.left, 4) << r.text;
            EXPECT_LE(box.right, 95) << r.text << ": no line runs past the inset";
        }
    }
}

TEST(gdi_text_image, text_that_needs_more_lines_than_the_rectangle_holds_is_refused)
{
    image img(100, 40);
    std::vector<uint8_t> before(qt_gworld_base(img.world),
                                qt_gworld_base(img.world) + qt_gworld_row_bytes(img.world) * 40);
    EXPECT_EQ(gdi_render_text_image(img.world, "one\ntwo\nthree\nfour", qt_rect{0, 0, 40, 100}, 4, gdi_text_left, 0, 14),
              -1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), qt_gworld_base(img.world))) << "the image is left as it was";
    // Two lines of this height fit the same rectangle.
    EXPECT_EQ(gdi_render_text_image(img.world, "one\ntwo", qt_rect{0, 0, 40, 100}, 4, gdi_text_left, 0, 14), 0);
}

TEST(gdi_text_image, images_and_rectangles_it_cannot_draw_into_are_refused)
{
    image deep(50, 20);
    image shallow(50, 20, 16);
    EXPECT_EQ(gdi_render_text_image(nullptr, "x", qt_rect{0, 0, 20, 50}, 0, 1, 0, 12), -50);
    EXPECT_EQ(gdi_render_text_image(deep.world, nullptr, qt_rect{0, 0, 20, 50}, 0, 1, 0, 12), -50);
    EXPECT_EQ(gdi_render_text_image(shallow.world, "x", qt_rect{0, 0, 20, 50}, 0, 1, 0, 12), -50);
    EXPECT_EQ(gdi_render_text_image(deep.world, "x", qt_rect{0, 0, 21, 50}, 0, 1, 0, 12), -50);
    EXPECT_EQ(gdi_render_text_image(deep.world, "x", qt_rect{0, -1, 20, 50}, 0, 1, 0, 12), -50);
    EXPECT_EQ(gdi_render_text_image(deep.world, "x", qt_rect{0, 0, 20, 51}, 0, 1, 0, 12), -50);
    // A rectangle narrower than any character still ends (one character a line until full).
    EXPECT_EQ(gdi_render_text_image(deep.world, "xxxxxxxx", qt_rect{0, 0, 20, 2}, 0, 1, 0, 12), -1);
}

}  // namespace TEST_FILE_NAMESPACE
