// The QuickTime reader's decode methods: the automatic choice's rules, the trial read that
// falls back to the picture path, DV decoded straight into 4:1:1 and 4:2:0 frames at full and
// half size byte for byte as ffmpeg decodes it, the fast path's pictures after jumps, the
// user's crop kept through a half-size decode, and no trial read for a job that takes no
// pictures until one is asked for.
#include "base/error_hook.h"
#include "base/kx_exception.h"
#include "engine/media_time.h"
#include "engine/source/qt_input.h"
#include "framework/audio_prep.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/qt_engine_input.h"
#include "framework/qt_file_source.h"
#include "framework/qt_space_video.h"
#include "framework/space_frame.h"
#include "platform/quicktime/movie_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace TEST_FILE_NAMESPACE {

namespace {

using mf::q;

tb_fsspec spec_of(const zt::fs::path& path)
{
    tb_fsspec file_spec{};
    const std::string p = path.string();
    file_spec.name[0] = uint8_t(p.size());
    std::memcpy(file_spec.name + 1, p.data(), p.size());
    return file_spec;
}

int16_t g_preference = 1;
int16_t g_method = 2;
qt_decode_job g_job;
bool g_takes_pictures = true;
int g_reports = 0;

class decode_method : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports = 0;
        error_hook_install([](int16_t, const char*) { ++g_reports; }, [](int16_t, int16_t) { ++g_reports; });
        g_time = {};
        audio_init();
        qt_media_init();
        qt_engine_input& services = qt_engine_input_services();
        services.decode_preference = [] { return g_preference; };
        services.decode_method = [] { return g_method; };
        services.set_decode_method = [](int16_t m) { g_method = m; };
        services.decode_job = [] { return g_job; };
        services.job_takes_pictures = [] { return g_takes_pictures; };
        g_takes_pictures = true;
        g_preference = 1;
        g_method = 2;
        g_job = qt_decode_job{};
        g_job.out_width = 320;
        g_job.out_height = 240;
    }
    void TearDown() override
    {
        source.reset();
        qt_media_in_dispose();
        audio_close_buffers();
        qt_engine_input& services = qt_engine_input_services();
        services.decode_preference = nullptr;
        services.decode_method = nullptr;
        services.set_decode_method = nullptr;
        services.decode_job = nullptr;
        services.job_takes_pictures = nullptr;
        error_hook_install(nullptr, nullptr);
    }

    zt::fs::path make(const std::string& name, const std::string& options)
    {
        const zt::fs::path out = dir / name;
        EXPECT_EQ(zt::run("ffmpeg -v error -y " + options + " " + q(out)), 0) << options;
        return out;
    }

    // Analyses the movie as a source, opens it as the engine's input and initialises it.
    void open(const zt::fs::path& file)
    {
        source.reset();
        qt_media_in_dispose();
        file_spec = spec_of(file);
        source = std::make_unique<qt_file_source>(file_spec);
        ASSERT_EQ(source->analyze(1), 0);
        ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
        source->init();
    }

    qt_space_video& video()
    {
        const auto& list = source->get_source_config().tracks[kx_track::video];
        return dynamic_cast<qt_space_video&>(*source->get_source_track(list.front().id));
    }

    // The frame of the reader's own kind and size at a movie time.
    std::unique_ptr<space_frame> frame_at(int32_t time)
    {
        const space_frame_info& info = video().get_frame_info();
        std::unique_ptr<space_frame> frame(frame_format::create_frame(info.type, info.width, info.height, frame_insets(0)));
        frame->set_time(time);
        video().get_frame(*frame);
        return frame;
    }

    zt::temp_dir dir;
    tb_fsspec file_spec{};
    std::unique_ptr<qt_file_source> source;
};

// ffmpeg's planes of every picture in a planar layout: luma, then the chroma planes.
std::vector<uint8_t> ffmpeg_planes(const zt::temp_dir& dir, const zt::fs::path& file, const std::string& format,
                                   const std::string& before_input = "")
{
    const zt::fs::path raw = dir / "planes.yuv";
    EXPECT_EQ(zt::run("ffmpeg -v error -y " + before_input + " -i " + q(file) + " -f rawvideo -pix_fmt " + format + " " + q(raw)), 0);
    return zt::read_file(raw);
}

// The frame's three layers one after another, as a raw planar file holds them.
std::vector<uint8_t> planes_of(const space_frame& frame)
{
    std::vector<uint8_t> out;
    const space_frame_info& info = frame.get_info();
    for (int layer = 0; layer < 3; ++layer) {
        const auto& geometry = info.layers[size_t(layer)];
        const int32_t rows = space_frame::get_adj_height(info.height, geometry);
        const int32_t bytes = space_frame::get_skip_adj_width(info.width, geometry);
        for (int32_t y = 0; y < rows; ++y) out.insert(out.end(), frame.get_rows(layer)[y], frame.get_rows(layer)[y] + bytes);
    }
    return out;
}

}  // namespace

// NTSC DV is 4:1:1, PAL DV 4:2:0; method 4 decodes both at half width and height. Every frame
// equals ffmpeg's decode (with -lowres 1 at half size) brought to full range, the range of the
// framework's colour conversion, byte for byte.
TEST_F(decode_method, dv_decodes_byte_for_byte_at_full_and_half_size)
{
    struct {
        const char* name;
        const char* make;
        const char* layout;
        uint32_t type;
    } rows[] = {
        {"ntsc.mov", "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -frames:v 3 -pix_fmt yuv411p -c:v dvvideo", "yuvj411p", tb_fourcc("Y41 ")},
        {"pal.mov", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 3 -pix_fmt yuv420p -c:v dvvideo", "yuvj420p", tb_fourcc("Y22 ")},
    };
    for (const auto& row : rows)
        for (int16_t method : {3, 4}) {
            SCOPED_TRACE(std::string(row.name) + " method " + std::to_string(method));
            g_preference = method;
            const zt::fs::path file = make(row.name, row.make);
            open(file);
            EXPECT_EQ(g_method, method);
            const space_frame_info& info = video().get_frame_info();
            EXPECT_EQ(info.type, row.type);
            EXPECT_EQ(video().is_half_size(), method == 4);
            const int32_t height = std::string(row.name) == "ntsc.mov" ? 480 : 576;
            EXPECT_EQ(info.width, method == 4 ? 360 : 720);
            EXPECT_EQ(info.height, method == 4 ? height / 2 : height);
            const std::vector<uint8_t> expected = ffmpeg_planes(dir, file, row.layout, method == 4 ? "-lowres 1" : "");
            const size_t frame_bytes = expected.size() / 3;
            // Backwards, so that each picture is reached by a jump.
            for (int n = 2; n >= 0; --n) {
                const std::vector<uint8_t> got = planes_of(*frame_at(video().sample_to_time(n + 1)));
                ASSERT_EQ(got.size(), frame_bytes);
                EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + long(frame_bytes * size_t(n)))) << "picture " << n;
            }
            source->uninit();
        }
}

// The automatic choice, rule by rule, on a Cinepak movie of key frames only (its trial reads
// succeed) and one whose frames depend on earlier ones.
TEST_F(decode_method, the_automatic_rules)
{
    const zt::fs::path keys = make("keys.mov", "-f lavfi -i testsrc=size=320x240:rate=10 -frames:v 4 -c:v cinepak -g 1");
    const zt::fs::path inter = make("inter.mov", "-f lavfi -i testsrc=size=320x240:rate=10 -frames:v 12 -c:v cinepak -g 12");
    const zt::fs::path two = make("two.mov", "-f lavfi -i testsrc=size=320x240:rate=10 -f lavfi -i testsrc2=size=320x240:rate=10 "
                                             "-frames:v 4 -map 0:v -map 1:v -c:v cinepak -g 1 -disposition:v:0 default -disposition:v:1 default");
    const tb_ostype cvid = tb_fourcc("cvid"), dvc = tb_fourcc("dvc "), ffmp = tb_fourcc("FFMP");
    struct row {
        const char* what;
        const zt::fs::path* file;
        int16_t width, height;
        tb_ostype codec, vendor;
        qt_decode_job job;
        int16_t method;
    };
    const qt_decode_job large{false, false, false, false, false, 320, 240};
    const qt_decode_job small{false, false, false, false, false, 240, 180};
    const qt_decode_job small_ivtc{false, false, false, false, true, 240, 180};
    const qt_decode_job text{false, true, false, false, false, 320, 240};
    const row rows[] = {
        {"small output", &keys, 320, 240, cvid, ffmp, small, 4},
        {"small output, inverse telecine", &keys, 320, 240, cvid, ffmp, small_ivtc, 3},
        {"large output", &keys, 320, 240, cvid, ffmp, large, 3},
        {"frames that depend on others", &inter, 320, 240, cvid, ffmp, small, 2},
        {"width 322", &keys, 322, 240, cvid, ffmp, large, 2},
        {"DV of the toolbox's own vendor", &keys, 320, 240, dvc, tb_fourcc("appl"), large, 2},
        {"DV of another vendor", &keys, 320, 240, dvc, ffmp, large, 3},
        {"a codec the fast paths leave", &keys, 320, 240, tb_fourcc("avc1"), ffmp, large, 2},
        {"text rendered into the picture", &keys, 320, 240, cvid, ffmp, text, 2},
        {"two video tracks", &two, 320, 240, cvid, ffmp, large, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        g_preference = 2;
        open(*r.file);
        g_job = r.job;
        EXPECT_EQ(video().auto_decode_method(r.width, r.height, r.codec, r.vendor), r.method);
        source->uninit();
    }
    // Through the whole choice: the automatic preference on the small output reads at half
    // size's method; an overlay laid over RGB frames (the static mask) keeps the picture path
    // whatever the preference.
    g_preference = 1;
    g_job = small;
    open(keys);
    EXPECT_EQ(g_method, 4);
    EXPECT_EQ(video().get_frame_info().type, tb_fourcc("Y21 "));
    source->uninit();
    g_preference = 3;
    g_job.overlay = true;
    open(keys);
    EXPECT_EQ(g_method, 2);
    EXPECT_EQ(video().get_frame_info().type, tb_fourcc("RGBA"));
}

// The movie with its first picture's JPEG markers and tables made zeros.
void break_first_picture(const zt::fs::path& file)
{
    std::vector<uint8_t> bytes = zt::read_file(file);
    const uint8_t soi[] = {0xFF, 0xD8, 0xFF};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(soi), std::end(soi));
    ASSERT_NE(at, bytes.end());
    std::fill(at, at + 600, uint8_t(0));
    zt::write_file(file, bytes);
}

// A movie whose first picture cannot be decoded: the fast paths' trial read fails and the
// picture path is taken, without a word to the user.
TEST_F(decode_method, a_failed_trial_read_falls_back_quietly)
{
    const zt::fs::path file = make("broken.mov", "-f lavfi -i testsrc=size=64x48:rate=10 -frames:v 3 -c:v mjpeg");
    break_first_picture(file);
    g_preference = 3;
    file_spec = spec_of(file);
    source = std::make_unique<qt_file_source>(file_spec);
    ASSERT_EQ(source->analyze(1), 0);
    EXPECT_EQ(g_method, 2);
    EXPECT_EQ(video().get_read_mode(), 0);
    EXPECT_EQ(g_reports, 0);
}

// The fast path decodes from the key frame a picture needs: after jumps, Cinepak, Sorenson
// Video and H.263 give the pictures ffmpeg decodes (as full-range 4:2:2), not a stale prediction.
TEST_F(decode_method, the_fast_path_gives_the_right_picture_after_a_jump)
{
    g_preference = 3;
    for (const char* codec : {"cinepak", "svq1", "h263"}) {
        SCOPED_TRACE(codec);
        const zt::fs::path file = make(std::string(codec) + ".mov", "-f lavfi -i testsrc=size=176x144:rate=10 -frames:v 12 -g 6 -c:v " +
                                                                        std::string(codec));
        open(file);
        ASSERT_EQ(g_method, 3);
        ASSERT_EQ(video().get_frame_info().type, tb_fourcc("Y21 "));
        const std::vector<uint8_t> expected = ffmpeg_planes(dir, file, "yuvj422p");
        const size_t frame_bytes = expected.size() / 12;
        for (int n : {11, 3, 9, 0, 7, 5, 10}) {
            const std::vector<uint8_t> got = planes_of(*frame_at(video().sample_to_time(n + 1)));
            ASSERT_EQ(got.size(), frame_bytes);
            int worst = 0;
            for (size_t i = 0; i < frame_bytes; ++i) worst = std::max(worst, std::abs(int(got[i]) - int(expected[frame_bytes * size_t(n) + i])));
            EXPECT_LE(worst, 1) << "picture " << n;
        }
        source->uninit();
    }
}

// A half-size DV decode halves the user's crop while it reads; afterwards the crop is the
// user's own again, odd coordinates and all.
TEST_F(decode_method, the_crop_survives_a_half_size_decode)
{
    g_preference = 4;
    const zt::fs::path file =
        make("ntsc.mov", "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -frames:v 2 -pix_fmt yuv411p -c:v dvvideo");
    file_spec = spec_of(file);
    source = std::make_unique<qt_file_source>(file_spec);
    ASSERT_EQ(source->analyze(1), 0);
    kx_source::user_config user = source->get_user_config();
    user.crop_enabled = 1;
    user.crop_rect = kx_rect{1, 3, 101, 203};
    source->apply_crop(user);
    ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
    source->init();
    ASSERT_TRUE(video().is_half_size());
    const kx_rect& halved = source->get_user_config().crop_rect;
    EXPECT_EQ(halved.right, 101);
    source->uninit();
    const kx_rect& back = source->get_user_config().crop_rect;
    EXPECT_EQ(back.top, 1);
    EXPECT_EQ(back.left, 3);
    EXPECT_EQ(back.bottom, 101);
    EXPECT_EQ(back.right, 203);
}

// A job whose output takes no pictures (a sound-only setting) decodes none: neither the source's
// analysis nor the job's start makes the trial read, and the fast method stands untried. A job
// that takes pictures makes it as before. Should a picture be asked for on the untried path all
// the same, the fast path reads it as ffmpeg decodes it, and one it cannot decode is reported.
TEST_F(decode_method, a_job_that_takes_no_pictures_makes_no_trial_read)
{
    struct row {
        const char* what;
        const char* make;
        int16_t width, height;
        bool broken;  // the first picture cannot be decoded: a trial read would fail
    };
    const row rows[] = {
        {"Cinepak", "-f lavfi -i testsrc=size=176x144:rate=10 -frames:v 6 -g 1 -c:v cinepak", 176, 144, false},
        {"JPEG, its first picture broken", "-f lavfi -i testsrc=size=64x48:rate=10 -frames:v 6 -c:v mjpeg", 64, 48, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const zt::fs::path file = make(std::string(r.broken ? "broken" : "keys") + ".mov", r.make);
        if (r.broken) break_first_picture(file);
        g_preference = 3;

        g_takes_pictures = true;
        open(file);
        EXPECT_EQ(g_method, r.broken ? 2 : 3);
        EXPECT_EQ(video().get_untried_method(), 0);
        source->uninit();

        g_takes_pictures = false;
        open(file);
        EXPECT_EQ(g_method, 3);
        EXPECT_EQ(video().get_untried_method(), 3);
        EXPECT_EQ(video().get_frame_info().type, tb_fourcc("Y21 "));
        EXPECT_EQ(g_reports, 0);

        g_takes_pictures = true;
        const std::vector<uint8_t> got = planes_of(*frame_at(video().sample_to_time(5)));
        EXPECT_EQ(g_reports, 0);
        // ffmpeg's decode leaves out the picture it cannot decode: the fifth is then its fourth.
        const std::vector<uint8_t> expected = ffmpeg_planes(dir, file, "yuvj422p");
        const size_t frame_bytes = size_t(r.width) * size_t(r.height) * 2;
        ASSERT_EQ(got.size(), frame_bytes);
        ASSERT_EQ(expected.size(), frame_bytes * (r.broken ? 5 : 6));
        const size_t at = frame_bytes * (r.broken ? 3 : 4);
        // The luma, which no chroma layout touches.
        const size_t luma = size_t(r.width) * size_t(r.height);
        int worst = 0;
        for (size_t i = 0; i < luma; ++i) worst = std::max(worst, std::abs(int(got[i]) - int(expected[at + i])));
        EXPECT_LE(worst, 1);
        if (r.broken) {
            EXPECT_THROW(frame_at(0), kx_exception);
            EXPECT_EQ(g_reports, 1);
        }
        source->uninit();
    }
}

}  // namespace TEST_FILE_NAMESPACE
