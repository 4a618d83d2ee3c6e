// The data-rate graph drawn into an offscreen port and read back: its scale and labels, the
// y of a value, the bars, key frames, the current-frame column, the moving average and the
// grid, and the inputs that must draw nothing.
#include "app/services/app_prefs.h"
#include "app/windows/graph/drate_graph_view.h"
#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"
#include "engine/quicktime/qt_vcompress.h"
#include "engine/time_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t bar = 0x2E2E2E;
constexpr uint32_t key_bar = 0x00007D;
constexpr uint32_t current = 0xFF3030;
constexpr uint32_t average = 0x27FD27;
constexpr uint32_t grid = 0xCFCFD6;

// The output window's graph size: 300 x 105 at (10, 10); 75 bars of pitch 4.
constexpr gdi_rect graph_rect{10, 10, 115, 310};
// The rect the bars are drawn in: the graph's inset by one.
constexpr gdi_rect inner{11, 11, 114, 309};

drate_graph_params params_of(int64_t peak, int32_t frame)
{
    drate_graph_params p;
    p.peak = peak;
    p.current_frame = frame;
    p.bar_width = 3;
    p.bar_pitch = 4;
    return p;
}

class graph_port : public ::testing::Test {
protected:
    void SetUp() override
    {
        port_ = gdi_port_new(480, 130);
        ASSERT_NE(port_, nullptr);
    }
    void TearDown() override
    {
        gdi_set_port(nullptr);
        gdi_port_dispose(port_);
    }
    uint32_t px(int32_t x, int32_t y) const { return gdi_port_pixel(port_, x, y); }
    std::vector<uint32_t> pixels() const
    {
        std::vector<uint32_t> all;
        for (int32_t y = 0; y < 130; ++y)
            for (int32_t x = 0; x < 480; ++x)
                all.push_back(px(x, y));
        return all;
    }
    // The first row of the bar at `index` (0 = the leftmost) painted in `colour`, or -1. The
    // average line runs over the bars: a pixel of it right on a bar's top counts as the bar's.
    int32_t bar_top(int32_t index, uint32_t colour, const gdi_rect& r = inner) const
    {
        const int32_t x = r.left + index * 4 + 1;
        for (int32_t y = r.top; y < r.bottom; ++y)
            if (px(x, y) == colour || (px(x, y) == average && y + 1 < r.bottom && px(x, y + 1) == colour))
                return y;
        return -1;
    }
    gdi_port* port_ = nullptr;
};

std::vector<std::string> texts(const std::vector<drate_graph_label>& labels)
{
    std::vector<std::string> out;
    for (const drate_graph_label& l : labels)
        out.push_back(l.text);
    return out;
}

}  // namespace

TEST(drate_graph_scale, steps_and_labels_follow_the_table)
{
    struct scale_case {
        int64_t peak;
        bool bits;
        int64_t step;
        std::vector<std::string> labels;
    };
    const std::vector<scale_case> cases = {
        {3000, false, 500, {"0 KB", "0.5", "1", "1.5", "2", "2.5", "3"}},
        {1, false, 1, {"0 ", "1"}},
        {7, false, 2, {"0 ", "2", "4", "6"}},
        {1000, true, 2000, {"0 kb", "2", "4", "6", "8"}},
        {50000000, false, 8333333, {"0 MB", "8.3", "16.7", "25.0", "33.3", "41.7", "50.0"}},
        // No table value gives 2 to 6 steps: peak / 6.
        {2147483647, false, 357913941, {"0 MB", "357.9", "715.8", "1073.7", "1431.7", "1789.6", "2147.5"}},
        // 300,000,000 bytes per second in bits is past 32 bits: 2,400,000,000.
        {300000000, true, 400000000, {"0 Mb", "400", "800", "1200", "1600", "2000", "2400"}},
    };
    for (const scale_case& c : cases) {
        SCOPED_TRACE(c.peak);
        drate_graph_params p = params_of(c.peak, 1);
        win_out_graph_scale(p, c.bits);
        EXPECT_EQ(p.step, c.step);
        const std::vector<drate_graph_label> labels = win_out_graph_labels(p, graph_rect, c.bits);
        EXPECT_EQ(texts(labels), c.labels);
        // On the right of the graph, each 3 below its value's height.
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(labels[i].h, graph_rect.right + 2);
            EXPECT_EQ(labels[i].v, win_out_graph_y(graph_rect, p.peak, int64_t(i) * p.step) + 3);
        }
    }
}

TEST(drate_graph_scale, the_bits_unit_multiplies_the_peak_once)
{
    drate_graph_params p = params_of(1000, 1);
    win_out_graph_scale(p, true);
    EXPECT_EQ(p.peak, 8000);
    EXPECT_EQ(p.peak_in_bits, 1);
    win_out_graph_scale(p, true);
    EXPECT_EQ(p.peak, 8000);
    // The largest 32-bit peak in bits stays exact.
    drate_graph_params big = params_of(2147483647, 1);
    win_out_graph_scale(big, true);
    EXPECT_EQ(big.peak, int64_t(2147483647) * 8);
    EXPECT_EQ(big.step, big.peak / 6);
}

TEST(drate_graph_scale, labels_stop_at_102_and_at_a_zero_step)
{
    drate_graph_params p = params_of(1000000, 1);
    p.step = 1;
    EXPECT_EQ(win_out_graph_labels(p, graph_rect, false).size(), 102u);
    p.step = 0;
    EXPECT_EQ(texts(win_out_graph_labels(p, graph_rect, false)), std::vector<std::string>{"0 KB"});
    p.step = -5;
    EXPECT_EQ(win_out_graph_labels(p, graph_rect, false).size(), 1u);
    // A peak at the end of 64 bits is held where its steps cannot overflow.
    drate_graph_params huge = params_of(std::numeric_limits<int64_t>::max(), 1);
    win_out_graph_scale(huge, true);
    EXPECT_GT(huge.peak, int64_t(1) << 50);
    EXPECT_EQ(win_out_graph_labels(huge, graph_rect, true).size(), 7u);
}

TEST(drate_graph_scale, y_of_a_value_stays_in_the_rect)
{
    const gdi_rect r{10, 0, 110, 300};  // height 100: 98 pixels for the peak
    struct y_case {
        int64_t peak, value;
        int32_t y;
    };
    const y_case cases[] = {
        {1000, 0, 110},          {1000, 1000, 12},      {1000, 500, 61},
        {1000, 5000, 11},        {1000, -400, 110},     {0, 500, 110},
        {-3, 500, 110},          {int64_t(1) << 40, int64_t(1) << 39, 61},
        {1, std::numeric_limits<int64_t>::max(), 11},
    };
    for (const y_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.peak << " " << c.value);
        EXPECT_EQ(win_out_graph_y(r, c.peak, c.value), c.y);
    }
    // A rect too low for a step keeps to its bottom.
    EXPECT_EQ(win_out_graph_y({10, 0, 11, 300}, 1000, 1000), 11);
}

TEST_F(graph_port, a_key_frame_bar_and_the_current_column)
{
    // 100 frames of 900 bytes per second; frame 51 a key frame of 1024; the current frame 50.
    // (The heights are chosen off the grid lines, which are drawn over the bars.)
    std::vector<uint32_t> values(100, 900);
    values[50] = drate_key_bit | 1024;
    const drate_series series{values.data(), int32_t(values.size())};
    drate_graph_inputs in;
    in.series = &series;
    drate_graph_params p = params_of(2048, 50);
    drate_graph_paint(port_, graph_rect, in, p);
    // 75 bars: frame 50 is bar 37 (the middle), frame 51 bar 38. 1024 of 2048 is 101 / 2 = 50
    // pixels high.
    EXPECT_EQ(bar_top(38, key_bar), inner.bottom - 50);
    EXPECT_EQ(px(inner.left + 38 * 4 + 1, inner.bottom - 51), white);
    EXPECT_EQ(px(inner.left + 38 * 4 + 1, inner.bottom - 1), key_bar);
    // Its neighbours are plain bars of 900: 44 pixels.
    EXPECT_EQ(bar_top(36, bar), inner.bottom - 44);
    EXPECT_EQ(bar_top(39, bar), inner.bottom - 44);
    EXPECT_EQ(bar_top(38, bar), -1);
    // The current frame's column: one pixel wider than the bar on each side, from the top + 1,
    // round the middle of the graph.
    const int32_t left = inner.left + 37 * 4 - 1;
    EXPECT_EQ(left, (graph_rect.left + graph_rect.right) / 2 - 2);
    for (int32_t x = left; x < left + 5; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(px(x, inner.top + 1), current);
        EXPECT_EQ(px(x, inner.top + 20), current);
    }
    EXPECT_EQ(px(left - 1, inner.top + 20), white);
    EXPECT_EQ(px(left + 5, inner.top + 20), white);
    EXPECT_EQ(px(left + 2, inner.bottom - 1), bar);  // the current frame's own bar
}

TEST_F(graph_port, frame_one_leaves_the_left_half_empty_and_the_average_starts_left_of_it)
{
    // 100 bars across 400 pixels; frame 1 is bar 50.
    const gdi_rect wide{10, 10, 115, 410};
    const gdi_rect wide_inner{11, 11, 114, 409};
    std::vector<uint32_t> values(100, 2500);
    const drate_series series{values.data(), int32_t(values.size())};
    drate_graph_inputs in;
    in.series = &series;
    drate_graph_params p = params_of(6000, 1);
    drate_graph_paint(port_, wide, in, p);
    const int32_t frame_one = wide_inner.left + 50 * 4;
    for (int32_t x = wide_inner.left; x < frame_one - 1; ++x)
        for (int32_t y = wide_inner.top + 1; y < wide_inner.bottom; ++y)
            if (px(x, y) != white && px(x, y) != grid && px(x, y) != average)
                FAIL() << "ink at " << x << "," << y << ": " << std::hex << px(x, y);
    // The average is drawn from the bar left of frame 1 (position 0) on: its first point is at
    // that bar's right + 1, at the height of frame 1's value (the average of frames 0..0).
    const int32_t first_point = wide_inner.left + 49 * 4 + 3 + 1;
    int32_t leftmost_green = -1;
    for (int32_t x = wide_inner.left; x < wide_inner.right && leftmost_green < 0; ++x)
        for (int32_t y = wide_inner.top; y < wide_inner.bottom; ++y)
            if (px(x, y) == average) {
                leftmost_green = x;
                break;
            }
    EXPECT_EQ(leftmost_green, first_point);
    EXPECT_EQ(px(first_point, win_out_graph_y(wide_inner, 6000, 2500)), average);
    // Frame 1's bar (in the current column) and the ones after it are drawn.
    EXPECT_EQ(bar_top(51, bar, wide_inner), win_out_graph_y(wide_inner, 6000, 2500));
}

TEST_F(graph_port, without_a_current_frame_the_middle_column_is_painted_and_grid_lines_run_across)
{
    // No series and no queue: empty bars; the current frame -1 sits in the middle.
    drate_graph_inputs in;
    drate_graph_params p = params_of(3000, -1);
    drate_graph_paint(port_, graph_rect, in, p);
    const int32_t left = inner.left + 37 * 4 - 1;
    EXPECT_EQ(px(left, inner.top + 4), current);
    EXPECT_EQ(px(left + 4, inner.top + 4), current);
    ASSERT_EQ(p.step, 500);
    for (int64_t v = 500; v <= 3000; v += 500) {
        const int32_t y = win_out_graph_y(inner, 3000, v);
        SCOPED_TRACE(y);
        for (int32_t x = inner.left + 1; x < inner.right - 2; ++x)
            ASSERT_EQ(px(x, y), grid) << x;
    }
}

TEST_F(graph_port, grid_lines_cross_the_current_column_in_its_colour)
{
    std::vector<uint32_t> values(200, 100);
    const drate_series series{values.data(), int32_t(values.size())};
    drate_graph_inputs in;
    in.series = &series;
    drate_graph_params p = params_of(3000, 120);
    drate_graph_paint(port_, graph_rect, in, p);
    const int32_t left = inner.left + 37 * 4 - 1;
    const int32_t y = win_out_graph_y(inner, 3000, 1500);
    EXPECT_EQ(px(inner.left + 1, y), grid);
    EXPECT_EQ(px(left - 1, y), white);  // the grid line stops one short of the column
    EXPECT_EQ(px(left - 2, y), grid);
    for (int32_t x = left; x < left + 4; ++x)
        EXPECT_EQ(px(x, y), current) << x;
    EXPECT_EQ(px(left + 5, y), grid);
    EXPECT_EQ(px(inner.right - 3, y), grid);
}

TEST_F(graph_port, the_average_is_of_the_frame_the_nine_before_and_the_one_after)
{
    // Values that change fast, so that a window one frame off gives another height.
    std::vector<uint32_t> values;
    for (uint32_t k = 0; k < 60; ++k)
        values.push_back(k * k * 10 + (k % 3 == 0 ? drate_key_bit : 0));
    const drate_series series{values.data(), int32_t(values.size())};
    drate_graph_inputs in;
    in.series = &series;
    const int64_t peak = 59 * 59 * 10;
    drate_graph_params p = params_of(peak, 40);  // bars show frames 3 .. 77
    drate_graph_paint(port_, graph_rect, in, p);
    for (int32_t i : {3, 5, 12, 20, 33, 50, 58}) {
        SCOPED_TRACE(i);
        int64_t sum = 0, n = 0;
        for (int32_t j = std::max(0, i - 10); j <= i; ++j, ++n)
            sum += values[size_t(j)] & ~drate_key_bit;
        const int32_t position = i - 3;
        const int32_t h = inner.left + position * 4 + 3 + 1;
        EXPECT_EQ(px(h, win_out_graph_y(inner, peak, sum / n)), average);
    }
    // The last frame has no point: nothing green right of the point of frame 59 (position 59).
    const int32_t last_point = inner.left + (59 - 3) * 4 + 4;
    for (int32_t x = last_point + 1; x < inner.right; ++x)
        for (int32_t y = inner.top; y < inner.bottom; ++y)
            ASSERT_NE(px(x, y), average) << x << "," << y;
}

TEST_F(graph_port, rates_past_32_bits_in_the_bits_unit_draw_full_bars)
{
    // 300,000,000 bytes per second is 2,400,000,000 bits: more than a 32-bit value holds.
    std::vector<uint32_t> values(100, 300000000u);
    values[10] = 150000000u;
    const drate_series series{values.data(), int32_t(values.size())};
    drate_graph_inputs in;
    in.series = &series;
    in.bits = true;
    drate_graph_params p = params_of(300000000, 50);
    drate_graph_paint(port_, graph_rect, in, p);
    EXPECT_EQ(p.peak, 2400000000);
    // The bars from frame 13 on (the half-rate frame 11 is off the graph) are the full 101
    // pixels high; their top row is under the top grid line.
    for (int32_t b : {7, 27, 60}) {
        SCOPED_TRACE(b);
        EXPECT_EQ(px(inner.left + b * 4 + 1, inner.bottom - 100), bar);
        EXPECT_EQ(px(inner.left + b * 4 + 1, inner.bottom - 40), bar);
        EXPECT_EQ(px(inner.left + b * 4 + 1, inner.bottom - 102), white);
    }
    EXPECT_EQ(texts(win_out_graph_labels(p, graph_rect, true)).back(), "2400");
}

TEST_F(graph_port, queued_frames_without_a_positive_duration_are_zero)
{
    // Sizes 1000 with durations 0, -1, NaN and infinity; frame 5 of 1200 and frame 6 of 2000
    // bytes, each in 0.5 s.
    static const float durations[] = {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity(), 0.5f, 0.5f};
    drate_queue_reader q;
    q.in_use = true;
    q.count = 6;
    q.size = [](int32_t i) { return i == 5 ? 2000 : i == 4 ? 1200 : 1000; };
    q.duration = [](int32_t i) { return durations[i]; };
    q.key = [](int32_t i) { return uint8_t(i == 4); };
    drate_graph_inputs in;
    in.queue = q;
    drate_graph_params p = params_of(4000, 6);  // frame 6 is bar 37; frame 1 bar 32
    drate_graph_paint(port_, graph_rect, in, p);
    for (int32_t b = 32; b < 36; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(bar_top(b, bar), -1);
        EXPECT_EQ(px(inner.left + b * 4 + 1, inner.bottom - 1), white);
    }
    EXPECT_EQ(bar_top(36, key_bar), win_out_graph_y(inner, 4000, 2400));
    EXPECT_EQ(px(inner.left + 37 * 4 + 1, win_out_graph_y(inner, 4000, 4000) + 1), bar);
    // A queue not in use is not read.
    in.queue.in_use = false;
    gdi_port* other = gdi_port_new(480, 130);
    drate_graph_params again = params_of(4000, 6);
    drate_graph_paint(other, graph_rect, in, again);
    EXPECT_EQ(gdi_port_pixel(other, inner.left + 36 * 4 + 1, inner.bottom - 1), white);
    gdi_port_dispose(other);
}

TEST_F(graph_port, nothing_is_drawn_without_a_peak_a_pitch_or_room_for_a_bar)
{
    std::vector<uint32_t> values(100, 1000);
    const drate_series series{values.data(), int32_t(values.size())};
    drate_graph_inputs in;
    in.series = &series;
    struct empty_case {
        const char* what;
        drate_graph_params params;
        gdi_rect rect;
    };
    drate_graph_params cleared;  // never set: pitch 0
    cleared.peak = 1000;
    drate_graph_params wide_bars = params_of(1000, 5);
    wide_bars.bar_pitch = 400;
    const empty_case cases[] = {
        {"peak 0", params_of(0, 5), graph_rect},
        {"negative peak", params_of(-10, 5), graph_rect},
        {"pitch 0", cleared, graph_rect},
        {"narrower than a pitch", params_of(1000, 5), gdi_rect{10, 10, 115, 13}},
        {"reversed rect", params_of(1000, 5), gdi_rect{10, 310, 115, 10}},
        {"pitch wider than the rect", wide_bars, graph_rect},
    };
    const std::vector<uint32_t> before = pixels();
    for (const empty_case& c : cases) {
        SCOPED_TRACE(c.what);
        drate_graph_params p = c.params;
        drate_graph_paint(port_, c.rect, in, p);
        EXPECT_TRUE(pixels() == before);
    }
    drate_graph_params p = params_of(1000, 5);
    drate_graph_paint(nullptr, graph_rect, in, p);
    EXPECT_EQ(gdi_get_port(), nullptr);
}

TEST_F(graph_port, current_frames_at_the_ends_of_32_bits_draw_empty_bars)
{
    // From the queue (no series to bring the frame back): nothing to read round them.
    drate_graph_inputs in;
    for (int32_t frame : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(frame);
        drate_graph_params p = params_of(1000, frame);
        drate_graph_paint(port_, graph_rect, in, p);
        EXPECT_EQ(px(inner.left + 10 * 4 + 1, inner.bottom - 1), white);
    }
}

TEST_F(graph_port, the_previous_port_is_current_again_after_drawing)
{
    gdi_port* other = gdi_port_new(20, 20);
    gdi_set_port(other);
    std::vector<uint32_t> values(10, 1000);
    const drate_series series{values.data(), 10};
    drate_graph_inputs in;
    in.series = &series;
    drate_graph_params p = params_of(1000, 5);
    drate_graph_paint(port_, graph_rect, in, p);
    EXPECT_EQ(gdi_get_port(), other);
    EXPECT_EQ(gdi_port_pixel(other, 5, 5), white);
    gdi_set_port(nullptr);
    gdi_port_dispose(other);
}

TEST_F(graph_port, the_output_graph_raises_its_peak_from_the_queue_and_the_avi_streams)
{
    static int32_t stream_sizes[5] = {2000, 9000, 3000, 0, 0};
    drate_queue_reader q;
    q.in_use = true;
    q.count = 3;
    q.size = [](int32_t i) { return 1000 * (i + 1); };
    q.duration = [](int32_t) { return 0.5f; };
    q.key = [](int32_t i) { return uint8_t(i == 0); };
    drate_graph_inputs in;
    in.queue = q;
    const gdi_rect panel{0, 0, 130, 400};
    win_out_graph_job job;
    job.compressing = true;
    drate_graph_params p;
    // The last queued frame: 3000 bytes in 0.5 s.
    EXPECT_TRUE(win_out_draw_drate_graph(port_, panel, in, job, p));
    EXPECT_EQ(p.peak, 6000);
    EXPECT_EQ(p.current_frame, 3);
    EXPECT_EQ(p.bar_width, 3);
    EXPECT_EQ(p.bar_pitch, 4);
    EXPECT_FALSE(win_out_draw_drate_graph(port_, panel, in, job, p));
    // AVI at 15 fps: the largest enabled stream's frame (stream 2, 3000 bytes; stream 1 is off).
    job.output_format = 9;
    job.frame_rate = 150000;
    job.stream_frame_size = [](int32_t s) { return stream_sizes[s]; };
    job.stream_enabled[0] = job.stream_enabled[2] = true;
    EXPECT_TRUE(win_out_draw_drate_graph(port_, panel, in, job, p));
    EXPECT_EQ(p.peak, 45000);
    // The graph sits in the panel from top + 65 to bottom - 7 and left + 20 to right - 48;
    // nothing is drawn above top + 40, below bottom - 2 or in the last 2 columns.
    const gdi_rect g{65, 20, 123, 352};
    // 83 bars, frame 3 (the current one) in the middle, bar 41; bar 2 is empty.
    EXPECT_EQ(px(g.left + 1 + 2 * 4 + 1, g.bottom - 2), white);
    const int32_t frame_three = g.left + 1 + ((g.right - g.left) / 4 / 2) * 4;
    EXPECT_EQ(px(frame_three + 1, g.bottom - 2), bar);
    EXPECT_EQ(px(frame_three - 4 * 2 + 1, g.bottom - 2), key_bar);  // frame 1, a key frame
    for (int32_t y = 0; y < 130; ++y)
        for (int32_t x = 0; x < 400; ++x) {
            if (y < 40 || y >= 128 || x >= 398) {
                ASSERT_EQ(px(x, y), white) << x << "," << y;
            }
        }
    // In bits the candidates are multiplied like the peak.
    drate_graph_inputs bits = in;
    bits.bits = true;
    drate_graph_params pb;
    win_out_graph_job plain;
    win_out_draw_drate_graph(port_, panel, bits, plain, pb);
    EXPECT_EQ(pb.peak, 48000);
    EXPECT_TRUE(pb.peak_in_bits);
    q.size = [](int32_t i) { return i == 2 ? 4000 : 1000; };
    bits.queue = q;
    EXPECT_TRUE(win_out_draw_drate_graph(port_, panel, bits, plain, pb));
    EXPECT_EQ(pb.peak, 64000);
}

TEST_F(graph_port, a_finished_series_of_ten_thousand_frames_shows_the_frames_round_the_current_one)
{
    std::vector<uint32_t> values(10000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint32_t(i % 100) * 10;
    const drate_series series{values.data(), 10000};
    drate_graph_inputs in;
    in.series = &series;
    drate_graph_params p = params_of(1000, 5050);
    drate_graph_paint(port_, graph_rect, in, p);
    // Bar 37 is frame 5050 (value of index 5049: 490), bar 0 frame 5013 (120).
    EXPECT_EQ(bar_top(37, bar), win_out_graph_y(inner, 1000, 490));
    EXPECT_EQ(bar_top(0, bar), win_out_graph_y(inner, 1000, 120));
    // A current frame past the end shows the last frame in the middle.
    drate_graph_params past = params_of(1000, 20000);
    drate_graph_paint(port_, graph_rect, in, past);
    EXPECT_EQ(bar_top(37, bar), win_out_graph_y(inner, 1000, 990));
    EXPECT_EQ(px(inner.left + 38 * 4 + 1, inner.bottom - 1), white);
}

// What the graph reads without drawing: the compressor's queue as it stands (counted up to the
// frames it holds), the preferences' unit and theme, and the statistics' drawing phase that a
// draw runs in, the window's own phase after a shown graph.
TEST_F(graph_port, the_model_reads_the_queue_the_preferences_and_counts_drawing_time)
{
    const qt_vcompress_rec saved_queue = g_qt_vcompress;
    const prefs_rec saved_prefs = g_prefs;
    const time_stats_rec saved_stats = g_time_stats;
    g_qt_vcompress.queue = {{1000, 0.1f, 1, 0}, {500, 0.1f, 0, 0}, {250, 0.05f, 0, 0}};
    g_qt_vcompress.has_queue = true;
    struct count_case {
        int32_t index;
        int32_t count;
    };
    for (const count_case& c : {count_case{1, 1}, count_case{3, 3}, count_case{9, 3}, count_case{-1, 0}}) {
        g_qt_vcompress.queue_index = c.index;
        EXPECT_EQ(drate_engine_queue().count, c.count) << c.index;
    }
    g_prefs.set_u8(prefs_at_rate_units, 2);
    g_prefs.set_u8(prefs_at_theme, 3);
    const drate_graph_inputs in = drate_graph_inputs_now();
    EXPECT_TRUE(in.queue.in_use);
    EXPECT_EQ(in.series, nullptr);
    EXPECT_TRUE(in.bits);
    EXPECT_EQ(in.theme, 3);
    ASSERT_TRUE(in.queue.size && in.queue.duration && in.queue.key);
    EXPECT_EQ(in.queue.size(2), 250);
    EXPECT_FLOAT_EQ(in.queue.duration(2), 0.05f);
    EXPECT_EQ(in.queue.key(0), 1);
    EXPECT_EQ(in.queue.key(1), 0);
    g_prefs.set_u8(prefs_at_rate_units, 1);
    EXPECT_FALSE(drate_graph_inputs_now().bits);

    drate_graph_params params = params_of(100000, 2);
    g_time_stats.running_phase = 3;
    drate_graph_draw(port_, graph_rect, in, params);
    EXPECT_EQ(g_time_stats.running_phase, 9);
    qt_gworld window = nullptr;
    const qt_rect bounds{0, 0, 130, 480};
    ASSERT_EQ(qt_new_gworld(&window, 32, &bounds, nullptr, 0), 0);
    gdi_port* drawing = nullptr;
    drate_graph_show(window, graph_rect, gdi_rect{5, 5, 125, 350}, ui_rgb{0xFFFF, 0xFFFF, 0xFFFF}, in, params, drawing);
    EXPECT_EQ(g_time_stats.running_phase, 10);
    gdi_port_dispose(drawing);
    qt_dispose_gworld(window);
    g_qt_vcompress = saved_queue;
    g_prefs = saved_prefs;
    g_time_stats = saved_stats;
}

}  // namespace TEST_FILE_NAMESPACE
