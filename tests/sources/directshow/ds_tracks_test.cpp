// The DirectShow source's arithmetic and its tracks' behaviour at the edges: time and sample
// conversions, picture stamps, the sound cache (silence before and after, rewinding, 8-bit
// sound), in and out points, and the source's analysis of odd files.
#include "sources/directshow/ds_fixtures.h"

#include "base/error_hook.h"
#include "base/kx_exception.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "sources/directshow/ds_space_video.h"
#include "sources/directshow/ds_time_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// A WAVE file of linear PCM holding exactly the given sample bytes.
zt::fs::path write_wav(const zt::temp_dir& dir, const std::string& name, int channels, int bits, int rate,
                       const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> f;
    const int align = channels * bits / 8;
    for (char c : std::string("RIFF")) f.push_back(uint8_t(c));
    put_le(f, uint32_t(36 + data.size()), 4);
    for (char c : std::string("WAVEfmt ")) f.push_back(uint8_t(c));
    put_le(f, 16, 4);
    put_le(f, 1, 2);
    put_le(f, uint32_t(channels), 2);
    put_le(f, uint32_t(rate), 4);
    put_le(f, uint32_t(rate * align), 4);
    put_le(f, uint32_t(align), 2);
    put_le(f, uint32_t(bits), 2);
    for (char c : std::string("data")) f.push_back(uint8_t(c));
    put_le(f, uint32_t(data.size()), 4);
    f.insert(f.end(), data.begin(), data.end());
    const zt::fs::path path = dir / name;
    zt::write_file(path, f);
    return path;
}

// A mono 16-bit ramp: sample i holds i mod 30000.
zt::fs::path ramp_wav(const zt::temp_dir& dir, int rate, int seconds)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < rate * seconds; ++i) put_le(data, uint32_t(i % 30000), 2);
    return write_wav(dir, "ramp.wav", 1, 16, rate, data);
}

time_audio& sound_of(const dsf::open_source& s) { return dynamic_cast<time_audio&>(*s.first(kx_track::audio)); }

}  // namespace

TEST(ds_times, conversions)
{
    struct {
        int64_t duration;
        int32_t rate;
        int32_t samples;
    } sample_rows[] = {{10000000, 44100, 44100}, {625, 8000, 1}, {624, 8000, 0}, {0, 8000, 0}, {-5, 8000, 0}};
    for (const auto& r : sample_rows) EXPECT_EQ(ds_time_audio::samples_of_duration(r.duration, r.rate), r.samples) << r.duration;
    struct {
        int64_t time_per_frame;
        int32_t scale;
    } scale_rows[] = {{400000, 2500}, {333667, 2997}, {1000000, 1000}, {0, 600}};
    for (const auto& r : scale_rows) EXPECT_EQ(ds_space_video::scale_of_time_per_frame(r.time_per_frame), r.scale);
    EXPECT_EQ(ds_space_video::to_track_units(400000, 2500), 100);
    // 1000 units at 600 with 48,000 samples of 44,100 Hz: the sound is 653 units long.
    EXPECT_EQ(ds_file_source::convert_length(48000, 44100, 600), 653);
    EXPECT_EQ(ds_file_source::convert_length(1000, 600, 600), 1000);
}

// At time scale 2500 one unit is 4,000 units of 100 ns.
TEST(ds_times, picture_stamps)
{
    struct {
        int64_t start, end;
        int32_t range_start, range_length;
        int32_t time, duration;
    } rows[] = {
        {40000000, 40400000, 0, 1000000, 10000, 100},
        {40000000, 40400000, 5000, 1000000, 5000, 100},
        {40001000, 40400000, 0, 1000000, 10001, 99},   // a quarter unit past goes up
        {40000960, 40400000, 0, 1000000, 10000, 100},  // 0.24 past goes down
        {40000000, 40400001, 0, 1000000, 10000, 101},  // an end past a unit goes up
        {40000000, 40400000, 10050, 1000000, 0, 50},   // begins before the in point
        {40000000, 40400000, 0, 10050, 10000, 50},     // runs past the out point
    };
    for (const auto& r : rows) {
        int32_t time = 0, duration = 0;
        ds_space_video::picture_times(r.start, r.end, 2500, r.range_start, r.range_length, &time, &duration);
        EXPECT_EQ(time, r.time) << r.start << " " << r.range_start;
        EXPECT_EQ(duration, r.duration) << r.start << " " << r.range_length;
    }
}

// A WAVE file gives one sound track; its time scale is its rate, its duration its length.
TEST(ds_source, a_wave_file_and_files_it_cannot_read)
{
    zt::temp_dir dir;
    const zt::fs::path wav = ramp_wav(dir, 8000, 2);
    {
        dsf::open_source s(wav, false);
        ASSERT_EQ(s.analysed, 0);
        EXPECT_EQ(s.count(kx_track::audio), 1u);
        EXPECT_EQ(s.count(kx_track::video), 0u);
        EXPECT_EQ(s.source->get_timescale(), 8000);
        EXPECT_EQ(s.source->get_duration(), 16000);
        // A second analysis changes nothing.
        EXPECT_EQ(s.source->analyze(kx_source::mixdown_mode), 0);
        EXPECT_EQ(s.count(kx_track::audio), 1u);
    }
    zt::write_text(dir / "text.avi", "not a movie at all");
    for (const char* name : {"text.avi", "missing.wav"}) {
        dsf::open_source s(dir / name, false);
        EXPECT_EQ(s.analysed, -1) << name;
        EXPECT_EQ(s.source->get_timescale(), 600);
        EXPECT_EQ(s.source->get_duration(), 0);
    }
    // The name is the file's path, cut to 255 bytes.
    const std::string long_path = "/" + std::string(300, 'n') + ".wav";
    ds_file_source named(dsf::spec_of(long_path));
    char name[300];
    named.get_name(name);
    EXPECT_EQ(std::string(name), long_path.substr(0, 255));
}

// Sound that opened at analysis but cannot be opened at initialisation is dropped: the source
// goes on with its video, and its duration is the video's.
TEST(ds_source, a_track_that_fails_at_init_is_removed)
{
    zt::temp_dir dir;
    const zt::fs::path file = dir / "clip.avi";
    ASSERT_TRUE(dsf::make_file("ffmpeg", "-f lavfi -i testsrc=size=32x24:rate=10:duration=0.5 -f lavfi -i sine=d=2 -c:v mjpeg -c:a pcm_s16le", file));
    dsf::open_source s(file, false);
    ASSERT_EQ(s.analysed, 0);
    ASSERT_EQ(s.count(kx_track::audio), 1u);
    EXPECT_EQ(s.source->get_duration(), 2000);
    ASSERT_TRUE(dsf::make_file("ffmpeg", "-f lavfi -i testsrc=size=32x24:rate=10:duration=0.5 -c:v mjpeg", file));
    s.source->init();
    EXPECT_EQ(s.count(kx_track::audio), 0u);
    EXPECT_EQ(s.count(kx_track::video), 1u);
    EXPECT_EQ(s.source->get_duration(), 500);
}

// Before the first sample and after the last one the track hands out silence; a request
// behind the cache reads the file again from its start; 8-bit sound becomes 16-bit.
TEST(ds_sound, the_cache_silence_and_rewinding)
{
    zt::temp_dir dir;
    const int rate = 8000;
    dsf::open_source s(ramp_wav(dir, rate, 20), true);
    ASSERT_EQ(s.analysed, 0);
    time_audio& sound = sound_of(s);
    EXPECT_EQ(sound.get_limit(), rate);
    EXPECT_EQ(sound.get_sample_size(), 16);
    const int16_t* p = sound.get_data(-100, 200, 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
    for (int i = 100; i < 200; ++i) ASSERT_EQ(p[i], i - 100) << i;
    // Far ahead (the window slides), then behind it (read again from the start).
    for (int32_t at : {19 * rate, 3 * rate + 17, 15 * rate + 5, 11}) {
        p = sound.get_data(at, rate, 0);
        for (int i = 0; i < rate; ++i) ASSERT_EQ(p[i], int16_t((at + i) % 30000)) << at + i;
    }
    // Past the end: the last samples, then silence.
    p = sound.get_data(20 * rate - 10, 20, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], int16_t((20 * rate - 10 + i) % 30000));
    for (int i = 10; i < 20; ++i) EXPECT_EQ(p[i], 0);
}

TEST(ds_sound, eight_bit_sound)
{
    zt::temp_dir dir;
    {
        dsf::open_source s(write_wav(dir, "u8.wav", 2, 8, 11025, {128, 255, 0, 128}), true);
        ASSERT_EQ(s.analysed, 0);
        time_audio& sound = sound_of(s);
        EXPECT_EQ(sound.get_sample_size(), 8);
        EXPECT_EQ(sound.get_num_channels(), 2);
        EXPECT_EQ(sound.get_data(0, 2, 0)[0], 0);
        EXPECT_EQ(sound.get_data(0, 2, 1)[0], 32512);
        EXPECT_EQ(sound.get_data(0, 2, 0)[1], -32768);
        EXPECT_EQ(sound.get_data(0, 2, 1)[1], 0);
    }
    dsf::open_source mono(write_wav(dir, "u8m.wav", 1, 8, 8000, {0, 64, 200}), true);
    EXPECT_EQ(sound_of(mono).get_sample_size(), 8);
    EXPECT_EQ(sound_of(mono).get_data(0, 3, 0)[2], 72 * 256);
}

// In and out points (in the source's units) choose the samples the track offers.
TEST(ds_sound, in_and_out_points)
{
    // An in point of 1 at 600 units a second is sample 73.5 of 44,100 Hz, rounded up.
    EXPECT_EQ(ds_time_audio::samples_of_time(1, 600, 44100), 74);
    EXPECT_EQ(ds_time_audio::samples_of_time(600, 600, 44100), 44100);
    zt::temp_dir dir;
    dsf::open_source s(ramp_wav(dir, 8000, 2), false);
    ASSERT_EQ(s.analysed, 0);
    struct {
        int32_t in, out;
        int32_t first, available;
    } rows[] = {
        {100, 5000, 100, 4900},
        {-50, 30000, 0, 16000},  // before the start and past the end: the whole sound
        {3000, 2000, 3000, 0},   // in after out: nothing
    };
    for (const auto& r : rows) {
        kx_source::user_config user;
        user.range_enabled = 1;
        user.range_start = r.in;
        user.range_end = r.out;
        s.source->apply_crop(user);
        s.source->init();
        time_audio& sound = sound_of(s);
        EXPECT_EQ(sound.get_num_samples(0), r.available) << r.in;
        if (r.available > 0) {
            EXPECT_EQ(sound.get_data(0, 1, 0)[0], int16_t(r.first)) << r.in;
        }
        s.source->uninit();
    }
}

// Pictures of a 25 fps file (2500 units a second, 100 a picture): a time past the last
// picture gives the last one with its own time; with an in point times count from it and the
// out point bounds the track.
TEST(ds_video, times_ends_and_ranges)
{
    zt::temp_dir dir;
    const zt::fs::path file = dir / "p.avi";
    ASSERT_TRUE(dsf::make_file("ffmpeg", "-f lavfi -i testsrc=size=32x24:rate=25:duration=0.4 -c:v mjpeg", file));
    dsf::open_source s(file, false);
    ASSERT_EQ(s.analysed, 0);
    auto& video = dynamic_cast<ds_space_video&>(*s.first(kx_track::video));
    EXPECT_EQ(video.get_timescale(), 2500);
    EXPECT_EQ(video.get_frame_duration(), 100);
    EXPECT_EQ(video.get_duration(), 1000);
    auto frame_at = [&](int32_t t) {
        std::unique_ptr<space_frame> frame(frame_format::create_frame(rgba_frame::get_type(), 32, 24, frame_insets(0)));
        frame->set_time(t);
        video.get_frame(*frame);
        return std::pair<int32_t, int32_t>(frame->get_time().get_time(), frame->get_time().get_duration());
    };
    s.source->init();
    EXPECT_EQ(frame_at(250), (std::pair<int32_t, int32_t>(200, 100)));
    EXPECT_EQ(frame_at(250), (std::pair<int32_t, int32_t>(200, 100)));
    EXPECT_EQ(frame_at(5000), (std::pair<int32_t, int32_t>(900, 100)));
    EXPECT_EQ(frame_at(0), (std::pair<int32_t, int32_t>(0, 100)));
    s.source->uninit();
    kx_source::user_config user;
    user.range_enabled = 1;
    user.range_start = 350;
    user.range_end = 5000;
    s.source->apply_crop(user);
    s.source->init();
    EXPECT_EQ(video.get_duration(), 650);
    // The picture from 300 to 400 starts before the in point: it is cut to start there.
    EXPECT_EQ(frame_at(0), (std::pair<int32_t, int32_t>(0, 50)));
    EXPECT_EQ(frame_at(60), (std::pair<int32_t, int32_t>(50, 100)));
    // Released twice, opened twice: nothing happens the second time.
    video.release_streams();
    video.release_streams();
    s.source->uninit();
}

// The preview frame: the first picture as an 'RGB ' frame of the video's size.
TEST(ds_source, the_preview_frame_is_the_first_picture)
{
    struct previewing : ds_file_source {
        using ds_file_source::ds_file_source;
        space_frame* preview() { return preview_frame; }
    };
    zt::temp_dir dir;
    const zt::fs::path file = dir / "p.avi";
    ASSERT_TRUE(dsf::make_file("ffmpeg", "-f lavfi -i testsrc=size=32x24:rate=10:duration=0.5 -c:v mjpeg", file));
    previewing source(dsf::spec_of(file.string()));
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    source.make_preview_frame();
    space_frame* frame = source.preview();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->get_info().type, tb_fourcc("RGB "));
    ASSERT_EQ(frame->get_info().width, 32);
    const std::vector<uint8_t> bgr = dsf::ffmpeg_bgr(dir, file);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            for (int layer = 0; layer < 3; ++layer)
                ASSERT_EQ(frame->get_rows(layer)[y][x], bgr[size_t(y * 32 + x) * 3 + size_t(2 - layer)]) << x << "," << y;
    source.unanalyze();
}

// A picture that cannot be decoded in the middle of a file ends the reading with a report that
// names the file and the place, instead of repeating the picture before it.
TEST(ds_video, a_damaged_picture_is_reported_with_its_place)
{
    zt::temp_dir dir;
    const zt::fs::path file = dir / "d.avi";
    // PNG pictures: a damaged one does not decode at all (no concealment, as JPEG has).
    ASSERT_TRUE(dsf::make_file("ffmpeg", "-f lavfi -i testsrc=size=32x24:rate=10:duration=1 -c:v png", file));
    std::vector<uint8_t> bytes = zt::read_file(file);
    // The fifth picture's chunk ("00dc" in the "movi" list) loses its data.
    const uint8_t movi[] = {'m', 'o', 'v', 'i'}, tag[] = {'0', '0', 'd', 'c'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(movi), std::end(movi));
    for (int n = 0; n < 5; ++n) at = std::search(at + 1, bytes.end(), std::begin(tag), std::end(tag));
    ASSERT_NE(at, bytes.end());
    std::fill(at + 8, at + 8 + 200, uint8_t(0));
    zt::write_file(file, bytes);
    static std::string reported;
    error_hook_install([](int16_t, const char* text) { reported = text; }, nullptr);
    dsf::open_source s(file, true);
    ASSERT_EQ(s.analysed, 0);
    auto& video = dynamic_cast<ds_space_video&>(*s.first(kx_track::video));
    std::unique_ptr<space_frame> frame(frame_format::create_frame(rgba_frame::get_type(), 32, 24, frame_insets(0)));
    int read = 0;
    try {
        for (int32_t t = 0; t < video.get_duration(); ++read) {
            frame->set_time(t);
            video.get_frame(*frame);
            t = frame->get_time().get_time() + frame->get_time().get_duration();
        }
    } catch (const kx_exception& e) {
        EXPECT_EQ(e.code, -999) << e.message.c_str();
    }
    error_hook_install(nullptr, nullptr);
    EXPECT_EQ(read, 4);
    EXPECT_NE(reported.find(file.string()), std::string::npos) << reported;
    EXPECT_NE(reported.find("0.40 seconds"), std::string::npos) << reported;
}

}  // namespace TEST_FILE_NAMESPACE
