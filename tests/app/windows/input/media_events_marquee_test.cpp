// The hotspot marquee without a window: moves, grows and new marquees over a 320 x 240 source
// shown at half, full and double size, fed by scripted mouse samples and a fake clock. The
// outline is kept as a set of XOR drawings (each drawn twice cancels), so that what is left on
// the picture after a release is exactly the marquee's own outline. Also the click's choice,
// the idle task's phases and handles, the polygon outline, and pictures that cannot be edited.
#include "app/windows/input/media_events_marquee.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int16_t d_left = 20, d_top = 10;

kx_rect R(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    return kx_rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

std::string text(const kx_rect& r)
{
    return "{" + std::to_string(r.top) + ", " + std::to_string(r.left) + ", " + std::to_string(r.bottom) + ", " +
           std::to_string(r.right) + "}";
}

// A 320 x 240 source shown at `scale` with D's top-left at (20, 10).
media_events_frame frame_at(double scale, int32_t width = 320, int32_t height = 240)
{
    media_events_frame f;
    f.display = R(d_top, d_left, d_top + int32_t(height * scale), d_left + int32_t(width * scale));
    f.source_width = width;
    f.source_height = height;
    return f;
}

// The mouse at view-relative points, held down, released at the last one; everything the
// marquee does to its surroundings written down.
struct fake {
    std::vector<win_in_mouse_sample> samples;
    size_t next = 0;
    uint32_t clock = 0;
    std::map<std::tuple<int16_t, int16_t, int16_t, int16_t, int16_t>, int> xor_count;
    std::vector<kx_rect> handles;
    std::vector<std::string> status;
    std::vector<kx_rect> applied;
    int32_t cleared = 0, redraws = 0, ends = 0, calls = 0;

    explicit fake(std::vector<std::pair<int32_t, int32_t>> points = {})
    {
        for (auto [x, y] : points)
            samples.push_back(win_in_mouse_sample{int16_t(x + d_left), int16_t(y + d_top), true});
        if (!samples.empty())
            samples.back().down = false;
    }
    media_events_env env()
    {
        media_events_env e;
        e.mouse = [this] {
            ++calls;
            if (next < samples.size())
                return samples[next++];
            win_in_mouse_sample last = samples.empty() ? win_in_mouse_sample{} : samples.back();
            last.down = false;
            return last;
        };
        e.ticks = [this] { return clock++; };
        e.outline = [this](const kx_rect& r, int16_t phase) {
            ++calls;
            ++xor_count[{r.top, r.left, r.bottom, r.right, phase}];
        };
        e.handles = [this](const kx_rect& r) {
            ++calls;
            handles.push_back(r);
        };
        e.show_status = [this](int32_t l, int32_t t, int32_t r, int32_t b) {
            ++calls;
            status.push_back(std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b));
        };
        e.clear_status = [this] {
            ++calls;
            ++cleared;
        };
        e.apply = [this](const kx_rect& r) {
            ++calls;
            applied.push_back(r);
        };
        e.redraw_picture = [this] {
            ++calls;
            ++redraws;
        };
        e.end_edit = [this] {
            ++calls;
            ++ends;
        };
        return e;
    }
    // The outlines left on the picture: those drawn an odd number of times.
    std::vector<std::string> left_on_picture() const
    {
        std::vector<std::string> out;
        for (const auto& [key, n] : xor_count)
            if (n % 2 == 1) {
                const auto [t, l, b, r, phase] = key;
                out.push_back(text(R(t, l, b, r)) + "@" + std::to_string(phase));
            }
        return out;
    }
    std::vector<std::string> left_rects() const
    {
        std::vector<std::string> out;
        for (const std::string& s : left_on_picture())
            out.push_back(s.substr(0, s.find('@')));
        return out;
    }
};

hotspot_marquee_rec marquee(const kx_rect& movie)
{
    hotspot_marquee_rec m;
    m.rect = movie;
    return m;
}

win_in_mouse_sample click_at(int32_t x, int32_t y) { return win_in_mouse_sample{int16_t(x + d_left), int16_t(y + d_top), true}; }

}  // namespace

TEST(media_events_marquee, movie_pixels_map_into_the_display_rectangle_and_back)
{
    struct {
        const char* name;
        media_events_frame frame;
        kx_rect movie, window;
    } cases[] = {
        {"double size", frame_at(2.0), R(10, 20, 30, 40), R(d_top + 20, d_left + 40, d_top + 60, d_left + 80)},
        {"full size", frame_at(1.0), R(10, 20, 30, 40), R(d_top + 10, d_left + 20, d_top + 30, d_left + 40)},
        {"half size", frame_at(0.5), R(10, 20, 30, 40), R(d_top + 5, d_left + 10, d_top + 15, d_left + 20)},
        // A 16000 x 9000 source at double size: 32000 pixels across, no 16-bit wrap.
        {"large source at double size", frame_at(2.0, 16000, 9000), R(8000, 15000, 9000, 15990),
         R(d_top + 16000, d_left + 30000, d_top + 18000, d_left + 31980)},
    };
    for (const auto& c : cases) {
        const kx_rect w = media_events_to_window(c.movie, c.frame);
        EXPECT_EQ(text(w), text(c.window)) << c.name;
        const kx_rect back = media_events_to_movie(
            R(w.top - c.frame.display.top, w.left - c.frame.display.left, w.bottom - c.frame.display.top,
              w.right - c.frame.display.left),
            c.frame);
        EXPECT_EQ(text(back), text(c.movie)) << c.name;
    }
}

TEST(media_events_marquee, a_move_stops_at_each_edge_of_the_picture)
{
    // A 40 x 30 marquee 10 pixels from one edge of D, moved 30 toward it at full size: it
    // moves 10, to the edge; the status line and the hotspot get each step in movie pixels.
    struct {
        const char* edge;
        kx_rect start;
        int32_t dx, dy;
        kx_rect want;
    } cases[] = {
        {"left", R(100, 10, 130, 50), -30, 0, R(100, 0, 130, 40)},
        {"right", R(100, 270, 130, 310), 30, 0, R(100, 280, 130, 320)},
        {"top", R(10, 100, 40, 140), 0, -30, R(0, 100, 30, 140)},
        {"bottom", R(200, 100, 230, 140), 0, 30, R(210, 100, 240, 140)},
    };
    for (const auto& c : cases) {
        const media_events_frame f = frame_at(1.0);
        const int32_t x = c.start.left + 20, y = c.start.top + 15;
        fake k({{x + c.dx / 3, y + c.dy / 3}, {x + c.dx, y + c.dy}, {x + c.dx, y + c.dy}});
        hotspot_marquee_rec m = marquee(c.start);
        ASSERT_EQ(media_events_choice(m, f, click_at(x, y).h, click_at(x, y).v), media_events_move) << c.edge;
        ASSERT_TRUE(media_events_marqmove(k.env(), m, f, click_at(x, y))) << c.edge;
        EXPECT_EQ(text(m.rect), text(c.want)) << c.edge;
        ASSERT_FALSE(k.applied.empty()) << c.edge;
        EXPECT_EQ(text(k.applied.back()), text(c.want)) << c.edge;
        EXPECT_EQ(k.status.back(), std::to_string(c.want.left) + "," + std::to_string(c.want.top) + "," +
                                       std::to_string(c.want.right) + "," + std::to_string(c.want.bottom))
            << c.edge;
        EXPECT_EQ(k.cleared, 1) << c.edge;
        EXPECT_EQ(k.ends, 1) << c.edge;
        // Only the final outline is left on the picture: every other was drawn twice.
        EXPECT_EQ(k.left_rects(), std::vector<std::string>{text(media_events_to_window(c.want, f))}) << c.edge;
    }
}

TEST(media_events_marquee, status_at_double_size_shows_movie_pixels)
{
    const media_events_frame f = frame_at(2.0);
    hotspot_marquee_rec m = marquee(R(10, 20, 30, 40));
    // Inside the marquee (window 40..80 across, 20..60 down), 20 window pixels right, 10 down.
    fake k({{70, 45}, {80, 50}, {80, 50}});
    ASSERT_TRUE(media_events_marqmove(k.env(), m, f, click_at(60, 40)));
    EXPECT_EQ(k.status, (std::vector<std::string>{"25,13,45,33", "30,15,50,35"}));
    EXPECT_EQ(text(m.rect), text(R(15, 30, 35, 50)));
}

TEST(media_events_marquee, a_grow_pulls_the_corner_it_was_grabbed_by)
{
    // The marquee {50, 100, 150, 200} at full size; the mouse ends at (250, 190).
    struct {
        const char* name;
        int32_t x, y;  // the click, view-relative
        kx_rect want;
    } cases[] = {
        // Within 7 of the right and bottom edges: those follow, the left and top stay.
        {"bottom-right handle", 196, 146, R(50, 100, 190, 250)},
        // Within 7 of the right edge and the top: right and top follow.
        {"top-right handle", 196, 52, R(150, 100, 190, 250)},
        // Within 7 of the left edge: the right edge stays, the left spans to the mouse.
        {"bottom-left handle", 102, 146, R(50, 200, 190, 250)},
        {"top-left handle", 102, 52, R(150, 200, 190, 250)},
    };
    for (const auto& c : cases) {
        const media_events_frame f = frame_at(1.0);
        hotspot_marquee_rec m = marquee(R(50, 100, 150, 200));
        ASSERT_EQ(media_events_choice(m, f, click_at(c.x, c.y).h, click_at(c.x, c.y).v), media_events_grow) << c.name;
        fake k({{220, 170}, {250, 190}, {250, 190}});
        ASSERT_TRUE(media_events_marqgrow(k.env(), m, f, click_at(c.x, c.y))) << c.name;
        EXPECT_EQ(text(m.rect), text(c.want)) << c.name;
        ASSERT_FALSE(k.applied.empty()) << c.name;
        EXPECT_EQ(text(k.applied.back()), text(c.want)) << c.name;
        EXPECT_EQ(k.left_rects(), std::vector<std::string>{text(media_events_to_window(c.want, f))}) << c.name;
    }
}

TEST(media_events_marquee, a_grow_past_the_picture_is_held_to_its_edges)
{
    const media_events_frame f = frame_at(1.0);
    hotspot_marquee_rec m = marquee(R(50, 100, 150, 200));
    fake k({{400, 300}, {-50, -60}, {500, 500}});
    ASSERT_TRUE(media_events_marqgrow(k.env(), m, f, click_at(196, 146)));
    EXPECT_EQ(text(m.rect), text(R(50, 100, 240, 320)));
}

TEST(media_events_marquee, new_marquees_and_the_smallest_size_kept)
{
    struct {
        const char* name;
        double scale;
        std::vector<std::pair<int32_t, int32_t>> moves;  // view-relative, from a click at (40, 30)
        kx_rect want;
        size_t statuses;
    } cases[] = {
        // A click without moving at full size: dropped, the whole picture, nothing on the status line.
        {"0 x 0 at full size", 1.0, {{40, 30}}, R(0, 0, 240, 320), 0},
        {"drawn at full size", 1.0, {{60, 50}, {140, 90}}, R(30, 40, 90, 140), 2},
        // At double size the smallest kept is 2 x 2 view pixels: 1 x 1 is dropped.
        {"1 x 1 at double size", 2.0, {{41, 31}}, R(0, 0, 240, 320), 1},
        {"drawn at double size", 2.0, {{120, 90}}, R(15, 20, 45, 60), 1},
        // At half size (n = 0) nothing is dropped for being small; an empty one becomes the whole.
        {"1 x 1 at half size", 0.5, {{41, 31}}, R(60, 80, 62, 82), 1},
        {"0 x 0 at half size", 0.5, {{40, 30}}, R(0, 0, 240, 320), 0},
        // Up and to the left of the click: the click stays the fixed corner.
        {"drawn backwards", 1.0, {{10, 5}}, R(5, 10, 30, 40), 1},
    };
    for (const auto& c : cases) {
        const media_events_frame f = frame_at(c.scale);
        hotspot_marquee_rec m = marquee(R(100, 100, 110, 110));
        std::vector<std::pair<int32_t, int32_t>> moves = c.moves;
        moves.push_back(moves.back());
        fake k(moves);
        ASSERT_TRUE(media_events_marqdrag(k.env(), m, f, click_at(40, 30))) << c.name;
        EXPECT_EQ(text(m.rect), text(c.want)) << c.name;
        EXPECT_EQ(k.status.size(), c.statuses) << c.name;
        // The hotspot ends with what the marquee ends as.
        ASSERT_FALSE(k.applied.empty()) << c.name;
        EXPECT_EQ(text(k.applied.back()), text(c.want)) << c.name;
        const bool dropped = c.want.bottom == 240 && c.want.right == 320;
        EXPECT_EQ(k.left_on_picture().empty(), dropped) << c.name;
    }
}

TEST(media_events_marquee, the_click_chooses_the_edit)
{
    const media_events_frame f = frame_at(1.0);
    const hotspot_marquee_rec m = marquee(R(50, 100, 150, 200));
    const hotspot_marquee_rec whole = marquee(R(0, 0, 240, 320));
    struct {
        const char* name;
        const hotspot_marquee_rec* m;
        int32_t x, y;
        media_events_edit want;
        int16_t cursor;
    } cases[] = {
        {"on a handle", &m, 102, 52, media_events_grow, 1005},
        {"inside", &m, 150, 100, media_events_move, 1006},
        {"elsewhere in D", &m, 20, 20, media_events_draw, 2},
        {"outside D", &m, 330, 20, media_events_none, 0},
        // A whole-picture marquee: a new one even at its corner.
        {"whole picture, corner", &whole, 2, 2, media_events_draw, 2},
        {"whole picture, middle", &whole, 160, 120, media_events_draw, 2},
    };
    for (const auto& c : cases) {
        const win_in_mouse_sample at = click_at(c.x, c.y);
        EXPECT_EQ(media_events_choice(*c.m, f, at.h, at.v), c.want) << c.name;
        EXPECT_EQ(media_events_cursor(*c.m, f, at.h, at.v), c.cursor) << c.name;
    }
}

TEST(media_events_marquee, the_idle_task_marches_every_six_ticks_and_paints_the_handles)
{
    const media_events_frame f = frame_at(1.0);
    hotspot_marquee_rec m = marquee(R(10, 20, 50, 100));
    fake k;
    const media_events_env env = k.env();
    const kx_rect w = media_events_to_window(m.rect, f);
    EXPECT_TRUE(media_events_idle(env, m, f, 100));
    EXPECT_EQ(m.phase, 1);
    EXPECT_EQ(k.left_on_picture(), std::vector<std::string>{text(w) + "@1"});
    // Before six ticks have passed nothing is drawn.
    const int32_t calls = k.calls;
    EXPECT_FALSE(media_events_idle(env, m, f, 105));
    EXPECT_EQ(k.calls, calls);
    for (int16_t want = 2; want <= 9; ++want) {
        EXPECT_TRUE(media_events_idle(env, m, f, 100 + 6 * uint32_t(want - 1)));
        const int16_t phase = want > 8 ? 1 : want;
        EXPECT_EQ(m.phase, phase);
        EXPECT_EQ(k.left_on_picture(), std::vector<std::string>{text(w) + "@" + std::to_string(phase)});
    }
    // Handles: 6 x 6 squares centred on the corners of the marquee inset by 4, bottom-right,
    // top-right, bottom-left, top-left.
    ASSERT_GE(k.handles.size(), 1u);
    EXPECT_EQ(text(k.handles.back()), text(w));
    kx_rect squares[4];
    media_events_handle_rects(w, squares);
    EXPECT_EQ(text(squares[0]), text(R(w.bottom - 7, w.right - 7, w.bottom - 1, w.right - 1)));
    EXPECT_EQ(text(squares[1]), text(R(w.top + 1, w.right - 7, w.top + 7, w.right - 1)));
    EXPECT_EQ(text(squares[2]), text(R(w.bottom - 7, w.left + 1, w.bottom - 1, w.left + 7)));
    EXPECT_EQ(text(squares[3]), text(R(w.top + 1, w.left + 1, w.top + 7, w.left + 7)));
}

TEST(media_events_marquee, the_idle_task_draws_nothing_for_a_whole_or_empty_marquee)
{
    struct {
        const char* name;
        double scale;
        kx_rect movie;
        bool drawn;
    } cases[] = {
        {"whole picture", 1.0, R(0, 0, 240, 320), false},
        {"whole picture at double size", 2.0, R(0, 0, 240, 320), false},
        {"whole picture at half size", 0.5, R(0, 0, 240, 320), false},
        {"empty", 1.0, R(0, 0, 0, 0), false},
        // The whole width but not the whole height is still an area of its own.
        {"a band across", 1.0, R(100, 0, 140, 320), true},
        {"large at half size", 0.5, R(0, 0, 200, 300), true},
    };
    for (const auto& c : cases) {
        hotspot_marquee_rec m = marquee(c.movie);
        fake k;
        EXPECT_EQ(media_events_idle(k.env(), m, frame_at(c.scale), 50), c.drawn) << c.name;
        EXPECT_EQ(k.handles.size(), c.drawn ? 1u : 0u) << c.name;
    }
}

TEST(media_events_marquee, a_polygon_shows_its_outline_and_takes_no_edits)
{
    hotspot_marquee_rec m = marquee(R(0, 0, 240, 320));
    media_events_prepare_outline(m, {30, 120, 80}, {20, 40, 100});
    ASSERT_TRUE(m.has_outline);
    EXPECT_EQ(text(m.rect), text(R(20, 30, 100, 120)));
    const media_events_frame f = frame_at(2.0);
    const std::vector<gdi_point> points = media_events_outline_points(m.outline, f);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].h, d_left + 60);
    EXPECT_EQ(points[0].v, d_top + 40);
    EXPECT_EQ(points[1].h, d_left + 240);
    EXPECT_EQ(points[2].v, d_top + 200);
    // Clicks anywhere start nothing and touch nothing.
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{60, 40}, {240, 80}, {5, 5}, {150, 120}}) {
        fake k({{x + 30, y + 30}});
        EXPECT_EQ(media_events_choice(m, f, click_at(x, y).h, click_at(x, y).v), media_events_none);
        EXPECT_FALSE(media_events_click(k.env(), m, f, click_at(x, y)));
        EXPECT_FALSE(media_events_marqmove(k.env(), m, f, click_at(x, y)));
        EXPECT_FALSE(media_events_marqgrow(k.env(), m, f, click_at(x, y)));
        EXPECT_FALSE(media_events_marqdrag(k.env(), m, f, click_at(x, y)));
        EXPECT_EQ(k.calls, 0);
        EXPECT_EQ(media_events_cursor(m, f, click_at(x, y).h, click_at(x, y).v), 2);
    }
    EXPECT_EQ(text(m.rect), text(R(20, 30, 100, 120)));
    // The idle task marches round its bounding rectangle.
    fake k;
    EXPECT_TRUE(media_events_idle(k.env(), m, f, 0));
    EXPECT_EQ(k.left_rects(), std::vector<std::string>{text(media_events_to_window(m.rect, f))});
    // A polygon of fewer than two points, or of unequal lists, makes no outline.
    media_events_prepare_outline(m, {30}, {20});
    EXPECT_FALSE(m.has_outline);
    media_events_prepare_outline(m, {30, 40}, {20});
    EXPECT_FALSE(m.has_outline);
    media_events_release_outline(m);
    EXPECT_TRUE(m.outline.empty());
}

TEST(media_events_marquee, without_a_picture_every_operation_returns_at_once)
{
    struct {
        const char* name;
        media_events_frame frame;
    } cases[] = {
        {"sound only", frame_at(1.0, 0, 0)},
        {"no picture width", frame_at(1.0, 0, 240)},
        {"no picture height", frame_at(1.0, 320, 0)},
        {"empty display rectangle", [] {
             media_events_frame f = frame_at(1.0);
             f.display.right = f.display.left;
             return f;
         }()},
    };
    for (const auto& c : cases) {
        hotspot_marquee_rec m = marquee(R(10, 20, 50, 100));
        fake k({{30, 30}, {60, 60}});
        const media_events_env env = k.env();
        EXPECT_FALSE(media_events_marqmove(env, m, c.frame, click_at(40, 30))) << c.name;
        EXPECT_FALSE(media_events_marqgrow(env, m, c.frame, click_at(40, 30))) << c.name;
        EXPECT_FALSE(media_events_marqdrag(env, m, c.frame, click_at(40, 30))) << c.name;
        EXPECT_FALSE(media_events_click(env, m, c.frame, click_at(40, 30))) << c.name;
        EXPECT_FALSE(media_events_idle(env, m, c.frame, 100)) << c.name;
        EXPECT_EQ(media_events_cursor(m, c.frame, click_at(40, 30).h, click_at(40, 30).v), 0) << c.name;
        EXPECT_EQ(k.calls, 0) << c.name;
        EXPECT_EQ(text(m.rect), text(R(10, 20, 50, 100))) << c.name;
    }
}

TEST(media_events_marquee, a_marquee_left_outside_a_smaller_picture_is_held_to_it)
{
    // Made on a 640 x 480 source, shown on a 320 x 240 one.
    const media_events_frame f = frame_at(1.0);
    struct {
        const char* name;
        kx_rect stored;
        kx_rect held;
    } cases[] = {
        {"across the corner", R(200, 280, 300, 400), R(200, 280, 240, 320)},
        {"wholly outside", R(300, 400, 400, 600), R(0, 0, 240, 320)},
        {"inside", R(10, 20, 30, 40), R(10, 20, 30, 40)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(media_events_held(c.stored, f)), text(c.held)) << c.name;

    // The idle task draws the held marquee; a move applies only areas inside the picture.
    hotspot_marquee_rec m = marquee(R(200, 280, 300, 400));
    fake idle;
    EXPECT_TRUE(media_events_idle(idle.env(), m, f, 0));
    EXPECT_EQ(idle.left_rects(), std::vector<std::string>{text(media_events_to_window(R(200, 280, 240, 320), f))});
    fake k({{290, 210}, {250, 200}, {250, 200}});
    ASSERT_TRUE(media_events_marqmove(k.env(), m, f, click_at(300, 220)));
    ASSERT_FALSE(k.applied.empty());
    for (const kx_rect& r : k.applied) {
        EXPECT_GE(r.top, 0);
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.bottom, 240);
        EXPECT_LE(r.right, 320);
    }
    EXPECT_EQ(text(m.rect), text(R(180, 230, 220, 270)));
}

TEST(media_events_marquee, an_edit_starts_by_taking_the_marching_outline_off_the_picture)
{
    const media_events_frame f = frame_at(1.0);
    hotspot_marquee_rec m = marquee(R(50, 100, 150, 200));
    fake k({{160, 110}, {170, 110}});
    const media_events_env env = k.env();
    ASSERT_TRUE(media_events_idle(env, m, f, 0));
    ASSERT_TRUE(media_events_idle(env, m, f, 6));
    EXPECT_EQ(m.phase, 2);
    ASSERT_TRUE(media_events_marqmove(env, m, f, click_at(150, 100)));
    // The picture was drawn again (the idle task's outline and handles gone with it), so the
    // edit's outlines start afresh at phase 1; the drawings the idle task made are left over
    // in the fake's record only.
    EXPECT_EQ(k.redraws, 1);
    EXPECT_EQ(text(m.rect), text(R(60, 120, 160, 220)));
}

TEST(media_events_marquee, an_unmoved_click_keeps_the_marquee_and_the_hotspot_as_they_were)
{
    // At half size a marquee mapped there and back would round: {11, 11, 51, 51} becomes
    // {12, 12, 52, 52}. An unmoved click changes nothing.
    const media_events_frame f = frame_at(0.5);
    for (int16_t edit = media_events_move; edit <= media_events_grow; ++edit) {
        hotspot_marquee_rec m = marquee(R(11, 11, 51, 51));
        const int32_t at = edit == media_events_move ? 15 : 7;
        fake k({{at, at}});
        if (edit == media_events_move)
            ASSERT_TRUE(media_events_marqmove(k.env(), m, f, click_at(15, 15)));
        else
            ASSERT_TRUE(media_events_marqgrow(k.env(), m, f, click_at(7, 7)));
        EXPECT_EQ(text(m.rect), text(R(11, 11, 51, 51))) << edit;
        EXPECT_TRUE(k.applied.empty()) << edit;
    }
}

}  // namespace TEST_FILE_NAMESPACE
