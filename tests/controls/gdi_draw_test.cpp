// The drawing routines on a port, checked by its pixels.
#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"
#include "platform/support/support_dc.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Pixels read back as 0xRRGGBB with eight bits a component, while ui_rgb holds sixteen: 0xFFFF
// comes back as FF and 0x8000 as 80.
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t dark = 0x2E2E2E;  // colour 4
constexpr uint32_t black = 0x000000;
constexpr uint32_t grey = 0x808080;
constexpr ui_rgb red{0xFFFF, 0, 0};

// A port made current for one test, on a grey background, forgotten at the end.
class port_test : public ::testing::Test {
protected:
    // Tests start with a device context; one that needs a port without it, or a fresh picture
    // halfway, calls make again.
    void SetUp() override { make(true); }
    void TearDown() override
    {
        // The port stops being the current one before it is disposed, so no drawing call can reach
        // it afterwards.
        gdi_set_port(nullptr);
        gdi_port_dispose(port_);
    }
    // Replaces the port with a newly painted one, 120 wide and 60 high. On the first call port_ is
    // still null, so gdi_port_dispose has to accept null.
    void make(bool with_dc)
    {
        gdi_set_port(nullptr);
        gdi_port_dispose(port_);
        port_ = gdi_port_new(120, 60, with_dc);
        ASSERT_NE(port_, nullptr);
        gdi_set_port(port_);
        // Rectangles are given as top, left, bottom, right, so the 60 rows come before the 120
        // columns.
        gdi_paint_rect_color({0, 0, 60, 120}, {0x8000, 0x8000, 0x8000});
        gdi_fore_color({0, 0, 0});
    }
    uint32_t px(int x, int y) const { return gdi_port_pixel(port_, x, y); }
    // The pixels that are neither the background nor white: the ink of text, as a box.
    struct box {
        // Starting values beyond the picture on the wrong side, so the first ink pixel sets all
        // four edges. With no ink they stay as they are, and count is what tells an empty box.
        int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
        int count = 0;
    };
    // The predicate returns nonzero for a pixel that counts as ink. Without one, whatever is
    // neither grey nor white counts.
    box ink(uint32_t (*is)(uint32_t) = nullptr) const
    {
        box b;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x) {
                const uint32_t c = px(x, y);
                if (is ? is(c) == 0 : (c == grey || c == white))
                    continue;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
        return b;
    }
    gdi_port* port_ = nullptr;
};

}  // namespace

TEST_F(port_test, frames_and_bevels_lie_on_the_rectangle_edges_in_their_colours)
{
    // One place with the colour expected there in each of the two frames.
    struct probe {
        int x, y;
        uint32_t light, dark_top;
    };
    // Rectangle top 2, left 3, bottom 10, right 20: lines on columns 3 and 20, rows 2 and 10.
    const probe probes[] = {
        {20, 5, dark, white},  {10, 10, dark, white}, {3, 5, white, dark},   {10, 2, white, dark},
        {20, 2, white, dark},  {3, 10, white, dark},  {20, 10, dark, white}, {4, 5, grey, grey},
        {21, 5, grey, grey},   {10, 11, grey, grey},  {10, 1, grey, grey},
    };
    // The second frame is the first moved 30 columns right, so one table serves both. The corners
    // (20, 2) and (3, 10) take the colour of the top and left lines, while (20, 10) takes that of
    // the right and bottom.
    gdi_draw_frame_light_top({2, 3, 10, 20});
    gdi_draw_frame_dark_top({2, 33, 10, 50});
    for (const probe& p : probes) {
        EXPECT_EQ(px(p.x, p.y), p.light) << p.x << "," << p.y;
        EXPECT_EQ(px(p.x + 30, p.y), p.dark_top) << p.x + 30 << "," << p.y;
    }

    // The dark line lies on row 19, one above the given 20, from column 5 through 15. The white
    // line on row 20 starts one column later, at 6, so (5, 20) stays grey.
    gdi_draw_bevel(5, 15, 20, false, 1);
    EXPECT_EQ(px(5, 19), dark);
    EXPECT_EQ(px(15, 19), dark);
    EXPECT_EQ(px(16, 19), grey);
    EXPECT_EQ(px(5, 20), grey);
    EXPECT_EQ(px(6, 20), white);
    EXPECT_EQ(px(15, 20), white);
    // With the theme flag: one line in colour 43 of the theme, nothing beneath it.
    gdi_draw_bevel(5, 15, 30, true, 2);
    EXPECT_EQ(px(5, 29), 0x143A48u);
    EXPECT_EQ(px(10, 30), grey);
    gdi_draw_bevel(5, 15, 40, true, 1);
    EXPECT_EQ(px(5, 39), black);
}

TEST_F(port_test, the_progress_bar_fills_its_share_and_clamps_the_fraction)
{
    constexpr uint32_t filled = 0x62E6EF;  // colour 82
    struct row {
        float fraction;
        int y;
        uint32_t at_1, at_49, at_50, at_51, at_98, at_99;
    };
    // At 0.5 of a width of 100 the split falls on column 50: fill up to 49, background at 50, dark
    // from 51. The negative fraction gives the same picture as 0.
    const row rows[] = {
        {0.5f, 0, filled, filled, grey, black, black, black},  // x = 50: column 50 is left alone
        // x = 100: the filled part runs to the right edge, over the frame's last column.
        {1.5f, 12, filled, filled, filled, filled, filled, filled},
        {0.0f, 24, black, black, black, black, black, black},
        {-1.0f, 36, black, black, black, black, black, black},
    };
    // Bars are 10 rows high and start 12 apart, so none draws over another. Column 100 stays grey
    // because right is exclusive.
    for (const row& r : rows) {
        gdi_draw_progress_bar({r.y, 0, r.y + 10, 100}, r.fraction);
        const int mid = r.y + 5;
        EXPECT_EQ(px(0, mid), black) << r.fraction;
        EXPECT_EQ(px(99, mid), r.at_99) << r.fraction;
        // The frame's top and bottom rows stay black at every fraction, even at the full one,
        // where the fill covers the right column.
        EXPECT_EQ(px(50, r.y), black) << r.fraction;
        EXPECT_EQ(px(50, r.y + 9), black) << r.fraction;
        EXPECT_EQ(px(1, mid), r.at_1) << r.fraction;
        EXPECT_EQ(px(49, mid), r.at_49) << r.fraction;
        EXPECT_EQ(px(50, mid), r.at_50) << r.fraction;
        EXPECT_EQ(px(51, mid), r.at_51) << r.fraction;
        EXPECT_EQ(px(98, mid), r.at_98) << r.fraction;
        EXPECT_EQ(px(100, mid), grey) << r.fraction;
    }
}

TEST_F(port_test, clipping_nests_and_ends_where_it_began)
{
    // The second clip is cut down by the first: rows 20 to 29 and columns 20 to 39 remain. So (39,
    // 29) is the last red pixel and (40, 29) keeps the background.
    gdi_clip_saved outer;
    gdi_clip_begin({10, 10, 30, 40}, &outer);
    gdi_clip_saved inner;
    gdi_clip_begin({20, 20, 50, 100}, &inner);
    gdi_paint_rect_color({0, 0, 60, 120}, red);
    EXPECT_EQ(px(20, 20), 0xFF0000u);
    EXPECT_EQ(px(39, 29), 0xFF0000u);
    EXPECT_EQ(px(40, 29), grey);
    EXPECT_EQ(px(19, 25), grey);
    // Clips end in the reverse order of their beginning. Ending the inner one brings back the
    // outer, so green reaches (10, 10) but not column 9.
    gdi_clip_end(inner);
    gdi_paint_rect_color({0, 0, 60, 120}, {0, 0xFFFF, 0});
    EXPECT_EQ(px(10, 10), 0x00FF00u);
    EXPECT_EQ(px(9, 10), grey);
    gdi_clip_end(outer);
    gdi_paint_rect_color({0, 0, 1, 1}, {0, 0, 0xFFFF});
    EXPECT_EQ(px(0, 0), 0x0000FFu);
}

TEST_F(port_test, text_is_drawn_at_the_pen_baseline_in_the_foreground_colour_and_clipped)
{
    gdi_text_size(12);
    gdi_set_font_hdc(0);
    gdi_set_transparent(gdi_port_dc(port_));
    gdi_text_color(red);
    gdi_move_to(10, 30);
    gdi_draw_text("HHH");
    // Takes strongly red pixels only, so letter edges blended into the grey do not widen the box.
    // It captures nothing, which lets it convert to the plain function pointer that ink expects.
    auto reddish = [](uint32_t c) -> uint32_t { return (c >> 16) > 0xC0 && ((c >> 8) & 0xFF) < 0x60; };
    const box b = ink(reddish);
    ASSERT_GT(b.count, 0);
    EXPECT_GE(b.left, 10);
    EXPECT_LE(b.bottom, 30) << "capitals stand on the baseline";
    EXPECT_GE(b.top, 30 - 12);
    EXPECT_LE(b.right, 10 + gdi_text_width("HHH"));
    EXPECT_GT(gdi_text_width("HHH"), 10);
    // The run is given as an offset and a length: 2 and 3 pick the HHH out of the middle.
    EXPECT_EQ(gdi_text_run_width("xxHHHyy", 2, 3), gdi_text_width("HHH"));
    EXPECT_EQ(gdi_text_run_width("HHH", 0, 0), 0);

    // A run draws only its first bytes; a null text nothing.
    make(true);
    gdi_set_font_hdc(0);
    gdi_text_color(red);
    gdi_move_to(10, 30);
    gdi_draw_text_run("H and more", 0, 1);
    gdi_draw_text(nullptr);
    EXPECT_LE(ink(reddish).right, 10 + gdi_text_width("H"));

    // Opaque text fills its cell with the port's background colour.
    make(true);
    gdi_set_font_hdc(0);
    gdi_back_color({0, 0, 0xFFFF});
    gdi_move_to(10, 30);
    gdi_draw_text("H");
    // The probe is in the pen's own column, two rows above the baseline: inside the cell but not
    // covered by the letter, so the blue shows.
    EXPECT_EQ(px(10, 30 - 2), 0x0000FFu);
}

TEST_F(port_test, the_font_follows_the_text_size_and_the_style_bits)
{
    // Each change of size or style is followed by gdi_set_font_hdc before anything is measured.
    // Eight wide letters add up small differences between the fonts.
    gdi_text_size(10);
    gdi_set_font_hdc(0);
    const int32_t small = gdi_text_width("MMMMMMMM");
    gdi_set_font_hdc(0x200);
    const int32_t small_bold = gdi_text_width("MMMMMMMM");
    gdi_text_size(14);
    gdi_set_font_hdc(0);
    const int32_t large = gdi_text_width("MMMMMMMM");
    EXPECT_LT(small, small_bold);
    EXPECT_LT(small_bold, large);

    gdi_text_size(12);
    gdi_set_font_hdc(0);
    gdi_move_to(5, 30);
    gdi_draw_text("H H");
    const int plain = ink().count;
    // A fresh port, so that the plain text's ink is not counted again with the underlined text.
    make(true);
    gdi_text_size(12);
    gdi_set_font_hdc(0x800);
    gdi_move_to(5, 30);
    gdi_draw_text("H H");
    const box underlined = ink();
    EXPECT_GT(underlined.count, plain);
    EXPECT_GT(underlined.bottom, 30) << "the underline runs below the baseline";
}

TEST_F(port_test, wrapped_text_breaks_lines_eleven_pixels_apart_inside_its_rectangle)
{
    gdi_text_size(10);
    gdi_set_font_hdc(0);
    gdi_set_transparent(gdi_port_dc(port_));
    gdi_draw_text_wrapped("ab cd", {5, 5, 50, 115});
    const box one = ink();
    ASSERT_GT(one.count, 0);
    EXPECT_LE(one.bottom, 5 + 11 + 3) << "two words that fit stay on line 0";

    make(true);
    gdi_text_size(10);
    gdi_set_font_hdc(0);
    gdi_draw_text_wrapped("ab\rcd", {5, 5, 50, 115});
    const box two = ink();
    EXPECT_GT(two.bottom, 5 + 11 + 3) << "a carriage return starts line 1";
    EXPECT_LE(two.bottom, 5 + 22 + 3);
    EXPECT_GE(two.left, 5);

    // Nothing passes the rectangle's edges.
    make(true);
    gdi_text_size(14);
    gdi_set_font_hdc(0);
    gdi_draw_text_wrapped("Wide words wrap and overflow the bottom of the box", {5, 5, 25, 60});
    const box clipped = ink();
    ASSERT_GT(clipped.count, 0);
    EXPECT_GE(clipped.left, 5);
    EXPECT_LT(clipped.right, 60);
    EXPECT_GE(clipped.top, 5);
    EXPECT_LT(clipped.bottom, 25);
}

TEST_F(port_test, without_a_device_context_only_the_toolbox_half_draws)
{
    make(false);
    gdi_text_size(12);
    gdi_move_to(10, 30);
    gdi_draw_text("HHH");
    EXPECT_EQ(ink().count, 0);
    // The width is still measured from the font number and size, although gdi_draw_text drew
    // nothing; the run width gives 0 instead.
    EXPECT_EQ(gdi_text_width("HHH"), w32_text_width(1, 12, "HHH", 3));
    EXPECT_EQ(gdi_text_run_width("HHH", 0, 3), 0);
    gdi_text_color(red);
    gdi_draw_string("HHH");
    EXPECT_GT(ink().count, 0) << "the toolbox's string drawing needs no device context";
    gdi_draw_progress_bar({40, 0, 50, 100}, 0.5f);
    EXPECT_EQ(px(1, 45), 0x62E6EFu);

    // And with no port at all, nothing is drawn and nothing fails.
    gdi_set_port(nullptr);
    gdi_paint_rect({0, 0, 60, 120});
    gdi_draw_text("x");
    EXPECT_EQ(gdi_text_width("x"), 0);
    EXPECT_EQ(px(1, 45), 0x62E6EFu);
}

}  // namespace TEST_FILE_NAMESPACE
