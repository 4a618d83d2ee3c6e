#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/quicktime.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <fstream>

namespace TEST_FILE_NAMESPACE {

namespace {

using mf::open_movie;

class movie_kinds_test : public ::testing::TestWithParam<mf::movie_kind> {
protected:
    zt::temp_dir dir;
};

// Tracks, time scales, durations and sample counts as ffprobe sees them.
TEST_P(movie_kinds_test, track_table_agrees_with_ffprobe)
{
    const mf::movie_kind& kind = GetParam();
    zt::fs::path file = mf::make_movie(dir, kind.name, kind.ffmpeg);
    open_movie m(file);
    ASSERT_EQ(m.error, 0) << qt_get_movies_error_text();
    ASSERT_EQ(qt_movie_track_count(m.movie), 2);

    qt_track video = qt_movie_ind_track_type(m.movie, 1, qt_video_type);
    qt_track sound = qt_movie_ind_track_type(m.movie, 1, qt_sound_type);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(sound, nullptr);

    qt_media vm = qt_track_media(video);
    std::string tb = mf::stream_value(file, "v:0", "time_base");
    EXPECT_EQ("1/" + std::to_string(qt_media_time_scale(vm)), tb);
    auto packets = mf::lines(mf::probe(file, "-select_streams v:0 -show_entries packet=pts -of csv=p=0"));
    EXPECT_EQ(qt_media_sample_count(vm), int32_t(packets.size()));
    EXPECT_EQ(qt_media_sample_count(vm), 15);

    qt_fixed w, h;
    qt_track_dimensions(video, &w, &h);
    EXPECT_EQ(w >> 16, 64u);
    EXPECT_EQ(h >> 16, 48u);
    qt_rect box = qt_movie_box(m.movie);
    EXPECT_EQ(box.right, 64);
    EXPECT_EQ(box.bottom, 48);

    qt_media sm = qt_track_media(sound);
    EXPECT_EQ(qt_media_time_scale(sm), 22050);
    std::vector<uint8_t> desc;
    ASSERT_EQ(qt_media_sample_description(sm, 1, &desc), 0);
    qt_sound_description sd;
    ASSERT_TRUE(qt_parse_sound_description(desc, &sd));
    EXPECT_EQ(sd.channels, kind.channels);
    EXPECT_EQ(sd.sample_rate, 22050u << 16);

    // The movie lasts a second and a half whatever its time scale.
    double seconds = double(qt_movie_duration(m.movie)) / qt_movie_time_scale(m.movie);
    EXPECT_NEAR(seconds, 1.5, 0.05);
    double video_seconds = double(qt_track_duration(video)) / qt_movie_time_scale(m.movie);
    EXPECT_NEAR(video_seconds, 1.5, 0.001);
    EXPECT_NEAR(double(qt_media_duration(vm)) / qt_media_time_scale(vm), 1.5, 0.001);
}

// Sample numbers count from 1; each picture's first and last media time unit map to it.
TEST_P(movie_kinds_test, sample_edges_agree_with_ffprobe_frames)
{
    const mf::movie_kind& kind = GetParam();
    zt::fs::path file = mf::make_movie(dir, kind.name, kind.ffmpeg);
    open_movie m(file);
    ASSERT_EQ(m.error, 0);
    qt_media vm = qt_track_media(qt_movie_ind_track_type(m.movie, 1, qt_video_type));
    auto frames = mf::lines(mf::probe(file, "-select_streams v:0 -show_entries frame=best_effort_timestamp -of csv=p=0"));
    ASSERT_EQ(int32_t(frames.size()), qt_media_sample_count(vm));
    int64_t first = std::atoll(frames.front().c_str());
    for (size_t i = 0; i < frames.size(); ++i) {
        int32_t t = int32_t(std::atoll(frames[i].c_str()) - first);
        int32_t start = -1, duration = 0;
        EXPECT_EQ(qt_media_time_to_sample_num(vm, t, &start, &duration), int32_t(i + 1));
        EXPECT_EQ(start, t);
        EXPECT_GT(duration, 0);
        EXPECT_EQ(qt_media_time_to_sample_num(vm, t + duration - 1, nullptr, nullptr), int32_t(i + 1));
        int32_t back = -1, back_duration = 0;
        EXPECT_EQ(qt_media_sample_num_to_time(vm, int32_t(i + 1), &back, &back_duration), 0);
        EXPECT_EQ(back, t);
        if (i > 0) {
            EXPECT_EQ(qt_media_time_to_sample_num(vm, t - 1, nullptr, nullptr), int32_t(i));
        }
    }
    // Past the last picture there is no sample, and sample numbers 0 and n + 1 do not exist.
    EXPECT_EQ(qt_media_time_to_sample_num(vm, qt_media_duration(vm), nullptr, nullptr), 0);
    EXPECT_EQ(qt_get_movies_error(), qt_err_invalid_time);
    int32_t t, d;
    EXPECT_EQ(qt_media_sample_num_to_time(vm, 0, &t, &d), qt_err_invalid_sample_num);
    EXPECT_EQ(qt_media_sample_num_to_time(vm, qt_media_sample_count(vm) + 1, &t, &d), qt_err_invalid_sample_num);
}

// Every picture decoded one after another equals what ffmpeg decodes.
TEST_P(movie_kinds_test, decoded_pictures_equal_ffmpeg)
{
    const mf::movie_kind& kind = GetParam();
    zt::fs::path file = mf::make_movie(dir, kind.name, kind.ffmpeg);
    open_movie m(file);
    ASSERT_EQ(m.error, 0);
    qt_media vm = qt_track_media(qt_movie_ind_track_type(m.movie, 1, qt_video_type));
    std::vector<uint8_t> expected = mf::ffmpeg_argb(dir, file);
    const size_t frame_bytes = 64 * 48 * 4;
    ASSERT_EQ(expected.size(), frame_bytes * size_t(qt_media_sample_count(vm)));
    // In order, then backwards (each a seek), then one far jump.
    std::vector<int32_t> order;
    for (int32_t n = 1; n <= qt_media_sample_count(vm); ++n) order.push_back(n);
    for (int32_t n = qt_media_sample_count(vm); n >= 1; n -= 3) order.push_back(n);
    order.push_back(2);
    order.push_back(14);
    for (int32_t n : order) {
        std::vector<uint8_t> pixels;
        int32_t w = 0, h = 0;
        ASSERT_EQ(qt_decode_sample_argb(vm, n, &pixels, &w, &h), 0) << "sample " << n;
        ASSERT_EQ(w, 64);
        ASSERT_EQ(h, 48);
        double psnr = mf::psnr_argb(pixels.data(), expected.data() + frame_bytes * size_t(n - 1), 64 * 48);
        EXPECT_GT(psnr, 50) << "sample " << n;
    }
}

// Sound read in one-second steps equals ffmpeg's sample for sample (linear PCM sources).
TEST_P(movie_kinds_test, sound_in_one_second_steps_equals_ffmpeg)
{
    const mf::movie_kind& kind = GetParam();
    zt::fs::path file = mf::make_movie(dir, kind.name, kind.ffmpeg, "testsrc=size=64x48:rate=10", "3.5");
    open_movie m(file);
    ASSERT_EQ(m.error, 0);
    std::vector<int16_t> expected = mf::ffmpeg_s16(dir, file, kind.channels);
    qt_sound_converter conv = nullptr;
    ASSERT_EQ(qt_sound_converter_open(int16_t(kind.channels), 22050u << 16, &conv), 0);
    int32_t scale = qt_movie_time_scale(m.movie);
    int32_t duration = qt_movie_duration(m.movie);
    std::vector<int16_t> got;
    for (int32_t start = 0; start < duration; start += scale) {
        std::vector<int16_t> chunk;
        int32_t frames = 0;
        int32_t length = std::min(scale, duration - start);
        ASSERT_EQ(qt_sound_converter_read(conv, m.movie, start, length, &chunk, &frames), 0) << start;
        ASSERT_EQ(chunk.size(), size_t(frames) * kind.channels);
        got.insert(got.end(), chunk.begin(), chunk.end());
    }
    qt_sound_converter_close(conv);
    if (kind.pcm) {
        ASSERT_EQ(got.size(), expected.size());
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i) differ += got[i] != expected[i];
        EXPECT_EQ(differ, 0u);
    } else {
        // Compressed sound: the same length within a packet, and sound, not silence.
        EXPECT_NEAR(double(got.size()), double(expected.size()), 2048.0 * kind.channels);
        int peak = 0;
        for (int16_t s : got) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 5000);
    }
}

INSTANTIATE_TEST_SUITE_P(kinds, movie_kinds_test, ::testing::ValuesIn(mf::movie_kinds()),
                         [](const ::testing::TestParamInfo<mf::movie_kind>& info) {
                             std::string n = info.param.name;
                             for (char& c : n) {
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return n;
                         });

// The picture at an in point is the one ffmpeg's accurate seek gives.
TEST(qt_movie_pict, picture_at_in_point_equals_ffmpeg_seek)
{
    zt::temp_dir dir;
    zt::fs::path file = mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 3 -an");
    open_movie m(file);
    ASSERT_EQ(m.error, 0);
    int32_t scale = qt_movie_time_scale(m.movie);
    for (const char* at : {"0.5", "0.7", "1.4"}) {
        std::vector<uint8_t> expected = mf::ffmpeg_argb(dir, file, std::string("-ss ") + at, "-frames:v 1");
        ASSERT_EQ(expected.size(), 64u * 48 * 4);
        qt_rect bounds{0, 0, 48, 64};
        qt_gworld world = nullptr;
        ASSERT_EQ(qt_new_gworld(&world, 32, &bounds, nullptr, 0), 0);
        qt_picture pict = qt_get_movie_pict(m.movie, int32_t(std::atof(at) * scale + 0.5));
        ASSERT_NE(pict, nullptr);
        EXPECT_EQ(qt_picture_frame(pict).right, 64);
        qt_gworld saved = qt_get_gworld();
        qt_set_gworld(world);
        qt_draw_picture(pict, bounds);
        qt_set_gworld(saved);
        qt_kill_picture(pict);
        std::vector<uint8_t> drawn;
        for (int y = 0; y < 48; ++y) {
            const uint8_t* row = qt_gworld_base(world) + y * (qt_gworld_row_bytes_raw(world) & 0x3FFF);
            drawn.insert(drawn.end(), row, row + 64 * 4);
        }
        EXPECT_GT(mf::psnr_argb(drawn.data(), expected.data(), 64 * 48), 50) << at;
        qt_dispose_gworld(world);
    }
    // The movie's end shows the last picture; past it there is none.
    qt_picture last = qt_get_movie_pict(m.movie, qt_movie_duration(m.movie));
    EXPECT_NE(last, nullptr);
    qt_kill_picture(last);
    EXPECT_EQ(qt_get_movie_pict(m.movie, qt_movie_duration(m.movie) + 1), nullptr);
    EXPECT_EQ(qt_get_movies_error(), qt_err_invalid_time);
}

// Track-to-media time follows the edit list: an empty edit first delays the media.
TEST(qt_movie_edits, empty_edit_delays_the_media)
{
    zt::temp_dir dir;
    zt::fs::path plain = mf::make_video_only(dir, "plain.mov", "-c:v mjpeg");
    zt::fs::path delayed = dir / "delayed.mov";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -itsoffset 0.5 -i " + mf::q(plain) + " -c copy " + mf::q(delayed)), 0);
    open_movie m(delayed);
    ASSERT_EQ(m.error, 0);
    qt_track track = qt_movie_ind_track_type(m.movie, 1, qt_video_type);
    std::vector<qt_edit> edits = qt_track_edits(track);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].media_time, -1);
    int32_t scale = qt_movie_time_scale(m.movie);
    EXPECT_EQ(qt_track_offset(track), scale / 2);
    EXPECT_EQ(qt_track_time_to_media_time(track, scale / 2 - 1), -1);
    EXPECT_EQ(qt_track_time_to_media_time(track, scale / 2), 0);
    EXPECT_NEAR(double(qt_track_duration(track)) / scale, 1.5, 0.01);
    // In the empty edit the picture is blank but present.
    qt_picture blank = qt_get_movie_pict(m.movie, 0);
    ASSERT_NE(blank, nullptr);
    qt_kill_picture(blank);
}

struct bad_case {
    const char* what;
    int16_t open_error;  // 0 when the movie opens
};

// Bad files give clear errors and nothing past the data is read.
TEST(qt_movie_bad_input, missing_and_foreign_files)
{
    zt::temp_dir dir;
    qt_movie movie = nullptr;
    EXPECT_EQ(qt_open_movie((dir / "none.mov").c_str(), &movie), tb_err_fnf);
    EXPECT_EQ(movie, nullptr);
    zt::write_text(dir / "text.mov", "this is not a movie at all\n");
    EXPECT_EQ(qt_open_movie((dir / "text.mov").c_str(), &movie), qt_err_no_movie_found);
    EXPECT_STRNE(qt_get_movies_error_text(), "");
    EXPECT_EQ(qt_open_movie(dir.path().c_str(), &movie), qt_err_no_movie_found);
}

TEST(qt_movie_bad_input, truncated_movie)
{
    zt::temp_dir dir;
    // The movie header at the front: cutting the file leaves a table pointing past its end.
    zt::fs::path front = mf::make_movie(dir, "front.mov", "-c:v mjpeg -c:a pcm_s16be -movflags faststart");
    auto bytes = zt::read_file(front);
    bytes.resize(bytes.size() / 2);
    zt::write_file(dir / "cut_front.mov", bytes);
    qt_movie movie = nullptr;
    EXPECT_EQ(qt_open_movie((dir / "cut_front.mov").c_str(), &movie), qt_err_invalid_sample_table);
    EXPECT_NE(std::string(qt_get_movies_error_text()).find("past the end"), std::string::npos);
    // The movie header at the end: cutting the file loses it.
    zt::fs::path back = mf::make_movie(dir, "back.mov", "-c:v mjpeg -c:a pcm_s16be");
    bytes = zt::read_file(back);
    bytes.resize(bytes.size() - 200);
    zt::write_file(dir / "cut_back.mov", bytes);
    EXPECT_EQ(qt_open_movie((dir / "cut_back.mov").c_str(), &movie), qt_err_no_movie_found);
    EXPECT_EQ(movie, nullptr);
}

// A Matroska or WebM file cut short (a download that stopped) is refused: its demuxer reads
// the clusters left and ends quietly, which would make a shorter movie. A finished file with
// bytes after its segment, and one whose segment size was left open by a recorder, open.
TEST(qt_movie_bad_input, a_matroska_file_cut_short)
{
    zt::temp_dir dir;
    for (const char* name : {"whole.mkv", "whole.webm"}) {
        const std::string codecs = std::string(name).ends_with(".webm") ? "-c:v libvpx -deadline realtime -c:a libopus"
                                                                         : "-c:v mjpeg -c:a pcm_s16le";
        const zt::fs::path whole = mf::make_movie(dir, name, codecs, "testsrc=size=64x48:rate=10", "3", 48000);
        const auto bytes = zt::read_file(whole);
        qt_movie movie = nullptr;
        ASSERT_EQ(qt_open_movie(whole.c_str(), &movie), 0) << name;
        qt_dispose_movie(movie);
        for (size_t keep : {bytes.size() * 7 / 10, bytes.size() - 1}) {
            zt::write_file(dir / "cut.mkv", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(keep)));
            EXPECT_EQ(qt_open_movie((dir / "cut.mkv").c_str(), &movie), qt_err_invalid_sample_table) << name << " " << keep;
            EXPECT_EQ(movie, nullptr);
            EXPECT_NE(std::string(qt_get_movies_error_text()).find("past the end"), std::string::npos);
        }
        auto longer = bytes;
        longer.insert(longer.end(), 100, uint8_t(0));
        zt::write_file(dir / "longer.mkv", longer);
        ASSERT_EQ(qt_open_movie((dir / "longer.mkv").c_str(), &movie), 0) << name;
        qt_dispose_movie(movie);
    }
    // Written to a pipe, the muxer cannot go back: the segment's size stays unknown.
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10:duration=2 -c:v mjpeg -f matroska - > " +
                      mf::q(dir / "piped.mkv")),
              0);
    qt_movie movie = nullptr;
    ASSERT_EQ(qt_open_movie((dir / "piped.mkv").c_str(), &movie), 0);
    qt_dispose_movie(movie);
}

// A time table of size 0 runs to the end of its parent and hides the sample tables after it:
// the demuxer keeps the track but finds no samples. The open fails rather than handing back a
// movie whose track silently reads as empty.
TEST(qt_movie_bad_input, a_track_with_a_duration_and_no_readable_samples)
{
    zt::temp_dir dir;
    zt::fs::path good = mf::make_movie(dir, "good.mov", "-c:v mjpeg -c:a pcm_s16be");
    auto bytes = zt::read_file(good);
    const char name[] = {'s', 't', 't', 's'};
    auto at = std::search(bytes.begin(), bytes.end(), name, name + 4);
    ASSERT_NE(at, bytes.end());
    std::fill(at - 4, at, uint8_t(0));
    zt::write_file(dir / "no_times.mov", bytes);
    qt_movie movie = nullptr;
    EXPECT_EQ(qt_open_movie((dir / "no_times.mov").c_str(), &movie), qt_err_invalid_sample_table);
    EXPECT_EQ(movie, nullptr);
    EXPECT_NE(std::string(qt_get_movies_error_text()).find("sample table cannot be read"), std::string::npos);
}

TEST(qt_movie_bad_input, no_video_and_no_sound)
{
    zt::temp_dir dir;
    open_movie sound_only(mf::make_sound_only(dir, "sound.mov", "-c:a pcm_s16le"));
    ASSERT_EQ(sound_only.error, 0);
    EXPECT_EQ(qt_get_movie_pict(sound_only.movie, 0), nullptr);
    EXPECT_EQ(qt_get_movies_error(), qt_err_no_video_track);
    EXPECT_EQ(qt_movie_box(sound_only.movie).right, 0);

    open_movie video_only(mf::make_video_only(dir, "video.mov", "-c:v mjpeg"));
    ASSERT_EQ(video_only.error, 0);
    qt_sound_converter conv = nullptr;
    ASSERT_EQ(qt_sound_converter_open(2, 44100u << 16, &conv), 0);
    EXPECT_EQ(qt_sound_converter_bind(conv, video_only.movie), qt_err_no_sound_track);
    std::vector<int16_t> chunk;
    int32_t frames = 3;
    EXPECT_EQ(qt_sound_converter_read(conv, video_only.movie, 0, 100, &chunk, &frames), qt_err_no_sound_track);
    EXPECT_EQ(frames, 0);
    // The same converter then takes another movie's sound.
    EXPECT_EQ(qt_sound_converter_read(conv, sound_only.movie, 0, 100, &chunk, &frames), 0);
    EXPECT_GT(frames, 0);
    qt_sound_converter_close(conv);
}

// A compression type no decoder knows: the movie opens, its pictures cannot be had.
TEST(qt_movie_bad_input, unknown_compression)
{
    zt::temp_dir dir;
    zt::fs::path file = mf::make_video_only(dir, "cvid.mov", "-c:v cinepak");
    auto bytes = zt::read_file(file);
    size_t patched = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (bytes[i] == 'c' && bytes[i + 1] == 'v' && bytes[i + 2] == 'i' && bytes[i + 3] == 'd') {
            bytes[i] = 'z'; bytes[i + 1] = 'z'; bytes[i + 2] = 'z'; bytes[i + 3] = 'z';
            ++patched;
        }
    }
    ASSERT_GT(patched, 0u);
    zt::write_file(dir / "zzzz.mov", bytes);
    open_movie m(dir / "zzzz.mov");
    ASSERT_EQ(m.error, 0);
    qt_media vm = qt_track_media(qt_movie_ind_track_type(m.movie, 1, qt_video_type));
    ASSERT_NE(vm, nullptr);
    std::vector<uint8_t> pixels;
    int32_t w, h;
    EXPECT_EQ(qt_decode_sample_argb(vm, 1, &pixels, &w, &h), qt_err_no_codec);
    EXPECT_NE(std::string(qt_get_movies_error_text()).find("zzzz"), std::string::npos);
    EXPECT_FALSE(qt_find_component(qt_decompressor_type, tb_fourcc("zzzz"), 0));
    EXPECT_TRUE(qt_find_component(qt_decompressor_type, tb_fourcc("cvid"), 0));
}

// An AVI's video codes come through as the file names them, with the codec's set-up bytes
// kept beside the description (WMV8 cannot be decoded without its four; FFV1 keeps none in an AVI).
TEST(qt_movie_avi, codes_and_set_up_bytes_of_avi_video)
{
    const struct {
        const char* file;
        const char* options;  // ffmpeg's, or a GStreamer encoder when `gst`
        bool gst;
        tb_ostype code;
        size_t extra;
    } rows[] = {
        {"wmv2.avi", "-c:v wmv2", false, tb_fourcc("WMV2"), 4},
        {"wmv1.avi", "-c:v wmv1", false, tb_fourcc("WMV1"), 0},
        {"ffv1.avi", "-c:v ffv1", false, tb_fourcc("FFV1"), 0},
        {"mjpg.avi", "-c:v mjpeg", false, tb_fourcc("jpeg"), 0},
        {"gst_wmv2.avi", "avenc_wmv2", true, tb_fourcc("WMV2"), 4},
    };
    zt::temp_dir dir;
    for (const auto& r : rows) {
        zt::fs::path file = dir / r.file;
        if (r.gst) {
            if (zt::run(std::string("gst-inspect-1.0 ") + r.options + " >/dev/null 2>&1") != 0)
                continue;  // GStreamer or its encoder is not installed
            ASSERT_EQ(zt::run("gst-launch-1.0 -q videotestsrc num-buffers=10 ! video/x-raw,width=64,height=48 ! "
                              "videoconvert ! " + std::string(r.options) + " ! avimux ! filesink location=" +
                              mf::q(file)),
                      0);
        } else {
            file = mf::make_video_only(dir, r.file, r.options);
        }
        open_movie m(file);
        ASSERT_EQ(m.error, 0) << r.file;
        qt_media vm = qt_track_media(qt_movie_ind_track_type(m.movie, 1, qt_video_type));
        std::vector<uint8_t> bytes;
        qt_image_description d{};
        ASSERT_EQ(qt_media_sample_description(vm, 1, &bytes), 0) << r.file;
        ASSERT_TRUE(qt_parse_image_description(bytes, &d));
        EXPECT_EQ(d.codec_type, r.code) << r.file;
        EXPECT_EQ(qt_media_codec_extra(vm).size(), r.extra) << r.file;
    }
}

// A bitmap header claiming 4 GB of set-up bytes opens as a movie whose set-up bytes lie
// within the file, or fails to open; it never allocates what it claims.
TEST(qt_movie_avi, a_huge_set_up_size_stays_within_the_file)
{
    zt::temp_dir dir;
    std::vector<uint8_t> bytes = zt::read_file(mf::make_video_only(dir, "wmv2.avi", "-c:v wmv2"));
    const std::string tag = "strf";
    auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    ASSERT_NE(at, bytes.end());
    const size_t header = size_t(at - bytes.begin()) + 8;  // the bitmap header's own size field
    for (size_t i = 0; i < 4; ++i)
        bytes[header + i] = 0xFF;
    zt::write_file(dir / "huge.avi", bytes);
    open_movie m(dir / "huge.avi");
    if (m.error == 0) {
        qt_media vm = qt_track_media(qt_movie_ind_track_type(m.movie, 1, qt_video_type));
        EXPECT_LT(qt_media_codec_extra(vm).size(), bytes.size());
    }
}

// Damaged compressed data never crashes; every sample gives a picture or an error.
TEST(qt_movie_bad_input, damaged_samples)
{
    zt::temp_dir dir;
    zt::fs::path file = mf::make_movie(dir, "damaged.mov", "-c:v mjpeg -c:a adpcm_ima_qt -movflags faststart");
    auto bytes = zt::read_file(file);
    // Scribble over the middle of the sample data.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 3000 && i < bytes.size(); i += 7) bytes[i] ^= 0x5A;
    zt::write_file(dir / "scribbled.mov", bytes);
    open_movie m(dir / "scribbled.mov");
    ASSERT_EQ(m.error, 0);
    qt_media vm = qt_track_media(qt_movie_ind_track_type(m.movie, 1, qt_video_type));
    for (int32_t n = 1; n <= qt_media_sample_count(vm); ++n) {
        std::vector<uint8_t> pixels;
        int32_t w, h;
        int16_t err = qt_decode_sample_argb(vm, n, &pixels, &w, &h);
        if (err == 0) {
            EXPECT_EQ(pixels.size(), size_t(w) * h * 4);
        }
    }
    qt_sound_converter conv = nullptr;
    ASSERT_EQ(qt_sound_converter_open(1, 22050u << 16, &conv), 0);
    std::vector<int16_t> chunk;
    int32_t frames;
    qt_sound_converter_read(conv, m.movie, 0, qt_movie_duration(m.movie), &chunk, &frames);
    qt_sound_converter_close(conv);
}

// Sound spans outside the movie fail as the movie toolbox fails them.
TEST(qt_sound, spans_outside_the_movie)
{
    zt::temp_dir dir;
    open_movie m(mf::make_movie(dir, "s.mov", "-c:v mjpeg -c:a pcm_s16be -ac 2"));
    ASSERT_EQ(m.error, 0);
    qt_sound_converter conv = nullptr;
    ASSERT_EQ(qt_sound_converter_open(2, 22050u << 16, &conv), 0);
    int32_t duration = qt_movie_duration(m.movie);
    std::vector<int16_t> chunk;
    int32_t frames = 7;
    EXPECT_EQ(qt_sound_converter_read(conv, m.movie, duration - 10, 11, &chunk, &frames), qt_err_invalid_time);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(qt_sound_converter_read(conv, m.movie, -1, 10, &chunk, &frames), qt_err_invalid_time);
    EXPECT_EQ(qt_sound_converter_read(conv, m.movie, duration - 10, 10, &chunk, &frames), 0);
    EXPECT_GT(frames, 0);
    qt_sound_converter_close(conv);
    EXPECT_EQ(qt_sound_converter_open(3, 22050u << 16, &conv), tb_err_param);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
