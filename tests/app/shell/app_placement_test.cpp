/*
 * Checks what happens to a saved window rectangle before it is used: it is read from a line of
 * text, moved onto a screen that exists, with or without its decoration, and a child window's
 * corner is held inside the client area. Each test runs a table of rows and compares the results
 * with the values expected. Rectangles hold left, top, right and bottom, so a width is right minus
 * left.
 */
#include "app/shell/app_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace TEST_FILE_NAMESPACE {

bool same(const w32_rect& a, const w32_rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(placement, a_stored_placement_is_read_only_when_every_value_is_sane)
{
    struct row {
        const char* text;
        bool read;
        // Compared only when read is true; refused rows leave it empty.
        w32_rect rect;
    } rows[] = {
        {"frame 10 20 810 620\n", true, {10, 20, 810, 620}},
        {"frame -1200 0 -400 600", true, {-1200, 0, -400, 600}},
        {"frame 10 20 10 620", false, {}},              // no width
        {"frame 810 20 10 620", false, {}},             // negative width
        {"frame 0 0 40000 600", false, {}},             // past 32,767
        {"frame -32767 0 32767 600", false, {}},        // a width past 32,767
        {"frame 10 20 810", false, {}},                 // a value missing
        {"frame 10 20 810 620 7", false, {}},           // one too many
        {"frame 10 20 810 620 edges 1 20 1 5", true, {10, 20, 810, 620}},
        {"frame 10 20 810 620 edges 1 20 1", false, {}},       // an edge missing
        {"frame 10 20 810 620 edges 1 20 1 5 6", false, {}},   // one too many
        {"frame 10 20 810 620 edges 1 -20 1 5", false, {}},    // a negative edge
        {"frame 10 20 810 620 edges 1 2000 1 5", false, {}},   // past any decoration
        {"frame 10 20 810 620 borders 1 20 1 5", false, {}},
        {"frame 10 twenty 810 620", false, {}},
        {"window 10 20 810 620", false, {}},
        {"frame 99999999999999999999 0 1 1", false, {}},
        {"", false, {}},
    };
    for (const row& r : rows) {
        // The 1, 2, 3, 4 are a marker: a refused text must leave the caller's rectangle as it was,
        // with no value written before the bad one was met.
        w32_rect out{1, 2, 3, 4};
        EXPECT_EQ(placement_parse(r.text, &out), r.read) << r.text;
        EXPECT_TRUE(same(out, r.read ? r.rect : w32_rect{1, 2, 3, 4})) << r.text;
    }
    w32_rect back{};
    // The nines show that a text without edges sets the caller's edges to zero instead of leaving
    // them alone.
    w32_rect edges{9, 9, 9, 9};
    ASSERT_TRUE(placement_parse(placement_format(w32_rect{-5, 6, 700, 800}), &back, &edges));
    EXPECT_TRUE(same(back, w32_rect{-5, 6, 700, 800}));
    EXPECT_TRUE(same(edges, w32_rect{}));
    ASSERT_TRUE(placement_parse(placement_format(w32_rect{-5, 6, 700, 800}, w32_rect{1, 20, 2, 5}), &back, &edges));
    EXPECT_TRUE(same(edges, w32_rect{1, 20, 2, 5}));
}

// The decoration round the content (a 20-pixel caption, thin borders) comes onto the screen
// with it: a content rectangle at the screen's top or bottom edge moves in by the decoration.
TEST(placement, the_frame_with_its_caption_and_borders_comes_onto_the_screen)
{
    const std::vector<w32_rect> screens = {{0, 0, 1024, 768}};
    const w32_rect edges{1, 20, 1, 5};
    struct row {
        const char* what;
        w32_rect saved, edges, placed;
    } rows[] = {
        {"within the screen", {100, 100, 600, 400}, edges, {100, 100, 600, 400}},
        {"content at the top edge", {100, 0, 600, 400}, edges, {100, 20, 600, 420}},
        {"content at the bottom right corner", {524, 468, 1024, 768}, edges, {523, 463, 1023, 763}},
        {"off every screen", {5000, 4000, 5700, 4500}, edges, {323, 263, 1023, 763}},
        {"as large as the screen", {0, 0, 1024, 768}, edges, {1, 20, 1023, 763}},
        {"no decoration kept", {100, 0, 600, 400}, {}, {100, 0, 600, 400}},
    };
    // In the bottom right row the outer frame is 523, 448 to 1025, 773: one past the right and
    // five past the bottom, so the content moves to 523, 463. A frame larger than the screen is
    // cut: 1024 by 768 of content becomes 1022 by 743.
    for (const row& r : rows)
        EXPECT_TRUE(same(placement_fit_frame(r.saved, r.edges, screens), r.placed)) << r.what;
}

TEST(placement, a_saved_rectangle_comes_back_onto_a_screen_that_exists)
{
    const std::vector<w32_rect> screens = {{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};
    struct row {
        const char* what;
        w32_rect saved;
        w32_rect placed;
    } rows[] = {
        {"on the first screen", {100, 100, 900, 700}, {100, 100, 900, 700}},
        {"mostly on the second screen", {1200, 50, 2000, 650}, {1280, 50, 2080, 650}},
        {"off every screen, as from a screen now gone", {5000, 3000, 5800, 3600}, {480, 424, 1280, 1024}},
        {"left of every screen", {-3000, 100, -2200, 700}, {0, 100, 800, 700}},
        {"larger than the screen it is on", {-100, -100, 2000, 2000}, {0, 0, 1280, 1024}},
    };
    // The second row has 80 of its 800 columns on the first screen and 720 on the second, so its
    // left edge moves to 1280.
    for (const row& r : rows)
        EXPECT_TRUE(same(placement_clamp_to_screens(r.saved, screens), r.placed)) << r.what;
    // With no screens to go by, the rectangle comes back unchanged.
    EXPECT_TRUE(same(placement_clamp_to_screens(rows[2].saved, {}), rows[2].saved));
}

TEST(placement, a_child_corner_keeps_the_window_inside_the_client)
{
    struct row {
        int32_t x, y, w, h, cw, ch, out_x, out_y;
    } rows[] = {
        {40, 50, 400, 300, 900, 600, 40, 50},
        {30000, 30000, 400, 300, 900, 600, 500, 300},
        {-20, -5, 400, 300, 900, 600, 0, 0},
        {100, 100, 400, 300, 200, 100, 0, 0},  // larger than the client: its corner at the client's
    };
    for (const row& r : rows) {
        int32_t x = r.x, y = r.y;
        // The corner is changed in place: 30000 becomes 900 - 400 = 500 across and 600 - 300 = 300
        // down. For the larger window 200 - 400 is negative, and zero wins.
        placement_clamp_child(&x, &y, r.w, r.h, r.cw, r.ch);
        EXPECT_EQ(x, r.out_x);
        EXPECT_EQ(y, r.out_y);
    }
}

}  // namespace TEST_FILE_NAMESPACE
