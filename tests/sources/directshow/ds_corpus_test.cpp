// AVI, WAVE and ASF files from ffmpeg and from GStreamer read through the DirectShow source:
// the tracks it finds, its time scale and duration, every picture (in order, backwards and
// at random) against ffmpeg's BGR decode, and every sample against ffmpeg's 16-bit decode.
#include "sources/directshow/ds_fixtures.h"

#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/time_audio.h"
#include "sources/directshow/ds_space_video.h"
#include "sources/directshow/ds_time_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace TEST_FILE_NAMESPACE {

namespace {

// One row of the corpus: how a file is made and which tracks the source must find in it. A gst
// command marks the place of the output file with {}; an ffmpeg command names no output.
struct corpus_file {
    const char* name;
    const char* tool;  // "ffmpeg" or "gst"
    std::string command;
    bool video;
    bool sound;
};
// GoogleTest finds this by its name and prints the file name for a parameter; without it, failures
// would show the raw bytes of the struct.
void PrintTo(const corpus_file& f, std::ostream* out) { *out << f.name; }

const std::string ff_video = "-f lavfi -i testsrc=size=64x48:rate=10:duration=1.2 ";
// The two channels carry different signals, so swapped or mixed-up channels show. The first sweeps
// upward (300 + 400t Hz, so 300 to 780 Hz over 1.2 s), which makes samples taken from the wrong
// place differ as well.
std::string ff_sound(int rate, const char* seconds = "1.2")
{
    return "-f lavfi -i \"aevalsrc='0.4*sin(2*PI*(300+200*t)*t)|0.3*sin(2*PI*500*t)':s=" + std::to_string(rate) +
           ":d=" + seconds + "\" ";
}
const std::string gst_video = "videotestsrc pattern=ball num-buffers=12 ! video/x-raw,width=64,height=48,framerate=10/1";
// Ten buffers of 2205 samples at 22050 Hz make exactly one second; caps adds the channel count and
// the sample format.
std::string gst_sound(const std::string& caps)
{
    return "audiotestsrc num-buffers=10 samplesperbuffer=2205 ! audio/x-raw,rate=22050," + caps;
}

// The list is built on the first call, from the command strings above, and the same list is
// returned from then on.
const std::vector<corpus_file>& corpus()
{
    // The mpeg4 row has B-frames and a key frame at least every 6 pictures, so its 12 pictures are
    // stored out of display order and most need earlier ones to decode. The DV row's 0.1 s gives 3
    // pictures, still enough for the minimum of 2 in check_pictures.
    static const std::vector<corpus_file> files = {
        {"mjpeg_s16.avi", "ffmpeg", ff_video + ff_sound(22050) + "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2", true, true},
        {"rgb_u8.avi", "ffmpeg", ff_video + ff_sound(11025) + "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8 -ac 1", true, true},
        {"dv_ima.avi", "ffmpeg",
         "-f lavfi -i testsrc=size=720x480:rate=30000/1001:duration=0.1 " + ff_sound(48000, "0.1") +
             "-pix_fmt yuv411p -c:v dvvideo -c:a adpcm_ima_wav -ac 2",
         true, true},
        {"mpeg4_mp3.avi", "ffmpeg", ff_video + ff_sound(44100) + "-c:v mpeg4 -bf 2 -g 6 -q:v 4 -c:a libmp3lame -ac 2", true, true},
        {"cinepak_s16.avi", "ffmpeg", ff_video + ff_sound(8000) + "-c:v cinepak -c:a pcm_s16le -ac 1", true, true},
        {"video_only.avi", "ffmpeg", ff_video + "-c:v mjpeg", true, false},
        {"wmv2_wma.asf", "ffmpeg", ff_video + ff_sound(22050) + "-c:v wmv2 -b:v 300k -c:a wmav2 -ac 2", true, true},
        {"u8_mono_8k.wav", "ffmpeg", ff_sound(8000) + "-c:a pcm_u8 -ac 1", false, true},
        {"u8_stereo_22k.wav", "ffmpeg", ff_sound(22050) + "-c:a pcm_u8 -ac 2", false, true},
        {"s16_mono_32k.wav", "ffmpeg", ff_sound(32000) + "-c:a pcm_s16le -ac 1", false, true},
        {"s16_stereo_44k.wav", "ffmpeg", ff_sound(44100) + "-c:a pcm_s16le -ac 2", false, true},
        {"s24_mono_48k.wav", "ffmpeg", ff_sound(48000) + "-c:a pcm_s24le -ac 1", false, true},
        {"s24_stereo_96k.wav", "ffmpeg", ff_sound(96000) + "-c:a pcm_s24le -ac 2", false, true},
        {"gst_jpeg_u8.avi", "gst",
         gst_video + " ! jpegenc ! avimux name=m ! filesink location={} " + gst_sound("channels=1,format=U8") + " ! m.",
         true, true},
        {"gst_s16.wav", "gst", gst_sound("channels=2,format=S16LE") + " ! wavenc ! filesink location={}", false, true},
        // GStreamer's ASF muxer writes video packets no reader takes (ffmpeg finds none): its
        // ASF files here hold sound.
        {"gst_wma.asf", "gst", gst_sound("channels=2,format=S16LE") + " ! audioconvert ! avenc_wmav2 ! asfmux ! filesink location={}",
         false, true},
    };
    return files;
}

class ds_corpus : public ::testing::TestWithParam<corpus_file> {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no check sees a file that was
        // never made.
        if (std::string(GetParam().tool) == "gst" && !dsf::have_gstreamer()) GTEST_SKIP() << "no GStreamer";
        file = dir / GetParam().name;
        ASSERT_TRUE(dsf::make_file(GetParam().tool, GetParam().command, file));
    }
    zt::temp_dir dir;
    zt::fs::path file;
};

// Time and duration are what the source reports for the picture, in track units, not the time
// asked for. The bytes are packed row by row without padding, so they compare directly with
// ffmpeg's.
struct picture {
    int32_t time;
    int32_t duration;
    std::vector<uint8_t> bgr;
};

// The picture at track time t, as blue, green, red bytes.
picture read_picture(ds_space_video& video, int32_t t)
{
    const space_frame_info& info = video.get_frame_info();
    std::unique_ptr<space_frame> frame(frame_format::create_frame(rgba_frame::get_type(), info.width, info.height, frame_insets(0)));
    // The frame carries the request in and the answer out: get_frame replaces the time set here
    // with the start and duration of the picture covering it.
    frame->set_time(t);
    video.get_frame(*frame);
    picture p{frame->get_time().get_time(), frame->get_time().get_duration(), {}};
    for (int32_t y = 0; y < info.height; ++y)
        for (int32_t x = 0; x < info.width; ++x)
            for (int layer : {2, 1, 0}) p.bgr.push_back(frame->get_rows(layer)[y][x]);
    return p;
}

// The track units of a time per frame in 100 ns, computed from ffprobe's frame rate.
int64_t time_per_frame(const zt::fs::path& file)
{
    const std::string rate = dsf::probe_value(file, "v:0", "r_frame_rate");
    const int64_t num = std::stoll(rate.substr(0, rate.find('/'))), den = std::stoll(rate.substr(rate.find('/') + 1));
    // Adding half the divisor rounds to the nearest unit: 10/1 gives 1000000, and 30000/1001 gives
    // 333667 where plain division would give 333666.
    return (10000000 * den + num / 2) / num;
}

}  // namespace

// The tracks the source keeps, its time scale (the video's, about a hundred units a frame,
// else the sound's rate) and its duration (the longer track).
void check_tracks_time_scale_and_duration(const zt::temp_dir& dir, const zt::fs::path& file, const corpus_file& row)
{
    dsf::open_source s(file, false);
    ASSERT_EQ(s.analysed, 0);
    EXPECT_EQ(s.count(kx_track::video), row.video ? 1u : 0u);
    EXPECT_EQ(s.count(kx_track::audio), row.sound ? 1u : 0u);
    int64_t expected_scale = 0, video_units = 0;
    if (row.video) {
        const int64_t tpf = time_per_frame(file);
        expected_scale = ds_space_video::scale_of_time_per_frame(tpf);
        const int64_t frames = int64_t(dsf::ffmpeg_frames(file));
        // The whole length is converted at once, so rounding does not add up over the frames: 12
        // frames of 1000000 are 1.2 s, or 1200 units at a scale of 1000.
        video_units = ds_space_video::to_track_units(frames * tpf, int32_t(expected_scale));
    }
    int64_t sound_units = 0;
    if (row.sound) {
        const int32_t rate = std::stoi(dsf::probe_value(file, "a:0", "sample_rate"));
        const int channels = std::min(2, std::stoi(dsf::probe_value(file, "a:0", "channels")));
        const int64_t samples = int64_t(dsf::ffmpeg_s16(dir, file, channels).size()) / channels;
        // Sound sets the time scale only when there is no video.
        if (!expected_scale) expected_scale = rate;
        // For example, 26460 samples at 22050 Hz are 1.2 s, or 1200 units at a video scale of
        // 1000.
        sound_units = ds_file_source::convert_length(samples, rate, expected_scale);
    }
    EXPECT_EQ(s.source->get_timescale(), expected_scale);
    // Compressed sound may decode a block longer or shorter than its stamps say.
    const bool pcm = !row.sound || dsf::probe_value(file, "a:0", "codec_name").rfind("pcm_", 0) == 0;
    const int64_t expected = std::max(video_units, sound_units);
    // PCM sound, or no sound at all, must match exactly; other sound may be off by a tenth of a
    // second, 100 units at a scale of 1000.
    EXPECT_NEAR(double(s.source->get_duration()), double(expected), pcm ? 0.0 : double(expected_scale) / 10);
}

void check_pictures(const zt::temp_dir& dir, const zt::fs::path& file)
{
    dsf::open_source s(file);
    ASSERT_EQ(s.analysed, 0);
    auto* video = dynamic_cast<ds_space_video*>(s.first(kx_track::video));
    ASSERT_NE(video, nullptr);
    const std::vector<uint8_t> expected = dsf::ffmpeg_bgr(dir, file);
    const space_frame_info& info = video->get_frame_info();
    const size_t frame_bytes = size_t(info.width) * size_t(info.height) * 3;
    ASSERT_GT(frame_bytes, 0u);
    const size_t count = expected.size() / frame_bytes;
    ASSERT_GE(count, 2u);
    std::vector<picture> forward;
    // One picture more than expected is allowed in, so that a surplus fails the size check below
    // while a source that never ends still stops.
    for (int32_t t = 0; forward.size() < count + 1 && t < video->get_duration();) {
        forward.push_back(read_picture(*video, t));
        // A picture without duration would leave t where it is and read the same place again.
        ASSERT_GT(forward.back().duration, 0) << "picture at " << t;
        t = forward.back().time + forward.back().duration;
    }
    // This must stop the function on a mismatch, since the loops below index forward by the
    // expected count.
    ASSERT_EQ(forward.size(), count);
    for (size_t k = 0; k < count; ++k)
        EXPECT_TRUE(forward[k].bgr == std::vector<uint8_t>(expected.begin() + long(k * frame_bytes),
                                                           expected.begin() + long((k + 1) * frame_bytes)))
            << "picture " << k;
    // First every picture from last to first, then all of them again shuffled with a fixed seed,
    // so a failure can be repeated.
    std::vector<size_t> order;
    for (size_t k = count; k-- > 0;) order.push_back(k);
    std::vector<size_t> shuffled(order);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    for (size_t k : order) {
        // The middle of the picture's time covers it as well as its start.
        const int32_t t = forward[k].time + forward[k].duration / 2;
        // A picture at 300 lasting 100 is asked for at 350 and must still report 300, with the
        // same bytes as in the forward pass.
        const picture p = read_picture(*video, t);
        EXPECT_EQ(p.time, forward[k].time) << "picture " << k;
        EXPECT_TRUE(p.bgr == forward[k].bgr) << "picture " << k << " at " << t;
    }
    EXPECT_EQ(video->get_seek_lead(), 0);
}

// Every sample equals ffmpeg's decode to 16 bits, read in the pieces the audio path asks for.
void check_samples(const zt::temp_dir& dir, const zt::fs::path& file)
{
    dsf::open_source s(file);
    ASSERT_EQ(s.analysed, 0);
    auto* sound = dynamic_cast<time_audio*>(s.first(kx_track::audio));
    ASSERT_NE(sound, nullptr);
    // The channel count comes from the track, and ffmpeg is asked for the same number, so both
    // interleaved buffers have one layout.
    const int channels = sound->get_num_channels();
    const std::vector<int16_t> expected = dsf::ffmpeg_s16(dir, file, channels);
    const int32_t total = sound->get_num_samples(0);
    std::vector<int16_t> got(size_t(total) * size_t(channels));
    // No request exceeds get_limit, and the last is cut to what remains: with a limit of 10000,
    // 26460 samples are read as 10000, 10000 and 6460. The limit must be above zero or the loop
    // would not advance.
    for (int32_t at = 0; at < total; at += sound->get_limit()) {
        const int32_t n = std::min(sound->get_limit(), total - at);
        for (int c = 0; c < channels; ++c) {
            // Each call yields one channel, whose samples are copied into their interleaved places
            // before the next call is made.
            const int16_t* samples = sound->get_data(at, n, int16_t(c));
            for (int32_t i = 0; i < n; ++i) got[size_t(at + i) * size_t(channels) + size_t(c)] = samples[i];
        }
    }
    const size_t common = std::min(got.size(), expected.size());
    // The lengths may differ by up to 1152 samples a channel, and only the common part is
    // compared. This check also keeps an empty or badly short read from passing.
    EXPECT_NEAR(double(got.size()), double(expected.size()), 1152.0 * channels);
    // Differences are counted so that a bad decode gives one failure, not one for each sample.
    size_t differ = 0;
    for (size_t i = 0; i < common; ++i) differ += got[i] != expected[i];
    EXPECT_EQ(differ, 0u);
}

// Each check opens the file anew, so none depends on where another left off. A failed assertion
// leaves only its own helper, and the remaining checks still run.
TEST_P(ds_corpus, tracks_pictures_and_samples_equal_the_decoders)
{
    {
        SCOPED_TRACE("tracks, time scale and duration");
        check_tracks_time_scale_and_duration(dir, file, GetParam());
    }
    if (GetParam().video) {
        SCOPED_TRACE("pictures");
        check_pictures(dir, file);
    }
    if (GetParam().sound) {
        SCOPED_TRACE("samples");
        check_samples(dir, file);
    }
}

// Test names may hold only letters, digits and underscores, so mjpeg_s16.avi becomes
// mjpeg_s16_avi. File names in the corpus must stay unique after this change.
INSTANTIATE_TEST_SUITE_P(files, ds_corpus, ::testing::ValuesIn(corpus()), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

}  // namespace TEST_FILE_NAMESPACE
