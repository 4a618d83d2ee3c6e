// The MPEG source's media view as the program makes it: the file mapper that start-up sets up
// makes the source of an MPEG file, the source makes the view, and a window shows it. The
// picture at a time is ffmpeg's decode of the picture that covers it; times are clamped; clicks
// in the picture go to the window's handler and clicks in the bar move the time; the timeline
// movie lives in this run's temporary folder only while the view does.
#include "app/start/app_assembly.h"
#include "framework/kx_source.h"
#include "framework/media_view.h"
#include "framework/qvr_win_file_mapper.h"
#include "mpeg/pixeltools_media_view.h"
#include "mpeg/pixeltools_rdr.h"
#include "platform/quicktime/qt_controller_window.h"
#include "platform/quicktime/qt_out_movie.h"
#include "platform/toolbox/tb_files.h"
#include "platform/win/win.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int width = 160, height = 120, frames = 50;  // 2 s at 25 fps: time scale 2500, 100 a picture

tb_fsspec spec_of(const zt::fs::path& path)
{
    tb_fsspec location{};
    EXPECT_EQ(tb_make_fsspec_path(path.c_str(), &location), 0) << path;
    return location;
}

// PSNR of the port's rectangle against ffmpeg's RGB picture `n`.
double psnr(qt_gworld port, const kx_rect& at, const std::vector<uint8_t>& rgb, int n)
{
    const uint8_t* base = qt_gworld_base(port);
    const int32_t row_bytes = qt_gworld_row_bytes(port);
    const size_t picture = size_t(width) * height * 3;
    double noise = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(base[(at.top + y) * row_bytes + (at.left + x) * 4 + 1 + c]) -
                                 rgb[picture * size_t(n) + (size_t(y) * width + x) * 3 + size_t(c)];
                noise += d * d;
            }
    return 10 * std::log10(255.0 * 255.0 * double(picture) / std::max(noise, 1.0));
}

int g_clicks = 0;
int g_time_changes = 0;
void count_click(media_view::port, media_view::event) { ++g_clicks; }
void count_time_change() { ++g_time_changes; }

bool to_view(const qt_event& event, void* view)
{
    return static_cast<media_view*>(view)->handle_event(&event);
}

class mpeg_view : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(app_assemble_range("app_source_classes_install", "app_source_classes_install"), 0);
        ASSERT_EQ(app_assemble_range("mpeg_backend_install", "mpeg_backend_install"), 0);
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i "
                          "sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:v mpeg1video -q:v 2 -g 12 -bf 2 "
                          "-c:a mp2 -f mpeg " + (dir / "clip.mpg").string()), 0);
        ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + (dir / "clip.mpg").string() +
                          " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 " + (dir / "clip.rgb").string()), 0);
        rgb = zt::read_file(dir / "clip.rgb");
        ASSERT_EQ(rgb.size(), size_t(width) * height * 3 * frames);
        g_clicks = g_time_changes = 0;
    }

    // The picture shown is ffmpeg's picture `n`, closer to it than to its neighbours.
    void expect_picture(int n)
    {
        SCOPED_TRACE("picture " + std::to_string(n));
        const double here = psnr(port, picture, rgb, n);
        EXPECT_GT(here, 35.0);
        for (int other : {n - 1, n + 1}) {
            if (other >= 0 && other < frames) {
                EXPECT_GT(here, psnr(port, picture, rgb, other) + 1.0) << other;
            }
        }
    }

    zt::temp_dir dir;
    std::vector<uint8_t> rgb;
    qt_gworld port = nullptr;
    kx_rect picture{};
};

TEST_F(mpeg_view, the_view_shows_the_source_s_pictures_and_routes_clicks)
{
    std::unique_ptr<kx_source> source(file_mapper_global().make_source(spec_of(dir / "clip.mpg"), 0));
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->analyze(kx_source::mixdown_mode), 0);
    std::unique_ptr<media_view> made(source->make_media_view());
    auto* view = dynamic_cast<pixeltools_media_view*>(made.get());
    ASSERT_NE(view, nullptr);

    // The window: its port holds the picture and the 16-pixel bar under it.
    const qt_rect window_rect{0, 0, height + 16, width};
    ASSERT_EQ(qt_new_gworld(&port, 32, &window_rect, nullptr, 0), 0);
    w32_init();
    qt_controller_window window = qt_new_controller_window(port, to_view, view, "clip.mpg");
    ASSERT_NE(window, nullptr);
    view->init(port, 100);
    view->set_click_handler(count_click);
    view->set_change_handler(count_time_change);
    kx_rect r = view->get_rect();
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, height);
    r.bottom = int16_t(r.bottom + 16);
    view->set_rect(r);
    view->draw();
    picture = view->get_picture_area();
    EXPECT_EQ(picture.bottom - picture.top, height);
    EXPECT_EQ(view->get_time_scale(), 2500);

    // The timeline: one 1 x 1 sample a picture but the first, in this run's private folder.
    const std::string timeline = view->get_timeline_path();
    ASSERT_FALSE(timeline.empty());
    EXPECT_TRUE(zt::fs::exists(timeline));
    EXPECT_NE(timeline.find("/zentrel-"), std::string::npos) << timeline;
    qt_out_track track = qt_out_movie_ind_track_type(view->get_timeline(), 1, qt_video_type);
    ASSERT_NE(track, nullptr);
    qt_fixed tw = 0, th = 0;
    qt_out_track_dimensions(track, &tw, &th);
    EXPECT_EQ(tw >> 16, uint32_t(width));
    EXPECT_EQ(th >> 16, uint32_t(height));
    auto* reader = dynamic_cast<pixeltools_rdr*>(source->get_reader());
    ASSERT_NE(reader, nullptr);
    const int32_t count = reader->time_to_frame(reader->last_time, 0);
    EXPECT_NEAR(count, frames, 1);
    qt_out_media media = qt_out_track_media(track);
    EXPECT_EQ(qt_out_media_sample_count(media), count - 1);
    int64_t at = 0, duration = 0;
    int32_t size = 0;
    bool key = false;
    ASSERT_TRUE(qt_out_media_sample_info(media, 1, &at, &duration, &size, &key));
    EXPECT_EQ(duration, 100);
    EXPECT_EQ(size, 4);

    // Time 0 after init; then forward, backward and far moves, each the covering picture.
    expect_picture(0);
    for (int32_t time : {1250, 450, 4999, 199, 3000}) {
        view->set_current_time(time);
        expect_picture(time / 100);
    }
    // Clamped: before the start the first picture, past the end the last.
    view->set_current_time(-50);
    EXPECT_EQ(view->get_current_time(), 0);
    expect_picture(0);
    view->set_current_time(1000000);
    expect_picture(frames - 1);
    EXPECT_EQ(view->get_current_time(), view->get_controller()->get_movie().duration);

    // A click in the picture goes to the window's handler; with the option key, to nobody.
    view->set_current_time(700);
    qt_controller_window_send_click(window, 40, 30, false);
    EXPECT_EQ(g_clicks, 1);
    EXPECT_EQ(view->get_current_time(), 700);
    qt_controller_window_send_click(window, 40, 30, true);
    EXPECT_EQ(g_clicks, 1);
    // A click on the slider moves the time there: the picture follows and the window hears of it.
    const kx_rect slider = view->get_slider_rect();
    const int16_t x = int16_t(slider.left + (slider.right - slider.left) * 3 / 4);
    qt_controller_window_send_click(window, x, int16_t(slider.top + 5), false);
    const int32_t moved = view->get_controller()->time_at(x);
    EXPECT_GT(moved, 3000);
    EXPECT_EQ(view->get_current_time(), moved);
    EXPECT_EQ(g_clicks, 1);
    EXPECT_EQ(g_time_changes, 1);
    expect_picture(moved / 100);
    // The arrow keys step one picture; play is swallowed.
    qt_controller_window_send_key(window, qt_char_right_arrow);
    EXPECT_EQ(view->get_current_time(), moved + 100);
    expect_picture(moved / 100 + 1);
    qt_controller_window_send_key(window, qt_char_space);
    EXPECT_EQ(view->get_controller()->play_rate(), 0u);
    qt_controller_window_send_click(window, 8, int16_t(height + 8), false);
    EXPECT_EQ(view->get_controller()->play_rate(), 0u);
    // The window shows what the view drew.
    qt_gworld shown = nullptr;
    ASSERT_TRUE(qt_controller_window_grab(window, &shown));
    std::swap(port, shown);
    expect_picture(moved / 100 + 1);
    std::swap(port, shown);
    qt_dispose_gworld(shown);

    // The selection stops at the source's end.
    view->set_range(10, 1000000);
    EXPECT_EQ(view->get_controller()->selection_begin(), 10);
    EXPECT_EQ(view->get_controller()->selection_duration(), source->get_duration() - 10);

    // While the source encodes, the view leaves its reader alone.
    source->init();
    view->set_current_time(100);
    EXPECT_EQ(view->get_current_time(), moved + 100);
    source->uninit();

    qt_dispose_controller_window(window);
    made.reset();
    EXPECT_FALSE(zt::fs::exists(timeline));
    qt_dispose_gworld(port);
}

// The window layer makes a new port when the window changes size and frees the old one: the
// view must draw into the new port from then on, both its picture and the controller's bar.
TEST_F(mpeg_view, after_a_resize_the_view_draws_into_the_window_s_new_port)
{
    std::unique_ptr<kx_source> source(file_mapper_global().make_source(spec_of(dir / "clip.mpg"), 0));
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->analyze(kx_source::mixdown_mode), 0);
    std::unique_ptr<media_view> view(source->make_media_view());
    ASSERT_NE(view, nullptr);
    qt_gworld old_port = nullptr;
    const qt_rect old_rect{0, 0, height + 16, width};
    ASSERT_EQ(qt_new_gworld(&old_port, 32, &old_rect, nullptr, 0), 0);
    view->init(old_port, 100);
    kx_rect r = view->get_rect();
    r.bottom = int16_t(r.bottom + 16);
    view->set_rect(r);
    view->draw();

    // Resized: a larger port, the old one gone.
    const qt_rect new_rect{0, 0, height + 40, width + 40};
    ASSERT_EQ(qt_new_gworld(&port, 32, &new_rect, nullptr, 0), 0);
    view->set_window(port);
    qt_dispose_gworld(old_port);
    auto* mpeg = dynamic_cast<pixeltools_media_view*>(view.get());
    ASSERT_NE(mpeg, nullptr);
    picture = mpeg->get_picture_area();
    for (int32_t time : {1250, 3000}) {
        view->set_current_time(time);
        expect_picture(time / 100);
    }
    // The controller's bar is drawn there too: not all of the bar's rows are the port's blank.
    const uint8_t* base = qt_gworld_base(port);
    const int32_t row_bytes = qt_gworld_row_bytes(port);
    const kx_rect bar = view->get_bar_rect();
    bool drawn = false;
    for (int y = bar.top; y < bar.bottom && !drawn; ++y)
        for (int x = bar.left; x < bar.right && !drawn; ++x)
            drawn = base[y * row_bytes + x * 4 + 1] != base[0 * row_bytes + (width + 20) * 4 + 1];
    EXPECT_TRUE(drawn);
    // A key moves the controller, which draws into the new port as well.
    qt_event key{};
    key.what = qt_event_key_down;
    key.message = qt_char_right_arrow;
    EXPECT_TRUE(view->handle_event(&key));
    EXPECT_EQ(view->get_current_time(), 3100);
    expect_picture(31);
    view.reset();
    qt_dispose_gworld(port);
}

TEST_F(mpeg_view, a_sound_only_source_shows_the_bar_alone)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -ac 2 "
                      "-c:a mp2 -f mpeg " + (dir / "tone.mpg").string()), 0);
    std::unique_ptr<kx_source> source(file_mapper_global().make_source(spec_of(dir / "tone.mpg"), 0));
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->analyze(kx_source::mixdown_mode), 0);
    std::unique_ptr<media_view> view(source->make_media_view());
    ASSERT_NE(view, nullptr);
    const qt_rect window_rect{0, 0, 100, 200};
    ASSERT_EQ(qt_new_gworld(&port, 32, &window_rect, nullptr, 0), 0);
    view->init(port, 200);
    view->set_rect(kx_rect{0, 0, 100, 200});
    const kx_rect r = view->get_rect();
    EXPECT_EQ(r.bottom - r.top, 16);
    auto* mpeg = dynamic_cast<pixeltools_media_view*>(view.get());
    ASSERT_NE(mpeg, nullptr);
    EXPECT_EQ(mpeg->get_picture_world(), nullptr);
    const kx_rect area = mpeg->get_picture_area();
    EXPECT_EQ(area.bottom, area.top);
    // One sample a second: 3 s make two.
    qt_out_track track = qt_out_movie_ind_track_type(mpeg->get_timeline(), 1, qt_video_type);
    ASSERT_NE(track, nullptr);
    EXPECT_NEAR(qt_out_media_sample_count(qt_out_track_media(track)), 2, 1);
    view.reset();
    qt_dispose_gworld(port);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
