// The RIFF and AVI writers on real files: chunk layout, errors, and a written AVI read by ffprobe/ffmpeg.
#include "output/avi/avi_output.h"
#include "output/avi/msima_converter.h"
#include "platform/toolbox/tb_byte_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using riff_util::riff_error;

std::string temp_path(const char* name) { return std::string(getenv("ZENTREL_HOME") ? getenv("ZENTREL_HOME") : "/tmp") + "/" + name; }

tb_fsspec spec_of(const std::string& path)
{
    tb_fsspec file_spec;
    tb_make_fsspec_path(path.c_str(), &file_spec);
    return file_spec;
}

std::vector<uint8_t> read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Tests for the file by opening it to read, so a file that cannot be opened counts as absent.
bool exists(const std::string& path) { return std::ifstream(path).good(); }

// The caller must make sure that four bytes exist at `at`; nothing is checked here.
std::string fourcc_at(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Runs f and turns a thrown riff_error into its code. The value 1 stands for "nothing was thrown",
// which keeps it apart from an error that carries code 0. Other exception types pass through and
// fail the test.
int16_t code_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const riff_error& e) {
        return e.code;
    }
    return 1;  // no error
}

// A writer whose platform write takes fewer bytes than asked yet reports success.
class short_writer : public riff_output {
public:
    using riff_output::riff_output;
    // Off at first, so that create() can write the file's opening bytes in full; the test turns it
    // on afterwards.
    bool cut = false;

protected:
    int16_t file_write(int32_t* count, const void* data) override
    {
        // A count of 1 is left alone, since halving it would give 0. For 10 bytes the base class
        // is asked for 5 and reports on those 5, so the writer can notice the loss only by
        // comparing the count with what it asked for.
        if (cut && *count > 1)
            *count /= 2;
        return riff_output::file_write(count, data);
    }
};

TEST(riff_output_test, chunk_layout_table)
{
    // The size field leaves out the pad byte: five data bytes give size 5 but take 8 + 5 + 1 = 14
    // bytes. The argument of write_junk includes the 8-byte chunk header, so 20 leaves 12 zero
    // bytes, and 3 is raised to a bare header of 8.
    struct row {
        const char* what;
        std::function<void(riff_output&)> body;
        std::vector<uint8_t> expect;  // bytes after "RIFF" size "TEST"
    } rows[] = {
        {"odd chunk is padded", [](riff_output& w) { w.descend(tb_fourcc("abcd")); w.write_bytes(5, "12345"); w.ascend(tb_fourcc("abcd")); },
         {'a', 'b', 'c', 'd', 5, 0, 0, 0, '1', '2', '3', '4', '5', 0}},
        {"junk 8", [](riff_output& w) { w.write_junk(8); }, {'J', 'U', 'N', 'K', 0, 0, 0, 0}},
        {"junk 3", [](riff_output& w) { w.write_junk(3); }, {'J', 'U', 'N', 'K', 0, 0, 0, 0}},
        {"junk 20", [](riff_output& w) { w.write_junk(20); }, {'J', 'U', 'N', 'K', 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty form", [](riff_output&) {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string path = temp_path("layout.riff");
        {
            riff_output w(spec_of(path), tb_fourcc("TEST"));
            w.create();
            r.body(w);
            w.close();
        }
        auto bytes = read_all(path);
        ASSERT_EQ(bytes.size(), 12 + r.expect.size());
        EXPECT_EQ(fourcc_at(bytes, 0), "RIFF");
        // The RIFF size counts what follows the field itself: the 4-byte form type and the body,
        // which is the file size less 8.
        EXPECT_EQ(get_le32(&bytes[4]), 4 + r.expect.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()), r.expect);
    }
}

TEST(riff_output_test, ascend_errors_keep_the_stack)
{
    riff_output w(spec_of(temp_path("ascend.riff")), tb_fourcc("TEST"));
    w.create();
    w.descend_list(tb_fourcc("hdrl"));
    w.descend(tb_fourcc("strh"));
    // The innermost open chunk is "strh", not a list, so ascend_list is refused. The failed call
    // must not pop anything: RIFF, "hdrl" and "strh" are still the 3 open chunks.
    EXPECT_EQ(code_of([&] { w.ascend_list(); }), 10100);
    EXPECT_EQ(w.open_chunks(), 3u);

    riff_output empty(spec_of(temp_path("ascend2.riff")), tb_fourcc("TEST"));
    empty.create();
    empty.close();
    // close() has already ended the RIFF chunk, so the stack is empty and even the matching id is
    // an error.
    EXPECT_EQ(code_of([&] { empty.ascend(tb_fourcc("RIFF")); }), 10100);
}

TEST(riff_output_test, short_write_is_an_error_and_the_file_is_removed)
{
    std::string path = temp_path("short.riff");
    {
        short_writer w(spec_of(path), tb_fourcc("TEST"));
        w.create();
        w.cut = true;
        int16_t code = code_of([&] { w.write_bytes(10, "0123456789"); });
        EXPECT_NE(code, 0);
        EXPECT_NE(code, 1);
    }
    // The writer went out of scope without a close(), and its destructor removes the unfinished
    // file.
    EXPECT_FALSE(exists(path));
}

TEST(riff_output_test, two_gib_is_refused_before_a_field_wraps)
{
    std::string path = temp_path("big.riff");
    {
        riff_output w(spec_of(path), tb_fourcc("TEST"));
        w.create();
        w.descend(tb_fourcc("data"));
        // The two headers take 12 + 8 = 20 bytes, so this leaves 80 below the limit. The 50 bytes
        // still fit (code 1, nothing thrown); after that 30 remain, and both the write and the
        // skip of 200 are refused.
        w.skip(riff_max_file_size - 100);  // sparse
        EXPECT_EQ(code_of([&] { w.write_bytes(50, std::string(50, 'x').c_str()); }), 1);
        EXPECT_EQ(code_of([&] { w.write_bytes(200, std::string(200, 'x').c_str()); }), 10100);
        EXPECT_EQ(code_of([&] { w.skip(200); }), 10100);
    }
    EXPECT_FALSE(exists(path));
}

TEST(riff_output_test, create_replaces_an_existing_file)
{
    std::string path = temp_path("replace.riff");
    std::ofstream(path) << std::string(100, 'z');
    riff_output w(spec_of(path), tb_fourcc("TEST"));
    w.create();
    w.close();
    // Just the 12-byte RIFF header is left. Had the old file been opened without truncation, its
    // 100 bytes would still set the length.
    EXPECT_EQ(read_all(path).size(), 12u);
}

avi_stream_desc video_desc(tb_ostype handler, uint32_t w, uint32_t h)
{
    // Scale 1 and rate 25 mean 25 frames a second, matching the 40000 microseconds a frame that
    // most tests give the main header.
    return {tb_fourcc("vids"), handler, 0, 0, 1, 25, 0, 0, {0, 0, int32_t(w), int32_t(h)}};
}

avi_format_block video_format(tb_ostype compression, int32_t w, int32_t h, uint16_t bits)
{
    avi_format_block f;
    // 40 is the size of the bitmap header itself. The image size adds no row padding: 3 x 3 at 24
    // bits gives 27 bytes.
    f.video = {40, w, h, 1, bits, compression, uint32_t(w * h * bits / 8), 0, 0, 0, 0};
    return f;
}

avi_format_block pcm_format(uint16_t channels, uint32_t rate)
{
    avi_format_block f;
    // 16-bit PCM takes 2 bytes per sample and channel, so stereo at 8000 has 4-byte blocks and
    // 32000 bytes a second.
    f.wave = {1, channels, rate, rate * channels * 2, uint16_t(channels * 2), 16, {}};
    return f;
}

// Also shows the call order the writer needs: main header and streams first, then create,
// begin_movi, the chunks, end_movi and close. Records are optional groups between begin_movi and
// end_movi.
TEST(avi_output_test, layout_of_headers_index_and_records)
{
    std::string path = temp_path("layout.avi");
    {
        avi_output w(spec_of(path));
        w.set_main_header({40000, 0x110, 0, 2, 4, 2});
        EXPECT_EQ(w.add_stream(video_desc(tb_fourcc("cvid"), 4, 2), video_format(tb_fourcc("cvid"), 4, 2, 24)), 0u);
        EXPECT_EQ(w.add_stream({tb_fourcc("auds"), tb_fourcc("twos"), 0, 0, 1, 8000, 8, 2, {}}, pcm_format(2, 8000)), 1u);
        w.create();
        w.begin_movi();
        uint8_t frame[5] = {1, 2, 3, 4, 5};
        uint8_t sound[4] = {0x12, 0x34, 0x56, 0x78};
        w.begin_record();
        w.write_video_chunk(0, 5, frame, true);
        w.write_audio_chunk(1, 4, sound);
        w.end_record();
        w.write_video_chunk(0, 5, frame, false);
        w.end_movi();
        w.close();
    }
    auto b = read_all(path);
    ASSERT_GT(b.size(), 4096u);
    EXPECT_EQ(fourcc_at(b, 12), "LIST");
    EXPECT_EQ(fourcc_at(b, 24), "avih");
    // The main header's data starts at 32, after 12 bytes of RIFF, 12 of list header and 8 of
    // chunk header.
    EXPECT_EQ(get_le32(&b[32 + 16]), 2u) << "total frames counts video frames only";
    EXPECT_EQ(get_le32(&b[32 + 28]), 5u + 4u) << "suggested buffer is the sum of the largest chunks";
    EXPECT_EQ(fourcc_at(b, 88), "LIST");
    EXPECT_EQ(fourcc_at(b, 96), "strl");
    EXPECT_EQ(fourcc_at(b, 100), "strh");
    EXPECT_EQ(fourcc_at(b, 112), "cvid");
    // The audio "strl" list follows the video one at 212; its handler is written as 0.
    EXPECT_EQ(fourcc_at(b, 232), "auds");
    // The audio list begins at 212, so its stream header data lies at 212 + 12 + 8 = 232, with the
    // handler 4 bytes on.
    EXPECT_EQ(get_le32(&b[236]), 0u);
    EXPECT_EQ(fourcc_at(b, 314), "JUNK");
    // The junk chunk fills 314 to 2036. The 12 bytes of the "movi" list header then end at 2048,
    // so the first record starts on a 2048 boundary.
    EXPECT_EQ(get_le32(&b[318]), 1722u - 8);
    EXPECT_EQ(fourcc_at(b, 2036), "LIST");
    EXPECT_EQ(fourcc_at(b, 2044), "movi");
    // First group: "rec " list at 2048 holding 00db (pad byte) and 01wb (byte-swapped sound).
    EXPECT_EQ(fourcc_at(b, 2048), "LIST");
    EXPECT_EQ(fourcc_at(b, 2056), "rec ");
    EXPECT_EQ(fourcc_at(b, 2060), "00db");
    EXPECT_EQ(fourcc_at(b, 2074), "01wb");
    // A "twos" stream delivers big-endian samples while AVI wants little-endian, so 0x12 0x34 is
    // stored as 0x34 0x12.
    EXPECT_EQ(b[2082], 0x34);
    EXPECT_EQ(b[2083], 0x12);
    uint32_t rec_size = get_le32(&b[2052]);
    // 4 bytes for "rec ", 8 + 5 + 1 for the padded video chunk and 8 + 4 for the sound: 30. The
    // zero fill after the list is not counted.
    EXPECT_EQ(rec_size, 4u + 14 + 12);
    // Zero bytes up to the next 2048 boundary, then the next chunk.
    EXPECT_EQ(fourcc_at(b, 4096), "00db");
    size_t idx = 4096 + 14;
    ASSERT_EQ(fourcc_at(b, idx), "idx1");
    struct entry {
        const char* id;
        uint32_t flags, offset, length;
    } expect[] = {{"00db", 0x10, 2060 - 2044, 5}, {"01wb", 0x10, 2074 - 2044, 4}, {"rec ", 0x01, 4, rec_size}, {"00db", 0, 4096 - 2044, 5}};
    ASSERT_EQ(get_le32(&b[idx + 4]), 4u * 16);
    for (int i = 0; i < 4; ++i) {
        const uint8_t* e = &b[idx + 8 + 16 * i];
        EXPECT_EQ(fourcc_at(b, idx + 8 + 16 * i), expect[i].id);
        EXPECT_EQ(get_le32(e + 4), expect[i].flags);
        EXPECT_EQ(get_le32(e + 8), expect[i].offset);
        EXPECT_EQ(get_le32(e + 12), expect[i].length);
    }
}

TEST(avi_output_test, record_padding_table)
{
    // The "rec " list ends at `end`; zero bytes follow to the next multiple of 2048.
    struct row {
        int32_t data;  // bytes in the single chunk inside the list
        int32_t next;  // where the following chunk starts
    } rows[] = {{2048 - 12 - 8 - 6, 4096}, {2048 - 12 - 8, 6144}};
    for (const row& r : rows) {
        std::string path = temp_path("rec.avi");
        {
            avi_output w(spec_of(path));
            w.set_main_header({40000, 0x110, 0, 1, 4, 2});
            w.add_stream(video_desc(tb_fourcc("MJPG"), 4, 2), video_format(tb_fourcc("MJPG"), 4, 2, 24));
            w.create();
            w.begin_movi();
            std::vector<uint8_t> data(size_t(r.data), 7);
            w.begin_record();
            w.write_video_chunk(0, r.data, data.data(), true);
            w.end_record();
            w.write_video_chunk(0, 2, data.data(), true);
            w.end_movi();
            w.close();
        }
        auto b = read_all(path);
        EXPECT_EQ(fourcc_at(b, size_t(r.next)), "00db") << r.data;
        // The frame data is all 7, so a 0 here can only come from the fill.
        EXPECT_EQ(b[size_t(r.next) - 1], 0);
    }
}

TEST(avi_output_test, raw_frames_and_unsupported_layouts)
{
    std::string path = temp_path("raw.avi");
    avi_output w(spec_of(path));
    w.set_main_header({40000, 0x10, 0, 3, 3, 3});
    w.add_stream(video_desc(tb_fourcc("raw "), 3, 3), video_format(tb_fourcc("raw "), 3, 3, 24));
    w.add_stream(video_desc(tb_fourcc("raw "), 2, 2), video_format(tb_fourcc("raw "), 2, 2, 16));
    w.add_stream({tb_fourcc("auds"), tb_fourcc("twos"), 0, 0, 1, 8000, 0, 1, {}}, pcm_format(1, 8000));
    w.create();
    w.begin_movi();
    uint8_t frame[27];
    for (int i = 0; i < 27; ++i)
        frame[i] = uint8_t(i);
    // The conversion is done in the caller's buffer, so a frame must not be passed twice. The last
    // row, 18 to 26, moves to the front and its first pixel 18, 19, 20 becomes 20, 19, 18.
    w.write_video_chunk(0, 27, frame, true);
    // Rows reversed, each pixel's bytes reversed.
    EXPECT_EQ(frame[0], 20);
    EXPECT_EQ(frame[2], 18);
    EXPECT_EQ(frame[9], 11);
    EXPECT_EQ(frame[26], 6);
    uint8_t small[8] = {};
    // Three refusals: 8 bytes where a 3 x 3 frame needs 27, a raw stream of 16 bits, and a "twos"
    // stream added with 1 where the layout test passes 2.
    EXPECT_EQ(code_of([&] { w.write_video_chunk(0, 8, small, true); }), 10100);
    EXPECT_EQ(code_of([&] { w.write_video_chunk(1, 8, small, true); }), 10100);
    EXPECT_EQ(code_of([&] { w.write_audio_chunk(2, 8, small); }), 10100);
    // The stream number is written as two upper-case hexadecimal digits, so 10 becomes "0A".
    EXPECT_EQ(avi_chunk_id(10, tb_fourcc("auds")), tb_fourcc("0Awb"));
}

TEST(avi_output_test, close_without_end_movi_fails_and_leaves_no_file)
{
    std::string path = temp_path("open.avi");
    {
        avi_output w(spec_of(path));
        w.set_main_header({40000, 0x10, 0, 1, 4, 2});
        w.add_stream(video_desc(tb_fourcc("MJPG"), 4, 2), video_format(tb_fourcc("MJPG"), 4, 2, 24));
        w.create();
        w.begin_movi();
        // The "movi" list is still open, so close() throws instead of finishing the file; the
        // destructor then deletes it.
        EXPECT_EQ(code_of([&] { w.close(); }), 10100);
    }
    EXPECT_FALSE(exists(path));
}

// Collects standard output only; a command has to add 2>&1 to have its error messages seen. The
// exit status is not returned, so callers judge by the text, and a pipe that fails to open gives
// an empty string.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buf[256];
    while (pipe && fgets(buf, sizeof buf, pipe))
        out += buf;
    if (pipe)
        pclose(pipe);
    return out;
}

TEST(avi_output_test, ffmpeg_reads_a_written_file)
{
    std::string path = temp_path("play.avi");
    const int w = 16, h = 8, frames = 10, rate = 8000;
    {
        avi_output out(spec_of(path));
        out.set_main_header({100000, 0x110, 0, 2, w, h});
        avi_stream_desc video = video_desc(tb_fourcc("raw "), w, h);
        // Replaces the helper's 25, so that the stream agrees with the 100000 microseconds a frame
        // in the main header.
        video.rate = 10;
        out.add_stream(video, video_format(tb_fourcc("raw "), w, h, 24));
        out.add_stream({tb_fourcc("auds"), tb_fourcc("sowt"), 0, 0, 1, rate, uint32_t(rate * frames / 10), 2, {}},
                       pcm_format(1, rate));
        out.create();
        out.begin_movi();
        for (int f = 0; f < frames; ++f) {
            out.begin_record();
            // A new buffer for each frame, because the writer reorders raw pixels in place. The
            // grey level reaches 9 * 20 = 180 and fits a byte.
            std::vector<uint8_t> pixels(size_t(w * h * 3), uint8_t(f * 20));
            out.write_video_chunk(0, int32_t(pixels.size()), pixels.data(), true);
            // A tenth of a second per frame: 800 samples, 1600 bytes. Ten of them make the 8000
            // samples declared for the stream.
            std::vector<uint8_t> pcm(size_t(rate / 10 * 2));
            for (size_t i = 0; i < pcm.size() / 2; ++i)
                put_le16(&pcm[2 * i], uint32_t(int16_t(8000 * std::sin(double(i) * 0.3))));
            out.write_audio_chunk(1, int32_t(pcm.size()), pcm.data());
            out.end_record();
        }
        out.end_movi();
        out.close();
    }
    std::string probe = run("ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames,r_frame_rate,duration,sample_rate -of compact '" + path + "'");
    // Ten frames at 10 a second have to come out as exactly one second.
    EXPECT_NE(probe.find("codec_type=video|r_frame_rate=10/1|duration=1.000000|nb_read_frames=10"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_type=audio|sample_rate=8000"), std::string::npos) << probe;
    EXPECT_EQ(run("ffmpeg -v error -i '" + path + "' -f null - 2>&1"), "");
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
