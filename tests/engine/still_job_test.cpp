// The still-picture back end in the engine: a picture file opened as the source, the
// information panel's lines, the still files written from the job's compressed frame, the
// PNG failure message, and a flatten-only job on a real movie.
#include "base/error_hook.h"
#include "engine/compress.h"
#include "engine/engine_hooks.h"
#include "engine/source/media_in.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/output_backends.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/source/qt_input.h"
#include "engine/quicktime/qt_vcompress.h"
#include "engine/still/still.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/qt_compress.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "video/video_path.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// The hook and job callbacks below are lambdas that capture nothing, so they reach the running
// test through these globals. g_reports points at the fixture's vector only from SetUp to
// TearDown.
std::vector<std::string>* g_reports = nullptr;
std::string g_dest;
tb_fsspec g_source{};

tb_fsspec spec_of(const zt::fs::path& p)
{
    tb_fsspec s{};
    tb_make_fsspec_path(p.string().c_str(), &s);
    return s;
}

// The test framework builds a new fixture for each test, so the folder and the report list start
// fresh, while the engine's state is global and has to be set up and cleared by hand.
class still_job_test : public ::testing::Test {
protected:
    zt::temp_dir dir;
    std::vector<std::string> reports;

    void SetUp() override
    {
        g_reports = &reports;
        // Reports with code -999 are dropped. The others are kept in order, a text as it stands
        // and a numbered message as its decimal id, so message 1510 is stored as "1510".
        error_hook_install([](int16_t code, const char* text) { if (code != -999) g_reports->push_back(text); },
                           [](int16_t code, int16_t id) { if (code != -999) g_reports->push_back(std::to_string(id)); });
        g_time = {};
        // Both records need the defaults: the format test writes g_settings_process directly,
        // while the flatten test changes g_settings_current and then goes through process_start.
        set_curr_deflt(g_settings_current);
        set_curr_deflt(g_settings_process);
        media_init();
        still_backend_install();
    }

    void TearDown() override
    {
        media_shutdown();
        output_backends_reset();
        // These hooks are globals that outlive the fixture. Left in place, the flatten test's
        // source and destination would still answer in the next test.
        process_whole_job_hooks() = {};
        engine_source() = {};
        engine_batch() = {};
        engine_ui() = {};
        g_qt_vcompress = qt_vcompress_rec{};
        // The hooks go before the pointer is cleared, because they dereference g_reports without a
        // null check.
        error_hook_install(nullptr, nullptr);
        g_reports = nullptr;
    }
};

TEST_F(still_job_test, a_picture_file_opens_as_the_source)
{
    const zt::fs::path png = mf::make_pictures(dir, "pal.png", "-frames:v 1 -pix_fmt pal8");
    const tb_fsspec file_spec = spec_of(png);
    ASSERT_EQ(still_in_open_file(&file_spec), 0);
    EXPECT_EQ(media_in_fields().in_width, 32);
    EXPECT_EQ(media_in_fields().in_height, 32);
    EXPECT_TRUE(media_in_fields().in_has_video);
    // A still counts as one unit on a scale of 600 per second, so it lasts 1/600 second.
    EXPECT_EQ(g_time.src_scale, 600);
    EXPECT_EQ(g_time.src_duration, 1);
    EXPECT_TRUE(g_still_in.has_color_table);
    // The picture is drawn as ffmpeg decodes it.
    const std::vector<uint8_t> expected = mf::ffmpeg_argb(dir, png);
    // The low 14 bits hold the row length and the top bits are flags, hence the mask. A row may be
    // longer than the 32 * 4 = 128 bytes of pixels, so the rows are copied one at a time.
    const int32_t row = qt_gworld_row_bytes_raw(g_still_in.image) & 0x3FFF;
    std::vector<uint8_t> drawn(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        std::memcpy(&drawn[size_t(y) * 128], qt_gworld_base(g_still_in.image) + y * row, 128);
    EXPECT_GT(mf::psnr_argb(drawn.data(), expected.data(), 32 * 32), 50);

    std::vector<std::string> lines;
    still_info_lines(&lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "PNG");
    EXPECT_EQ(lines[1], "32 x 32 pixels");
    EXPECT_EQ(lines[2], "Compressor: PNG");
    // The 256 colors come from the pal8 palette made above; 512 is 0x200, QuickTime's normal
    // quality.
    EXPECT_EQ(lines[3], "Quality 512, 256 Colors");

    // A JPEG is named "JPEG"; a description without a name and quality 0 gives a line that
    // begins with ", ".
    const zt::fs::path jpg = dir / "one.jpg";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=40x30 -frames:v 1 " + mf::q(jpg)), 0);
    const tb_fsspec jspec = spec_of(jpg);
    ASSERT_EQ(still_in_open_file(&jspec), 0);
    // In an image description, byte 50 is the length of the compressor name and bytes 28 to 31 are
    // the spatial quality. Zeroing both drops the "Compressor:" line, so three lines remain. The
    // vector still held four from the PNG, so the call replaces its contents and does not append.
    g_still_in.description[50] = 0;
    std::memset(&g_still_in.description[28], 0, 4);
    still_info_lines(&lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "JPEG");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(lines[2].rfind(", ", 0), 0u) << lines[2];
    EXPECT_TRUE(reports.empty());
}

TEST_F(still_job_test, unreadable_pictures)
{
    const zt::fs::path text = dir / "note.txt";
    zt::write_text(text, "no picture here\n");
    const tb_fsspec file_spec = spec_of(text);
    EXPECT_EQ(still_in_open_file(&file_spec), -2003);
    EXPECT_TRUE(reports.empty());  // the caller reports it

    std::vector<uint8_t> file;
    // The file is tiny but claims a huge picture: 30000 * 30000 pixels at four bytes each is
    // 3,600,000,000 bytes, more than a signed 32-bit size can hold.
    const std::vector<uint8_t> desc = qt_make_image_description(tb_fourcc("jpeg"), 30000, 30000, 24, "", nullptr);
    // An atom's size is big-endian and counts its own 8-byte header, so the data atom below, with
    // 4 bytes of content, says 12.
    mf::put_be32(file, uint32_t(8 + desc.size()));
    mf::put_be32(file, tb_fourcc("idsc"));
    file.insert(file.end(), desc.begin(), desc.end());
    mf::put_be32(file, 12);
    mf::put_be32(file, tb_fourcc("idat"));
    file.insert(file.end(), 4, 0);
    const zt::fs::path huge = dir / "huge.qtif";
    zt::write_file(huge, file);
    const tb_fsspec hspec = spec_of(huge);
    // Here the open has already reported the failure itself, as message 1510, and returns -999.
    // The text file above gave -2003 and no report. No image is left behind.
    EXPECT_EQ(still_in_open_file(&hspec), -999);
    EXPECT_EQ(reports, std::vector<std::string>{"1510"});
    EXPECT_EQ(g_still_in.image, nullptr);
}

TEST_F(still_job_test, the_job_frame_is_written_in_each_still_format)
{
    const zt::fs::path movie = mf::make_video_only(dir, "src.mov", "-c:v qtrle");
    std::vector<uint8_t> pixels = mf::ffmpeg_argb(dir, movie);
    // The decode may hold every frame of the movie; only the first, 64 * 48 * 4 = 12288 bytes, is
    // kept.
    pixels.resize(64 * 48 * 4);
    // The rectangle's order is top, left, bottom, right, so this is 64 wide and 48 high.
    const qt_rect box{0, 0, 48, 64};
    qt_gworld frame = nullptr;
    ASSERT_EQ(qt_new_gworld(&frame, 32, &box, nullptr, 0), 0);
    const int32_t row = qt_gworld_row_bytes_raw(frame) & 0x3FFF;
    for (int y = 0; y < 48; ++y)
        std::memcpy(qt_gworld_base(frame) + y * row, &pixels[size_t(y) * 256], 256);
    qt_image_sequence seq = nullptr;
    // Quality 1023 is 0x3FF, QuickTime's maximum, one step below lossless at 0x400.
    ASSERT_EQ(qt_compress_sequence_begin(&seq, tb_fourcc("jpeg"), 64, 48, 24, 1023, 0, 0, nullptr), 0);
    bool key = false;
    ASSERT_EQ(qt_compress_sequence_frame(seq, frame, true, &g_qt_vcompress.data_buffer, &key), 0);
    // The description has to be taken while the sequence is still open.
    g_qt_vcompress.image_desc = qt_sequence_image_description(seq);
    qt_compress_sequence_end(seq);
    // No job runs in this test, so the state still_out_write reads is filled by hand: the
    // compressed data with its description and size, and the uncompressed picture. The frame stays
    // owned by the test, which disposes of it at the end.
    g_media_out.frame_size = int32_t(g_qt_vcompress.data_buffer.size());
    g_qt_vcompress.frame_size = g_media_out.frame_size;
    video_state.final_buffer = frame;
    g_settings_process.video_encode_depth_value = 24;

    const struct {
        uint8_t format;
        const char* name;
        const char* codec;  // as ffprobe names it; empty: not read by ffprobe
    } cases[] = {{format_jpeg, "still.jpg", "mjpeg"}, {format_png, "still.png", "png"},
                 {format_pict, "still.pct", ""}, {format_qtif, "still.qtif", ""}};
    for (const auto& c : cases) {
        g_settings_process.output_format = c.format;
        const zt::fs::path out = dir / c.name;
        media_set_pstr(g_media_out.final_name, out.string());
        ASSERT_EQ(still_out_write(), 0) << c.name;
        ASSERT_TRUE(zt::fs::exists(out)) << c.name;
        if (c.codec[0]) {
            EXPECT_EQ(mf::stream_value(out, "v:0", "codec_name"), c.codec);
            EXPECT_EQ(mf::stream_value(out, "v:0", "width"), "64");
        }
    }
    const std::vector<uint8_t> qtif = zt::read_file(dir / "still.qtif");
    // The 16 bytes are two 8-byte atom headers, one for the description and one for the data, so
    // the file holds nothing else.
    EXPECT_EQ(qtif.size(), 16 + g_qt_vcompress.image_desc.size() + g_qt_vcompress.data_buffer.size());

    // Without the output picture the PNG cannot be made: one message, and the job stops.
    video_state.final_buffer = nullptr;
    g_settings_process.output_format = format_png;
    media_set_pstr(g_media_out.final_name, (dir / "none.png").string());
    EXPECT_EQ(still_out_write(), -999);
    // Comparing the whole list also shows that the four successful writes reported nothing.
    EXPECT_EQ(reports, std::vector<std::string>{"Unable to save PNG file!"});
    qt_dispose_gworld(frame);
}

TEST_F(still_job_test, a_flatten_only_job_copies_the_movie_into_one_file)
{
    const zt::fs::path movie = mf::make_movie(dir, "Clip.mov", "-c:v qtrle -c:a pcm_s16be");
    g_source = spec_of(movie);
    g_dest = (dir / "out").string();
    zt::fs::create_directory(g_dest);
    ASSERT_EQ(qt_media_in_open(&g_source, false, true, true), 0);
    std::vector<int16_t> done;
    // A lambda without captures can still name a static local, which lets item_done reach this
    // test's vector.
    static std::vector<int16_t>* g_done = nullptr;
    g_done = &done;
    engine_source().present = [] { return true; };
    engine_source().kind = [] { return int16_t(1); };
    engine_source().file_spec = [](tb_fsspec* out) {
        *out = g_source;
        return true;
    };
    engine_ui().command_line_mode = [] { return true; };
    engine_batch().default_dest = [](char* out, int32_t size, bool) {
        std::snprintf(out, size_t(size), "%s", g_dest.c_str());
        return int16_t(0);
    };
    engine_batch().item_done = [](int16_t result) { g_done->push_back(result); };
    g_settings_current.output_format = format_quicktime;
    settings_option_set(0, 2, 1, 1);
    ASSERT_EQ(process_start(), 0);
    // The job has run to its end by the time process_start returns: item_done was called exactly
    // once, with 0. On failure the first report is printed.
    EXPECT_EQ(done, std::vector<int16_t>{0}) << (reports.empty() ? "" : reports.front());
    std::vector<zt::fs::path> made;
    // The test does not assume the output's name, so it lists the folder. Finding one entry also
    // shows that no working file stays there.
    for (const auto& entry : zt::fs::directory_iterator(g_dest))
        made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    // Both codecs are still those of the source, as expected when the tracks are copied.
    EXPECT_EQ(mf::stream_value(made[0], "v:0", "codec_name"), "qtrle");
    EXPECT_EQ(mf::stream_value(made[0], "a:0", "codec_name"), "pcm_s16be");
    // Flattened: the movie atom comes before the data.
    const std::vector<std::string> atoms = mf::top_atoms(made[0]);
    const auto moov = std::find(atoms.begin(), atoms.end(), "moov");
    ASSERT_NE(moov, atoms.end());
    EXPECT_LT(moov - atoms.begin(), std::find(atoms.begin(), atoms.end(), "mdat") - atoms.begin());
    EXPECT_TRUE(g_process.output_complete);
    qt_media_in_dispose();
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
