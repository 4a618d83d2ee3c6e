// The media views over real movies and pictures made with ffmpeg: the movie view's geometry
// (pixel aspect, centring, scale), its frame and time arithmetic, its selection, the picture it
// draws against ffmpeg's decode, where clicks go; the still view's fixed answers and picture.
#include "base/fsspec.h"
#include "engine/source/qt_input.h"
#include "engine/still/still.h"
#include "framework/media_view_env.h"
#include "framework/qt_engine_input.h"
#include "framework/qt_file_source.h"
#include "framework/qt_media_view.h"
#include "framework/still_file_source.h"
#include "framework/still_media_view.h"
#include "platform/quicktime/movie_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace TEST_FILE_NAMESPACE {

namespace {

tb_fsspec movie_file_of(const zt::fs::path& path)
{
    tb_fsspec file_spec{};
    const std::string p = path.string();
    file_spec.name[0] = uint8_t(p.size());
    memcpy(file_spec.name + 1, p.data(), p.size());
    return file_spec;
}

media_view* g_shown = nullptr;
qt_gworld g_front = nullptr;
int g_clicks = 0;

class media_view_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        qt_media_init();
        still_init();
        g_shown = nullptr;
        g_clicks = 0;
        qt_engine_input_services().project_view = [] { return g_shown; };
        media_view_services().front_window = [] { return media_view::port(g_front); };
        const qt_rect bounds{0, 0, 1200, 1600};
        ASSERT_EQ(qt_new_gworld(&port, 32, &bounds, nullptr, 0), 0);
        g_front = port;
    }
    void TearDown() override
    {
        view.reset();
        source.reset();
        qt_media_in_dispose();
        still_in_dispose();
        qt_engine_input_services().project_view = nullptr;
        media_view_services().front_window = nullptr;
        qt_dispose_gworld(port);
    }

    // Analyses the movie as a source and attaches its view to the port, as the window does.
    qt_media_view* open(const zt::fs::path& file, const media_view::aspect_ratio& aspect = {7, 0, 0})
    {
        movie_file = movie_file_of(file);
        source = std::make_unique<qt_file_source>(movie_file);
        EXPECT_EQ(source->analyze(1), 0);
        view.reset(source->make_media_view());
        auto* movie_view = dynamic_cast<qt_media_view*>(view.get());
        EXPECT_NE(movie_view, nullptr);
        movie_view->init(port, 340);
        movie_view->set_aspect_ratio(aspect);
        return movie_view;
    }

    zt::temp_dir dir;
    tb_fsspec movie_file{};
    qt_gworld port = nullptr;
    std::unique_ptr<qt_file_source> source;
    std::unique_ptr<media_view> view;
};

struct geometry_case {
    const char* name;
    const char* size;
    media_view::aspect_ratio aspect;
    kx_rect picture;  // where the picture is drawn; the bar is the 16 pixels below
};

// The pixel aspect reshapes the picture from its natural size; a picture narrower than the
// window's 340 is centred.
TEST_F(media_view_test, picture_geometry)
{
    const geometry_case cases[] = {
        {"dv_4_3", "720x480", {4, 40000, 30000}, {0, 0, 480, 640}},
        {"square", "720x480", {7, 0, 0}, {0, 0, 480, 720}},
        {"wide", "640x480", {5, 160000, 90000}, {0, 0, 360, 640}},
        {"narrow", "160x120", {7, 0, 0}, {0, 90, 120, 250}},
        {"bad_ratio_keeps", "320x240", {3, 0, 10000}, {0, 10, 240, 330}},
    };
    for (const geometry_case& c : cases) {
        SCOPED_TRACE(c.name);
        const zt::fs::path file = mf::make_video_only(dir, std::string(c.name) + ".mov",
                                                      std::string("-c:v mjpeg -s ") + c.size);
        qt_media_view* v = open(file, c.aspect);
        const kx_rect p = v->get_picture_rect(nullptr), bar = v->get_bar_rect(), all = v->get_rect();
        EXPECT_EQ(p.top, c.picture.top);
        EXPECT_EQ(p.left, c.picture.left);
        EXPECT_EQ(p.bottom, c.picture.bottom);
        EXPECT_EQ(p.right, c.picture.right);
        EXPECT_EQ(all.bottom - all.top, p.bottom - p.top + 16);
        EXPECT_EQ(bar.top, p.bottom);
        EXPECT_EQ(bar.bottom - bar.top, 16);
        const kx_rect slider = v->get_slider_rect();
        EXPECT_GT(slider.right, slider.left);
        EXPECT_EQ(slider.top, bar.top);
        view.reset();
        source.reset();
    }
}

// The horizontal scale widens the picture from its natural width; nonsense factors change
// nothing.
TEST_F(media_view_test, horizontal_scale)
{
    qt_media_view* v = open(mf::make_video_only(dir, "s.mov", "-c:v mjpeg -s 200x100"));
    const kx_rect before = v->get_picture_rect(nullptr);
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1000.0}) {
        v->set_horizontal_scale(bad);
        const kx_rect now = v->get_picture_rect(nullptr);
        EXPECT_EQ(now.right - now.left, before.right - before.left) << bad;
    }
    v->set_horizontal_scale(2.0);
    const kx_rect wide = v->get_picture_rect(nullptr);
    EXPECT_EQ(wide.right - wide.left, 400);
    EXPECT_EQ(wide.bottom - wide.top, 100);
}

// Frame numbers and times through large time scales (a 90 kHz movie over a 30 kHz media
// multiplies past 32 bits): every frame lands on itself, 0 on the first, anything above the
// count on the last.
TEST_F(media_view_test, frames_and_times)
{
    struct scales {
        const char* name;
        const char* options;
        int32_t movie_scale;
    };
    const scales cases[] = {
        {"media_90k", "-video_track_timescale 90000", 1000},
        {"movie_90k_media_30k", "-video_track_timescale 30000 -movie_timescale 90000", 90000},
    };
    for (const scales& c : cases) {
        SCOPED_TRACE(c.name);
        const zt::fs::path file = dir / (std::string(c.name) + ".mov");
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=40 -c:v mpeg4 -g 50 " +
                          std::string(c.options) + " " + mf::q(file)), 0);
        qt_media_view* v = open(file);
        ASSERT_EQ(v->get_frame_count(), 1000);
        EXPECT_EQ(v->get_current_frame(), 1);
        for (int32_t frame : {1, 2, 13, 250, 999, 1000}) {
            v->set_current_frame(frame);
            EXPECT_EQ(v->get_current_frame(), frame) << frame;
        }
        v->set_current_frame(0);
        EXPECT_EQ(v->get_current_frame(), 1);
        EXPECT_EQ(v->get_current_time(), 0);
        v->set_current_frame(5000);
        EXPECT_EQ(v->get_current_frame(), 1000);
        v->set_current_frame(-7);
        EXPECT_EQ(v->get_current_frame(), 1);
        // The time scale is the movie's, and a time is kept inside the movie.
        const int32_t scale = v->get_time_scale();
        EXPECT_EQ(scale, c.movie_scale);
        v->set_current_time(scale * 10);
        EXPECT_EQ(v->get_current_frame(), 251);
        v->set_current_time(std::numeric_limits<int32_t>::max());
        EXPECT_EQ(v->get_current_frame(), 1000);
        view.reset();
        source.reset();
    }
}

struct range_case {
    const char* name;
    int64_t start;     // in tenths of the source's duration, or raw when `raw`
    int64_t duration;
    bool raw;
    int64_t begin;     // expected, in tenths of the duration
    int64_t length;
};

// The selection stays inside the source whatever the start and length.
TEST_F(media_view_test, selection_stays_inside_the_source)
{
    qt_media_view* v = open(mf::make_video_only(dir, "r.mov", "-c:v mjpeg"));
    const int64_t d = source->get_duration();
    ASSERT_GT(d, 0);
    ASSERT_EQ(v->get_time_scale(), source->get_timescale());
    const range_case cases[] = {
        {"inside", 2, 3, false, 2, 3},
        {"past_the_end", 5, 9, false, 5, 5},
        {"negative_start", -4, 3, false, 0, 3},
        {"overflowing_end", 0x7FFFFF00, 0x7FFFFF00, true, 10, 0},
        {"negative_length", 3, -2, false, 3, 0},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t start = int32_t(c.raw ? c.start : c.start * d / 10);
        const int32_t length = int32_t(c.raw ? c.duration : c.duration * d / 10);
        v->set_range(start, length);
        EXPECT_EQ(v->get_controller()->selection_begin(), c.begin * d / 10);
        EXPECT_EQ(v->get_controller()->selection_duration(), c.length * d / 10);
    }
    v->set_play_selection(true);
    EXPECT_TRUE(v->get_controller()->play_selection());
}

// The picture drawn at a frame is ffmpeg's decode of that frame, scaled to the picture
// rectangle; the bar below it is the controller's.
TEST_F(media_view_test, draws_the_frame_ffmpeg_decodes)
{
    const zt::fs::path file = dir / "p.mov";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=352x288:rate=10:duration=3 -c:v mpeg4 -q:v 2 -g 12 " +
                      mf::q(file)), 0);
    const std::vector<uint8_t> expected = mf::ffmpeg_argb(dir, file);
    const size_t frame_bytes = 352 * 288 * 4;
    ASSERT_EQ(expected.size(), 30 * frame_bytes);
    qt_media_view* v = open(file);
    for (int32_t frame : {1, 7, 17, 30}) {
        v->set_current_frame(frame);
        const kx_rect p = v->get_picture_rect(nullptr);
        ASSERT_EQ(p.right - p.left, 352);
        std::vector<uint8_t> shown;
        const uint8_t* base = qt_gworld_base(port);
        const int32_t row = qt_gworld_row_bytes(port);
        for (int y = p.top; y < p.bottom; ++y)
            shown.insert(shown.end(), base + y * row + p.left * 4, base + y * row + p.right * 4);
        EXPECT_GT(mf::psnr_argb(shown.data(), expected.data() + size_t(frame - 1) * frame_bytes, 352 * 288), 45.0)
            << frame;
    }
}

// A plain click in the picture goes to the window's handler; with the option key, in the bar
// or while the window is behind another, it goes to the controller.
TEST_F(media_view_test, clicks_in_the_picture_go_to_the_window)
{
    const zt::fs::path file = mf::make_movie(dir, "c.mov", "-c:v mjpeg -c:a pcm_s16be", "testsrc=size=400x300:rate=10", "3");
    qt_media_view* v = open(file);
    v->set_click_handler([](media_view::port, media_view::event) { ++g_clicks; });
    g_shown = v;
    ASSERT_EQ(qt_media_in_open(&movie_file, false, true, false), 0);
    const kx_rect p = v->get_picture_rect(nullptr);
    const kx_rect s = v->get_slider_rect();
    auto click = [&](int16_t h, int16_t vert, uint16_t modifiers) {
        qt_event e;
        e.what = qt_event_mouse_down;
        e.where = {vert, h};
        e.modifiers = modifiers;
        return v->handle_event(&e);
    };
    EXPECT_TRUE(click(int16_t(p.left + 20), int16_t(p.top + 20), 0));
    EXPECT_EQ(g_clicks, 1);
    // The option key: the controller takes it (inside its bounds) but the window hears nothing.
    click(int16_t(p.left + 20), int16_t(p.top + 20), qt_modifier_option);
    EXPECT_EQ(g_clicks, 1);
    // The slider moves the time and the view is told at idle.
    int changes = 0;
    static int* counter = nullptr;
    counter = &changes;
    v->set_change_handler([] { ++*counter; });
    EXPECT_TRUE(click(int16_t(s.right - 2), int16_t((s.top + s.bottom) / 2), 0));
    EXPECT_EQ(g_clicks, 1);
    EXPECT_GT(v->get_current_time(), 0);
    EXPECT_GE(changes, 1);
    // Behind another window the picture is the controller's.
    g_front = nullptr;
    click(int16_t(p.left + 20), int16_t(p.top + 20), 0);
    EXPECT_EQ(g_clicks, 1);
    g_front = port;
    // Without a view in the window the filter stays out of the way.
    g_shown = nullptr;
    click(int16_t(p.left + 20), int16_t(p.top + 20), 0);
    EXPECT_EQ(g_clicks, 1);
}

// The still view: no time line, fixed answers, no events, and the engine's open picture copied
// onto its picture rectangle.
TEST_F(media_view_test, still_view)
{
    const zt::fs::path file = dir / "still.png";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i color=c=0x3366CC:size=80x60:duration=0.1 -frames:v 1 " +
                      mf::q(file)), 0);
    tb_fsspec still_spec = movie_file_of(file);
    still_file_source still(still_spec);
    ASSERT_EQ(still.analyze(1), 0);
    std::unique_ptr<media_view> sv(still.make_media_view());
    ASSERT_NE(dynamic_cast<still_media_view*>(sv.get()), nullptr);
    sv->init(port, 340);
    EXPECT_EQ(sv->get_current_time(), -1);
    EXPECT_EQ(sv->get_time_scale(), 600);
    EXPECT_FALSE(sv->has_time_line());
    EXPECT_EQ(sv->get_current_frame(), -1);
    qt_event e;
    e.what = qt_event_mouse_down;
    EXPECT_FALSE(sv->handle_event(&e));
    const kx_rect bar = sv->get_bar_rect(), slider = sv->get_slider_rect();
    EXPECT_EQ(bar.right - bar.left, 0);
    EXPECT_EQ(slider.right - slider.left, 0);
    sv->set_rect({8, 130, 68, 210});
    g_shown = sv.get();
    // Nothing is open yet: nothing is drawn.
    sv->draw();
    const uint8_t* base = qt_gworld_base(port);
    const int32_t row = qt_gworld_row_bytes(port);
    const uint8_t* inside = base + 30 * row + 150 * 4;
    EXPECT_EQ(inside[1], 0);
    ASSERT_EQ(still_in_open(&still_spec, 0), 0);
    sv->draw();
    EXPECT_NEAR(inside[1], 0x33, 4);
    EXPECT_NEAR(inside[2], 0x66, 4);
    EXPECT_NEAR(inside[3], 0xCC, 4);
    const uint8_t* outside = base + 30 * row + 220 * 4;
    EXPECT_EQ(outside[1], 0);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
