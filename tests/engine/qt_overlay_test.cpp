// The graphics-overlay track of a QuickTime output, fed overlay pictures with alpha as the video
// path keeps them and driven through the video compressor and the frame writer as a job is.
#include "base/error_hook.h"
#include "engine/media_time.h"
#include "engine/quicktime/qt_finish.h"
#include "engine/quicktime/qt_multi_seq.h"
#include "engine/quicktime/qt_output.h"
#include "engine/quicktime/qt_output_env.h"
#include "engine/quicktime/qt_overlay.h"
#include "engine/quicktime/qt_vcodec.h"
#include "engine/quicktime/qt_vcompress.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/quicktime.h"
#include "settings/settings_defaults.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int width = 64;
constexpr int height = 48;

std::string g_work;
bool g_last = false;
std::vector<int16_t> g_reports;

class qt_overlay_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports.clear();
        error_hook_install(nullptr, [](int16_t, int16_t message) { g_reports.push_back(message); });
        g_time = {};
        g_last = false;
        g_work = (dir / "overlay_work.mov").string();
        qt_output_env& env = qt_output_environment();
        env = qt_output_env{};
        env.work_path = [] { return g_work; };
        env.set_work_path = [](const std::string& p) { g_work = p; };
        env.last_frame = [] { return g_last; };
        env.audio_on = [] { return false; };
        settings_reset_current();
        g_settings_process = g_settings_current;
        qt_output_clear();
        g_qt_vcompress = qt_vcompress_rec{};
        g_qt_overlay = qt_overlay_writer_rec{};
        qt_codecs_init();
        qt_multi_seq_new_job();
        saved_crop = video_get_crop_rect();
        video_set_crop_rect({0, 0, height, width});
    }
    void TearDown() override
    {
        qt_output_environment() = qt_output_env{};
        error_hook_install(nullptr, nullptr);
        qt_vcompress_set_source(nullptr);
        video_state.grol_buffer = nullptr;
        video_set_crop_rect(saved_crop);
        g_settings_process.dispose_handles();
        g_settings_current.dispose_handles();
        qt_multi_seq_clear();
    }
    zt::temp_dir dir;
    qt_rect saved_crop{};
};

// Overlay picture `n` (alpha, red, green, blue): a half-transparent box whose place and alpha
// depend on n, over a transparent ground.
std::vector<uint8_t> overlay_picture(int n)
{
    std::vector<uint8_t> p(size_t(width) * height * 4, 0);
    for (int y = 4 + n; y < 20 + n; ++y) {
        for (int x = 8 + 3 * n; x < 30 + 3 * n; ++x) {
            uint8_t* px = &p[(size_t(y) * width + x) * 4];
            px[0] = uint8_t(60 + 40 * n);
            px[1] = uint8_t(200 - 30 * n);
            px[2] = uint8_t(x * 4);
            px[3] = uint8_t(y * 5);
        }
    }
    return p;
}

// Runs a job of one frame per entry of `overlays` (the overlay picture of each frame; -1: the
// job has no overlay) with a Cinepak main track at 10 fps, key frames every tenth, and finishes
// the movie.
void run_job(const std::vector<int>& overlays, bool with_overlay)
{
    settings_record& s = g_settings_process;
    s.video_encode_image_size_width = width;
    s.video_encode_image_size_height = height;
    s.video_encode_frame_rate_value = 10 * 10000;
    s.video_encode_keyframes_type = 2;
    s.video_encode_keyframes_frequency = 10;
    g_settings_current.output_format = 1;
    const int frames = int(overlays.size());
    g_time.out_scale = 600;
    g_time.out_video_scale = 600;
    g_time.video_scale = 600;
    g_time.frame_duration = 60;
    g_time.video_duration = frames * 60;
    g_time.src_scale = 600;
    g_time.src_duration = frames * 60;
    g_time.out_total = frames * 60;
    qt_rect bounds{0, 0, height, width};
    qt_gworld picture = nullptr;
    qt_gworld overlay = nullptr;
    ASSERT_EQ(qt_new_gworld(&picture, 32, &bounds, nullptr, 0), 0);
    ASSERT_EQ(qt_new_gworld(&overlay, 32, &bounds, nullptr, 0), 0);
    video_state.grol_buffer = with_overlay ? overlay : nullptr;
    qt_vcompress_set_source(picture);
    ASSERT_EQ(qt_media_out_create(), 0);
    ASSERT_EQ(qt_vcompress_setup(), 0);
    const int32_t row = qt_gworld_row_bytes(overlay);
    for (int f = 0; f < frames; ++f) {
        std::memset(qt_gworld_base(picture), f * 9, size_t(qt_gworld_row_bytes(picture)) * height);
        const std::vector<uint8_t> p = overlay_picture(overlays[size_t(f)]);
        for (int y = 0; y < height; ++y) std::memcpy(qt_gworld_base(overlay) + y * row, &p[size_t(y) * width * 4], width * 4);
        g_last = f == frames - 1;
        g_time.out_pos = f * 60;
        int32_t reported = 0;
        ASSERT_EQ(qt_vcompress_sequence_frame(&reported), 0);
        ASSERT_EQ(qt_video_out_write_frame(), 0);
    }
    ASSERT_EQ(qt_vcompress_teardown(), 0);
    ASSERT_EQ(qt_video_out_close(), 0);
    ASSERT_EQ(qt_media_out_finish(), 0);
    qt_vcompress_set_source(nullptr);
    video_state.grol_buffer = nullptr;
    qt_dispose_gworld(picture);
    qt_dispose_gworld(overlay);
}

std::vector<std::string> md5_column(const std::string& framemd5)
{
    std::vector<std::string> out;
    for (const std::string& line : mf::lines(framemd5)) {
        if (line[0] == '#') continue;
        out.push_back(line.substr(line.rfind(',') + 1));
    }
    return out;
}

}  // namespace

// Pictures 0 0 0 1 2 2: three samples of 180, 60 and 120 units; ffmpeg decodes the second
// track to exactly the pictures fed, alpha included; the track lies in front with straight
// alpha over white and carries its name.
TEST_F(qt_overlay_test, overlay_track_holds_the_pictures_fed)
{
    const std::vector<int> overlays = {0, 0, 0, 1, 2, 2};
    run_job(overlays, true);
    EXPECT_TRUE(g_reports.empty());
    const zt::fs::path movie = g_work;
    ASSERT_TRUE(zt::fs::exists(movie));
    EXPECT_EQ(mf::stream_value(movie, "v:1", "codec_name"), "qtrle");
    EXPECT_EQ(mf::stream_value(movie, "v:1", "pix_fmt"), "argb");
    EXPECT_EQ(mf::probe(movie, "-select_streams v:1 -show_entries packet=duration -of csv=p=0"), "180\n60\n120\n");

    zt::fs::path fed = dir / "fed.argb";
    std::vector<uint8_t> all;
    for (int n : {0, 1, 2}) {
        const std::vector<uint8_t> p = overlay_picture(n);
        all.insert(all.end(), p.begin(), p.end());
    }
    zt::write_file(fed, all);
    std::string expected, got;
    zt::run("ffmpeg -v error -f rawvideo -pix_fmt argb -s 64x48 -i " + mf::q(fed) + " -f framemd5 -", &expected);
    zt::run("ffmpeg -v error -i " + mf::q(movie) + " -map 0:1 -fps_mode passthrough -pix_fmt argb -f framemd5 -",
            &got);
    ASSERT_EQ(md5_column(expected).size(), 3u);
    EXPECT_EQ(md5_column(got), md5_column(expected));

    std::string tags;
    zt::run("exiftool -a -s -Track2:TrackLayer -Track2:GraphicsMode -Track2:OpColor -Track2:Track2Name " + mf::q(movie),
            &tags);
    EXPECT_EQ(tags,
              "TrackLayer                      : 32769\n"
              "GraphicsMode                    : Alpha\n"
              "OpColor                         : 65535 65535 65535\n"
              "Track2Name                      : GraphicsOverlay\n");
}

// A one-frame job writes its one overlay sample on the last-frame signal.
TEST_F(qt_overlay_test, one_frame_job_writes_one_overlay_sample)
{
    run_job({1}, true);
    EXPECT_EQ(mf::probe(g_work, "-select_streams v:1 -show_entries packet=duration -of csv=p=0"), "60\n");
}

// Without an overlay picture the movie has its video track alone.
TEST_F(qt_overlay_test, no_overlay_no_track)
{
    run_job({0, 1}, false);
    EXPECT_EQ(mf::probe(g_work, "-show_entries stream=codec_name -of default=nw=1:nk=1"), "cinepak\n");
}

}  // namespace TEST_FILE_NAMESPACE
