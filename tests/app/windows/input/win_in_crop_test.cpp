// The crop marquee without a window: drags over a 320 x 240 source shown at 1.0 and at 2.0
// fed by scripted mouse samples and a fake clock; the aspect ratios, the handle zones, the
// cursors, the animation's phases and the XOR outline on a real image; the click gate; and
// where an edit is stored, including an item that cannot store it.
#include "app/windows/input/win_in_crop.h"
#include "platform/quicktime/qt_gworld.h"
#include "video/gdi_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Runs the crop marquee's functions with no window. Each mouse test builds a frame saying where
// the picture lies and how large its source is, and a script whose env() hands the code mouse
// samples and ticks and records what it draws and shows. A click then goes through
// win_in_marq_click, which tracks the script to its release and leaves the crop in source pixels.
// Three coordinate systems meet here: window points are picture points plus (10, 8), and source
// pixels are picture points divided by the scale. The remaining tests call the smaller functions
// directly with tables of cases.
constexpr int16_t pic_left = 10, pic_top = 8;

// Takes its sides in the order top, left, bottom, right, while points in this file are written x
// first. A drag from (20, 30) to (120, 110) is therefore R(30, 20, 110, 120).
kx_rect R(int16_t top, int16_t left, int16_t bottom, int16_t right) { return kx_rect{top, left, bottom, right}; }

bool same(const kx_rect& a, const kx_rect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

::testing::AssertionResult rect_is(const kx_rect& got, const kx_rect& want)
{
    // Returning a result instead of a bool lets a failed EXPECT_TRUE print both rectangles, in the
    // same top, left, bottom, right order that R takes.
    if (same(got, want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.top << ", " << got.left << ", " << got.bottom << ", "
                                         << got.right << ") want (" << want.top << ", " << want.left << ", "
                                         << want.bottom << ", " << want.right << ")";
}

// A 320 x 240 source shown at `scale`, its picture placed at (10, 8) of the window.
win_in_marq_frame frame_at(double scale, bool constrained = false, double ratio = 1.0)
{
    win_in_marq_frame f;
    // At 2.0 this gives (8, 10, 488, 650): the picture grows from its fixed corner while the
    // source size below stays 320 x 240, so the scale is carried only by the relation between the
    // two.
    f.picture = R(pic_top, pic_left, int16_t(pic_top + 240 * scale), int16_t(pic_left + 320 * scale));
    f.source_width = 320;
    f.source_height = 240;
    f.constrained = constrained;
    // The ratio is height over width: 0.5625 is 16:9, and 100 is a rectangle a hundred times
    // taller than wide.
    f.ratio = ratio;
    return f;
}

// The mouse held down at each point (picture coordinates), then released at the last one.
struct script {
    // Samples are kept in window coordinates, as at() makes them; next counts how many the code
    // under test has read, so 0 means that the mouse was never tracked.
    std::vector<win_in_mouse_sample> samples;
    size_t next = 0;
    uint32_t clock = 0;
    std::vector<std::pair<kx_rect, int16_t>> outlines;
    // Starting at -1 tells a size that was never shown from one shown as 0.
    int32_t shown_width = -1, shown_height = -1;
    int32_t status_cleared = 0, redraws = 0;

    static win_in_mouse_sample at(int32_t x, int32_t y, bool down = true)
    {
        return win_in_mouse_sample{int16_t(x + pic_left), int16_t(y + pic_top), down};
    }
    script(std::initializer_list<std::pair<int32_t, int32_t>> points)
    {
        for (auto [x, y] : points)
            samples.push_back(at(x, y));
        // The release carries a position of its own and that position counts: new_backwards has a
        // single sample, already released, and still yields a full rectangle.
        if (!samples.empty())
            samples.back().down = false;
    }
    // The callbacks capture this script by address, so it must outlive the returned env and stay
    // where it is. The handles callback is left unset here; the animation test fills it in itself.
    win_in_marq_env env()
    {
        win_in_marq_env e;
        e.mouse = [this] {
            if (next < samples.size())
                return samples[next++];
            // Once the samples run out the mouse rests at the last point with the button up, so a
            // tracking loop that reads further still sees a release and can end.
            win_in_mouse_sample last = samples.empty() ? win_in_mouse_sample{} : samples.back();
            last.down = false;
            return last;
        };
        // Each reading moves the clock on by one tick, so time passes only as the code asks for it
        // and the animation runs the same on every machine.
        e.ticks = [this] { return clock++; };
        e.outline = [this](const kx_rect& r, int16_t phase) { outlines.push_back({r, phase}); };
        e.show_size = [this](int32_t w, int32_t h) {
            shown_width = w;
            shown_height = h;
        };
        e.clear_status = [this] { ++status_cleared; };
        e.picture_changed = [this] { ++redraws; };
        return e;
    }
};

// One click and what it must leave behind. The crop before and after is in source pixels but the
// mouse points are in picture coordinates, so at 2.0 the points are twice as large as the result.
struct click_case {
    const char* name;
    double scale;
    kx_rect crop;                                      // source pixels before the click
    std::pair<int32_t, int32_t> click;                 // picture coordinates
    std::vector<std::pair<int32_t, int32_t>> moves;    // the last one is the release
    bool constrained;
    double ratio;
    bool stored;
    kx_rect want;
};

// The place of the click picks the action: inside the crop moves it, on a corner handle grows it
// from the opposite corner, elsewhere in the picture draws a new one, and outside the picture does
// nothing.
TEST(win_in_crop, clicks_draw_move_and_grow_the_crop_in_source_pixels)
{
    // A crop of the whole frame counts as no crop when clicked, so a press inside it draws a new
    // rectangle instead of moving it. It is also what remains when growing ends empty, whereas a
    // new drag that ends empty leaves all zeros.
    const kx_rect whole = R(0, 0, 240, 320);
    // In grow_16_9_height_would_leave the top left corner (20, 100) is fixed. At x = 250 the width
    // is 230 and the height 230 * 0.5625 = 129, so the bottom is 229 and fits. At x = 310 the
    // height would be 163 and the bottom 263, beyond 240, so that step is refused and the last
    // good rectangle stays. In drag_16_9_upward the width of 160 alone sets the height of 90; the
    // mouse's y only chooses the direction, giving a top of 200 - 90 = 110.
    const click_case cases[] = {
        {"new_at_1", 1.0, {}, {20, 30}, {{60, 70}, {120, 110}}, false, 1, true, R(30, 20, 110, 120)},
        {"new_at_2_halved", 2.0, {}, {20, 30}, {{60, 70}, {120, 110}}, false, 1, true, R(15, 10, 55, 60)},
        {"new_backwards", 1.0, {}, {120, 110}, {{20, 30}}, false, 1, true, R(30, 20, 110, 120)},
        {"narrower_than_a_source_pixel", 2.0, {}, {20, 30}, {{21, 110}}, false, 1, true, R(0, 0, 0, 0)},
        {"no_move_no_crop", 1.0, {}, {20, 30}, {{20, 30}}, false, 1, true, R(0, 0, 0, 0)},
        {"whole_frame_starts_new", 1.0, whole, {40, 40}, {{80, 90}}, false, 1, true, R(40, 40, 90, 80)},
        {"new_outside_picture_clamped", 1.0, {}, {300, 200}, {{400, 300}}, false, 1, true, R(200, 300, 240, 320)},
        {"move_by_mouse", 1.0, R(50, 50, 100, 100), {70, 70}, {{80, 90}, {90, 100}}, false, 1, true,
         R(80, 70, 130, 120)},
        {"move_stops_at_top_left", 1.0, R(50, 50, 100, 100), {70, 70}, {{-100, -100}}, false, 1, true,
         R(0, 0, 50, 50)},
        {"move_stops_at_bottom_right", 2.0, R(50, 50, 100, 100), {140, 140}, {{900, 900}}, false, 1, true,
         R(190, 270, 240, 320)},
        {"grow_bottom_right", 1.0, R(50, 50, 100, 100), {97, 97}, {{150, 130}}, false, 1, true, R(50, 50, 130, 150)},
        {"grow_top_left_past_fixed", 1.0, R(50, 50, 100, 100), {52, 52}, {{150, 140}}, false, 1, true,
         R(100, 100, 140, 150)},
        {"grow_16_9_height_would_leave", 1.0, R(100, 20, 190, 180), {177, 187}, {{250, 195}, {310, 200}}, true,
         0.5625, true, R(100, 20, 229, 250)},
        {"grow_16_9_refused_at_once", 1.0, R(100, 20, 190, 180), {177, 187}, {{310, 200}}, true, 0.5625, true,
         R(100, 20, 190, 180)},
        {"grow_ends_empty_whole_frame", 1.0, R(50, 50, 100, 100), {52, 52}, {{100, 100}}, false, 1, true, whole},
        {"drag_16_9_upward", 1.0, {}, {100, 200}, {{260, 10}}, true, 0.5625, true, R(110, 100, 200, 260)},
        // A tall custom aspect (1:100): the height passes 16 bits and is refused, not wrapped.
        {"tall_custom_refused", 2.0, {}, {10, 10}, {{500, 20}}, true, 100.0, true, R(0, 0, 0, 0)},
        {"click_outside_picture", 1.0, R(50, 50, 100, 100), {-5, 20}, {{60, 60}}, false, 1, false,
         R(50, 50, 100, 100)},
    };
    for (const click_case& c : cases) {
        // The script starts empty and is filled from the case's vector, so the release has to be
        // marked by hand below; the constructor marks it only for points passed to it.
        script s({});
        for (auto [x, y] : c.moves)
            s.samples.push_back(script::at(x, y));
        s.samples.back().down = false;
        win_in_marq_state state;
        kx_rect crop = c.crop;
        // The press is passed in as an argument and is not part of the script, whose samples begin
        // with the first move after it.
        const bool stored = win_in_marq_click(s.env(), state, frame_at(c.scale, c.constrained, c.ratio), crop,
                                              script::at(c.click.first, c.click.second));
        EXPECT_EQ(stored, c.stored) << c.name;
        EXPECT_TRUE(rect_is(crop, c.want)) << c.name;
        if (!c.stored) {
            // A refused click must leave the samples unread, or it would swallow mouse movement
            // that belongs to something else.
            EXPECT_EQ(s.next, 0u) << c.name << ": the mouse was tracked";
        }
    }
}

TEST(win_in_crop, the_status_line_shows_the_size_in_source_pixels_and_the_outline_erases_itself)
{
    script s({{60, 70}, {120, 110}});
    win_in_marq_state state;
    kx_rect crop{};
    ASSERT_TRUE(win_in_marq_click(s.env(), state, frame_at(2.0), crop, script::at(20, 30)));
    // The drag covers 100 x 80 window pixels, shown as 50 x 40 because the picture is at 2.0.
    EXPECT_EQ(s.shown_width, 50);
    EXPECT_EQ(s.shown_height, 40);
    EXPECT_EQ(s.status_cleared, 1);
    EXPECT_EQ(s.redraws, 1);
    // Every outline drawn during the drag was drawn a second time to take it away, except
    // the one left on screen at release.
    std::vector<std::pair<kx_rect, int16_t>> open;
    // Outlines are XORed, so drawing the same one twice cancels it. Each outline closes an open
    // one with equal rectangle and phase, or else opens a new entry; the phase has to match too,
    // because another pattern would flip other pixels.
    for (const auto& o : s.outlines) {
        auto it = std::find_if(open.begin(), open.end(),
                               [&](const auto& p) { return same(p.first, o.first) && p.second == o.second; });
        if (it != open.end())
            open.erase(it);
        else
            open.push_back(o);
    }
    ASSERT_EQ(open.size(), 1u);
    // The outline is in window coordinates: picture corners (20, 30) and (120, 110) moved by (10,
    // 8).
    EXPECT_TRUE(rect_is(open[0].first, R(38, 30, 118, 130)));
}

TEST(win_in_crop, a_resting_mouse_marches_the_outline_every_six_ticks)
{
    script s({});
    // The mouse never moves, so every redraw here comes from the clock alone.
    for (int i = 0; i < 60; ++i)
        s.samples.push_back(script::at(70, 70));
    s.samples.back().down = false;
    win_in_marq_state state;
    kx_rect crop = R(50, 50, 100, 100);
    ASSERT_TRUE(win_in_marqmove(s.env(), state, frame_at(1.0), crop, script::at(70, 70)));
    std::vector<int16_t> drawn;
    // The first outline at phase 1, then each step: erased at the old phase, drawn at the next.
    for (size_t i = 0; i < s.outlines.size(); i += 2) {
        drawn.push_back(s.outlines[i].second);
        if (i + 1 < s.outlines.size()) {
            EXPECT_EQ(s.outlines[i + 1].second, s.outlines[i].second) << i;
        }
    }
    ASSERT_GE(drawn.size(), 10u);
    // Phases run from 1 to 8 and wrap: the ninth outline, i = 8, is phase 1 again. Phase 0 is not
    // among them, as it means that nothing is on screen.
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(drawn[i], int16_t(i % 8 + 1)) << i;
    EXPECT_TRUE(rect_is(crop, R(50, 50, 100, 100)));
}

// With ratio 100 a width of 490 asks for a height of 49000, which does not fit in 16 bits and
// could wrap to something that looks valid. A refusal returns false and leaves the output as it
// was, which is how a drag keeps its last good rectangle.
TEST(win_in_crop, sized_refuses_rectangles_leaving_the_picture_in_wide_arithmetic)
{
    const win_in_marq_frame tall = frame_at(2.0, true, 100.0);
    kx_rect out = R(1, 2, 3, 4);
    EXPECT_FALSE(win_in_marq_sized(tall, 10, 10, 500, 20, &out));
    EXPECT_TRUE(rect_is(out, R(1, 2, 3, 4)));
    // Here the height would be 3.2e14, past 32 bits as well.
    EXPECT_FALSE(win_in_marq_sized(frame_at(1.0, true, 1e12), 0, 0, 320, 10, &out));
    // A width of 4 gives a height of 400, so the bottom is 410 and still inside the 480 rows
    // shown; the y of 20 does not set the height.
    EXPECT_TRUE(win_in_marq_sized(tall, 10, 10, 14, 20, &out));
    EXPECT_TRUE(rect_is(out, R(10, 10, 410, 14)));
}

TEST(win_in_crop, an_empty_picture_stores_nothing)
{
    win_in_marq_frame f = frame_at(1.0);
    // With no width or height there is no scale to divide by, so the conversion must refuse and
    // leave the rectangle alone.
    f.picture = R(8, 10, 8, 10);
    kx_rect r = R(30, 20, 110, 120);
    EXPECT_FALSE(win_in_marq_to_source(r, f));
    EXPECT_TRUE(rect_is(r, R(30, 20, 110, 120)));
    script s({{120, 110}});
    win_in_marq_state state;
    kx_rect crop = R(1, 1, 2, 2);
    EXPECT_FALSE(win_in_marq_click(s.env(), state, f, crop, script::at(20, 30)));
    EXPECT_TRUE(rect_is(crop, R(1, 1, 2, 2)));
}

// A zone begins one pixel inside the corner and reaches six pixels in: with the corner at (20,
// 10), the points (21, 11) and (26, 16) hit while (20, 10) and (27, 17) miss.
TEST(win_in_crop, handle_zones_at_each_corner_and_one_pixel_outside)
{
    const kx_rect r = R(10, 20, 110, 220);
    struct {
        const char* name;
        int16_t h, v;
        bool hit;
    } cases[] = {
        {"top_left", 21, 11, true},      {"top_left_out", 20, 10, false},
        {"top_left_far", 26, 16, true},  {"top_left_past", 27, 17, false},
        {"top_right", 219, 11, true},    {"top_right_out", 220, 10, false},
        {"bottom_right", 219, 109, true}, {"bottom_right_out", 220, 110, false},
        {"bottom_left", 21, 109, true},  {"bottom_left_out", 20, 110, false},
        {"middle", 120, 60, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win_in_hit_zone(c.h, c.v, r), c.hit) << c.name;
}

// Kinds 1 and 2 take the shape of the view, and a view of kind 7 takes that of the picture, 240 /
// 320 = 0.75. A view of kind 2 falls back to the crop's present shape, 100 / 200 = 0.5. Kinds 3 to
// 6 divide their third number by their second. Free, unknown and zero-sized aspects give 1.0, so
// no case divides by zero.
TEST(win_in_crop, constrain_gives_the_height_to_width_ratio_of_each_kind)
{
    const kx_rect p = R(0, 0, 240, 320);
    const kx_rect crop = R(0, 0, 100, 200);
    const aspect_constraint own{7, 0, 0}, wide{5, 160000, 90000};
    struct {
        const char* name;
        aspect_constraint crop_aspect, view;
        kx_rect picture;
        double want;
    } cases[] = {
        {"kind_0_free", {0, 0, 0}, own, p, 1.0},
        {"kind_1_view_own", {1, 0, 0}, own, p, 0.75},
        {"kind_2_view_own", {2, 0, 0}, own, p, 0.75},
        {"kind_1_view_16_9", {1, 0, 0}, wide, p, 0.5625},
        {"kind_2_view_custom", {2, 0, 0}, {3, 30000, 10000}, p, 1.0 / 3},
        {"kind_1_view_crop_kind", {1, 0, 0}, {2, 0, 0}, p, 0.5},
        {"kind_3_custom", {3, 20000, 10000}, own, p, 0.5},
        {"kind_4", {4, 40000, 30000}, own, p, 0.75},
        {"kind_5", {5, 160000, 90000}, own, p, 0.5625},
        {"kind_6", {6, 22100, 10000}, own, p, 1 / 2.21},
        {"kind_7_unknown", {7, 0, 0}, own, p, 1.0},
        {"custom_zero_width", {3, 0, 10000}, own, p, 1.0},
        {"custom_zero_height", {3, 10000, 0}, own, p, 1.0},
        {"own_shape_empty_picture", {1, 0, 0}, own, R(0, 0, 0, 0), 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(win_in_marq_constrain(c.crop_aspect, c.view, c.picture, crop), c.want, 1e-9) << c.name;
}

// The answers follow what a click would do: 1005 over a handle, 1006 inside the rectangle, 2
// elsewhere in the picture, 0 outside it. A whole-frame crop has no handles even at its corner,
// since a click there starts a new rectangle.
TEST(win_in_crop, cursor_over_the_picture)
{
    const win_in_marq_frame f = frame_at(1.0);
    const kx_rect crop = R(40, 40, 120, 200);  // window: (48, 50, 128, 210)
    const kx_rect whole = R(0, 0, 240, 320);
    struct {
        const char* name;
        kx_rect crop;
        int16_t h, v, want;
    } cases[] = {
        {"outside", crop, 5, 5, 0},
        {"outside_right", crop, 330, 100, 0},
        {"picture", crop, 20, 20, 2},
        {"rectangle", crop, 100, 80, 1006},
        {"top_left_handle", crop, 52, 50, 1005},
        {"bottom_right_handle", crop, 208, 126, 1005},
        {"whole_frame_inside", whole, 100, 80, 2},
        {"whole_frame_corner", whole, 12, 10, 2},
        {"no_crop", R(0, 0, 0, 0), 12, 10, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win_in_find_win_cursor(c.h, c.v, f, c.crop), c.want) << c.name;
    // At 2.0 the rectangle is scaled with the picture.
    EXPECT_EQ(win_in_find_win_cursor(int16_t(pic_left + 82), int16_t(pic_top + 82), frame_at(2.0), crop), 1005);
    // Picture point (300, 200) is source point (150, 100), inside the crop; compared without the
    // scale it would lie right of the crop's edge at 200 and give 2.
    EXPECT_EQ(win_in_find_win_cursor(int16_t(pic_left + 300), int16_t(pic_top + 200), frame_at(2.0), crop), 1006);
}

TEST(win_in_crop, animation_phases_with_a_fake_clock)
{
    script s({});
    win_in_marq_env env = s.env();
    int32_t handles = 0;
    env.handles = [&](const kx_rect&) { ++handles; };
    win_in_marq_state state;
    const win_in_marq_frame f = frame_at(1.0);
    std::vector<int16_t> phases;
    // Steps fall at ticks 0, 6, 12 and so on up to 48, which makes nine; at the ticks between, the
    // call returns false and draws nothing.
    for (uint32_t now = 0; now <= 48; ++now)
        if (win_in_marq_animate(env, state, f, R(40, 40, 120, 200), now))
            phases.push_back(state.phase);
    EXPECT_EQ(phases, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 1}));
    EXPECT_EQ(handles, 9);
    // Phase 0 (nothing on screen) draws without erasing first: one outline, then two a step.
    EXPECT_EQ(s.outlines.size(), 1u + 8 * 2);
    struct {
        const char* name;
        kx_rect crop;
    } idle[] = {
        {"no_crop", R(0, 0, 0, 0)},
        {"whole_frame", R(0, 0, 240, 320)},
        {"below_picture", R(200, 10, 260, 100)},
        {"right_of_picture", R(10, 280, 100, 340)},
        {"wider_than_picture", R(0, 0, 100, 400)},
    };
    // A fresh state and a late clock mean a step is due, so only the crop itself can hold the
    // drawing back.
    for (const auto& c : idle) {
        win_in_marq_state still;
        script quiet({});
        EXPECT_FALSE(win_in_marq_animate(quiet.env(), still, f, c.crop, 100)) << c.name;
        EXPECT_TRUE(quiet.outlines.empty()) << c.name;
    }
}

// The outline is erased by drawing it again, so the patterns must differ for the march to show and
// XOR must give back the exact bytes.
TEST(win_in_crop, the_eight_patterns_march_and_an_outline_drawn_twice_restores_the_pixels)
{
    uint8_t seen[8][8];
    for (int16_t i = 1; i <= 8; ++i) {
        ASSERT_TRUE(res_get_pattern(seen[i - 1], 140, i)) << i;
        for (int16_t j = 1; j < i; ++j)
            EXPECT_NE(std::memcmp(seen[i - 1], seen[j - 1], 8), 0) << i << " " << j;
    }
    // Each phase is the one before moved one pixel to the right.
    for (int i = 1; i < 8; ++i)
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(seen[i][row], uint8_t(seen[i - 1][row] >> 1 | seen[i - 1][row] << 7)) << i << " " << row;
    // The rotation wraps, so a row 00001111 becomes 10000111; eight such steps lead back to the
    // start, and going from phase 8 to phase 1 continues the march without a jump.
    qt_gworld world = nullptr;
    const qt_rect bounds{0, 0, 120, 160};
    ASSERT_EQ(qt_new_gworld(&world, 32, &bounds, nullptr, 0), 0);
    uint8_t* base = qt_gworld_base(world);
    const int32_t row_bytes = qt_gworld_row_bytes(world);
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160 * 4; ++x)
            base[y * row_bytes + x] = uint8_t(x * 7 + y * 13);
    // The copy spans whole rows, so a stray write beyond the outline is caught as well.
    const std::vector<uint8_t> before(base, base + row_bytes * 120);
    for (int16_t phase = 1; phase <= 8; ++phase) {
        gdi_xor_frame_shape(world, shape_rect, {{10, 20}, {90, 140}}, phase);
        EXPECT_NE(std::vector<uint8_t>(base, base + row_bytes * 120), before) << phase;
        gdi_xor_frame_shape(world, shape_rect, {{10, 20}, {90, 140}}, phase);
        EXPECT_EQ(std::vector<uint8_t>(base, base + row_bytes * 120), before) << phase;
    }
    qt_dispose_gworld(world);
}

// Each refused row differs from by_hand in one field, so every condition is shown to block clicks
// on its own.
TEST(win_in_crop, clicks_reach_the_crop_only_by_hand_in_crop_mode_with_the_engine_idle)
{
    struct {
        const char* name;
        win_in_marq_gate gate;
        bool allowed;
    } cases[] = {
        {"by_hand", {1, true, 1, 1, false}, true},
        {"cropping_off", {1, false, 1, 1, false}, false},
        {"numeric_crop", {1, true, 2, 1, false}, false},
        {"job_running", {1, true, 1, 2, false}, false},
        {"job_paused", {1, true, 1, 3, false}, false},
        {"hotspot_mode", {2, true, 1, 1, false}, false},
        {"no_mode", {0, true, 1, 1, false}, false},
        {"picture_not_laid_out", {1, true, 1, 1, true}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win_in_marq_clicks_allowed(c.gate), c.allowed) << c.name;
}

// The new crop goes to the adapter first and then to the item. If the item refuses it, the error
// is reported once, the stored crop is read back and handed to the adapter in its place, and the
// caller gets the crop now in force.
TEST(win_in_crop, an_edit_is_stored_with_the_item_or_reported_and_taken_back)
{
    struct store_case {
        const char* name;
        kx_rect crop;
        int16_t store_error, read_error;
        kx_rect stored_before;
        kx_rect want_in_force, want_made_on;
        std::vector<kx_rect> want_adapter;
        int32_t reports;
    } cases[] = {
        {"stored", R(30, 20, 110, 120), 0, 0, {}, R(30, 20, 110, 120), R(0, 0, 480, 640), {R(30, 20, 110, 120)}, 0},
        {"no_crop", R(0, 0, 0, 0), 0, 0, {}, R(0, 0, 0, 0), R(0, 0, 0, 0), {R(0, 0, 0, 0)}, 0},
        {"write_fails_back_to_stored", R(30, 20, 110, 120), -34, 0, R(1, 2, 3, 4), R(1, 2, 3, 4), R(0, 0, 480, 640),
         {R(30, 20, 110, 120), R(1, 2, 3, 4)}, 1},
        {"write_and_read_fail", R(30, 20, 110, 120), -34, -192, R(1, 2, 3, 4), R(0, 0, 0, 0), R(0, 0, 0, 0),
         {R(30, 20, 110, 120), R(0, 0, 0, 0)}, 1},
    };
    for (const store_case& c : cases) {
        std::vector<kx_rect> adapter;
        // No case expects these nines, so a source size that was never stored would be noticed,
        // even where zeros are wanted.
        kx_rect made_on = R(9, 9, 9, 9);
        int32_t reports = 0;
        win_in_crop_store_env env;
        env.set_adapter_crop = [&](const kx_rect& r) { adapter.push_back(r); };
        env.store_item_crop = [&](const kx_rect&) { return c.store_error; };
        // The callback fills in the rectangle even when it returns an error; write_and_read_fail
        // thus checks that a failed read is discarded and replaced by no crop.
        env.read_item_crop = [&](kx_rect* r) {
            *r = c.stored_before;
            return c.read_error;
        };
        env.store_crop_source = [&](const kx_rect& r) {
            made_on = r;
            return int16_t(0);
        };
        env.report = [&](int16_t) { ++reports; };
        // The picture (8, 10, 488, 650) is stored moved to the origin as (0, 0, 480, 640), the
        // size the crop was made on. When no crop is in force the stored size is all zeros.
        EXPECT_TRUE(rect_is(win_in_marq_store(env, c.crop, R(8, 10, 488, 650)), c.want_in_force)) << c.name;
        EXPECT_TRUE(rect_is(made_on, c.want_made_on)) << c.name;
        // The count matters as well as the values: a successful store sets the adapter once, a
        // failed one twice, the edit first and then its replacement.
        ASSERT_EQ(adapter.size(), c.want_adapter.size()) << c.name;
        for (size_t i = 0; i < adapter.size(); ++i)
            EXPECT_TRUE(rect_is(adapter[i], c.want_adapter[i])) << c.name << " " << i;
        EXPECT_EQ(reports, c.reports) << c.name;
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
