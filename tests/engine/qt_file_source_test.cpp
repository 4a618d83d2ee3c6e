#include "base/error_hook.h"
#include "engine/media_time.h"
#include "engine/source/qt_input.h"
#include "engine/source/qt_input_read.h"
#include "base/audio_exception.h"
#include "framework/audio_prep.h"
#include "framework/frame_format.h"
#include "base/kx_exception.h"
#include "framework/media_view.h"
#include "framework/qt_engine_input.h"
#include "framework/qt_file_source.h"
#include "framework/qt_space_video.h"
#include "framework/qt_time_audio.h"
#include "framework/space_frame.h"
#include "platform/quicktime/movie_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace TEST_FILE_NAMESPACE {

namespace {

tb_fsspec spec_of(const zt::fs::path& path)
{
    tb_fsspec file_spec{};
    std::string p = path.string();
    file_spec.name[0] = uint8_t(p.size());
    memcpy(file_spec.name + 1, p.data(), p.size());
    return file_spec;
}

std::vector<std::pair<int16_t, std::string>> g_texts;

class qt_file_source_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_texts.clear();
        error_hook_install([](int16_t code, const char* text) { g_texts.emplace_back(code, text); },
                           [](int16_t code, int16_t) { g_texts.emplace_back(code, ""); });
        g_time = {};
        audio_init();
        qt_media_init();
    }
    void TearDown() override
    {
        source.reset();
        qt_media_in_dispose();
        audio_close_buffers();
        error_hook_install(nullptr, nullptr);
    }

    // Analyses the file as a source, then opens it as the engine's input and initialises.
    void open_source(const zt::fs::path& file, bool init = true)
    {
        file_spec = spec_of(file);
        source = std::make_unique<qt_file_source>(file_spec);
        ASSERT_EQ(source->analyze(1), 0);
        EXPECT_FALSE(qt_media_in_is_open());
        if (!init) return;
        ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
        ASSERT_EQ(audio_source_snd_setup(22050, 2), 0);
        source->init();
    }

    qt_space_video* video()
    {
        const auto& list = source->get_source_config().tracks[kx_track::video];
        return list.empty() ? nullptr : dynamic_cast<qt_space_video*>(source->get_source_track(list.front().id));
    }
    qt_time_audio* sound()
    {
        const auto& list = source->get_source_config().tracks[kx_track::audio];
        return list.empty() ? nullptr : dynamic_cast<qt_time_audio*>(source->get_track(list.front().id));
    }

    // The frame at a time, as 32-bit pad, red, green, blue bytes.
    std::vector<uint8_t> frame_at(int32_t time, int32_t* location = nullptr)
    {
        std::unique_ptr<space_frame> frame(frame_format::create_frame(tb_fourcc("RGBA"), 64, 48, frame_insets(0)));
        frame->set_time(time);
        video()->get_frame(*frame);
        if (location) *location = frame->get_frame_loc();
        std::vector<uint8_t> argb;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                argb.push_back(0);
                for (int layer = 0; layer < 3; ++layer) argb.push_back(frame->get_rows(layer)[y][x]);
            }
        }
        return argb;
    }

    zt::temp_dir dir;
    tb_fsspec file_spec{};
    std::unique_ptr<qt_file_source> source;
};

// One sound reader and one video reader, sound first; the time scale and duration of the
// movie; the input movie is closed again after the analysis.
TEST_F(qt_file_source_test, analysis_makes_one_reader_of_each_kind)
{
    for (const mf::movie_kind& kind : mf::movie_kinds()) {
        SCOPED_TRACE(kind.name);
        open_source(mf::make_movie(dir, kind.name, kind.ffmpeg), false);
        const auto& config = source->get_source_config();
        ASSERT_EQ(config.tracks[kx_track::audio].size(), 1u);
        ASSERT_EQ(config.tracks[kx_track::video].size(), 1u);
        EXPECT_LT(config.tracks[kx_track::audio][0].id, config.tracks[kx_track::video][0].id);
        EXPECT_EQ(config.mode[kx_track::audio], 1);
        EXPECT_EQ(config.mode[kx_track::video], 1);
        EXPECT_GT(source->get_timescale(), 0);
        EXPECT_NEAR(double(source->get_duration()) / source->get_timescale(), 1.5, 0.05);
        kx_rect bounds;
        source->get_bounds(bounds);
        EXPECT_EQ(bounds.right, 64);
        EXPECT_EQ(bounds.bottom, 48);
        EXPECT_EQ(video()->get_frame_count(), 15);
        EXPECT_EQ(sound()->get_num_channels(), kind.channels);
        EXPECT_EQ(sound()->get_rate(0), 22050);
        EXPECT_NEAR(sound()->get_num_samples(0), 22050 * 1.5, 1100);
        char name[256];
        source->get_name(name);
        EXPECT_STREQ(name, kind.name);
        source->unanalyze();
        EXPECT_FALSE(source->is_analysed());
        EXPECT_EQ(source->get_duration(), -1);
        EXPECT_TRUE(source->get_source_config().tracks[kx_track::video].empty());
    }
}

TEST_F(qt_file_source_test, sound_only_and_video_only)
{
    open_source(mf::make_sound_only(dir, "s.mov", "-c:a pcm_s16le"), false);
    EXPECT_EQ(video(), nullptr);
    ASSERT_NE(sound(), nullptr);
    kx_rect bounds{1, 1, 1, 1};
    source->get_bounds(bounds);
    EXPECT_EQ(bounds.bottom, 0);
    EXPECT_EQ(bounds.right, 0);
    source.reset();
    open_source(mf::make_video_only(dir, "v.mov", "-c:v mjpeg"), false);
    EXPECT_EQ(sound(), nullptr);
    ASSERT_NE(video(), nullptr);
    bool interlaced = true;
    EXPECT_TRUE(video()->get_interlaced(&interlaced));
    EXPECT_FALSE(interlaced);
}

TEST_F(qt_file_source_test, bad_files_fail_analysis_cleanly)
{
    zt::write_text(dir / "junk.mov", "not a movie");
    source = std::make_unique<qt_file_source>(spec_of(dir / "junk.mov"));
    EXPECT_EQ(source->analyze(1), -999);
    EXPECT_FALSE(source->is_analysed());
    EXPECT_FALSE(qt_media_in_is_open());
    source = std::make_unique<qt_file_source>(spec_of(dir / "missing.mov"));
    EXPECT_EQ(source->analyze(1), tb_err_fnf);
    source->uninit();  // never analysed: nothing happens
    space_frame* frame = frame_format::create_frame(tb_fourcc("RGBA"), 64, 48, frame_insets(0));
    EXPECT_EQ(source->make_poster_frame(*frame), 3);
    delete frame;
}

// Frames read through the source equal ffmpeg's pictures; locations are 1-based sample
// numbers; the end of the track is -9002.
TEST_F(qt_file_source_test, frames_equal_ffmpeg)
{
    zt::fs::path file = mf::make_movie(dir, "jpeg_pcm.mov", "-c:v mjpeg -q:v 3 -c:a pcm_s16be -ac 2");
    open_source(file);
    std::vector<uint8_t> expected = mf::ffmpeg_argb(dir, file);
    qt_space_video* v = video();
    ASSERT_NE(v, nullptr);
    int32_t scale = v->get_timescale();
    int32_t frame_duration = scale / 10;
    for (int32_t n = 1; n <= 15; ++n) {
        int32_t location = 0;
        // A time inside the picture, not at its start.
        std::vector<uint8_t> got = frame_at((n - 1) * frame_duration + frame_duration / 2, &location);
        EXPECT_EQ(location, n);
        EXPECT_GT(mf::psnr_argb(got.data(), expected.data() + size_t(n - 1) * 64 * 48 * 4, 64 * 48), 50) << n;
    }
    EXPECT_EQ(v->time_to_sample(v->get_full_duration()), qt_space_video::end_of_track);
    EXPECT_EQ(v->sample_to_time(qt_space_video::end_of_track), v->get_full_duration());
    EXPECT_EQ(v->time_to_sample(frame_duration), 2);
    EXPECT_EQ(v->time_to_sample(frame_duration - 1), 1);
    EXPECT_EQ(v->sample_to_time(2), frame_duration);
    // The end of the movie still shows the last picture; beyond it nothing is read.
    std::vector<uint8_t> last = frame_at(v->get_full_duration());
    EXPECT_GT(mf::psnr_argb(last.data(), expected.data() + size_t(14) * 64 * 48 * 4, 64 * 48), 50);
    try {
        frame_at(v->get_full_duration() + scale);
        FAIL() << "a frame past the end was read";
    } catch (const kx_exception& e) {
        EXPECT_STREQ(e.message.c_str(), "Unable to read frame");
        EXPECT_EQ(e.code, qt_err_invalid_time);
    }
}

// With the in/out range on, frame times count from the in point and stop at the out point;
// the picture is the one ffmpeg's accurate seek gives.
TEST_F(qt_file_source_test, in_point_gives_the_seeked_frame)
{
    zt::fs::path file = mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 3 -c:a pcm_s16be -ac 2");
    open_source(file);
    std::vector<uint8_t> expected = mf::ffmpeg_argb(dir, file, "-ss 0.7", "-frames:v 1");
    kx_source::user_config user = source->get_user_config();
    int32_t scale = source->get_timescale();
    user.range_enabled = 1;
    user.range_start = scale * 7 / 10;
    user.range_end = scale * 12 / 10;
    source->apply_crop(user);
    video()->apply_range();
    // The reader counts in its own scale, which holds where each picture begins.
    const int32_t reader_scale = video()->get_timescale();
    EXPECT_EQ(video()->get_duration(), reader_scale / 2);
    EXPECT_EQ(video()->get_frame_count(), 5);
    std::vector<uint8_t> got = frame_at(0);
    EXPECT_GT(mf::psnr_argb(got.data(), expected.data(), 64 * 48), 50);
    // Past the out point the out point's picture comes.
    std::vector<uint8_t> at_out = mf::ffmpeg_argb(dir, file, "-ss 1.2", "-frames:v 1");
    got = frame_at(reader_scale * 3);
    EXPECT_GT(mf::psnr_argb(got.data(), at_out.data(), 64 * 48), 50);
}

// A crop with the picture path makes frames of the cropped size holding the cropped area.
TEST_F(qt_file_source_test, crop_with_picture_path)
{
    zt::fs::path file = mf::make_video_only(dir, "crop.mov", "-c:v mjpeg -q:v 2");
    file_spec = spec_of(file);
    source = std::make_unique<qt_file_source>(file_spec);
    ASSERT_EQ(source->analyze(1), 0);
    kx_source::user_config user = source->get_user_config();
    user.crop_enabled = 1;
    user.crop_rect = kx_rect{0, 0, 24, 32};
    source->apply_crop(user);
    ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
    source->init();
    EXPECT_TRUE(source->crops_natively(kx_track::video));
    EXPECT_FALSE(source->crops_natively(kx_track::audio));
    EXPECT_EQ(video()->get_frame_info().width, 32);
    EXPECT_EQ(video()->get_frame_info().height, 24);
    EXPECT_EQ(video()->get_frame_info().type, tb_fourcc("RGBA"));
}

// Sound pulled one second at a time equals ffmpeg's samples channel by channel; silence
// before the start and after the end.
TEST_F(qt_file_source_test, sound_in_one_second_steps_equals_ffmpeg)
{
    zt::fs::path file = mf::make_movie(dir, "snd.mov", "-c:v mjpeg -c:a pcm_s16be -ac 2", "testsrc=size=64x48:rate=10", "4.5");
    open_source(file);
    std::vector<int16_t> expected = mf::ffmpeg_s16(dir, file, 2);
    qt_time_audio* a = sound();
    ASSERT_NE(a, nullptr);
    int32_t total = a->get_num_samples(0);
    ASSERT_EQ(size_t(total) * 2, expected.size());
    int32_t step = a->get_limit();
    EXPECT_EQ(step, 22050);
    size_t differ = 0;
    for (int32_t pos = 0; pos < total; pos += step) {
        int32_t n = std::min(step, total - pos);
        for (int16_t ch = 0; ch < 2; ++ch) {
            const int16_t* p = a->get_data(pos, n, ch);
            for (int32_t i = 0; i < n; ++i) differ += p[i] != expected[size_t(pos + i) * 2 + ch];
        }
    }
    EXPECT_EQ(differ, 0u);
    // Before the sound and after it: silence; a jump back rereads.
    const int16_t* before = a->get_data(-100, 100, 0);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(before[i], 0);
    const int16_t* after = a->get_data(total, 100, 1);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(after[i], 0);
    const int16_t* again = a->get_data(1000, 10, 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(again[i], expected[size_t(1000 + i) * 2 + 1]);
    // A request the window cannot hold is refused.
    EXPECT_THROW(a->get_data(0, a->get_buffer_size() + 1, 0), audio_exception);
    EXPECT_THROW(a->get_data(0, 10, 2), audio_exception);
}

// An in point of 0.5 s shifts the sound by 11025 samples and shortens it.
TEST_F(qt_file_source_test, sound_from_in_point)
{
    zt::fs::path file = mf::make_movie(dir, "snd.mov", "-c:v mjpeg -c:a pcm_s16be -ac 2", "testsrc=size=64x48:rate=10", "2");
    file_spec = spec_of(file);
    source = std::make_unique<qt_file_source>(file_spec);
    ASSERT_EQ(source->analyze(1), 0);
    kx_source::user_config user = source->get_user_config();
    user.range_enabled = 1;
    user.range_start = source->get_timescale() / 2;
    user.range_end = source->get_timescale() * 3 / 2;
    source->apply_crop(user);
    ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
    ASSERT_EQ(audio_source_snd_setup(22050, 2), 0);
    source->init();
    std::vector<int16_t> expected = mf::ffmpeg_s16(dir, file, 2);
    qt_time_audio* a = sound();
    EXPECT_EQ(a->get_num_samples(0), 22050);
    const int16_t* p = a->get_data(0, 1000, 0);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], expected[size_t(11025 + i) * 2]) << i;
}

// A sound track the converter cannot take is reported, and the track stays silent with no
// channels instead of reading rates it never got.
TEST_F(qt_file_source_test, unconvertible_sound_is_reported)
{
    zt::fs::path file = mf::make_movie(dir, "ima.mov", "-c:v mjpeg -c:a adpcm_ima_qt -ac 1");
    auto bytes = zt::read_file(file);
    size_t patched = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (memcmp(&bytes[i], "ima4", 4) == 0) {
            memcpy(&bytes[i], "zzzz", 4);
            ++patched;
        }
    }
    ASSERT_GT(patched, 0u);
    zt::write_file(dir / "zzzz.mov", bytes);
    open_source(dir / "zzzz.mov");
    ASSERT_NE(sound(), nullptr);
    EXPECT_EQ(sound()->get_num_channels(), 0);
    EXPECT_EQ(sound()->get_rate(0), 0);
    EXPECT_EQ(sound()->get_num_samples(0), 0);
    ASSERT_FALSE(g_texts.empty());
    EXPECT_NE(g_texts.front().second.find("qt_time_audio::analyze"), std::string::npos);
    const int16_t* p = sound()->get_data(0, 100, 0);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
    // The pictures still come.
    std::vector<uint8_t> got = frame_at(0);
    EXPECT_EQ(got.size(), 64u * 48 * 4);
}

TEST_F(qt_file_source_test, poster_frame)
{
    zt::fs::path file = mf::make_video_only(dir, "poster.mov", "-c:v mjpeg -q:v 2");
    open_source(file, false);
    std::unique_ptr<space_frame> frame(frame_format::create_frame(tb_fourcc("RGBA"), 64, 48, frame_insets(0)));
    EXPECT_EQ(source->make_poster_frame(*frame), 0);
    std::vector<uint8_t> expected = mf::ffmpeg_argb(dir, file, "", "-frames:v 1");
    std::vector<uint8_t> got;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            got.push_back(0);
            for (int layer = 0; layer < 3; ++layer) got.push_back(frame->get_rows(layer)[y][x]);
        }
    }
    EXPECT_GT(mf::psnr_argb(got.data(), expected.data(), 64 * 48), 50);
    source.reset();
    open_source(mf::make_sound_only(dir, "s.mov", "-c:a pcm_s16le"), false);
    EXPECT_EQ(source->make_poster_frame(*frame), 2);
}

}  // namespace

namespace {

class fixed_view : public media_view {
public:
    explicit fixed_view(int32_t time) : media_view(nullptr), time(time) {}
    int32_t get_current_time() override { return time; }
    void set_current_time(int32_t t) override { time = t; }
    int32_t get_time_scale() override { return 100; }
    void set_click_handler(click_handler) override {}
    void set_change_handler(change_handler) override {}
    void set_horizontal_scale(double) override {}
    void set_range(int32_t, int32_t) override {}
    void set_play_selection(bool) override {}
    void activate() override {}
    void deactivate() override {}
    void draw() override {}
    bool handle_event(event) override { return false; }
    void set_rect(const kx_rect&) override {}
    kx_rect get_rect() override { return {}; }
    kx_rect get_slider_rect() override { return {}; }
    kx_rect get_bar_rect() override { return {}; }
    kx_rect get_picture_rect(port*) override { return {}; }
    int32_t time;
};

fixed_view* g_view = nullptr;

// The time -9001 reads the picture the project window shows, and nothing without one.
TEST_F(qt_file_source_test, project_window_time)
{
    zt::fs::path file = mf::make_video_only(dir, "pw.mov", "-c:v mjpeg -q:v 2");
    open_source(file);
    std::vector<uint8_t> expected = mf::ffmpeg_argb(dir, file, "-ss 0.5", "-frames:v 1");
    fixed_view view(50);  // 0.5 s at 100 per second
    g_view = &view;
    qt_engine_input_services().project_view = [] { return static_cast<media_view*>(g_view); };
    std::vector<uint8_t> got = frame_at(qt_space_video::project_window_time);
    EXPECT_GT(mf::psnr_argb(got.data(), expected.data(), 64 * 48), 50);
    qt_engine_input_services().project_view = [] { return static_cast<media_view*>(nullptr); };
    std::unique_ptr<space_frame> frame(frame_format::create_frame(tb_fourcc("RGBA"), 64, 48, frame_insets(0)));
    frame->set_time(qt_space_video::project_window_time);
    EXPECT_NO_THROW(video()->get_frame(*frame));
    EXPECT_FALSE(frame->is_allocated());
    qt_engine_input_services().project_view = nullptr;
}

// A movie whose track starts with an empty edit: frames there are blank, the first picture
// comes at the offset, and the count follows the movie's duration.
TEST_F(qt_file_source_test, movie_with_an_empty_edit)
{
    zt::fs::path plain = mf::make_video_only(dir, "plain.mov", "-c:v mjpeg -q:v 2");
    zt::fs::path delayed = dir / "delayed.mov";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -itsoffset 0.5 -i " + mf::q(plain) + " -c copy " + mf::q(delayed)), 0);
    open_source(delayed);
    qt_space_video* v = video();
    int32_t scale = v->get_timescale();
    EXPECT_NEAR(double(v->get_full_duration()) / scale, 1.5, 0.01);
    EXPECT_EQ(v->time_to_sample(0), -1);  // inside the empty edit
    EXPECT_EQ(v->time_to_sample(scale / 2), 1);
    std::vector<uint8_t> blank = frame_at(0);
    EXPECT_EQ(blank[1], 255);  // erased to white
    std::vector<uint8_t> first = mf::ffmpeg_argb(dir, plain, "", "-frames:v 1");
    std::vector<uint8_t> got = frame_at(scale / 2);
    EXPECT_GT(mf::psnr_argb(got.data(), first.data(), 64 * 48), 50);
}

// Two video tracks: one reader, reading the first (enabled) one.
TEST_F(qt_file_source_test, two_video_tracks_give_one_reader)
{
    zt::fs::path a = mf::make_video_only(dir, "a.mov", "-c:v mjpeg -q:v 2");
    zt::fs::path two = dir / "two.mov";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + mf::q(a) +
                      " -f lavfi -i color=c=blue:s=32x32:r=10:d=1 -map 0:v -map 1:v -c:v mjpeg " + mf::q(two)),
              0);
    open_source(two);
    EXPECT_EQ(source->get_source_config().tracks[kx_track::video].size(), 1u);
    // The file's second video track is not enabled, so the analysis passes it by.
    ASSERT_EQ(qt_movie_track_count(qt_input_state.movie), 2);
    EXPECT_FALSE(qt_track_enabled(qt_movie_ind_track(qt_input_state.movie, 2)));
    EXPECT_EQ(qt_input_state.video_count, 1);
    kx_rect bounds;
    source->get_bounds(bounds);
    EXPECT_EQ(bounds.right, 64);
}

// Frame counts compare the media and the track in one unit and count the track's own
// duration: 50 pictures beside 3 s of sound are 50 frames. Frame times are movie times: in
// an MP4 whose edit skips the encoder's delay, each picture's time is where the movie
// shows it (ffprobe's presentation time with the edits applied).
TEST_F(qt_file_source_test, frame_count_and_frame_times_in_movie_units)
{
    zt::fs::path avi = dir / "fifty.avi";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i life=size=64x48:rate=25 -f lavfi -i sine=sample_rate=22050:duration=3 "
                      "-frames:v 50 -c:v mjpeg -c:a pcm_s16le " + mf::q(avi)), 0);
    open_source(avi);
    EXPECT_EQ(video()->get_full_frame_count(), 50);
    source.reset();
    qt_media_in_dispose();

    zt::fs::path mp4 = dir / "edit.mp4";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i mandelbrot=size=64x48:rate=25 -t 1.2 -c:v libx264 -bf 3 -g 12 "
                      "-pix_fmt yuv420p " + mf::q(mp4)), 0);
    open_source(mp4);
    qt_space_video* v = video();
    int32_t scale = v->get_timescale();
    auto shown = mf::lines(mf::probe(mp4, "-select_streams v:0 -show_entries frame=pts_time -of csv=p=0"));
    ASSERT_EQ(int32_t(shown.size()), v->get_full_frame_count());
    for (size_t i = 0; i < shown.size(); ++i) {
        int32_t t = v->sample_to_time(int32_t(i + 1));
        EXPECT_NEAR(double(t) / scale, std::atof(shown[i].c_str()), 1.0 / scale) << "sample " << i + 1;
        EXPECT_EQ(v->time_to_sample(t), int32_t(i + 1));
    }
}

// A movie without tracks: the analysis says -1; the source gets no readers.
TEST_F(qt_file_source_test, movie_without_tracks)
{
    zt::fs::path empty = dir / "empty.mov";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=s=64x48 -frames:v 0 -c:v mjpeg " + mf::q(empty)), 0);
    tb_fsspec s = spec_of(empty);
    EXPECT_EQ(qt_media_in_open(&s, false, true, false), -1);
    qt_media_in_dispose();
    EXPECT_EQ(qt_media_in_open(&s, false, false, false), 0);
    qt_media_in_dispose();
    source = std::make_unique<qt_file_source>(s);
    EXPECT_EQ(source->analyze(1), 0);
    EXPECT_EQ(video(), nullptr);
    EXPECT_EQ(sound(), nullptr);
    EXPECT_EQ(source->get_duration(), 0);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
