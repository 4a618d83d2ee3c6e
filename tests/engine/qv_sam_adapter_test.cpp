// The source adapter on real movies: analysis flags and rates, range and crop rules, the
// bridge names, the queries, preview pictures and the job's timing record.
#include "base/text_res.h"
#include "engine/media_time.h"
#include "engine/source/qt_input.h"
#include "framework/audio_prep.h"
#include "engine/source/qv_sam_adapter.h"
#include "framework/kx_source.h"
#include "framework/qvr_win_file_mapper.h"
#include "mpeg/pixeltools_file_source.h"
#include "sources/directshow/ds_wiring.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/toolbox/tb_byte_order.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// The spec starts zeroed and the conversion's own result is not passed on, so a test judges a path
// by what the adapter's open returns.
tb_fsspec spec_of(const std::string& path)
{
    tb_fsspec out{};
    tb_make_fsspec_path(path.c_str(), &out);
    return out;
}

// Holds the adapter for one scope and gives it up through release() instead of delete. This also
// happens when a failed ASSERT returns early from the test body.
struct adapter_ptr {
    qv_sam_adapter* a = new qv_sam_adapter();
    ~adapter_ptr() { a->release(); }
    qv_sam_adapter* operator->() { return a; }
};

class qv_sam_adapter_test : public ::testing::Test {
protected:
    zt::temp_dir dir;
    // g_time is global, so it is cleared here; otherwise one test's scales and durations would
    // carry over into the next.
    void SetUp() override
    {
        app_res_open();
        g_time = {};
        audio_init();
        qt_media_init();
    }
    // The movie test opens the engine's input and does not close it itself. Closing it here covers
    // the early return of a failed ASSERT too.
    void TearDown() override
    {
        qt_media_in_dispose();
        audio_close_buffers();
    }
};

TEST_F(qv_sam_adapter_test, analysis_of_a_movie_with_pictures_and_sound)
{
    const zt::fs::path file = mf::make_movie(dir, "av.mov", "-c:v mjpeg -c:a pcm_s16le -ac 2");
    adapter_ptr a;
    ASSERT_EQ(a->open(spec_of(file)), 0);
    ASSERT_NE(a->get_source(), nullptr);
    ASSERT_EQ(a->analyze(), 0);
    EXPECT_TRUE(a->has_video_track && a->has_video && a->has_audio_track && a->has_audio);
    EXPECT_FALSE(a->has_mpeg || a->uses_avi_reader);
    EXPECT_EQ(a->natural_width, 64);
    EXPECT_EQ(a->natural_height, 48);
    EXPECT_NEAR(a->frame_rate, 10.0f, 0.01f);
    // Bytes per second: 22050 samples x 2 channels x 2 bytes = 88200.
    EXPECT_EQ(a->audio_data_rate, 22050 * 2 * 2);
    EXPECT_GT(a->video_data_rate, 0.0f);
    EXPECT_EQ(a->get_source_kind(), 1);
    EXPECT_EQ(a->get_input_kind(), 1);
    EXPECT_STREQ(a->get_reader_name(), text_res_get(26000));
    EXPECT_TRUE(a->is_audio_stereo());
    EXPECT_EQ(a->get_audio_rate(), 22050);
    EXPECT_EQ(a->get_audio_sample_size(), 16);
    EXPECT_FALSE(a->is_widescreen());
    EXPECT_STRNE(a->get_video_compression_name(), "????");

    const int32_t d = a->get_duration();
    // The range cases below use 3 and 5 as positions, so the movie has to be longer than those for
    // them to mean anything.
    ASSERT_GT(d, 10);
    struct range_case {
        int32_t start, end, want_start, want_end;
    };
    // An end equal to the duration is kept, but one past it comes back as the last position: with
    // d = 600, asking for 0 to 605 gives 0 to 599. The order matters, because the last case leaves
    // 3 to d in force for the checks further down.
    for (const range_case& r : {range_case{0, d, 0, d}, range_case{0, d + 5, 0, d - 1}, range_case{3, d, 3, d}}) {
        a->set_range(r.start, r.end);
        int32_t s = -1, e = -1;
        ASSERT_TRUE(a->get_range(&s, &e));
        EXPECT_EQ(s, r.want_start);
        EXPECT_EQ(e, r.want_end);
    }
    a->set_range(5, 5);  // an empty range changes nothing
    int32_t s = -1, e = -1;
    a->get_range(&s, &e);
    EXPECT_EQ(s, 3);

    a->set_crop(kx_rect{4, 8, 40, 90});  // right beyond the picture: the horizontal range resets
    // The members run top, left, bottom, right. Right is 90 against a width of 64, so left and
    // right become 0 and 64, while 4 and 40 fit the height of 48 and stay.
    EXPECT_EQ((std::vector<int>{a->crop_rect.top, a->crop_rect.left, a->crop_rect.bottom, a->crop_rect.right}),
              (std::vector<int>{4, 0, 40, 64}));

    // Everything but the two output scales starts at zero, so the nonzero values expected after
    // init() were filled in by the calls in between.
    g_time = {};
    g_time.out_scale = 600;
    g_time.out_video_scale = 600;
    // The media layer opens the item's movie as the engine's input before a job initialises.
    const tb_fsspec file_spec = spec_of(file);
    ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
    ASSERT_EQ(a->init(), 0);
    EXPECT_EQ(a->get_source()->get_state(), kx_source::initialized);
    // The range set last, 3 to d, still applies, so the job's length is d - 3. Changing the final
    // range case changes this number.
    EXPECT_EQ(g_time.src_duration, d - 3);
    EXPECT_EQ(g_time.frame_duration, a->frame_duration);
    EXPECT_GT(g_time.out_total, 0);
    // The zero is a marker: a second init() that filled the record again would overwrite it.
    g_time.src_scale = 0;
    EXPECT_EQ(a->init(), 0);  // already initialised: the record is left alone
    EXPECT_EQ(g_time.src_scale, 0);
    EXPECT_EQ(a->uninit(), 0);

    tb_handle picture = nullptr;
    // Top, left, bottom, right: a preview 40 wide and 30 high.
    win_process_picture_rect = kx_rect{0, 0, 30, 40};
    EXPECT_EQ(a->get_preview_picture(&picture), 1);
    ASSERT_NE(picture, nullptr);
    // Four bytes of header, then three bytes a pixel: 4 + 40 x 30 x 3 = 3604. The header begins
    // with the width as a big-endian 16-bit number, and the caller disposes of the handle.
    EXPECT_EQ(tb_get_handle_size(picture), 4 + 40 * 30 * 3);
    EXPECT_EQ(get_be16(reinterpret_cast<uint8_t*>(*picture)), 40);
    tb_dispose_handle(picture);
}

TEST_F(qv_sam_adapter_test, sound_only_movie_and_its_preview)
{
    const zt::fs::path file = mf::make_sound_only(dir, "tone.mov", "-c:a pcm_u8 -ac 1");
    adapter_ptr a;
    ASSERT_EQ(a->open(spec_of(file)), 0);
    ASSERT_EQ(a->analyze(), 0);
    EXPECT_FALSE(a->has_video_track);
    // Without a picture track, the frame rate and frame duration are -1, not 0, so code that
    // divides by them or adds them up has to test has_video_track first.
    EXPECT_EQ(a->frame_rate, -1.0f);
    EXPECT_EQ(a->frame_duration, -1);
    EXPECT_EQ(a->video_track, nullptr);
    // One channel of one-byte samples: 22050 x 1 x 1.
    EXPECT_EQ(a->audio_data_rate, 22050);
    EXPECT_FALSE(a->is_audio_stereo());
    EXPECT_STREQ(a->get_video_compression_name(), "????");
    tb_handle picture = nullptr;
    // The result tells the cases apart: 1 for a movie with pictures, 3 for sound alone, 0 when
    // there is no source.
    EXPECT_EQ(a->get_preview_picture(&picture), 3);
    if (picture)
        tb_dispose_handle(picture);
}

TEST_F(qv_sam_adapter_test, bridges_and_missing_sources)
{
    tb_fsspec ipc{};
    const char name[] = "::QuickTime IPC Source";
    // The name is a Pascal string: its length, 22 here, goes in byte 0 and the text follows from
    // byte 1.
    ipc.name[0] = uint8_t(std::strlen(name));
    std::memcpy(ipc.name + 1, name, ipc.name[0]);
    EXPECT_TRUE(qv_sam_is_bridge_fsspec(ipc));
    adapter_ptr a;
    // open_file() and open() turn the bridge name down with different codes, and neither leaves a
    // source behind. The queries below must still answer on such an adapter.
    EXPECT_EQ(a->open_file(ipc, 1), -1);
    EXPECT_EQ(a->get_source(), nullptr);
    EXPECT_EQ(a->open(ipc), -36);  // nobody on the other side
    EXPECT_EQ(a->get_source(), nullptr);
    EXPECT_EQ(a->get_input_kind(), 0);
    EXPECT_EQ(a->get_source_kind(), -1);
    EXPECT_EQ(a->get_duration(), 0);
    EXPECT_STREQ(a->get_reader_name(), "????");
    // The 7 is a marker: with no source, get_range() still returns true but leaves the start as
    // the caller set it, so true alone does not prove that a range was written.
    int32_t s = 7, e = 7;
    EXPECT_TRUE(a->get_range(&s, &e));
    EXPECT_EQ(s, 7);
    tb_handle picture = nullptr;
    EXPECT_EQ(a->get_preview_picture(&picture), 0);
    EXPECT_EQ(a->init(), 0);
}

// The source kinds and reading methods of the other source classes: a still picture (kind 2,
// no reading method), a DirectShow file (26003), a composite whose video child is one, and an
// MPEG file (26004), whose sound rate is its stream's in bytes per second.
TEST_F(qv_sam_adapter_test, still_directshow_composite_and_mpeg_sources)
{
    // The makers and the .MPG kind go into mapper tables shared by the whole process, so they are
    // registered before the first open and taken out again at the end of the test.
    file_mapper_install_maker(source_kind_directshow, ds_make_file_source);
    file_mapper_install_maker(source_kind_mpeg, pixeltools_make_file_source);
    file_mapper_global().add_kind(file_kind{".MPG", "MPEG", source_kind_mpeg, 0});
    qv_sam_source_class directshow;
    directshow.reader_text = ds_reader_text;
    qv_sam_install_source_class(directshow);
    qv_sam_source_class mpeg;
    mpeg.reader_text = pixeltools_reader_text;
    qv_sam_install_source_class(mpeg);
    // Each picture made here is 64 x 48, which lets one width check serve all the rows.
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f lavfi -i sine=d=1 "
                      "-c:v mpeg1video -c:a mp2 -b:a 192k -f mpeg " + mf::q(dir / "c.mpg")), 0);
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 " + mf::q(dir / "p.png")), 0);
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mjpeg " + mf::q(dir / "c.avi")), 0);
    // No row opens this file by its own name; it is the sound half of the "c.avi + wav" composite,
    // a name for which no file is made.
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i sine=d=1 " + mf::q(dir / "c.wav")), 0);
    struct {
        const char* name;
        int16_t kind;
        const char* reader;
        bool video, audio;
        int32_t audio_rate;  // bytes per second; 0 not looked at
    } rows[] = {
        {"p.png", 2, "????", true, false, 0},
        {"c.avi", -1, text_res_get(26003), true, false, 0},
        {"c.avi + wav", -1, text_res_get(26003), true, true, 0},
        {"c.mpg", -1, text_res_get(26004), true, true, 192 * 1024 / 8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        adapter_ptr a;
        ASSERT_EQ(a->open(spec_of((dir / r.name).string())), 0);
        ASSERT_NE(a->get_source(), nullptr);
        ASSERT_EQ(a->analyze(), 0);
        EXPECT_EQ(a->get_source_kind(), r.kind);
        // Wrapped in std::string so that the texts are compared, not the pointers.
        EXPECT_EQ(std::string(a->get_reader_name()), r.reader);
        EXPECT_EQ(a->has_video, r.video);
        EXPECT_EQ(a->has_audio, r.audio);
        EXPECT_EQ(a->natural_width, 64);
        // Just the MPEG row gives a rate: 192 x 1024 / 8 = 24576 bytes, so a kilobit counts as
        // 1024 bits here, not 1000.
        if (r.audio_rate != 0) {
            EXPECT_EQ(a->audio_data_rate, r.audio_rate);
        }
    }
    file_mapper_install_maker(source_kind_directshow, nullptr);
    file_mapper_install_maker(source_kind_mpeg, nullptr);
    file_mapper_global().remove_kind(".MPG");
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
