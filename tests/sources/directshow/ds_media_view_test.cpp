// The view of a DirectShow source in the input window, headless over an offscreen port: the
// time line's pictures at its edges (before the first, the last, past the end), each picture
// the one ffmpeg decodes at that place, read whatever the in point, nothing read while the
// source encodes; a WAVE file's bar alone; an "AVI + WAV" composite's view made for the
// composite itself.
#include "sources/directshow/ds_fixtures.h"

#include "framework/composite_source.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/qvr_win_file_mapper.h"
#include "platform/quicktime/qt_gworld.h"
#include "sources/directshow/ds_media_view.h"
#include "sources/directshow/ds_space_video.h"
#include "sources/directshow/ds_wiring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int width = 33, height = 25, frames = 10;

// The largest difference between the view's picture buffer (alpha, red, green, blue) and
// picture `f` of ffmpeg's decode (blue, green, red); 256 when the sizes differ.
int difference(qt_gworld world, const std::vector<uint8_t>& bgr, int f)
{
    const qt_rect b = qt_gworld_bounds(world);
    if (qt_rect_width(b) != width || qt_rect_height(b) != height || bgr.size() < size_t(width) * height * 3 * (f + 1))
        return 256;
    const uint8_t* base = qt_gworld_base(world);
    int most = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const uint8_t ours = base[y * qt_gworld_row_bytes(world) + x * 4 + 1 + c];
                const uint8_t theirs = bgr[((size_t(f) * height + y) * width + x) * 3 + 2 - c];
                most = std::max(most, std::abs(int(ours) - int(theirs)));
            }
    return most;
}

class ds_view : public testing::Test {
protected:
    void SetUp() override
    {
        const qt_rect window{0, 0, 400, 600};
        ASSERT_EQ(qt_new_gworld(&port, 32, &window, nullptr, 0), 0);
        // Ten pictures a second for a second, each unlike the others, raw; a second of sound.
        ASSERT_TRUE(dsf::make_file("ffmpeg",
                                   "-f lavfi -i nullsrc=s=33x25:r=10:d=1,format=rgb24,"
                                   "geq=r='mod(X*7+N*25\\,256)':g='mod(Y*9+N*50\\,256)':b='mod(N*23+X\\,256)' "
                                   "-f lavfi -i sine=d=1:sample_rate=8000 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le",
                                   dir / "clip.avi"));
        bgr = dsf::ffmpeg_bgr(dir, dir / "clip.avi");
        ASSERT_EQ(bgr.size(), size_t(width) * height * 3 * frames);
    }
    void TearDown() override { qt_dispose_gworld(port); }

    // Attached as the input window attaches it: the movie's box with the bar below.
    void attach(media_view& view)
    {
        view.init(port, 340);
        kx_rect r = view.get_rect();
        r.bottom = int16_t(r.bottom + 16);
        view.set_rect(r);
        view.draw();
    }

    zt::temp_dir dir;
    qt_gworld port = nullptr;
    std::vector<uint8_t> bgr;
};

}  // namespace

TEST(ds_view_axis, times_and_pictures_at_the_edges)
{
    struct axis_case {
        int32_t total, frame_duration, frames;
    };
    // The nearest whole number of pictures, at least one; no picture length: one picture.
    for (const axis_case& c : {axis_case{1000, 100, 10}, {1049, 100, 10}, {1050, 100, 11}, {950, 100, 10}, {0, 100, 1},
                               {-300, 100, 1}, {40, 100, 1}, {500, 0, 1}, {INT32_MAX, 100, INT32_MAX / 100}}) {
        SCOPED_TRACE(std::to_string(c.total) + " / " + std::to_string(c.frame_duration));
        EXPECT_EQ(ds_media_view::axis_of(c.total, c.frame_duration).frames, c.frames);
    }
    const ds_media_view::frame_axis ten{100, 10};
    struct time_case {
        int32_t time, frame;
    };
    // Before the first picture, the first; past the last, the last.
    for (const time_case& c : {time_case{INT32_MIN, 0}, {-1, 0}, {0, 0}, {99, 0}, {100, 1}, {899, 8}, {900, 9},
                               {999, 9}, {1000, 9}, {INT32_MAX, 9}}) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(ds_media_view::frame_at(c.time, ten), c.frame);
    }
    EXPECT_EQ(ds_media_view::frame_at(500, ds_media_view::frame_axis{0, 1}), 0);
    EXPECT_EQ(ds_media_view::frame_at(500, ds_media_view::frame_axis{100, 0}), -1);
    for (const time_case& c : {time_case{-5, 0}, {0, 0}, {1, 100}, {9, 900}, {10, 900}, {INT32_MAX, 900}}) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(ds_media_view::start_of(c.time, ten), c.frame);
    }
    EXPECT_EQ(ds_media_view::start_of(INT32_MAX - 1, ds_media_view::frame_axis{100, INT32_MAX}), INT32_MAX);
}

TEST_F(ds_view, each_time_shows_the_picture_ffmpeg_decodes_there)
{
    dsf::open_source opened(dir / "clip.avi", false);
    ASSERT_EQ(opened.analysed, 0);
    std::unique_ptr<media_view> made(opened.source->make_media_view());
    auto* view = dynamic_cast<ds_media_view*>(made.get());
    ASSERT_NE(view, nullptr);
    attach(*view);

    // The controller's axis: the video's units, one sample a picture but the last.
    EXPECT_EQ(view->get_time_scale(), 1000);
    EXPECT_EQ(view->get_frame_count(), frames);
    EXPECT_EQ(view->get_controller()->get_movie().duration, 900);
    EXPECT_EQ(view->get_controller()->get_movie().sample_duration, 100);
    EXPECT_TRUE(view->get_controller()->keys_enabled());
    EXPECT_TRUE(view->get_placeholder_path().empty());
    const kx_rect area = view->get_picture_area();
    EXPECT_EQ(area.bottom - area.top, height);
    EXPECT_EQ(area.right - area.left, width);

    struct step {
        int32_t time, frame, shown_time;
    };
    const step steps[] = {{0, 0, 0},     {250, 2, 250},     {299, 2, 299},  {-50, 0, 0},   {100000, 9, 900},
                          {899, 8, 899}, {900, 9, 900},     {950, 9, 900},  {100, 1, 100}, {INT32_MIN, 0, 0}};
    for (const step& s : steps) {
        SCOPED_TRACE("time " + std::to_string(s.time));
        view->set_current_time(s.time);
        EXPECT_EQ(view->get_shown_frame(), s.frame);
        EXPECT_EQ(view->get_current_time(), s.shown_time);
        EXPECT_EQ(view->get_current_frame(), s.frame + 1);
        EXPECT_LE(difference(view->get_picture_world(), bgr, s.frame), 1);
    }
    // Pictures counted from 1, held to 1 … 10.
    for (auto [asked, got] : {std::pair{1, 1}, {5, 5}, {10, 10}, {0, 1}, {11, 10}, {-3, 1}}) {
        view->set_current_frame(asked);
        EXPECT_EQ(view->get_current_frame(), got) << asked;
        EXPECT_LE(difference(view->get_picture_world(), bgr, got - 1), 1) << asked;
    }
    // The window's picture above the bar is the buffer's.
    view->set_current_frame(4);
    view->draw();
    const uint8_t* window = qt_gworld_base(port) + area.top * qt_gworld_row_bytes(port) + area.left * 4;
    EXPECT_EQ(window[5 * qt_gworld_row_bytes(port) + 7 * 4 + 1], bgr[((3 * height + 5) * width + 7) * 3 + 2]);
    EXPECT_EQ(view->get_failed_reads(), 0);
}

// An in point moves what the encoder reads, not the time line; while the source is initialised
// the view reads nothing, and afterwards the encoder finds its track opened by itself.
TEST_F(ds_view, the_in_point_and_encoding_leave_the_time_line_alone)
{
    dsf::open_source opened(dir / "clip.avi", false);
    ASSERT_EQ(opened.analysed, 0);
    kx_source::user_config user;
    user.range_enabled = 1;
    user.range_start = 300;
    user.range_end = 700;
    opened.source->apply_crop(user);
    std::unique_ptr<media_view> view(opened.source->make_media_view());
    attach(*view);
    auto* ds = dynamic_cast<ds_media_view*>(view.get());
    view->set_current_time(100);
    EXPECT_EQ(ds->get_shown_frame(), 1);
    EXPECT_LE(difference(ds->get_picture_world(), bgr, 1), 1);

    opened.source->init();
    view->set_current_time(600);
    EXPECT_EQ(ds->get_shown_frame(), 1);
    EXPECT_EQ(view->get_current_time(), 100);
    // The encoder's first picture is the in point's.
    auto* video = dynamic_cast<ds_space_video*>(opened.first(kx_track::video));
    ASSERT_NE(video, nullptr);
    std::unique_ptr<space_frame> frame(frame_format::create_frame(rgba_frame::get_type(), width, height, frame_insets(0)));
    frame->set_frame_time(frame_time(0, 0, 0, 1000));
    video->get_frame(*frame);
    EXPECT_EQ(frame->get_rows(2)[0][0], bgr[(3 * height * width) * 3 + 0]);
    opened.source->uninit();
    view->set_current_time(600);
    EXPECT_EQ(ds->get_shown_frame(), 6);
    EXPECT_LE(difference(ds->get_picture_world(), bgr, 6), 1);
}

TEST_F(ds_view, a_wave_file_shows_the_bar_alone)
{
    ASSERT_TRUE(dsf::make_file("ffmpeg", "-f lavfi -i sine=d=2.5:sample_rate=22050 -c:a pcm_s16le", dir / "tone.wav"));
    dsf::open_source opened(dir / "tone.wav", false);
    ASSERT_EQ(opened.analysed, 0);
    std::unique_ptr<media_view> made(opened.source->make_media_view());
    auto* view = dynamic_cast<ds_media_view*>(made.get());
    ASSERT_NE(view, nullptr);
    attach(*view);
    EXPECT_EQ(view->get_time_scale(), 22050);
    EXPECT_EQ(view->get_frame_count(), -1);
    EXPECT_EQ(view->get_current_frame(), -1);
    EXPECT_EQ(view->get_picture_world(), nullptr);
    EXPECT_EQ(view->get_controller()->get_movie().duration, 55125);
    const kx_rect r = view->get_rect();
    EXPECT_EQ(r.bottom - r.top, qt_movie_controller::bar_height);
    for (auto [asked, shown] : {std::pair{30000, 30000}, {-1, 0}, {99999, 55125}}) {
        view->set_current_time(asked);
        EXPECT_EQ(view->get_current_time(), shown) << asked;
    }
    view->set_range(1000, 100000);
    EXPECT_EQ(view->get_failed_reads(), 0);
}

// The composite's view is made for the composite itself, over the AVI's pictures.
TEST_F(ds_view, an_avi_and_wave_pair_gets_a_view_of_the_pair)
{
    ASSERT_TRUE(dsf::make_file("ffmpeg", "-f lavfi -i sine=d=1.5:sample_rate=32000 -c:a pcm_s16le", dir / "clip.wav"));
    file_mapper_install_maker(source_kind_directshow, ds_make_file_source);
    composite_source::set_view_maker(ds_make_composite_view);
    std::unique_ptr<kx_source> pair(file_mapper_global().make_source(dsf::spec_of((dir / "clip.avi + wav").string()), 1));
    ASSERT_NE(dynamic_cast<composite_source*>(pair.get()), nullptr);
    ASSERT_EQ(pair->analyze(kx_source::mixdown_mode), 0);
    {
        std::unique_ptr<media_view> made(pair->make_media_view());
        auto* view = dynamic_cast<ds_media_view*>(made.get());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->get_source(), pair.get());
        attach(*view);
        EXPECT_EQ(view->get_frame_count(), frames);
        view->set_current_frame(8);
        EXPECT_LE(difference(view->get_picture_world(), bgr, 7), 1);
    }
    // Without the maker the child's own view.
    composite_source::set_view_maker(nullptr);
    {
        std::unique_ptr<media_view> made(pair->make_media_view());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->get_source(), dynamic_cast<composite_source*>(pair.get())->get_children()[0]);
    }
    pair->unanalyze();
    file_mapper_install_maker(source_kind_directshow, nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
