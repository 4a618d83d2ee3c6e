// MPEG files as sources, on files ffmpeg makes: the reader's pictures and the sound track's
// samples against ffmpeg's decode of the same file, the reader's timing rules, the source's
// tracks and its refusals.
#include "base/kx_exception.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/frame_time.h"
#include "framework/kx_source.h"
#include "framework/space_frame.h"
#include "framework/space_video.h"
#include "framework/time_audio.h"
#include "framework/yuv21_frame.h"
#include "framework/yuv22_frame.h"
#include "mpeg/pixeltools_file_source.h"
#include "mpeg/pixeltools_rdr.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace TEST_FILE_NAMESPACE {

namespace {

// ffmpeg makes three short clips once for the whole suite, and the tests compare what the code
// under test decodes from them with ffmpeg's own decode, counting the samples that differ.
// Pictures come from pixeltools_rdr, which goes through prep and open and then a vgoto and a
// fill_frame for each picture. Sound, tracks and the preview come from pixeltools_file_source,
// where analyze goes first and init precedes reading from a track. The remaining tests cover
// refused files and the timing rules, which need no clip.
tb_fsspec spec_of(const zt::fs::path& path)
{
    tb_fsspec location{};
    EXPECT_EQ(tb_make_fsspec_path(path.c_str(), &location), 0) << path;
    return location;
}

// ffmpeg's pictures of a file in display order, every plane packed, as `pix_fmt`.
std::vector<uint8_t> ffmpeg_pictures(const zt::fs::path& file, const char* pix_fmt)
{
    zt::temp_dir tmp;
    // Passthrough keeps ffmpeg from repeating or dropping pictures to even out the rate, so
    // picture n of the raw file is frame n of the clip.
    EXPECT_EQ(zt::run("ffmpeg -v error -y -i " + file.string() + " -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt " +
                      pix_fmt + " " + (tmp / "v.raw").string()), 0);
    return zt::read_file(tmp / "v.raw");
}

// ffmpeg's 16-bit decode of the file's sound, channels interleaved as the file has them.
std::vector<int16_t> ffmpeg_sound(const zt::fs::path& file)
{
    zt::temp_dir tmp;
    EXPECT_EQ(zt::run("ffmpeg -v error -y -i " + file.string() + " -map 0:a -f s16le " + (tmp / "a.raw").string()), 0);
    const std::vector<uint8_t> bytes = zt::read_file(tmp / "a.raw");
    std::vector<int16_t> samples(bytes.size() / 2);
    // The bytes are little-endian and are copied as they stand, so this relies on a little-endian
    // host.
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// What the reader hands the framework: MPEG's video levels brought to full range.
uint8_t full_range(uint8_t v, bool luma)
{
    // Luma 16 to 235 and chroma 16 to 240 are stretched to 0 to 255. Luma 126 becomes 128. Chroma
    // 240 gives 128 + 127.5 = 255.5, which rounds to 256, so the clamp is needed even for values
    // within the video range.
    const double x = luma ? (v - 16) * 255.0 / 219.0 : 128 + (v - 128) * 255.0 / 224.0;
    return uint8_t(std::clamp<long>(std::lround(x), 0, 255));
}

// yuv422 has to agree with the pixel format in make, since it selects both the frame type and the
// plane sizes used in the comparison. Width and height are also passed to ffmpeg's test picture.
struct clip {
    const char* name;
    const char* make;  // ffmpeg's arguments after the inputs
    int width, height;
    bool yuv422;
};

const clip clips[] = {
    {"ps2.mpg", "-c:v mpeg2video -g 12 -bf 2 -c:a mp2 -b:a 128k -f vob", 320, 240, false},
    {"ps1.mpg", "-c:v mpeg1video -g 15 -bf 2 -c:a mp2 -f mpeg", 352, 240, false},
    // Odd sizes: a chroma sample for the last column and row.
    {"odd.m2v", "-c:v mpeg2video -pix_fmt yuv422p -an -f mpeg2video", 353, 241, true},
};

class mpeg_source : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Shared by the tests of the suite, so encoding is done once. Each command gets both
        // inputs; odd.m2v leaves the sound out with -an. 3 s at 30000/1001 make about 90 pictures.
        dir = new zt::temp_dir;
        for (const clip& c : clips)
            ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(c.width) + "x" +
                              std::to_string(c.height) + ":rate=30000/1001:duration=3 -f lavfi -i "
                              "sine=frequency=440:sample_rate=44100:duration=3 -ac 2 " + c.make + " " +
                              (*dir / c.name).string()), 0) << c.name;
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static zt::fs::path file(const char* name) { return *dir / name; }

    static zt::temp_dir* dir;
};

zt::temp_dir* mpeg_source::dir = nullptr;

// The reader's picture of frame `n` against ffmpeg's, plane by plane.
void expect_picture(pixeltools_rdr& r, const clip& c, const std::vector<uint8_t>& theirs, int32_t n, bool exact)
{
    SCOPED_TRACE(std::string(c.name) + " frame " + std::to_string(n) + (exact ? " exact" : " sought"));
    // yuv21_frame serves 4:2:2 here and yuv22_frame 4:2:0, which the names do not make obvious.
    const uint32_t type = c.yuv422 ? yuv21_frame::get_type() : yuv22_frame::get_type();
    std::unique_ptr<space_frame> frame(frame_format::create_frame(type, int16_t(c.width), int16_t(c.height), frame_insets(0)));
    frame->allocate(nullptr, nullptr);
    // Positions the reader; fill_frame then delivers the picture at that position. With exact
    // false the reader may seek to get there, but the picture still has to match.
    r.vgoto(r.frame_to_time(n, 0), exact);
    r.fill_frame(*frame);
    // Rounds up, so a width of 353 has 177 chroma samples. Rounding down would misplace the planes
    // that follow in ffmpeg's data. 4:2:2 keeps the full height.
    const size_t cw = size_t(c.width + 1) / 2, ch = c.yuv422 ? size_t(c.height) : size_t(c.height + 1) / 2;
    const size_t sizes[3] = {size_t(c.width) * c.height, cw * ch, cw * ch};
    // A 320 by 240 picture in 4:2:0 takes 76800 + 2 * 19200 = 115200 bytes, so frame 7 starts at
    // byte 806400.
    size_t at = size_t(n) * (sizes[0] + sizes[1] + sizes[2]);
    ASSERT_LE(at + sizes[0] + sizes[1] + sizes[2], theirs.size());
    // Differences are counted and checked once, so a bad picture gives one failure and not
    // thousands.
    int wrong = 0;
    for (int p = 0; p < 3; ++p) {
        const size_t w = p == 0 ? size_t(c.width) : cw, h = p == 0 ? size_t(c.height) : ch;
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                wrong += frame->get_rows(p)[y][x] != full_range(theirs[at + y * w + x], p == 0);
        at += sizes[p];
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(mpeg_source, pictures_equal_ffmpeg_s_forward_backward_and_at_random)
{
    for (const clip& c : clips) {
        const std::vector<uint8_t> theirs = ffmpeg_pictures(file(c.name), c.yuv422 ? "yuv422p" : "yuv420p");
        pixeltools_rdr r(nullptr);
        r.prep(spec_of(file(c.name)));
        r.open(pixeltools_rdr::open_video | pixeltools_rdr::open_audio);
        ASSERT_EQ(r.info.width, c.width);
        ASSERT_EQ(r.info.height, c.height);
        EXPECT_EQ(r.info.chroma_format, c.yuv422 ? 2 : 1);
        EXPECT_EQ(r.time_scale, 2997);
        const int32_t frames = int32_t(theirs.size() / (size_t(c.width) * c.height * (c.yuv422 ? 2 : 1.5) + 0.5));
        ASSERT_NEAR(frames, 90, 1);
        // Steps of 7 share no factor with GOPs of 12 or 15, so the frames tried fall at different
        // places within their groups.
        for (int32_t n = 0; n < frames / 2; n += 7)
            expect_picture(r, c, theirs, n, true);
        // Another file analysed meanwhile leaves this one's decoding where it was.
        pixeltools_file_source other(spec_of(file(clips[0].name)));
        ASSERT_EQ(other.analyze(kx_source::mixdown_mode), 0);
        for (int32_t n = frames / 2; n < frames; n += 7)
            expect_picture(r, c, theirs, n, true);
        // Each of these lies before the frame read last, so decoding on from there cannot reach
        // it; 41 to 40 is the shortest step back.
        for (int32_t n : {80, 41, 40, 3, 0})
            expect_picture(r, c, theirs, n, true);
        // Far ahead without exact positioning: the kit's seek, then decoding forward.
        expect_picture(r, c, theirs, 10, false);
        // 75 frames ahead, past several GOPs, whereas the next call goes back again.
        expect_picture(r, c, theirs, 85, false);
        expect_picture(r, c, theirs, 20, false);
        // Past the end the last picture stands.
        expect_picture(r, c, theirs, frames - 1, true);
        std::unique_ptr<space_frame> past(frame_format::create_frame(c.yuv422 ? yuv21_frame::get_type() : yuv22_frame::get_type(),
                                                                     int16_t(c.width), int16_t(c.height), frame_insets(0)));
        past->allocate(nullptr, nullptr);
        // Takes the reader beyond the end, so that the check after it shows it can still return to
        // the last picture.
        r.vgoto(r.frame_to_time(frames + 5, 0), true);
        r.fill_frame(*past);
        expect_picture(r, c, theirs, frames - 1, true);
    }
}

TEST_F(mpeg_source, sound_equals_ffmpeg_s_decode_with_silence_around_it)
{
    pixeltools_file_source source(spec_of(file("ps2.mpg")));
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    source.init();
    auto* audio = dynamic_cast<time_audio*>(source.get_track_of_type(kx_track::audio, true, 0));
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio->get_num_channels(), 2);
    EXPECT_EQ(audio->get_rate(0), 44100);
    EXPECT_STREQ(audio->get_compression_name(), "MPEG2 Layer 2");
    const std::vector<int16_t> theirs = ffmpeg_sound(file("ps2.mpg"));
    // Counts samples in one channel: the two channels are interleaved, so it is half of all
    // values.
    const int32_t total = int32_t(theirs.size() / 2);
    // An empty or very short decode would let the loops below pass with little or nothing
    // compared.
    ASSERT_GT(total, 44100 * 2);
    // The whole sound in short reads, then again from the middle (backward: the reader restarts).
    for (int32_t from : {0, total / 2}) {
        int wrong = 0;
        for (int32_t start = from; start < total; start += 10000) {
            // The last read is shortened to end with the sound.
            const int32_t count = std::min(10000, total - start);
            // The same range is asked for once for each channel, so the second request begins
            // where the first did and not after it.
            for (int16_t channel = 0; channel < 2; ++channel) {
                const int16_t* ours = audio->get_data(start, count, channel);
                for (int32_t i = 0; i < count; ++i)
                    wrong += ours[i] != theirs[size_t(start + i) * 2 + size_t(channel)];
            }
        }
        EXPECT_EQ(wrong, 0) << "from " << from;
    }
    // The range straddles the start: its first 100 samples lie before the sound, and its sample
    // 100 is the sound's sample 0.
    const int16_t* before = audio->get_data(-100, 200, 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(before[i], 0) << i;
    for (int i = 100; i < 200; ++i)
        ASSERT_EQ(before[i], theirs[size_t(i - 100) * 2]) << i;
    // Begins 30000 samples after the end, so the whole answer is silence.
    const int16_t* after = audio->get_data(total + 30000, 5000, 1);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(after[i], 0) << i;
}

// The source with its still picture in reach.
struct previewing_source : pixeltools_file_source {
    using pixeltools_file_source::pixeltools_file_source;
    const space_frame* preview() const { return preview_frame; }
};

TEST_F(mpeg_source, tracks_timing_and_preview)
{
    previewing_source source(spec_of(file("ps2.mpg")));
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    // Sound first: id 0, video id 1.
    ASSERT_NE(source.get_track(0), nullptr);
    EXPECT_EQ(source.get_track(0)->get_media_type(), kx_track::audio);
    ASSERT_NE(source.get_track(1), nullptr);
    EXPECT_EQ(source.get_track(1)->get_media_type(), kx_track::video);
    EXPECT_EQ(source.get_timescale(), 2997);
    // A frame lasts 100 units at this scale, so 3 s are 8991 units and the tolerance is one frame.
    EXPECT_NEAR(source.get_duration(), 3 * 2997, 100);
    EXPECT_STREQ(source.get_track(1)->get_compression_name(), "MPEG2");
    EXPECT_EQ(pixeltools_reader_text(&source), 26004);

    source.init();
    auto* video = dynamic_cast<space_video*>(source.get_track(1));
    ASSERT_NE(video, nullptr);
    std::unique_ptr<space_frame> frame(frame_format::create_frame(video->get_frame_info().type, 320, 240, frame_insets(0)));
    // 150 lies halfway through frame 1, which covers 100 to 199. get_frame writes that frame's own
    // index, start and duration over the time asked for.
    frame->set_frame_time(frame_time(-1, 150, 0, 2997));
    video->get_frame(*frame);
    EXPECT_EQ(frame->get_frame_loc(), 1);
    EXPECT_EQ(frame->get_time_value(), 100);
    EXPECT_EQ(frame->get_time().get_duration(), 100);
    // Ends the session first, so the preview has to be made without the init above.
    source.uninit();

    // The still picture the poster is made from: the one at time 300 (frame 3), in RGB like
    // ffmpeg's.
    source.make_preview_frame();
    const space_frame* preview = source.preview();
    ASSERT_NE(preview, nullptr);
    const std::vector<uint8_t> rgb = ffmpeg_pictures(file("ps2.mpg"), "rgb24");
    const size_t picture = 320 * 240 * 3;
    // Frame 3 is the fourth picture, and the loop reads as far as its end.
    ASSERT_GE(rgb.size(), 4 * picture);
    double noise = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            for (int c = 0; c < 3; ++c) {
                // The preview's colours may lie several bytes apart, so each layer's skip gives
                // the step to the next pixel; ffmpeg's rgb24 uses 3.
                const auto& layer = preview->get_info().layers[size_t(c)];
                const double d = double(preview->get_rows(c)[y][x * layer.skip]) - rgb[3 * picture + (size_t(y) * 320 + x) * 3 + c];
                noise += d * d;
            }
    // A signal-to-noise ratio, since two conversions to RGB may round differently. 35 dB allows a
    // mean squared error of about 20.6, or 4.5 levels. The lower bound of 1 on the noise avoids
    // dividing by zero when the pictures are equal.
    EXPECT_GT(10 * std::log10(255.0 * 255.0 * picture / std::max(noise, 1.0)), 35.0);

    // A video-only stream: its video track is id 0.
    pixeltools_file_source video_only(spec_of(file("odd.m2v")));
    ASSERT_EQ(video_only.analyze(kx_source::mixdown_mode), 0);
    ASSERT_NE(video_only.get_track(0), nullptr);
    EXPECT_EQ(video_only.get_track(0)->get_media_type(), kx_track::video);
    EXPECT_EQ(video_only.get_track(1), nullptr);
}

TEST_F(mpeg_source, what_is_not_mpeg_is_refused_as_invalid_media)
{
    zt::temp_dir tmp;
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i sine=duration=1 " + (tmp / "tone.wav").string()), 0);
    std::vector<uint8_t> cut = zt::read_file(file("ps2.mpg"));
    // What is left still begins like an MPEG file, so a matching start must not be enough to
    // accept it.
    cut.resize(100);
    zt::write_file(tmp / "cut.mpg", cut);
    zt::write_text(tmp / "text.mpg", "not a movie at all\n");
    for (const char* name : {"tone.wav", "cut.mpg", "text.mpg"}) {
        pixeltools_file_source source(spec_of(tmp / name));
        EXPECT_EQ(source.analyze(kx_source::mixdown_mode), -2008) << name;
    }
    // The source is made while the file exists and the file is removed before analyze, which then
    // has to fail; the test accepts whichever error comes back.
    pixeltools_file_source missing(spec_of(tmp / "text.mpg"));
    zt::fs::remove(tmp / "text.mpg");
    EXPECT_NE(missing.analyze(kx_source::mixdown_mode), 0);
}

TEST(pixeltools_rules, time_scales_and_the_duration_check)
{
    // A scale over its frame duration gives the rate: 2997 / 125 is 23.976 and 2997 / 100 is
    // 29.97, so codes 1 and 4 share a scale.
    const struct {
        int32_t code;
        int32_t scale, frame_duration;
    } rates[] = {{1, 2997, 125}, {2, 2400, 100}, {3, 2500, 100}, {4, 2997, 100}, {5, 3000, 100},
                 {6, 5000, 100}, {7, 5994, 100}, {8, 6000, 100}, {102, 750, 100}, {106, 1500, 100}};
    for (const auto& r : rates) {
        const double fps = pixeltools_rdr::fps_of_code(r.code);
        EXPECT_EQ(pixeltools_rdr::time_scale_for(fps), r.scale) << r.code;
        // Adding 0.5 rounds to the nearest unit; a quotient just under 125 would otherwise be cut
        // to 124.
        EXPECT_EQ(int32_t(r.scale / fps + 0.5), r.frame_duration) << r.code;
    }
    // A code beyond the table's standard 1 to 8 that has no rate of its own here comes back as
    // 29.97.
    EXPECT_NEAR(pixeltools_rdr::fps_of_code(9), 29.97, 0.001);

    // 1 Mbit/s for 120 s is 15,000,000 bytes.
    const struct {
        int32_t stated_seconds;
        // Has to be 64 bits wide: 6 GiB is 6442450944 bytes, or 51539607552 bits, about 515 s at
        // the last row's rate.
        uint64_t size;
        int32_t bit_rate;
        double expected_seconds;
    } durations[] = {
        {100, 15000000, 1000000, 120},                             // more than 10 % longer: the estimate
        {100, 13125000, 1000000, 100},                             // 105 s implied: the stated stays
        {0, 15000000, 1000000, 120},                               // none stated: the estimate
        {10, uint64_t(6) << 30, 100000000, 6442450944.0 / 12.5e6}, // past 4 GiB, no wrap
    };
    for (const auto& d : durations) {
        // The fields not set below stay zero, so the estimate rests on the video bit rate alone.
        pt_stream_info info{};
        info.scale = 90000;
        info.duration = d.stated_seconds * 90000;
        info.video_bit_rate = d.bit_rate;
        info.channels = 2;
        // Rewrites info.duration in place, in units of 1/90000 s: 120 s are stored as 10800000.
        pixeltools_rdr::check_duration(info, d.size);
        EXPECT_NEAR(info.duration / 90000.0, d.expected_seconds, 0.01) << d.stated_seconds << " " << d.size;
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
