// The still preview's render: the source's current frame through a temporary run of the video
// path and the compressor, on real movies made by ffmpeg, against ffmpeg's decode of the same
// frame at the same size.
#include "app/start/app_assembly.h"
#include "base/error_hook.h"
#include "engine/compress.h"
#include "engine/engine_hooks.h"
#include "engine/file_source_standin.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/source/media_in.h"
#include "engine/still/still.h"
#include "engine/video_render_temp.h"
#include "platform/quicktime/movie_fixtures.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"
#include "video/video_path.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

std::vector<std::string>* g_reports = nullptr;

// The buffer's pixels as rows of pad, red, green, blue without the row padding.
std::vector<uint8_t> gworld_pixels(qt_gworld world)
{
    const qt_rect box = qt_gworld_bounds(world);
    const int32_t width = qt_rect_width(box), height = qt_rect_height(box);
    const int32_t row = qt_gworld_row_bytes_raw(world) & 0x3FFF;
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&out[size_t(y) * width * 4], qt_gworld_base(world) + size_t(y) * row, size_t(width) * 4);
    return out;
}

class render_temp_test : public ::testing::Test {
protected:
    zt::temp_dir dir;
    std::vector<std::string> reports;

    void SetUp() override
    {
        g_reports = &reports;
        error_hook_install([](int16_t code, const char* text) { if (code != -999) g_reports->push_back(text); },
                           [](int16_t code, int16_t id) { if (code != -999) g_reports->push_back(std::to_string(id)); });
        g_time = {};
        engine_ui() = {};
        engine_ui().command_line_mode = [] { return true; };
        engine_batch() = {};
        set_curr_deflt(g_settings_current);
        media_init();
        compress_init();
        ASSERT_EQ(app_assemble_range("qt_backend_install", "engine_event_output_install"), 0);
        process_init();
        // The input window stands on the first frame from one second on (frame 30 at 29.97
        // frames a second), the frame `ffmpeg -ss 1` gives.
        still_environment().input_time = [](int32_t* time, int32_t* scale) {
            *time = 1001;
            *scale = 1000;
            return true;
        };
    }

    void TearDown() override
    {
        still_environment() = {};
        process_shutdown();
        standin::close();
        compress_shutdown();
        media_shutdown();
        engine_stages() = {};
        output_backends_reset();
        process_whole_job_hooks() = {};
        error_hook_install(nullptr, nullptr);
        g_reports = nullptr;
    }

    // The wizard's still setting: the picture at the preview's size, JPEG at a quality in
    // percent or PNG.
    static void still_setting(bool png, int16_t width, int16_t height, int32_t quality)
    {
        settings_record& s = g_settings_current;
        s.output_format = png ? format_png : format_jpeg;
        s.video_encode_display_size_width = s.video_encode_image_size_width = width;
        s.video_encode_display_size_height = s.video_encode_image_size_height = height;
        s.video_encode_depth_value = png ? 32 : s.video_encode_depth_value;
        s.video_encode_quicktime_spatial_quality_value = uint32_t(quality * 1024 / 100);
    }
};

// The frame at one second of a 640 x 480 movie at the sizes and qualities the page offers:
// each render matches ffmpeg's decode of that frame scaled to the preview's size, the
// compressed size grows with the quality, and the video path is closed after each render.
TEST_F(render_temp_test, the_current_frame_renders_as_ffmpeg_decodes_it)
{
    const zt::fs::path movie = mf::make_movie(dir, "clip.mov", "-c:v mjpeg -q:v 2 -c:a pcm_s16le",
                                              "testsrc2=size=640x480:rate=30000/1001", "3");
    ASSERT_TRUE(standin::open(movie.string()));
    const struct {
        bool png;
        int16_t width, height;
        int32_t quality;
        double min_psnr;
    } cases[] = {
        {false, 640, 480, 50, 28.0}, {false, 320, 240, 50, 25.0}, {false, 640, 480, 100, 34.0},
        {true, 640, 480, 0, 50.0},   {true, 960, 720, 0, 30.0},  {false, 64, 48, 50, 20.0},
    };
    int32_t bytes_at_50 = 0;
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.png ? " png" : " jpeg q") +
                                  std::to_string(c.quality);
        still_setting(c.png, c.width, c.height, c.quality);
        const qt_rect box{0, 0, c.height, c.width};
        qt_gworld dest = nullptr;
        ASSERT_EQ(qt_new_gworld(&dest, 32, &box, nullptr, 0), 0);
        ASSERT_EQ(video_render_temp_frame(dest), 0) << label << " " << (reports.empty() ? "" : reports.front());
        EXPECT_EQ(video_state.started, 0) << label;
        EXPECT_GT(video_render_temp_frame_bytes(), 0) << label;
        if (!c.png && c.width == 640 && c.quality == 50)
            bytes_at_50 = video_render_temp_frame_bytes();
        if (!c.png && c.width == 640 && c.quality == 100) {
            EXPECT_GT(video_render_temp_frame_bytes(), bytes_at_50) << label;
        }
        const std::vector<uint8_t> expected =
            mf::ffmpeg_argb(dir, movie, "-ss 1", "-frames:v 1 -vf scale=" + std::to_string(c.width) + ":" +
                                                     std::to_string(c.height) + ":flags=bicubic");
        const std::vector<uint8_t> got = gworld_pixels(dest);
        ASSERT_EQ(expected.size(), got.size()) << label;
        const double psnr = mf::psnr_argb(got.data(), expected.data(), got.size() / 4);
        std::printf("render %s: PSNR %.2f dB, %d bytes\n", label.c_str(), psnr, video_render_temp_frame_bytes());
        EXPECT_GE(psnr, c.min_psnr) << label;
        qt_dispose_gworld(dest);
    }
    // The frame is the one at the input window's time: the first frame differs from it.
    still_environment().input_time = nullptr;
    still_setting(true, 640, 480, 0);
    const qt_rect box{0, 0, 480, 640};
    qt_gworld dest = nullptr;
    ASSERT_EQ(qt_new_gworld(&dest, 32, &box, nullptr, 0), 0);
    ASSERT_EQ(video_render_temp_frame(dest), 0);
    const std::vector<uint8_t> at_one = mf::ffmpeg_argb(dir, movie, "-ss 1", "-frames:v 1");
    const std::vector<uint8_t> first = mf::ffmpeg_argb(dir, movie, "", "-frames:v 1");
    const std::vector<uint8_t> got = gworld_pixels(dest);
    EXPECT_GT(mf::psnr_argb(got.data(), first.data(), got.size() / 4),
              mf::psnr_argb(got.data(), at_one.data(), got.size() / 4) + 3.0);
    qt_dispose_gworld(dest);
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// What gives no picture renders nothing and reports no size: no buffer, a buffer of no size,
// a source without pictures, no source at all.
TEST_F(render_temp_test, nothing_renders_without_a_picture_or_a_size)
{
    const zt::fs::path sound = mf::make_sound_only(dir, "sound.mov", "-c:a pcm_s16le");
    const zt::fs::path movie = mf::make_movie(dir, "clip.mov", "-c:v mjpeg -q:v 2 -c:a pcm_s16le",
                                              "testsrc2=size=64x48:rate=10", "1");
    still_setting(false, 64, 48, 50);
    const qt_rect box{0, 0, 48, 64};
    qt_gworld dest = nullptr;
    ASSERT_EQ(qt_new_gworld(&dest, 32, &box, nullptr, 0), 0);
    EXPECT_EQ(video_render_temp_frame(dest), -1) << "no source";

    ASSERT_TRUE(standin::open(sound.string()));
    EXPECT_EQ(video_render_temp_frame(dest), -1) << "no pictures";
    EXPECT_EQ(video_render_temp_frame_bytes(), 0);
    standin::close();

    ASSERT_TRUE(standin::open(movie.string()));
    EXPECT_EQ(video_render_temp_frame(nullptr), -1) << "no buffer";
    const qt_rect empty{0, 0, 0, 0};
    qt_gworld none = nullptr;
    if (qt_new_gworld(&none, 32, &empty, nullptr, 0) == 0 && none) {
        EXPECT_EQ(video_render_temp_frame(none), -1) << "no size";
        qt_dispose_gworld(none);
    }
    EXPECT_EQ(video_render_temp_frame_bytes(), 0);
    EXPECT_EQ(video_state.started, 0);
    // A time past the source's end gives no frame: an error, the path closed again.
    EXPECT_NE(video_render_temp_frame(dest), 0) << "past the end";
    EXPECT_EQ(video_render_temp_frame_bytes(), 0);
    EXPECT_EQ(video_state.started, 0);
    // The same source renders at a time it has, once it is given a size.
    still_environment().input_time = nullptr;
    EXPECT_EQ(video_render_temp_frame(dest), 0);
    EXPECT_GT(video_render_temp_frame_bytes(), 0);
    qt_dispose_gworld(dest);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
