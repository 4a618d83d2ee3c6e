// The preview views of the two bridge sources against the peer programs: the picture at a time
// is the peer's frame for it, pixel for pixel; a new frame is one request and the same frame
// none; times are held to the source; the placeholder movie's axis, the picture's aspect, the
// clicks and the selection; a failed request keeps the picture and is reported once.
#include "base/error_hook.h"
#include "framework/kx_source.h"
#include "platform/quicktime/qt_out_movie.h"
#include "sources/bridges/bridges_env.h"
#include "sources/bridges/qt_ipc_media_view.h"
#include "sources/bridges/qt_ipc_source.h"
#include "sources/bridges/zavodoro_media_view.h"
#include "sources/bridges/zavodoro_source.h"

#include "bridge_peer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using bridge_test::peer;
using bridge_test::use_own_tag;

// The placeholder files go to this folder; every file the views asked for is counted.
std::string g_folder;
int g_files_made = 0;
std::string make_temp_file(const char* stem, const char* extension)
{
    ++g_files_made;
    std::string name = g_folder + "/" + stem + "XXXXXX" + extension;
    const int fd = mkstemps(name.data(), int(std::strlen(extension)));
    if (fd < 0)
        return {};
    close(fd);
    return name;
}

int g_reports = 0;
void count_report(int16_t, const char*) { ++g_reports; }
void count_report_id(int16_t, int16_t) { ++g_reports; }

int g_clicks = 0;
void count_click(media_view::port, media_view::event) { ++g_clicks; }

// Pixel (x, y) of frame f, four bytes in the file's order.
uint8_t pattern(int f, int x, int y, int c) { return uint8_t(f * 41 + x * 3 + y * 7 + c * 60); }

zt::fs::path write_frames(const zt::fs::path& dir, int width, int height, int frames)
{
    std::vector<uint8_t> bytes(size_t(width) * height * 4 * frames);
    size_t i = 0;
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    bytes[i++] = pattern(f, x, y, c);
    zt::write_file(dir / "frames.raw", bytes);
    return dir / "frames.raw";
}

// Whether the 32-bit (alpha, red, green, blue) buffer holds frame f of a file whose bytes are
// in `order` (the file's byte index of red, green and blue).
bool holds_frame(qt_gworld world, int f, const int (&order)[3])
{
    const qt_rect b = qt_gworld_bounds(world);
    const uint8_t* base = qt_gworld_base(world);
    for (int y = 0; y < qt_rect_height(b); ++y)
        for (int x = 0; x < qt_rect_width(b); ++x)
            for (int c = 0; c < 3; ++c)
                if (base[y * qt_gworld_row_bytes(world) + x * 4 + 1 + c] != pattern(f, x, y, order[c]))
                    return false;
    return true;
}

constexpr int bgra[3] = {2, 1, 0};
constexpr int rgba[3] = {0, 1, 2};

int count_requests(const peer& p, const std::string& code)
{
    int n = 0;
    for (const std::string& line : p.log())
        n += line.rfind(code + " ", 0) == 0;
    return n;
}

class bridge_view : public testing::Test {
protected:
    void SetUp() override
    {
        use_own_tag();
        g_folder = dir.path().string();
        g_files_made = g_reports = g_clicks = 0;
        bridges_env env;
        env.temp_file = make_temp_file;
        bridges_install_env(env);
        error_hook_install(count_report, count_report_id);
        const qt_rect window{0, 0, 600, 800};
        ASSERT_EQ(qt_new_gworld(&port, 32, &window, nullptr, 0), 0);
    }
    void TearDown() override
    {
        error_hook_install(nullptr, nullptr);
        bridges_install_env(bridges_env{});
        qt_dispose_gworld(port);
    }

    // Attaches the view as the input window does, its rect the movie's box and the bar.
    void attach(media_view& view)
    {
        view.set_click_handler(count_click);
        view.init(port, 340);
        kx_rect r = view.get_rect();
        r.bottom = int16_t(r.bottom + 16);
        view.set_rect(r);
        view.draw();
    }

    bool click(media_view& view, int16_t h, int16_t v, bool option)
    {
        qt_event e;
        e.what = qt_event_mouse_down;
        e.where = {v, h};
        e.modifiers = option ? qt_modifier_option : 0;
        return view.handle_event(&e);
    }

    zt::temp_dir dir;
    qt_gworld port = nullptr;
};

TEST_F(bridge_view, editing_application_frames_come_once_each_and_times_are_held_to_the_timeline)
{
    write_frames(dir.path(), 640, 480, 10);
    peer p({"--video", "640x480", "--frames", (dir.path() / "frames.raw").string(), "--time-scale", "3000",
            "--frame-duration", "100", "--first-frame", "20", "--end-frame", "30"},
           dir.path());
    zavodoro_source source;
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    std::unique_ptr<media_view> made(source.make_media_view());
    auto* view = dynamic_cast<zavodoro_media_view*>(made.get());
    ASSERT_NE(view, nullptr);
    attach(*view);

    // The placeholder: one sample a frame but the last, each a frame long, 640 x 480.
    const std::string path = view->get_placeholder_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(g_folder, 0), 0u);
    qt_out_track track = qt_out_movie_ind_track_type(view->get_placeholder(), 1, qt_video_type);
    ASSERT_NE(track, nullptr);
    qt_fixed w = 0, h = 0;
    qt_out_track_dimensions(track, &w, &h);
    EXPECT_EQ(w >> 16, 640u);
    EXPECT_EQ(h >> 16, 480u);
    EXPECT_EQ(qt_out_media_sample_count(qt_out_track_media(track)), 9);
    EXPECT_EQ(view->get_controller()->get_movie().duration, 900);
    EXPECT_EQ(view->get_time_scale(), 3000);
    EXPECT_EQ(view->get_frame_count(), 10);
    EXPECT_TRUE(view->get_controller()->keys_enabled());
    EXPECT_FALSE(view->get_controller()->editing_enabled());

    // init shows frame 0; then each time's frame, a request only when the frame changes.
    struct step {
        int32_t time, frame, shown_time;
        bool asks;
    };
    const step steps[] = {
        {0, 0, 0, false},       {250, 2, 250, true},    {299, 2, 299, false}, {200, 2, 200, false},
        {-50, 0, 0, true},      {100000, 9, 900, true}, {899, 8, 899, true},  {900, 9, 900, true},
        {950, 9, 900, false},   {100, 1, 100, true},
    };
    int requests = count_requests(p, "2");
    EXPECT_EQ(requests, 1);
    for (const step& s : steps) {
        SCOPED_TRACE("time " + std::to_string(s.time));
        view->set_current_time(s.time);
        requests += s.asks;
        EXPECT_EQ(count_requests(p, "2"), requests);
        EXPECT_EQ(view->get_shown_frame(), s.frame);
        EXPECT_EQ(view->get_current_time(), s.shown_time);
        EXPECT_TRUE(holds_frame(view->get_picture_world(), s.frame, bgra));
    }
    // The peer was asked for the timeline's own frame numbers (the range starts at 20).
    std::istringstream last(p.log().back());
    std::vector<int32_t> words{std::istream_iterator<int32_t>(last), std::istream_iterator<int32_t>()};
    ASSERT_EQ(words.size(), 15u);
    EXPECT_EQ(words[9], 21);
    // The window shows the picture above the bar.
    const kx_rect area = view->get_picture_area();
    EXPECT_EQ(area.bottom - area.top, 480);
    EXPECT_EQ(qt_gworld_base(port)[(area.top + 5) * qt_gworld_row_bytes(port) + (area.left + 7) * 4 + 1],
              pattern(1, 7, 5, 2));

    // Frames counted from 1, held to 1 … 10.
    for (auto [asked, got] : {std::pair{1, 1}, {5, 5}, {10, 10}, {0, 1}, {11, 10}, {-3, 1}}) {
        view->set_current_frame(asked);
        EXPECT_EQ(view->get_current_frame(), got) << asked;
    }

    // Aspect on 640 x 480: 4:3 changes nothing, 1:1 gives 480 x 480, square pixels 640 x 480.
    struct aspect_case {
        media_view::aspect_ratio ratio;
        int width, height;
    };
    for (const aspect_case& a : {aspect_case{{0, 40000, 30000}, 640, 480}, aspect_case{{0, 10000, 10000}, 480, 480},
                                 aspect_case{{media_view::ASPECT_SQUARE_PIXELS, 0, 0}, 640, 480}}) {
        view->set_aspect_ratio(a.ratio);
        const kx_rect r = view->get_picture_rect(nullptr);
        EXPECT_EQ(r.right - r.left, a.width) << a.ratio.x_fd;
        EXPECT_EQ(r.bottom - r.top, a.height) << a.ratio.x_fd;
    }

    // Clicks: in the picture to the window's handler; with Alt, or in the strip as high as the
    // slider at the bottom, to the controller.
    const kx_rect r = view->get_rect();
    const kx_rect slider = view->get_slider_rect();
    const int16_t strip = int16_t(r.bottom - (slider.bottom - slider.top));
    struct click_case {
        int16_t h, v;
        bool option;
        int clicks;
        bool taken;
    };
    for (const click_case& c : {click_case{int16_t(r.left + 100), int16_t(r.top + 100), false, 1, true},
                                click_case{int16_t(r.left + 100), int16_t(r.top + 100), true, 0, false},
                                click_case{int16_t(r.left + 100), int16_t(strip - 1), false, 1, true},
                                click_case{int16_t(r.left + 100), strip, false, 0, true}}) {
        g_clicks = 0;
        EXPECT_EQ(click(*view, c.h, c.v, c.option), c.taken) << c.v << (c.option ? " alt" : "");
        EXPECT_EQ(g_clicks, c.clicks) << c.v << (c.option ? " alt" : "");
    }
    // A click on the slider moves the time and shows that frame.
    const int16_t x = int16_t(slider.left + (slider.right - slider.left) / 2);
    EXPECT_TRUE(click(*view, x, int16_t(slider.top + 2), false));
    const int32_t moved = view->get_controller()->time_at(x);
    EXPECT_EQ(view->get_current_time(), moved);
    EXPECT_TRUE(holds_frame(view->get_picture_world(), moved / 100, bgra));

    // The selection is held to the source's duration (a stored range may be longer).
    struct range_case {
        int32_t start, duration, begin, length;
    };
    for (const range_case& c : {range_case{0, 1000, 0, 1000}, range_case{100, 5000, 100, 900},
                                range_case{2000, 100, 1000, 0}, range_case{-5, 10, 0, 10}}) {
        view->set_range(c.start, c.duration);
        EXPECT_EQ(view->get_controller()->selection_begin(), c.begin) << c.start;
        EXPECT_EQ(view->get_controller()->selection_duration(), c.length) << c.start;
    }
    // Playing the selection (frames 3 to 6) asks for each of its later frames once and stops
    // at its end.
    view->set_range(300, 300);
    view->set_play_selection(true);
    view->set_current_time(300);
    requests = count_requests(p, "2");
    qt_fixed rate = 0x10000;
    view->get_controller()->do_action(qt_mc_action_play, &rate);
    for (int turns = 0; turns < 100 && view->get_controller()->play_rate() != 0; ++turns)
        view->idle();
    EXPECT_EQ(view->get_controller()->play_rate(), 0u);
    EXPECT_EQ(view->get_current_time(), 600);
    EXPECT_EQ(count_requests(p, "2"), requests + 3);
    EXPECT_TRUE(holds_frame(view->get_picture_world(), 6, bgra));
    EXPECT_EQ(g_reports, 0);

    // While the source encodes, its reader is the encoder's: the view asks nothing.
    requests = count_requests(p, "2");
    source.init();
    view->set_current_time(700);
    EXPECT_EQ(count_requests(p, "2"), requests);
    source.uninit();

    made.reset();
    EXPECT_FALSE(zt::fs::exists(path));
}

// A run of single steps forward asks for the next frame ahead from its third step on; the next
// step shows that reply, and a step anywhere else drops it and shows its own frame. The peer is
// asked for every frame shown once, and ahead only for the next one.
TEST_F(bridge_view, stepping_forward_asks_for_the_next_frame_ahead_and_never_shows_a_wrong_one)
{
    write_frames(dir.path(), 32, 24, 10);
    peer p({"--video", "32x24", "--frames", (dir.path() / "frames.raw").string(), "--time-scale", "3000",
            "--frame-duration", "100", "--end-frame", "10"},
           dir.path());
    zavodoro_source source;
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    std::unique_ptr<media_view> made(source.make_media_view());
    auto* view = dynamic_cast<zavodoro_media_view*>(made.get());
    ASSERT_NE(view, nullptr);
    auto* reader = dynamic_cast<zavodoro_rdr*>(source.get_reader());
    ASSERT_NE(reader, nullptr);
    attach(*view);
    const size_t opened = p.log().size();

    struct step {
        int32_t time, frame, ahead;
    };
    const step steps[] = {
        {100, 1, -1}, {200, 2, -1}, {300, 3, 4},  {400, 4, 5},  {550, 5, 6},  {599, 5, 6}, {600, 6, 7},
        {200, 2, -1}, {300, 3, -1}, {400, 4, -1}, {500, 5, 6},  {900, 9, -1}, {800, 8, -1},
    };
    for (const step& s : steps) {
        SCOPED_TRACE("time " + std::to_string(s.time));
        view->set_current_time(s.time);
        EXPECT_EQ(view->get_shown_frame(), s.frame);
        EXPECT_TRUE(holds_frame(view->get_picture_world(), s.frame, bgra));
        EXPECT_EQ(reader->get_frame_ahead(), s.ahead);
    }
    std::vector<int> asked;
    const std::vector<std::string> log = p.log();
    for (size_t i = opened; i < log.size(); ++i) {
        std::istringstream line(log[i]);
        std::vector<int32_t> words{std::istream_iterator<int32_t>(line), std::istream_iterator<int32_t>()};
        if (words.size() == 15 && words[0] == 2)
            asked.push_back(words[9]);
    }
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 9, 8}));
    EXPECT_EQ(g_reports, 0);
}

// The conversion of a reply (bottom-up rows of blue, green, red, alpha, `row_bytes` apart) into
// a 32-bit picture of alpha, red, green, blue, for widths on and off the four-pixel blocks.
TEST(bridge_view_copy, a_reply_s_rows_come_top_down_with_each_pixel_s_bytes_reversed)
{
    struct size_case {
        int16_t width, height;
        int32_t padding;
    };
    for (const size_case& c : {size_case{1, 1, 0}, size_case{3, 2, 4}, size_case{4, 3, 0}, size_case{5, 2, 12},
                               size_case{8, 1, 0}, size_case{13, 4, 20}, size_case{640, 3, 0}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const int32_t row_bytes = 4 * c.width + c.padding;
        std::vector<uint8_t> data(size_t(row_bytes) * c.height);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 13 + i / 7);
        zavodoro_rdr::reply reply;
        reply.record.row_bytes = row_bytes;
        reply.data = data.data();
        qt_gworld world = nullptr;
        const qt_rect bounds{0, 0, c.height, c.width};
        ASSERT_EQ(qt_new_gworld(&world, 32, &bounds, nullptr, 0), 0);
        zavodoro_media_view::copy_frame(reply, world);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int b = 0; b < 4; ++b)
                    wrong += qt_gworld_base(world)[y * qt_gworld_row_bytes(world) + 4 * x + b] !=
                             data[size_t(c.height - 1 - y) * row_bytes + 4 * x + 3 - b];
        EXPECT_EQ(wrong, 0);
        qt_dispose_gworld(world);
    }
}

// One frame: no samples, frame 0 drawn. No video: the bar alone, nothing asked, nothing drawn.
// No frame at all: nothing asked and no picture.
TEST_F(bridge_view, editing_application_edge_timelines)
{
    struct timeline_case {
        const char* name;
        std::vector<std::string> args;
        int samples, bar_only, frame_requests;
    };
    write_frames(dir.path(), 32, 24, 1);
    const std::string frames = (dir.path() / "frames.raw").string();
    const timeline_case cases[] = {
        {"one frame", {"--video", "32x24", "--frames", frames, "--end-frame", "1"}, 0, 0, 1},
        {"sound only", {"--audio", "48000", "--end-frame", "30"}, 29, 1, 0},
        {"no frame", {"--video", "32x24", "--first-frame", "5", "--end-frame", "5"}, 0, 0, 0},
    };
    for (const timeline_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_own_tag();
        zt::temp_dir here;
        peer p(c.args, here.path());
        zavodoro_source source;
        ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
        std::unique_ptr<media_view> made(source.make_media_view());
        auto* view = dynamic_cast<zavodoro_media_view*>(made.get());
        ASSERT_NE(view, nullptr);
        // The window's pixels under where a picture would go stay as they were.
        std::memset(qt_gworld_base(port), 0x5A, size_t(qt_gworld_row_bytes(port)) * 600);
        attach(*view);
        view->set_rect(kx_rect{0, 0, 300, 340});
        view->draw();
        view->set_current_time(100000);
        view->set_current_time(-1);
        const kx_rect r = view->get_rect();
        EXPECT_EQ(r.bottom - r.top == 16, bool(c.bar_only));
        EXPECT_EQ(qt_out_media_sample_count(qt_out_track_media(
                      qt_out_movie_ind_track_type(view->get_placeholder(), 1, qt_video_type))),
                  c.samples);
        EXPECT_EQ(count_requests(p, "2"), c.frame_requests);
        if (c.frame_requests) {
            EXPECT_TRUE(holds_frame(view->get_picture_world(), 0, bgra));
        }
        if (c.bar_only) {
            EXPECT_EQ(view->get_picture_world(), nullptr);
            EXPECT_EQ(view->get_picture_area().bottom, view->get_picture_area().top);
            EXPECT_EQ(qt_gworld_base(port)[qt_gworld_row_bytes(port) * 100 + 4 * 100 + 1], 0x5A);
        }
        if (c.samples == 0) {
            EXPECT_EQ(view->get_current_time(), 0);
        }
    }
}

// 6,000 units at 600: 300 samples of 20; times held to 0 … 5,999; a time inside the frame
// shown asks nothing; a 2,997 scale steps by 99; 4:3 on 720 x 480 gives 640 x 480.
TEST_F(bridge_view, export_frames_come_once_each_over_a_placeholder_of_30_samples_a_second)
{
    write_frames(dir.path(), 16, 12, 300);
    peer p({"--vide", (dir.path() / "frames.raw").string(), "16x12", "RGBA", "--time-scale", "600",
            "--frame-duration", "20"},
           dir.path(), "zentrel-qtexport-peer");
    qt_ipc_source source;
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    std::unique_ptr<media_view> made(source.make_media_view());
    auto* view = dynamic_cast<qt_ipc_media_view*>(made.get());
    ASSERT_NE(view, nullptr);
    attach(*view);
    EXPECT_EQ(view->get_time_scale(), 600);
    qt_out_media media = qt_out_track_media(qt_out_movie_ind_track_type(view->get_placeholder(), 1, qt_video_type));
    EXPECT_EQ(qt_out_media_sample_count(media), 300);
    int64_t at = 0, duration = 0;
    int32_t size = 0;
    bool key = false;
    ASSERT_TRUE(qt_out_media_sample_info(media, 1, &at, &duration, &size, &key));
    EXPECT_EQ(duration, 20);

    struct step {
        int32_t time, requested, frame;
        bool asks;
    };
    const step steps[] = {
        {0, 0, 0, false},         {10, 0, 0, false},     {45, 45, 2, true},  {59, 45, 2, false},
        {10000, 5999, 299, true}, {-7, 0, 0, true},      {5980, 5980, 299, true},
    };
    int requests = count_requests(p, "2");
    EXPECT_EQ(requests, 1);
    for (const step& s : steps) {
        SCOPED_TRACE("time " + std::to_string(s.time));
        view->set_current_time(s.time);
        requests += s.asks;
        EXPECT_EQ(count_requests(p, "2"), requests);
        EXPECT_EQ(view->get_requested_time(), s.requested);
        EXPECT_TRUE(holds_frame(view->get_picture_world(), s.frame, rgba));
    }
    EXPECT_EQ(p.log().back(), "2 0 5980 1");
    // Played from frame 296, the view asks for each later frame once and stops at the end.
    view->set_current_time(5920);
    requests = count_requests(p, "2");
    qt_fixed rate = 0x10000;
    view->get_controller()->do_action(qt_mc_action_play, &rate);
    int turns = 0;
    for (; turns < 100 && view->get_controller()->play_rate() != 0; ++turns)
        view->idle();
    EXPECT_LT(turns, 100);
    EXPECT_EQ(count_requests(p, "2"), requests + 3);
    EXPECT_EQ(p.log().back(), "2 0 5980 1");
    EXPECT_TRUE(holds_frame(view->get_picture_world(), 299, rgba));
    // The whole duration is a selection the view takes as it is.
    view->set_range(0, 6000);
    EXPECT_EQ(view->get_controller()->selection_begin(), 0);
    EXPECT_EQ(view->get_controller()->selection_duration(), 6000);
    EXPECT_EQ(g_reports, 0);

    // Steps of the placeholder by time scale.
    for (auto [scale, step] : {std::pair{600, 20}, {2997, 99}, {3000, 100}, {30, 1}, {29, 29}, {1, 1}})
        EXPECT_EQ(qt_ipc_media_view::step_of(scale), step) << scale;
}

TEST_F(bridge_view, export_sound_only_and_aspect)
{
    // Sound lengths: exact in 64 bits; an empty or rateless track has none (-1).
    struct sound_case {
        int32_t count, rate, length;
    };
    for (const sound_case& c : {sound_case{88200, 44100, 1199}, sound_case{1, 44100, -1}, sound_case{0, 44100, -1},
                                sound_case{100, 0, -1}, sound_case{2000000000, 48000, 24999999},
                                sound_case{44101, 44100, 599}}) {
        QTExportAudioInfo info;
        info.sampleCount = c.count;
        info.sampleRate = c.rate;
        EXPECT_EQ(qt_ipc_media_view::sound_length(info), c.length) << c.count << " at " << c.rate;
    }
    {
        std::vector<uint8_t> samples(88200 * 2 * 2, 0);
        zt::write_file(dir.path() / "sound.raw", samples);
        peer p({"--soun", (dir.path() / "sound.raw").string(), "44100", "2", "sowt"}, dir.path(),
               "zentrel-qtexport-peer");
        qt_ipc_source source;
        ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
        std::unique_ptr<media_view> made(source.make_media_view());
        auto* view = dynamic_cast<qt_ipc_media_view*>(made.get());
        ASSERT_NE(view, nullptr);
        attach(*view);
        view->set_rect(kx_rect{0, 0, 300, 340});
        EXPECT_EQ(view->get_time_scale(), 600);
        EXPECT_EQ(view->get_rect().bottom - view->get_rect().top, 16);
        EXPECT_EQ(view->get_picture_world(), nullptr);
        qt_out_media media =
            qt_out_track_media(qt_out_movie_ind_track_type(view->get_placeholder(), 1, qt_video_type));
        EXPECT_EQ(qt_out_media_sample_count(media), 1);
        int64_t at = 0, duration = 0;
        int32_t size = 0;
        bool key = false;
        ASSERT_TRUE(qt_out_media_sample_info(media, 1, &at, &duration, &size, &key));
        EXPECT_EQ(duration, 1199);
        for (auto [time, shown] : {std::pair{5000, 1199}, {-5, 0}, {600, 600}, {1199, 1199}}) {
            view->set_current_time(time);
            EXPECT_EQ(view->get_current_time(), shown) << time;
        }
        EXPECT_EQ(count_requests(p, "2"), 0);
        // A click on the bar is the controller's, never the window's.
        EXPECT_TRUE(click(*view, 100, 8, false));
        EXPECT_EQ(g_clicks, 0);
    }
    {
        use_own_tag();
        zt::temp_dir here;
        write_frames(here.path(), 720, 480, 2);
        peer p({"--vide", (here.path() / "frames.raw").string(), "720x480", "RGBA"}, here.path(),
               "zentrel-qtexport-peer");
        qt_ipc_source source;
        ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
        std::unique_ptr<media_view> view(source.make_media_view());
        attach(*view);
        view->set_aspect_ratio({0, 40000, 30000});
        const kx_rect r = view->get_picture_rect(nullptr);
        EXPECT_EQ(r.right - r.left, 640);
        EXPECT_EQ(r.bottom - r.top, 480);
    }
    {
        // An empty picture track: time 0, nothing asked.
        use_own_tag();
        zt::temp_dir here;
        zt::write_file(here.path() / "none.raw", {});
        peer p({"--vide", (here.path() / "none.raw").string(), "16x12", "RGBA"}, here.path(),
               "zentrel-qtexport-peer");
        qt_ipc_source source;
        ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
        std::unique_ptr<media_view> view(source.make_media_view());
        attach(*view);
        view->set_current_time(500);
        EXPECT_EQ(view->get_current_time(), 0);
        EXPECT_EQ(count_requests(p, "2"), 0);
    }
}

// A failed frame request leaves the last picture and is reported once, not thrown; a view that
// was never initialised makes no file.
TEST_F(bridge_view, failed_requests_keep_the_picture_and_are_reported_once)
{
    {
        write_frames(dir.path(), 16, 12, 30);
        peer p({"--vide", (dir.path() / "frames.raw").string(), "16x12", "RGBA", "--misbehave", "size-differs"},
               dir.path(), "zentrel-qtexport-peer");
        qt_ipc_source source;
        ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
        std::unique_ptr<media_view> made(source.make_media_view());
        auto* view = dynamic_cast<qt_ipc_media_view*>(made.get());
        attach(*view);
        EXPECT_EQ(g_reports, 1);
        for (int32_t time : {100, 200, 300})
            EXPECT_NO_THROW(view->set_current_time(time));
        EXPECT_EQ(view->get_current_time(), 300);
        EXPECT_EQ(view->get_failed_requests(), 4);
        EXPECT_EQ(g_reports, 1);
    }
    {
        use_own_tag();
        zt::temp_dir here;
        write_frames(here.path(), 16, 12, 10);
        peer p({"--video", "16x12", "--frames", (here.path() / "frames.raw").string(), "--end-frame", "10",
                "--misbehave", "frame-offset-past"},
               here.path());
        g_reports = 0;
        zavodoro_source source;
        ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
        std::unique_ptr<media_view> made(source.make_media_view());
        auto* view = dynamic_cast<zavodoro_media_view*>(made.get());
        attach(*view);
        EXPECT_NO_THROW(view->set_current_time(500));
        EXPECT_NO_THROW(view->set_current_time(700));
        EXPECT_EQ(g_reports, 1);
        EXPECT_EQ(view->get_shown_frame(), -1);
    }
    g_files_made = 0;
    {
        use_own_tag();
        zt::temp_dir here;
        peer p({"--video", "16x12"}, here.path());
        zavodoro_source source;
        ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
        std::unique_ptr<media_view> view(source.make_media_view());
    }
    EXPECT_EQ(g_files_made, 0);
}


// Two views at once keep two placeholder files; each goes with its own view.
TEST_F(bridge_view, two_views_at_once_keep_two_files)
{
    std::vector<std::unique_ptr<peer>> peers;
    std::vector<std::unique_ptr<zavodoro_source>> sources;
    std::vector<std::unique_ptr<media_view>> views;
    std::vector<zt::temp_dir> folders(2);
    for (zt::temp_dir& folder : folders) {
        use_own_tag();
        peers.push_back(std::make_unique<peer>(std::vector<std::string>{"--video", "16x12"}, folder.path()));
        sources.push_back(std::make_unique<zavodoro_source>());
        ASSERT_EQ(sources.back()->analyze(kx_source::mixdown_mode), 0);
        views.emplace_back(sources.back()->make_media_view());
        attach(*views.back());
    }
    const std::string first = dynamic_cast<bridge_media_view&>(*views[0]).get_placeholder_path();
    const std::string second = dynamic_cast<bridge_media_view&>(*views[1]).get_placeholder_path();
    EXPECT_NE(first, second);
    EXPECT_TRUE(zt::fs::exists(first));
    EXPECT_TRUE(zt::fs::exists(second));
    views[0].reset();
    EXPECT_FALSE(zt::fs::exists(first));
    EXPECT_TRUE(zt::fs::exists(second));
    views[1].reset();
    EXPECT_FALSE(zt::fs::exists(second));
}

}  // namespace TEST_FILE_NAMESPACE
