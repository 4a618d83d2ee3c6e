/*
 * Checks the colour table, the font and cursor number lookups, the split of a progress bar into
 * parts and the placing of wrapped words. The functions get plain values and hand back plain
 * results, so no port is set up, and word widths come from a callback that the test supplies.
 */
#include "controls/gdi_colors.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

TEST(gdi_colors, the_table_follows_the_theme_and_unlisted_slots_are_black)
{
    EXPECT_EQ(ui_color(40, 1), (ui_rgb{0xAD00, 0xAD00, 0xAD00}));
    EXPECT_EQ(ui_color(40, 2), (ui_rgb{0x0B00, 0x3500, 0x4300}));
    EXPECT_EQ(ui_color(82, 1), (ui_rgb{0x6200, 0xE600, 0xEF00}));
    EXPECT_EQ(ui_color(7, 1), (ui_rgb{0, 0, 0}));
    EXPECT_EQ(ui_color(-1, 1), (ui_rgb{0, 0, 0}));
    EXPECT_EQ(ui_color(92, 1), (ui_rgb{0, 0, 0}));
    EXPECT_EQ(ui_rgb_hex(ui_color(2, 1)), 0xCFCFD6u);
    EXPECT_EQ(gdi_text_font(4), 1);
    EXPECT_EQ(gdi_text_font(0), 3);
    EXPECT_EQ(gdi_text_font(22), 22);
    hi_cursor c = hi_cursor::arrow;
    EXPECT_FALSE(hi_cursor_of_kind(7, &c));  // kind 7 leaves the cursor as it is
    EXPECT_TRUE(hi_cursor_of_kind(1005, &c));
    EXPECT_EQ(c, hi_cursor::size_all);
}

TEST(gdi_colors, the_progress_bar_clamps_its_fraction)
{
    const gdi_rect r{0, 0, 10, 100};
    // The fraction 1.5 counts as 1, so the filled part runs to the right edge at 100 and no rest
    // is left.
    gdi_progress_parts full = gdi_progress_bar_parts(r, 1.5f);
    EXPECT_TRUE(full.has_filled);
    EXPECT_EQ(full.filled.right, 100);
    EXPECT_FALSE(full.has_rest);
    gdi_progress_parts none = gdi_progress_bar_parts(r, 0.0f);
    EXPECT_FALSE(none.has_filled);  // only the dark part
    EXPECT_TRUE(none.has_rest);
    EXPECT_EQ(none.rest.left, 1);
}

TEST(gdi_colors, wrapped_words_break_between_words_and_at_carriage_returns)
{
    // Six units a character: "two" with its space takes 24, which puts the second word at 10 + 24.
    const auto width = [](const std::string& s) { return static_cast<int32_t>(s.size()) * 6; };
    const gdi_rect r{0, 10, 100, 70};
    auto words = gdi_wrap_words("two words", r, width);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1].baseline, 11);  // both on line 0
    EXPECT_EQ(words[1].x, 10 + 24);
    words = gdi_wrap_words("one\rtwo", r, width);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1].x, 10);
    EXPECT_EQ(words[1].baseline, 22);
    // Measured from the left edge, 10 + 30 + 30 = 70 equals right, and touching it is enough to
    // wrap.
    words = gdi_wrap_words("aaaa bbbb cccc", r, width);  // 30 + 30 reaches the right edge
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[1].baseline, 22);
    EXPECT_TRUE(gdi_wrap_words(nullptr, r, width).empty());
}

}  // namespace TEST_FILE_NAMESPACE
