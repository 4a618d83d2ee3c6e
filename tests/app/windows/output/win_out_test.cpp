// The output window's rules with no window: its layout by output and open panels, the pass
// bars, the redraw throttle, the divider, the display scale, the panel toggles, the closing
// steps, the panels' lines (and the figures left out when their divisor is 0) and which
// finished outputs can be shown.
#include "app/windows/output/win_out.h"
#include "app/windows/output/win_out_panels.h"
#include "base/text_res.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

struct layout_case {
    const char* name;
    bool video;
    int32_t width, height;
    bool open[4];
    uint8_t format;
    int16_t W, movie_left, movie_height, status_height, rate_height, performance_height;
    int16_t frame_left;
    bool graph;
};

TEST(win_out_rules, layout_by_output_and_open_panels)
{
    const layout_case cases[] = {
        // Without video: 340 wide, a 16-pixel movie area, no rate or performance panel.
        {"audio_only", false, 0, 0, {true, true, true, true}, 1, 340, 8, 48, 85, 0, 0, 16, false},
        {"video_320", true, 320, 240, {true, true, true, true}, 1, 352, 8, 288, 85, 170, 154, 16, true},
        // A narrow frame is centred in the 340-pixel window.
        {"video_160", true, 160, 120, {true, true, true, true}, 1, 340, 82, 168, 85, 170, 154, 90, true},
        {"all_closed", true, 320, 240, {false, false, false, false}, 1, 352, 8, 64, 50, 20, 20, 16, true},
        {"rate_without_graph", true, 320, 240, {true, true, true, true}, 51, 352, 8, 288, 85, 55, 154, 16, false},
        {"asf_graph", true, 320, 240, {true, false, true, false}, 8, 352, 8, 288, 50, 170, 20, 16, true},
        {"avi_graph", true, 320, 240, {true, true, true, true}, 9, 352, 8, 288, 85, 170, 154, 16, true},
        // An export (6) has neither panel.
        {"export", true, 320, 240, {true, true, true, true}, 6, 352, 8, 288, 85, 0, 0, 16, false},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        win_out_layout_terms t;
        t.has_video = c.video;
        t.output_width = c.width;
        t.output_height = c.height;
        std::copy(c.open, c.open + 4, t.open);
        t.job_format = c.format;
        const win_out_layout l = win_out_lay_out(t);
        EXPECT_EQ(l.width, c.W);
        EXPECT_EQ(l.movie.top, 8);
        EXPECT_EQ(l.movie.left, c.movie_left);
        EXPECT_EQ(l.movie.bottom - l.movie.top, c.movie_height);
        EXPECT_EQ(l.status.top, l.movie.bottom + 1);
        EXPECT_EQ(l.status.bottom - l.status.top, c.status_height);
        EXPECT_EQ(l.rate.top, l.status.bottom + 1);
        EXPECT_EQ(l.rate.bottom - l.rate.top, c.rate_height);
        EXPECT_EQ(l.performance.top, l.rate.bottom + 1);
        EXPECT_EQ(l.performance.bottom - l.performance.top, c.performance_height);
        EXPECT_EQ(l.rate_available, c.rate_height > 0);
        EXPECT_EQ(l.performance_available, c.performance_height > 0);
        EXPECT_EQ(l.graph_shown, c.graph);
        EXPECT_EQ(l.height, l.performance.bottom + 8);
        EXPECT_EQ(l.info.top, l.movie.bottom);
        EXPECT_EQ(l.info.bottom, l.performance.bottom);
        EXPECT_EQ(l.frame.left, c.frame_left);
        if (c.video) {
            EXPECT_EQ(l.frame.top, 32);
            EXPECT_EQ(l.frame.right - l.frame.left, c.width);
            EXPECT_EQ(l.frame.bottom - l.frame.top, c.height);
            // Centred: the same room on either side.
            EXPECT_EQ(l.frame.left, l.width - l.frame.right);
        }
        EXPECT_EQ(l.boxes[win_out_movie].left, l.movie.left + 4);
        EXPECT_EQ(l.boxes[win_out_status].top, l.status.top + 3);
        EXPECT_EQ(l.boxes[win_out_performance].top, l.performance.top + 3);
    }
}

TEST(win_out_rules, display_scale_sizes_the_window)
{
    struct row {
        int16_t code;
        bool video;
        int32_t width, height, room_width, room_height;
        bool taken;
        double scale;
    };
    const row rows[] = {
        {7, true, 320, 240, 0, 0, true, 0.5},
        {8, true, 320, 240, 0, 0, true, 1.0},
        {9, true, 320, 240, 0, 0, true, 2.0},
        {10, true, 320, 240, 640, 720, true, 2.0},
        // Fit never goes below 0.1.
        {10, true, 320, 240, 10, 10, true, 0.1},
        {11, true, 320, 240, 0, 0, false, 1.0},
        {6, true, 320, 240, 0, 0, false, 1.0},
        // Without video the scale stays 1.
        {9, false, 0, 0, 0, 0, true, 1.0},
        // Past 16-bit coordinates the scale drops so the window still fits.
        {9, true, 20000, 100, 0, 0, true, (32000.0 - 32) / 20000},
    };
    for (const row& r : rows) {
        win_out_scale_terms t;
        t.code = r.code;
        t.has_video = r.video;
        t.output_width = r.width;
        t.output_height = r.height;
        t.room_width = r.room_width;
        t.room_height = r.room_height;
        double scale = 1.0;
        EXPECT_EQ(win_out_scale_for(t, &scale), r.taken) << r.code;
        EXPECT_DOUBLE_EQ(scale, r.scale) << r.code << " " << r.width;
    }
    // The doubled 320 x 240 frame makes a 672-pixel window, and the big one stays in 16 bits.
    win_out_layout_terms t;
    t.output_width = 320;
    t.output_height = 240;
    t.scale = 2.0;
    EXPECT_EQ(win_out_lay_out(t).width, 672);
    t.output_width = 20000;
    t.output_height = 100;
    t.scale = (32000.0 - 32) / 20000;
    const win_out_layout big = win_out_lay_out(t);
    EXPECT_GT(big.frame.right, big.frame.left);
    EXPECT_LE(big.width, 32000);
}

TEST(win_out_rules, pass_bars_split_the_status_panel)
{
    app_res_open();
    for (int16_t passes : {0, 1, 3, 8}) {
        SCOPED_TRACE(passes);
        win_out_layout_terms t;
        t.output_width = 320;
        t.output_height = 240;
        t.pass_count = passes;
        for (int16_t i = 0; i < passes; ++i)
            t.pass_kinds[i] = i + 1 == passes ? 4 : 3;
        const win_out_layout l = win_out_lay_out(t);
        const int32_t seg = passes ? (352 - 34) / passes : 0;
        EXPECT_EQ(l.segment_count, passes);
        EXPECT_EQ(l.segment_width, seg);
        for (int16_t i = 0; i < passes; ++i) {
            const kx_rect& b = l.segments[i].bar;
            EXPECT_EQ(b.left, 27 + i * seg);
            EXPECT_EQ(b.right, (i + 1) * seg + 19);
            EXPECT_EQ(b.top, l.status.top + 4);
            EXPECT_EQ(b.bottom, l.status.top + 14);
        }
        if (passes) {
            EXPECT_EQ(l.segments[passes - 1].label, text_res_get(4524));
        }
    }
    // Labels: the first of the three texts that fits the bar.
    win_out_layout_terms t;
    t.output_width = 320;
    t.output_height = 240;
    t.pass_count = 2;
    t.pass_kinds[0] = 3;
    t.pass_kinds[1] = 99;  // an unknown kind keeps the label it had
    win_out_segment before[win_out_max_passes];
    before[1].label = "kept";
    t.previous = before;
    t.text_width = [](const std::string& s) { return int32_t(s.size()) * 10; };
    win_out_layout l = win_out_lay_out(t);
    EXPECT_EQ(l.segments[0].label, text_res_get(4522));  // 151 pixels: the middle text fits
    EXPECT_EQ(l.segments[1].label, "kept");
    t.text_width = [](const std::string&) { return 10000; };
    l = win_out_lay_out(t);
    EXPECT_EQ(l.segments[0].label, text_res_get(4523));  // none fits: the last, shortest one
}

TEST(win_out_rules, throttle_draws_one_of_four_with_reduced_refresh)
{
    uint32_t counter = 0;
    std::vector<int> drawn;
    for (int i = 1; i <= 8; ++i)
        if (win_out_request_draws(true, true, true, &counter))
            drawn.push_back(i);
    EXPECT_EQ(drawn, (std::vector<int>{1, 5}));
    // Now without throttle always draws; throttle without the preference too; never without now.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(win_out_request_draws(true, false, true, &counter));
        EXPECT_TRUE(win_out_request_draws(true, true, false, &counter));
        EXPECT_FALSE(win_out_request_draws(false, true, true, &counter));
        EXPECT_FALSE(win_out_request_draws(false, false, false, &counter));
    }
}

TEST(win_out_rules, divider_is_placed_clamped_and_kept_as_a_percentage)
{
    const kx_rect frame{32, 16, 272, 336};  // 320 wide
    EXPECT_EQ(win_out_divider_place(25, frame), 16 + 80);
    EXPECT_EQ(win_out_divider_place(50, frame), 16 + 160);
    EXPECT_EQ(win_out_divider_place(100, frame), 336);
    // A damaged preference is held to 0..100.
    EXPECT_EQ(win_out_divider_place(-40, frame), 16);
    EXPECT_EQ(win_out_divider_place(400, frame), 336);
    // At least 16 whatever the frame.
    EXPECT_EQ(win_out_divider_place(0, kx_rect{0, 0, 10, 10}), 16);
    // A drag beyond the frame stops at its edges.
    EXPECT_EQ(win_out_divider_clamp(-500, frame), 16);
    EXPECT_EQ(win_out_divider_clamp(900, frame), 336);
    EXPECT_EQ(win_out_divider_clamp(200, frame), 200);
    // Stored and placed again: the same divider after a close and reopen.
    EXPECT_EQ(win_out_divider_percent(96, frame, 50), 25);
    EXPECT_EQ(win_out_divider_place(win_out_divider_percent(96, frame, 50), frame), 96);
    EXPECT_EQ(win_out_divider_percent(336, frame, 50), 100);
    // No frame (no video): the stored percentage is kept rather than divided by 0.
    EXPECT_EQ(win_out_divider_percent(100, kx_rect{32, 16, 32, 16}, 37), 37);
    EXPECT_EQ(win_out_divider_percent(100, kx_rect{32, 16, 32, 16}, 300), 100);
}

TEST(win_out_rules, triangles_flip_or_open_one_panel_alone_with_control)
{
    struct row {
        bool open[4];
        win_out_panel panel;
        bool control;
        bool after[4];
    };
    const row rows[] = {
        {{true, false, false, false}, win_out_status, false, {true, true, false, false}},
        {{true, true, true, true}, win_out_rate, false, {true, true, false, true}},
        {{true, true, true, false}, win_out_performance, true, {false, false, false, true}},
        {{true, true, false, true}, win_out_rate, true, {false, false, true, false}},
        {{false, true, true, true}, win_out_movie, true, {true, false, false, false}},
        // Control on an open panel only closes it.
        {{true, true, true, true}, win_out_status, true, {true, false, true, true}},
    };
    for (const row& r : rows) {
        bool open[4];
        std::copy(r.open, r.open + 4, open);
        win_out_toggle_panel(open, r.panel, r.control);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(open[i], r.after[i]) << r.panel << " " << r.control << " panel " << i;
    }
}

TEST(win_out_rules, closing_during_a_job_asks_once_then_waits_for_idle)
{
    struct row {
        bool idle, pending, may_ask;
        win_out_close_step step;
    };
    const row rows[] = {
        {true, false, true, win_out_close_step::dispose},
        {true, true, true, win_out_close_step::dispose},
        {false, false, true, win_out_close_step::ask_then_stop},
        // Unattended, dialogs suppressed or no batch window: stopped without asking.
        {false, false, false, win_out_close_step::stop},
        {false, true, true, win_out_close_step::wait},
        {false, true, false, win_out_close_step::wait},
    };
    for (const row& r : rows)
        EXPECT_EQ(win_out_close_next({r.idle, r.pending, r.may_ask}), r.step) << r.idle << r.pending << r.may_ask;
    // The mark lives in the record, which is cleared when the window goes: the next job's close
    // asks again.
    win_out_state s;
    s.close_pending = true;
    s = win_out_state{};
    EXPECT_EQ(win_out_close_next({false, s.close_pending, true}), win_out_close_step::ask_then_stop);
}

TEST(win_out_rules, figures_with_a_divisor_of_zero_are_left_out)
{
    double done = 0, remaining = 0;
    win_out_movie_time_terms t;
    win_out_movie_time(t, &done, &remaining);  // idle: -1, -1
    EXPECT_EQ(done, -1);
    EXPECT_EQ(remaining, -1);
    t.driver_idle = false;
    t.frames_done = 30;
    t.frames_total = 120;
    t.output_duration = 12000;
    t.output_scale = 600;
    win_out_movie_time(t, &done, &remaining);
    EXPECT_DOUBLE_EQ(done, 5.0);
    EXPECT_DOUBLE_EQ(remaining, 15.0);
    t.frames_total = 0;
    win_out_movie_time(t, &done, &remaining);
    EXPECT_EQ(done, 0);
    EXPECT_DOUBLE_EQ(remaining, 20.0);
    t.output_scale = 0;
    win_out_movie_time(t, &done, &remaining);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(remaining, 0);
    // MPEG counts in the source's time.
    win_out_movie_time_terms m;
    m.driver_idle = false;
    m.mpeg = true;
    m.source_time = 3000;
    m.source_end = 5400;
    m.source_scale = 600;
    win_out_movie_time(m, &done, &remaining);
    EXPECT_DOUBLE_EQ(done, 5.0);
    EXPECT_DOUBLE_EQ(remaining, 5.0);
    m.source_scale = 0;
    win_out_movie_time(m, &done, &remaining);
    EXPECT_EQ(done, 0);

    int64_t bytes = 0;
    EXPECT_TRUE(win_out_remaining_bytes(1000, 25, 100, &bytes));
    EXPECT_EQ(bytes, 3000);
    EXPECT_FALSE(win_out_remaining_bytes(1000, 0, 100, &bytes));
    EXPECT_FALSE(win_out_remaining_bytes(1000, 25, 0, &bytes));
    int32_t bar = 0;
    EXPECT_TRUE(win_out_phase_bar(30, 60, &bar));
    EXPECT_EQ(bar, 82);
    EXPECT_FALSE(win_out_phase_bar(30, 0, &bar));
    double seconds = 0;
    EXPECT_FALSE(win_out_seconds_per_frame(600, 0, &seconds));
    EXPECT_TRUE(win_out_seconds_per_frame(600, 100, &seconds));
    EXPECT_DOUBLE_EQ(seconds, 0.1);
    EXPECT_FLOAT_EQ(win_out_pass_fraction(5, 0, false), 0.0f);
    EXPECT_FLOAT_EQ(win_out_pass_fraction(5, 10, false), 0.5f);
    EXPECT_FLOAT_EQ(win_out_pass_fraction(0, 0, true), 1.0f);
}

// The panels' lines by state: the rate panel by format and pass, the status and performance
// panels with nothing counted yet (no division by 0) and during a final pass.
TEST(win_out_rules, panel_lines_follow_the_pass_and_format)
{
    app_res_open();
    win_out_layout_terms terms;
    terms.output_width = 320;
    terms.output_height = 240;
    for (bool& o : terms.open)
        o = true;
    const win_out_layout l = win_out_lay_out(terms);
    win_out_figures f;
    f.driver_idle = false;
    f.pass_kind = 3;
    int32_t bars[11];
    // Before the final pass: only the waiting line.
    auto rate = win_out_rate_lines(f, l, true);
    ASSERT_EQ(rate.size(), 1u);
    EXPECT_EQ(rate[0].text, text_res_get(23004));
    auto perf = win_out_performance_lines(f, l, true, bars);
    ASSERT_EQ(perf.size(), 1u);
    EXPECT_EQ(bars[1], -1);
    // Final pass, nothing counted: "not known yet" lines, no per-frame figures, no bars.
    f.pass_kind = 4;
    rate = win_out_rate_lines(f, l, true);
    ASSERT_EQ(rate.size(), 2u);
    EXPECT_EQ(rate[0].text, text_res_get(23185));
    EXPECT_EQ(rate[1].text, text_res_get(23186));
    perf = win_out_performance_lines(f, l, true, bars);
    EXPECT_TRUE(perf.empty());
    auto status = win_out_status_lines(f, l, true);
    ASSERT_EQ(status.size(), 1u);  // elapsed only: no frame total, no frames done
    // Counted: the rates, the per-frame figures and one bar a phase.
    f.avg_rate = 40000;
    f.peak_rate = 90000;
    f.audio_rate = 8000;
    f.has_audio_track = true;
    f.out_pos = 600;
    f.encode_ratio = 0.5f;
    f.steps = 60;
    f.phase_ticks[1] = 120;
    f.phase_ticks[5] = 60;
    f.frames_done = 60;
    f.frames_total = 240;
    f.video_bytes = 100000;
    f.output_duration = 9600;
    f.output_scale = 600;
    rate = win_out_rate_lines(f, l, true);
    ASSERT_EQ(rate.size(), 3u);
    EXPECT_NE(rate[1].text.find("peak"), std::string::npos) << rate[1].text;
    EXPECT_EQ(rate[2].v, l.rate.top + 47);
    perf = win_out_performance_lines(f, l, true, bars);
    EXPECT_EQ(perf[0].text, win_out_fill(text_res_get(23166), {"30s"}));
    EXPECT_EQ(perf[1].text, win_out_fill(text_res_get(23167), {"0.050", "20.00"}));
    EXPECT_EQ(bars[1], 165);
    EXPECT_EQ(bars[5], 82);
    EXPECT_EQ(bars[2], 0);
    status = win_out_status_lines(f, l, true);
    ASSERT_EQ(status.size(), 6u);
    EXPECT_EQ(status[2].text, win_out_fill(text_res_get(23155), {"97.7 Kbytes"})) << status[2].text;
    // A closed rate panel keeps only its first line.
    EXPECT_EQ(win_out_rate_lines(f, l, false).size(), 1u);
    // Formats without the panel have no lines at all.
    terms.job_format = 6;
    EXPECT_TRUE(win_out_rate_lines(f, win_out_lay_out(terms), true).empty());
    terms.job_format = 1;
    terms.still = true;
    EXPECT_TRUE(win_out_rate_lines(f, win_out_lay_out(terms), true).empty());
}

// The rate panel's first line is never cut at the panel's edge: with both figures when they
// fit in the panels' text, else only the rate per second; a wide window keeps both.
TEST(win_out_rules, the_first_rate_line_fits_its_panel)
{
    app_res_open();
    struct rate_case {
        int16_t output_width;
        int32_t avg_rate;
        uint8_t unit;
        bool whole_expected;  // only asked of the roomy cases; the others follow the text's width
    };
    const rate_case cases[] = {
        {640, 100, 1, true}, {640, 32768, 2, true}, {320, 100, 1, false},
        {320, 32768, 2, false}, {160, 2000000000, 2, false}, {320, 2000000000, 1, false},
    };
    for (const rate_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.output_width) + " wide, " + std::to_string(c.avg_rate));
        win_out_layout_terms terms;
        terms.output_width = c.output_width;
        terms.output_height = int16_t(c.output_width * 3 / 4);
        for (bool& o : terms.open)
            o = true;
        const win_out_layout l = win_out_lay_out(terms);
        win_out_figures f;
        f.driver_idle = false;
        f.pass_kind = 4;
        f.avg_rate = c.avg_rate;
        f.rate_unit = c.unit;
        const std::vector<win_out_line> lines = win_out_rate_lines(f, l, true);
        ASSERT_FALSE(lines.empty());
        const win_out_line& first = lines[0];
        const int32_t room = int32_t(l.rate.right) - 2 - first.h;
        EXPECT_LE(win_out_panels_text_width(first.text), room) << first.text;
        // Both figures end the line with the text after the second figure (" per hour").
        const std::string format = text_res_get(23162);
        const std::string tail = format.substr(format.rfind("%s") + 2);
        const bool whole = first.text.size() >= tail.size() &&
                           first.text.compare(first.text.size() - tail.size(), tail.size(), tail) == 0;
        EXPECT_EQ(first.text.rfind(format.substr(0, format.find("%s")), 0), 0u) << first.text;
        if (c.whole_expected) {
            EXPECT_TRUE(whole) << first.text;
        }
    }
}

TEST(win_out_rules, finished_outputs_that_can_be_shown)
{
    struct row {
        uint8_t format;
        uint32_t subtype;
        bool avi_decodes, shown;
    };
    const row rows[] = {
        {1, 0, false, true},          {2, 0, true, false},  {8, 0, true, false},
        {6, 0x67726578u, true, false}, {6, 0x4D504734u, false, true},
        {9, 0, true, true},           {9, 0, false, false}, {51, 0, false, true},
    };
    for (const row& r : rows)
        EXPECT_EQ(win_out_output_showable(r.format, r.subtype, r.avi_decodes), r.shown) << int(r.format);
    // The title is plain text: the part after the last separator.
    EXPECT_EQ(win_out_file_name("/tmp/out/clip%s%n.mov"), "clip%s%n.mov");
    EXPECT_EQ(win_out_file_name("C:\\out\\a.avi"), "a.avi");
    EXPECT_EQ(win_out_file_name("plain"), "plain");
    // Texts with "%s" take the values in turn; values with "%" stay as they are.
    EXPECT_EQ(win_out_fill("a %s b %s", {"%n", "x"}), "a %n b x");
    EXPECT_EQ(win_out_fill("a %s b %s", {"1"}), "a 1 b ");
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
