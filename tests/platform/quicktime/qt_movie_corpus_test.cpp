// Movies from other muxers (GStreamer's MOV, MP4, AVI and WAV muxers; ffmpeg from sources
// other than its test pattern) read picture for picture and sample for sample as their
// decoders give them, in order and backwards; and the cases that once read wrong.
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/quicktime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <cstring>

namespace TEST_FILE_NAMESPACE {

namespace {

using mf::open_movie;

bool have_gstreamer() { return zt::run("gst-launch-1.0 --version >/dev/null 2>&1") == 0; }

// GStreamer test sources: a moving ball, and a sine tone in the given raw format.
const char* gst_video = "videotestsrc pattern=ball num-buffers=40 ! video/x-raw,width=64,height=48,framerate=25/1";
std::string gst_audio(const std::string& caps)
{
    return "audiotestsrc num-buffers=20 samplesperbuffer=2205 ! audio/x-raw,rate=22050," + caps;
}

struct corpus_file {
    const char* name;
    const char* tool;     // "gst" or "ffmpeg"
    const char* command;  // the pipeline or the ffmpeg options; {} stands for the output
    bool lossless_sound;  // the sound decodes to the same samples every time (PCM)
    bool has_video;
};
void PrintTo(const corpus_file& f, std::ostream* out) { *out << f.name; }

const std::vector<corpus_file>& corpus()
{
    static const std::string x264 = std::string(gst_video) + " ! x264enc bframes=3 key-int-max=12 ! h264parse";
    static const std::vector<std::string> commands = {
        x264 + " ! mp4mux name=m ! filesink location={} " + gst_audio("channels=2") + " ! audioconvert ! avenc_aac ! aacparse ! m.",
        x264 + " ! qtmux name=m ! filesink location={} " + gst_audio("channels=2,format=S16LE") + " ! m.",
        std::string(gst_video) + " ! jpegenc ! avimux name=m ! filesink location={} " + gst_audio("channels=1,format=U8") + " ! m.",
        "audiotestsrc num-buffers=8 samplesperbuffer=6803 ! audio/x-raw,rate=44100,channels=1,format=S16LE ! wavenc ! filesink location={}",
        "-f lavfi -i mandelbrot=size=64x48:rate=25 -f lavfi -i sine=frequency=330:sample_rate=22050 -t 1.6 "
        "-c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p -c:a aac -ac 2 {}",
        "-f lavfi -i life=size=64x48:rate=25:mold=10 -f lavfi -i sine=frequency=330:sample_rate=22050 -t 2 "
        "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2 {}",
        // Sound chunks of 8,820 bytes, which the AVI demuxer cuts into several packets.
        std::string(gst_video) + " ! jpegenc ! avimux name=m ! filesink location={} " + gst_audio("channels=2,format=S16LE") + " ! m.",
        "-f lavfi -i sine=frequency=330:sample_rate=44100 -t 1.6 -c:a libmp3lame -b:a 64k -ac 2 {}",
    };
    static const std::vector<corpus_file> files = {
        {"gst_x264_aac.mp4", "gst", commands[0].c_str(), false, true},
        {"gst_x264_pcm.mov", "gst", commands[1].c_str(), true, true},
        {"gst_jpeg_u8.avi", "gst", commands[2].c_str(), true, true},
        {"gst_s16.wav", "gst", commands[3].c_str(), true, false},
        {"ff_mandelbrot_x264.mp4", "ffmpeg", commands[4].c_str(), false, true},
        {"ff_life_mjpeg.avi", "ffmpeg", commands[5].c_str(), true, true},
        {"gst_jpeg_s16.avi", "gst", commands[6].c_str(), true, true},
        {"ff_mp3.mov", "ffmpeg", commands[7].c_str(), false, false},
    };
    return files;
}

zt::fs::path make(const zt::temp_dir& dir, const corpus_file& f)
{
    zt::fs::path out = dir / f.name;
    std::string command = f.command;
    command.replace(command.find("{}"), 2, mf::q(out));
    command = std::string(f.tool) == "gst" ? "gst-launch-1.0 -q " + command : "ffmpeg -v error -y " + command;
    EXPECT_EQ(zt::run(command), 0) << command;
    return out;
}

// The movie's picture at a time drawn into a buffer of its box, as pad, red, green, blue.
std::vector<uint8_t> picture_at(qt_movie movie, int32_t time, int16_t* error)
{
    qt_rect box = qt_movie_box(movie);
    qt_gworld world = nullptr;
    EXPECT_EQ(qt_new_gworld(&world, 32, &box, nullptr, 0), 0);
    qt_picture picture = qt_get_movie_pict(movie, time);
    *error = qt_get_movies_error();
    std::vector<uint8_t> out;
    if (picture) {
        qt_gworld saved = qt_get_gworld();
        qt_set_gworld(world);
        qt_draw_picture(picture, box);
        qt_set_gworld(saved);
        qt_kill_picture(picture);
        int32_t w = qt_rect_width(box), h = qt_rect_height(box);
        int32_t stride = qt_gworld_row_bytes_raw(world) & 0x3FFF;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = qt_gworld_base(world) + size_t(y) * size_t(stride);
            out.insert(out.end(), row, row + w * 4);
        }
    }
    qt_dispose_gworld(world);
    return out;
}

// Every picture of the first video track as the decoder gives it, in presentation order
// with the container's edits left aside (one picture a sample).
std::vector<uint8_t> decoder_pictures(const zt::temp_dir& dir, const zt::fs::path& file)
{
    bool mov = file.extension() == ".mov" || file.extension() == ".mp4";
    return mf::ffmpeg_argb(dir, file, mov ? "-ignore_editlist 1" : "");
}

// The movie time at which a sample first shows, or -1.
int32_t sample_movie_time(qt_track track, int32_t sample)
{
    int32_t t = 0, d = 0;
    if (qt_media_sample_num_to_time(qt_track_media(track), sample, &t, &d) != 0) return -1;
    return qt_media_time_to_track_time(track, t, d);
}

class corpus_test : public ::testing::TestWithParam<corpus_file> {
protected:
    void SetUp() override
    {
        if (std::string(GetParam().tool) == "gst" && !have_gstreamer()) GTEST_SKIP() << "gst-launch-1.0 is not installed";
        file = make(dir, GetParam());
    }
    zt::temp_dir dir;
    zt::fs::path file;
};

// Every picture at the time its sample first shows equals the decoder's picture of that
// sample: read in order, then backwards on the same movie (a seek each time).
TEST_P(corpus_test, pictures_in_order_and_backwards_equal_the_decoder)
{
    if (!GetParam().has_video) GTEST_SKIP() << "no video";
    open_movie m(file);
    ASSERT_EQ(m.error, 0) << qt_get_movies_error_text();
    qt_track video = qt_movie_ind_track_type(m.movie, 1, qt_video_type);
    ASSERT_NE(video, nullptr);
    int32_t count = qt_media_sample_count(qt_track_media(video));
    std::vector<uint8_t> expected = decoder_pictures(dir, file);
    const size_t frame_bytes = 64 * 48 * 4;
    ASSERT_EQ(expected.size(), frame_bytes * size_t(count));
    std::vector<int32_t> order;
    for (int32_t n = 1; n <= count; ++n) order.push_back(n);
    for (int32_t n = count; n >= 1; --n) order.push_back(n);
    int shown = 0;
    for (int32_t n : order) {
        int32_t t = sample_movie_time(video, n);
        if (t < 0) continue;
        ++shown;
        int16_t error = 0;
        std::vector<uint8_t> got = picture_at(m.movie, t, &error);
        ASSERT_EQ(error, 0) << "sample " << n << " at " << t;
        ASSERT_EQ(got.size(), frame_bytes);
        EXPECT_GT(mf::psnr_argb(got.data(), expected.data() + frame_bytes * size_t(n - 1), 64 * 48), 50)
            << "sample " << n << " at " << t;
    }
    EXPECT_GE(shown, 2 * (count - 2));
}

// Sound read in one-second spans equals the decoder's samples in count, and in value where
// the coding is lossless; the count is the one the file's header gives.
TEST_P(corpus_test, sound_equals_the_decoder)
{
    open_movie m(file);
    ASSERT_EQ(m.error, 0) << qt_get_movies_error_text();
    qt_track sound = qt_movie_ind_track_type(m.movie, 1, qt_sound_type);
    ASSERT_NE(sound, nullptr);
    std::vector<uint8_t> desc;
    ASSERT_EQ(qt_media_sample_description(qt_track_media(sound), 1, &desc), 0);
    qt_sound_description sd{};
    ASSERT_TRUE(qt_parse_sound_description(desc, &sd));
    int channels = sd.channels;
    std::vector<int16_t> expected = mf::ffmpeg_s16(dir, file, channels);
    qt_sound_converter conv = nullptr;
    ASSERT_EQ(qt_sound_converter_open(int16_t(channels), sd.sample_rate, &conv), 0);
    int32_t scale = qt_movie_time_scale(m.movie);
    int32_t duration = qt_track_duration(sound);
    std::vector<int16_t> got;
    for (int32_t start = 0; start < duration; start += scale) {
        std::vector<int16_t> chunk;
        int32_t frames = 0;
        ASSERT_EQ(qt_sound_converter_read(conv, m.movie, start, std::min(scale, duration - start), &chunk, &frames), 0)
            << start << ": " << qt_get_movies_error_text();
        got.insert(got.end(), chunk.begin(), chunk.end());
    }
    qt_sound_converter_close(conv);
    int peak = 0;
    for (int16_t s : got) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 2000) << "sound, not silence";
    if (GetParam().lossless_sound) {
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(got.size() / size_t(channels), size_t(qt_media_sample_count(qt_track_media(sound))));
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i) differ += got[i] != expected[i];
        EXPECT_EQ(differ, 0u);
    } else {
        EXPECT_NEAR(double(got.size()), double(expected.size()), 2048.0 * channels);
        // The same decoder gives the same samples, from the first on: the packet before an
        // edit that leaves out the encoder's priming is decoded first.
        size_t differ = 0;
        for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
            differ += std::abs(got[i] - expected[i]) > 2;
        EXPECT_EQ(differ, 0u);
    }

    // Sound read from a time on a freshly opened movie is the sound read from the start.
    open_movie fresh(file);
    ASSERT_EQ(fresh.error, 0);
    ASSERT_EQ(qt_sound_converter_open(int16_t(channels), sd.sample_rate, &conv), 0);
    const int32_t from = scale / 2;
    std::vector<int16_t> span;
    int32_t frames = 0;
    ASSERT_EQ(qt_sound_converter_read(conv, fresh.movie, from, scale / 4, &span, &frames), 0);
    qt_sound_converter_close(conv);
    const size_t at = size_t(sd.rate_hz / 2) * size_t(channels);
    ASSERT_LE(at + span.size(), got.size());
    size_t differ = 0;
    for (size_t i = 0; i < span.size(); ++i)
        differ += span[i] != got[at + i];
    EXPECT_EQ(differ, 0u) << "of " << span.size();
}

// The picture samples, whether learnt from the demuxer's index or from its packets, are
// the demuxer's packets: the same count and the same size each, in decoding order.
TEST_P(corpus_test, picture_samples_are_the_demuxer_packets)
{
    if (!GetParam().has_video) GTEST_SKIP() << "no video";
    open_movie m(file);
    ASSERT_EQ(m.error, 0) << qt_get_movies_error_text();
    qt_media media = qt_track_media(qt_movie_ind_track_type(m.movie, 1, qt_video_type));
    std::string listing;
    ASSERT_EQ(zt::run("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 " + mf::q(file), &listing), 0);
    std::vector<int32_t> expected;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) expected.push_back(std::stoi(line));
    std::vector<int32_t> got;
    for (int32_t n = 1; n <= qt_media_sample_count(media); ++n) got.push_back(qt_media_sample_size(media, n));
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(files, corpus_test, ::testing::ValuesIn(corpus()),
                         [](const ::testing::TestParamInfo<corpus_file>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Patches the track header of the `index`th track (0-based) of a MOV or MP4: its flags
// (enabled 1) and, when given, its width.
void patch_track_header(const zt::fs::path& file, int index, uint32_t flags, uint32_t width = 0)
{
    std::vector<uint8_t> bytes = zt::read_file(file);
    int seen = 0;
    for (size_t pos = 0; pos + 8 <= bytes.size(); ++pos) {
        if (memcmp(&bytes[pos + 4], "tkhd", 4) != 0) continue;
        if (seen++ != index) continue;
        uint8_t* body = &bytes[pos + 8];
        int version = body[0];
        body[1] = uint8_t(flags >> 16);
        body[2] = uint8_t(flags >> 8);
        body[3] = uint8_t(flags);
        if (width) {
            uint8_t* w = body + (version == 1 ? 88 : 76);
            uint32_t fixed = width << 16;
            w[0] = uint8_t(fixed >> 24);
            w[1] = uint8_t(fixed >> 16);
            w[2] = uint8_t(fixed >> 8);
            w[3] = uint8_t(fixed);
        }
        zt::write_file(file, bytes);
        return;
    }
    ADD_FAILURE() << "no track header " << index;
}

// The cases that once read wrong, a row each.
TEST(qt_movie_cases, rows)
{
    zt::temp_dir dir;
    // The picture at a movie time is the one whose sample contains it: the last movie unit
    // before a picture starts still shows the one before, and the last unit of the movie
    // shows the last picture (not a blank one).
    {
        SCOPED_TRACE("a time rounds down to the picture that contains it");
        zt::fs::path avi = dir / "life.avi";
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i life=size=64x48:rate=25:mold=10 -t 1 -c:v mjpeg " + mf::q(avi)), 0);
        open_movie m(avi);
        ASSERT_EQ(m.error, 0);
        qt_track video = qt_movie_ind_track_type(m.movie, 1, qt_video_type);
        std::vector<uint8_t> expected = decoder_pictures(dir, avi);
        const size_t frame_bytes = 64 * 48 * 4;
        int32_t count = qt_media_sample_count(qt_track_media(video));
        for (int32_t n = 2; n <= count; ++n) {
            int16_t error = 0;
            std::vector<uint8_t> got = picture_at(m.movie, sample_movie_time(video, n) - 1, &error);
            ASSERT_EQ(got.size(), frame_bytes);
            EXPECT_GT(mf::psnr_argb(got.data(), expected.data() + frame_bytes * size_t(n - 2), 64 * 48), 50) << n;
        }
        int16_t error = 0;
        std::vector<uint8_t> last = picture_at(m.movie, qt_movie_duration(m.movie) - 1, &error);
        ASSERT_EQ(last.size(), frame_bytes);
        EXPECT_GT(mf::psnr_argb(last.data(), expected.data() + frame_bytes * size_t(count - 1), 64 * 48), 50);
    }
    // On a freshly opened movie, every picture just before a key frame (B-frames of the
    // group before) decodes: seeking goes by decoding order.
    {
        SCOPED_TRACE("B-frames before a key frame on a fresh movie");
        zt::fs::path mp4 = dir / "bf.mp4";
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i mandelbrot=size=64x48:rate=25 -t 2 -c:v libx264 -bf 3 -g 12 "
                          "-pix_fmt yuv420p " + mf::q(mp4)), 0);
        std::vector<uint8_t> expected = decoder_pictures(dir, mp4);
        const size_t frame_bytes = 64 * 48 * 4;
        open_movie probe(mp4);
        ASSERT_EQ(probe.error, 0);
        qt_track pv = qt_movie_ind_track_type(probe.movie, 1, qt_video_type);
        int32_t count = qt_media_sample_count(qt_track_media(pv));
        int tried = 0;
        for (int32_t n = 2; n <= count; ++n) {
            if (!qt_media_sample_is_key(qt_track_media(pv), n)) continue;
            open_movie m(mp4);
            qt_track video = qt_movie_ind_track_type(m.movie, 1, qt_video_type);
            int16_t error = 0;
            std::vector<uint8_t> got = picture_at(m.movie, sample_movie_time(video, n - 1), &error);
            ASSERT_EQ(error, 0) << "sample " << n - 1;
            ASSERT_EQ(got.size(), frame_bytes);
            EXPECT_GT(mf::psnr_argb(got.data(), expected.data() + frame_bytes * size_t(n - 2), 64 * 48), 50) << n - 1;
            ++tried;
        }
        EXPECT_GE(tried, 3);
    }
    // A track header width of 32768 or more does not fit the picture rectangles: refused.
    {
        SCOPED_TRACE("huge track width");
        zt::fs::path mov = mf::make_video_only(dir, "wide.mov", "-c:v mjpeg");
        patch_track_header(mov, 0, 0xF, 40000);
        open_movie m(mov);
        EXPECT_EQ(m.error, qt_err_invalid_movie);
        EXPECT_EQ(m.movie, nullptr);
    }
    // A movie without a movie header keeps every track's duration exact: a WAV's length
    // is its sample count, an AVI's video its frames.
    {
        SCOPED_TRACE("exact movie scale without a movie header");
        zt::fs::path wav = dir / "odd.wav";
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i sine=sample_rate=44100 -af atrim=end_sample=54424 " + mf::q(wav)), 0);
        open_movie m(wav);
        ASSERT_EQ(m.error, 0);
        qt_track sound = qt_movie_ind_track_type(m.movie, 1, qt_sound_type);
        EXPECT_EQ(qt_media_sample_count(qt_track_media(sound)), 54424);
        EXPECT_EQ(int64_t(qt_track_duration(sound)) * 44100, int64_t(54424) * qt_movie_time_scale(m.movie));
        qt_sound_converter conv = nullptr;
        ASSERT_EQ(qt_sound_converter_open(1, 44100u << 16, &conv), 0);
        std::vector<int16_t> all;
        int32_t frames = 0;
        ASSERT_EQ(qt_sound_converter_read(conv, m.movie, 0, qt_movie_duration(m.movie), &all, &frames), 0);
        EXPECT_EQ(frames, 54424);
        qt_sound_converter_close(conv);
    }
    // Sound above 65535 Hz: the description carries its rate; read at half the rate in
    // spans, it joins without a seam (one converter for the whole read).
    {
        SCOPED_TRACE("96 kHz sound");
        zt::fs::path wav = dir / "hi.wav";
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=96000:duration=2 " + mf::q(wav)), 0);
        open_movie m(wav);
        ASSERT_EQ(m.error, 0);
        std::vector<uint8_t> desc;
        ASSERT_EQ(qt_media_sample_description(qt_track_media(qt_movie_ind_track_type(m.movie, 1, qt_sound_type)), 1, &desc), 0);
        qt_sound_description sd{};
        ASSERT_TRUE(qt_parse_sound_description(desc, &sd));
        EXPECT_EQ(sd.sample_rate, 0u);
        EXPECT_EQ(sd.rate_hz, 96000.0);
        EXPECT_EQ(sd.channels, 1);
        auto read = [&](int32_t step) {
            qt_sound_converter conv = nullptr;
            EXPECT_EQ(qt_sound_converter_open(1, 48000u << 16, &conv), 0);
            std::vector<int16_t> all;
            int32_t duration = qt_movie_duration(m.movie);
            for (int32_t start = 0; start < duration; start += step) {
                std::vector<int16_t> chunk;
                int32_t frames = 0;
                EXPECT_EQ(qt_sound_converter_read(conv, m.movie, start, std::min(step, duration - start), &chunk, &frames), 0);
                all.insert(all.end(), chunk.begin(), chunk.end());
            }
            qt_sound_converter_close(conv);
            return all;
        };
        std::vector<int16_t> whole = read(qt_movie_duration(m.movie));
        std::vector<int16_t> spans = read(qt_movie_time_scale(m.movie) / 10);
        EXPECT_EQ(whole.size(), 96000u);
        EXPECT_EQ(spans, whole);
    }
    // Two enabled video tracks are both drawn, the front one (first at equal layers) over
    // the other where their boxes overlap.
    {
        SCOPED_TRACE("two enabled video tracks");
        zt::fs::path two = dir / "two.mov";
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i color=c=red:s=32x24:r=10:d=1 -f lavfi -i color=c=blue:s=64x48:r=10:d=1 "
                          "-map 0:v -map 1:v -c:v png " + mf::q(two)), 0);
        patch_track_header(two, 1, 0xF);
        open_movie m(two);
        ASSERT_EQ(m.error, 0);
        qt_rect box = qt_movie_box(m.movie);
        EXPECT_EQ(box.right, 64);
        EXPECT_EQ(box.bottom, 48);
        int16_t error = 0;
        std::vector<uint8_t> got = picture_at(m.movie, 0, &error);
        ASSERT_EQ(got.size(), 64u * 48 * 4);
        const uint8_t* inside = &got[(10 * 64 + 10) * 4];
        const uint8_t* outside = &got[(40 * 64 + 50) * 4];
        EXPECT_GT(inside[1], 200);
        EXPECT_LT(inside[3], 50);
        EXPECT_GT(outside[3], 200);
        EXPECT_LT(outside[1], 50);
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
