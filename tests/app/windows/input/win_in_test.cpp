// The input window's rules with no window: its layout by source kind and open sections, the
// view sizes (including pictures too large for 16-bit coordinates), the aspect pop-ups, the
// disclosure toggles, rectangle mapping, the closing question, the crop choice, and the data-rate
// graph's click walk over a real movie view.
#include "app/windows/input/win_in.h"
#include "engine/source/qt_input.h"
#include "framework/qt_file_source.h"
#include "framework/qt_media_view.h"
#include "platform/quicktime/movie_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// One layout row: the picture width and the flags up to destination go into the layout terms, and
// the fields after them are the results expected back. A section flagged open can still expect
// height 0, as in the still row, so the flags say what is asked for and not what is shown.
struct layout_case {
    const char* name;
    int16_t picture_width;
    bool still, video, rates;
    bool info, setting, changes, destination;
    int16_t width, info_height, setting_height, changes_height, destination_height;
    bool graph;
};

// Checks the width rule and the stacking of the four sections. The width is the picture's plus 16,
// but at least 340: a picture 323 wide would give 339 and gets 340, one 325 wide gets 341. A
// closed section keeps 20 pixels, while a still source gives setting, changes and destination no
// height even when they are flagged open.
TEST(win_in_rules, layout_by_source_and_open_sections)
{
    const layout_case cases[] = {
        {"still", 400, true, true, false, true, true, true, true, 416, 65, 0, 0, 0, false},
        {"sound_only", 340, false, false, false, true, true, true, true, 356, 50, 180, 130, 120, false},
        {"video_no_graph", 640, false, true, false, true, true, true, true, 656, 110, 180, 130, 120, false},
        {"video_graph", 640, false, true, true, true, true, true, true, 656, 200, 180, 130, 120, true},
        {"all_closed", 640, false, true, true, false, false, false, false, 656, 20, 20, 20, 20, false},
        {"narrow_picture", 160, false, true, false, true, false, true, false, 340, 110, 20, 130, 20, false},
        {"just_under_324", 323, false, true, false, true, true, true, true, 340, 110, 180, 130, 120, false},
        {"at_324", 325, false, true, false, true, true, true, true, 341, 110, 180, 130, 120, false},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        win_in_layout_terms t;
        // Rectangles here run top, left, bottom, right, so the picture's bottom stays at 248 in
        // each row and only its right edge varies.
        t.picture = kx_rect{8, 8, 248, int16_t(8 + c.picture_width)};
        t.still = c.still;
        t.has_video = c.video;
        t.has_rates = c.rates;
        t.open[win_in_info] = c.info;
        t.open[win_in_setting] = c.setting;
        t.open[win_in_changes] = c.changes;
        t.destination_open = c.destination;
        const win_in_layout l = win_in_lay_out(t);
        EXPECT_EQ(l.width, c.width);
        // Five pixels below the picture's bottom edge at 248, whatever the source kind.
        EXPECT_EQ(l.info.top, 253);
        EXPECT_EQ(l.info.height, c.info_height);
        // Each section starts where the one above ends, so a change of one height moves all that
        // follow. For the still row the info area ends at 253 + 65 = 318, and the three sections
        // of no height all sit there.
        EXPECT_EQ(l.setting.top, l.info.top + l.info.height);
        EXPECT_EQ(l.setting.height, c.setting_height);
        EXPECT_EQ(l.changes.top, l.setting.top + l.setting.height);
        EXPECT_EQ(l.changes.height, c.changes_height);
        EXPECT_EQ(l.destination.top, l.changes.top + l.changes.height);
        EXPECT_EQ(l.destination.height, c.destination_height);
        // Eight pixels are left under the last section. With all four closed the window is 253 + 4
        // * 20 + 8 = 341 high.
        EXPECT_EQ(l.height, l.destination.top + l.destination.height + 8);
        EXPECT_EQ(l.graph_shown, c.graph);
        // The graph needs video, rates and an open info area: the all_closed row has rates and
        // still expects none. In the video_graph row it spans 365 to 447 down and 20 to 616
        // across, inside an info area that ends at 453.
        if (c.graph) {
            EXPECT_EQ(l.graph.top, l.info.top + 112);
            EXPECT_EQ(l.graph.bottom, l.info.top + 194);
            EXPECT_EQ(l.graph.left, 20);
            EXPECT_EQ(l.graph.right, l.width - 40);
        }
        // The box is 18 pixels square and hangs from its section's top, so it fits in the 20
        // pixels a closed section keeps.
        EXPECT_EQ(l.setting.box.top, l.setting.top);
        EXPECT_EQ(l.setting.box.left, 8);
        EXPECT_EQ(l.setting.box.right, 26);
        EXPECT_EQ(l.setting.box.bottom - l.setting.box.top, 18);
    }
}

// One sizing row: the code and source size go in, the scale and the placed view come out.
struct size_case {
    const char* name;
    int16_t code;
    int32_t width, height;
    bool video;
    double scale;
    kx_rect view;  // bar included
};

// The view is the scaled picture plus a 16 pixel bar. Half of 640x480 is 320x240, so it is 256
// high and ends at 264. Views narrower than 340 are centred in that width, (340 - 320) / 2 = 10
// from the left; wider ones start at 8.
TEST(win_in_rules, view_sizes)
{
    // Codes 7 to 9 are fixed scales that may pass the screen limits; code 10 fits the picture to
    // them, here 1024 - 16 = 1008 across. Its scale stops at 0.1, where a source 20 high would
    // shrink to 2 rows, yet the view is still 32 high with its bar. Doubling a width of 20000
    // would give 40000, beyond a 16-bit coordinate, so the scale drops to 1.6 and the right edge
    // lands on 32008.
    const size_case cases[] = {
        {"half", 7, 640, 480, true, 0.5, {8, 10, 264, 330}},
        {"full", 8, 640, 480, true, 1.0, {8, 8, 504, 648}},
        {"double", 9, 640, 480, true, 2.0, {8, 8, 984, 1288}},
        {"fit_down", 10, 1920, 1080, true, 1008.0 / 1920, {8, 8, 591, 1016}},
        {"fit_floor", 10, 100000, 20, true, 0.1, {8, 8, 40, 10008}},
        {"narrow_centred", 8, 160, 120, true, 1.0, {8, 90, 144, 250}},
        {"sound_only", 9, 0, 0, false, 1.0, {8, 8, 24, 348}},
        {"too_large_for_16_bits", 9, 20000, 100, true, 32000.0 / 20000, {8, 8, 184, 32008}},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        win_in_size_terms t;
        t.code = c.code;
        t.source_width = c.width;
        t.source_height = c.height;
        t.has_video = c.video;
        t.max_width = 1024;
        t.max_height = 768;
        const win_in_sized s = win_in_size_view(t);
        ASSERT_TRUE(s.done);
        EXPECT_NEAR(s.scale, c.scale, 1e-9);
        EXPECT_EQ(s.view.top, c.view.top);
        EXPECT_EQ(s.view.left, c.view.left);
        EXPECT_EQ(s.view.bottom, c.view.bottom);
        EXPECT_EQ(s.view.right, c.view.right);
    }
    // Codes on either side of 7 to 10 must be refused through done; the other results are not
    // looked at then.
    for (int16_t other : {0, 6, 11, -1}) {
        win_in_size_terms t;
        t.code = other;
        EXPECT_FALSE(win_in_size_view(t).done) << other;
    }
}

// Proportions are integers scaled by 10000, so 2.21 to 1 becomes 22100 and 10000. Item 1 takes
// them from the picture, 720x480 giving 7200000 and 4800000, which need 32 bits.
TEST(win_in_rules, aspect_pop_ups_both_ways)
{
    struct row {
        int16_t item;
        int32_t kind, x, y;
    };
    const row view_rows[] = {{1, 7, 7200000, 4800000}, {2, 4, 40000, 30000}, {3, 5, 160000, 90000}, {4, 6, 22100, 10000}};
    for (const row& r : view_rows) {
        const media_view::aspect_ratio a = win_in_view_aspect_of_item(r.item, 720, 480);
        EXPECT_EQ(a.type, r.kind) << r.item;
        EXPECT_EQ(a.x_fd, r.x) << r.item;
        EXPECT_EQ(a.y_fd, r.y) << r.item;
        EXPECT_EQ(win_in_item_of_view_aspect(int16_t(r.kind)), r.item);
    }
    // Kind 3 is checked only in this direction, from kind to item, since no row asks for item 5.
    // Kind 0 falls back to item 1 here, while in the crop pop-up it belongs to item 6.
    EXPECT_EQ(win_in_item_of_view_aspect(3), 5);
    EXPECT_EQ(win_in_item_of_view_aspect(0), 1);
    const row crop_rows[] = {{1, 1, 7200000, 4800000}, {2, 4, 40000, 30000}, {3, 5, 160000, 90000},
                             {4, 6, 22100, 10000},     {6, 0, 0, 0}};
    for (const row& r : crop_rows) {
        const aspect_constraint a = win_in_crop_aspect_of_item(r.item, 720, 480);
        EXPECT_EQ(a.kind, r.kind) << r.item;
        EXPECT_EQ(a.width, r.x) << r.item;
        EXPECT_EQ(a.height, r.y) << r.item;
        EXPECT_EQ(win_in_item_of_crop_aspect(int16_t(r.kind)), r.item);
    }
    // Kinds 1, 2 and anything past 6 show as the picture's own proportions.
    for (int16_t kind : {1, 2, 7, 42})
        EXPECT_EQ(win_in_item_of_crop_aspect(kind), 1) << kind;
    EXPECT_EQ(win_in_item_of_crop_aspect(3), 5);
}

// The array is indexed by section and changed in place. Without control a toggle flips just its
// own entry. With control, a closed section opens and the others close, but one already open only
// closes, leaving the others as they were.
TEST(win_in_rules, disclosure_toggles)
{
    struct row {
        const char* name;
        bool before[3];
        win_in_section section;
        bool control;
        bool after[3];
    };
    const row rows[] = {
        {"flip_open", {true, false, false}, win_in_setting, false, {true, true, false}},
        {"flip_closed", {true, true, true}, win_in_info, false, {false, true, true}},
        {"control_opens_alone", {true, false, true}, win_in_setting, true, {false, true, false}},
        {"control_on_open_flips", {true, true, true}, win_in_changes, true, {true, true, false}},
    };
    for (const row& r : rows) {
        bool open[3] = {r.before[0], r.before[1], r.before[2]};
        win_in_toggle_section(open, r.section, r.control);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(open[i], r.after[i]) << r.name << " " << i;
    }
}

// Vertical values scale by the ratio of heights and horizontal ones by the ratio of widths, with
// neither rectangle's origin subtracted. In the first row top goes 10 * 200 / 100 = 20 and left 20
// * 50 / 100 = 10. A source side of zero length leaves that direction unscaled, which avoids a
// division by zero.
TEST(win_in_rules, map_point_scales_without_offset)
{
    struct row {
        kx_rect rect, from, to, expected;
    };
    const row rows[] = {
        {{10, 20, 30, 40}, {0, 0, 100, 100}, {0, 0, 200, 50}, {20, 10, 60, 20}},
        {{10, 20, 30, 40}, {0, 0, 100, 0}, {0, 0, 200, 50}, {20, 20, 60, 40}},   // zero width keeps h
        {{10, 20, 30, 40}, {5, 5, 5, 105}, {0, 0, 200, 50}, {10, 10, 30, 20}},   // zero height keeps v
        {{1, 1, 3, 3}, {0, 0, 3, 3}, {0, 0, 4, 4}, {1, 1, 4, 4}},                // rounds to nearest
    };
    for (const row& r : rows) {
        kx_rect got = r.rect;
        win_in_map_point(got, r.from, r.to);
        EXPECT_EQ(got.top, r.expected.top);
        EXPECT_EQ(got.left, r.expected.left);
        EXPECT_EQ(got.bottom, r.expected.bottom);
        EXPECT_EQ(got.right, r.expected.right);
    }
}

// Answer 2 needs all of these: a busy engine, an open batch window, an attended run and a display.
// An idle engine or no batch window gives 1 before the last two count; otherwise an unattended run
// or a missing display gives 3.
TEST(win_in_rules, closing_while_encoding_asks_only_with_the_batch_window)
{
    struct row {
        bool idle, batch, unattended, display;
        int16_t expected;
    };
    const row rows[] = {
        {true, true, false, true, 1},   {false, false, false, true, 1}, {false, true, false, true, 2},
        {false, true, true, true, 3},   {false, true, false, false, 3},
    };
    for (const row& r : rows) {
        win_in_close_terms t;
        t.engine_idle = r.idle;
        t.batch_window_open = r.batch;
        t.unattended = r.unattended;
        t.display = r.display;
        EXPECT_EQ(win_in_close_question(t), r.expected) << r.idle << r.batch << r.unattended << r.display;
    }
}

// Any crop aspect removes the crop, the current one included.
TEST(win_in_rules, choosing_a_crop_aspect_removes_the_crop)
{
    win_in_init();
    for (int16_t item : {1, 2, 6, 2}) {
        // The crop and marquee phase are set again on each pass, so every choice has to clear them
        // itself and cannot pass on what the one before left.
        win_in_crop() = kx_rect{10, 20, 100, 200};
        win_in_now().marquee_phase = 3;
        win_in_choose_crop_aspect(win_in_crop_aspect_of_item(item, 320, 240));
        const kx_rect c = win_in_crop();
        // The bitwise or is zero only when all four edges are zero.
        EXPECT_EQ(c.top | c.left | c.bottom | c.right, 0) << item;
        EXPECT_EQ(win_in_now().marquee_phase, 0);
        EXPECT_EQ(win_in_now().crop_aspect.kind, win_in_crop_aspect_of_item(item, 320, 240).kind);
    }
    // The window's state is shared by the whole process, so it is put back for the tests that
    // follow.
    win_in_init();
}

// Holds a real movie view for the graph tests. The directory is declared first and so destroyed
// last, after the source that reads a file in it.
class win_in_graph : public ::testing::Test {
protected:
    void SetUp() override { qt_media_init(); }
    void TearDown() override
    {
        // The view was built on a raw pointer to the source and draws into the port, so it goes
        // first. Both objects must be gone before the media layer is disposed, which leaving them
        // to the member destructors would not ensure.
        view.reset();
        source.reset();
        qt_media_in_dispose();
        // The port is still null when a test stopped at an earlier assertion.
        if (port)
            qt_dispose_gworld(port);
    }
    zt::temp_dir dir;
    std::unique_ptr<qt_file_source> source;
    std::unique_ptr<qt_media_view> view;
    qt_gworld port = nullptr;
};

// A click on the graph moves the view by whole frames to the clicked bar, and no further than
// the first or last frame.
TEST_F(win_in_graph, click_walks_whole_frames)
{
    const zt::fs::path file = mf::make_video_only(dir, "g.mov", "-c:v mjpeg");  // 10 frames
    tb_fsspec movie_file{};
    const std::string p = file.string();
    // The name is a Pascal string: a length byte, then the path without a terminator. The
    // temporary path therefore has to be short enough for its length to fit in one byte.
    movie_file.name[0] = uint8_t(p.size());
    std::memcpy(movie_file.name + 1, p.data(), p.size());
    source = std::make_unique<qt_file_source>(movie_file);
    ASSERT_EQ(source->analyze(1), 0);
    const qt_rect bounds{0, 0, 200, 400};
    ASSERT_EQ(qt_new_gworld(&port, 32, &bounds, nullptr, 0), 0);
    view = std::make_unique<qt_media_view>(source.get(), movie_file);
    view->init(port, 340);
    // The rows below count on frames 1 to 10 for their stops, so another count ends the test here.
    ASSERT_EQ(view->get_frame_count(), 10);
    const kx_rect graph{100, 20, 182, 300};  // 280 wide: 70 bars, the current one the 35th
    struct row {
        int32_t start;
        int16_t x;
        int32_t offset, moved, end;
    };
    // Bars are 4 pixels wide after an inset of 2, and the offset is the bar's index less 35. For x
    // = 177, (177 - 22) / 4 gives bar 38 and offset 3, though it is that bar's last pixel. The
    // offset itself is not limited to the movie; the walk is, so 34 from frame 5 moves only 5.
    const row rows[] = {
        {5, int16_t(20 + 2 + 35 * 4), 0, 0, 5},      // the middle bar: stays
        {5, int16_t(20 + 2 + 38 * 4 + 3), 3, 3, 8},  // three bars right
        {5, int16_t(20 + 2 + 33 * 4), -2, -2, 3},    // two left
        {5, int16_t(20 + 2 + 69 * 4), 34, 5, 10},    // far right: stops at the last frame
        {2, int16_t(20 + 2), -35, -1, 1},            // far left: stops at the first
    };
    for (const row& r : rows) {
        // The walk starts from the view's current frame and changes it, so each row sets its own
        // start. It returns the frames really moved, not those asked for.
        view->set_current_frame(r.start);
        EXPECT_EQ(win_in_graph_offset(r.x, graph), r.offset) << r.x;
        EXPECT_EQ(win_in_graph_walk(*view, win_in_graph_offset(r.x, graph)), r.moved) << r.x;
        EXPECT_EQ(view->get_current_frame(), r.end) << r.x;
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
