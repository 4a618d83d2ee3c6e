// The Windows Media writer's own session: the order of its steps, whole files from pictures
// and sound read back by ffprobe and ffmpeg, script commands, metadata and markers.
#include "output/asf_real/winmedia.h"
#include "platform/support/support_encode.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int32_t fourcc(const char (&s)[5])
{
    return int32_t(uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
                   uint32_t(uint8_t(s[3])) << 24);
}

wm_audio_profile sound(int32_t rate, int32_t bit_rate, int32_t channels)
{
    return {bit_rate, 353, rate, channels, 16};
}

wm_video_stream picture(const char (&codec)[5], int32_t width, int32_t height, int32_t bit_rate)
{
    return {fourcc(codec), bit_rate, height, width, 150000, 0, 1, 4, 3000};
}

// The steps the writer module takes before the first sample.
int32_t open_writer(const std::string& path, const wm_audio_profile& a, const int32_t* script,
                    const std::vector<wm_video_stream>& v)
{
    winmedia_init_session();
    winmedia_set_num_bitrates(int32_t(v.size()));
    winmedia_set_has_video(v.empty() ? 0 : 1);
    if (int32_t s = winmedia_GenerateProfile(&a, script, v.empty() ? nullptr : v.data(), int32_t(v.size())))
        return s;
    if (int32_t s = winmedia_create_writer())
        return s;
    if (int32_t s = winmedia_set_profile())
        return s;
    if (int32_t s = winmedia_get_media_props())
        return s;
    if (int32_t s = winmedia_set_filename(path.c_str()))
        return s;
    if (winmedia_config_audio(&a) || winmedia_audio_start() < 0)
        return -1;
    if (!v.empty() && (winmedia_config_video(v.data()) || winmedia_video_start() < 0))
        return -1;
    if (script && winmedia_config_script())
        return -1;
    return winmedia_begin_writing();
}

// A moving gradient, B, G, R, A bottom-up.
std::vector<uint8_t> frame(int32_t width, int32_t height, int32_t n)
{
    std::vector<uint8_t> p(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* px = &p[(size_t(y) * width + x) * 4];
            px[0] = uint8_t(x * 2 + n * 3);
            px[1] = uint8_t(y * 2);
            px[2] = uint8_t((x + y + n * 5) & 0xFF);
            px[3] = 255;
        }
    return p;
}

std::vector<int16_t> tone(int32_t rate, int32_t channels, int32_t second)
{
    std::vector<int16_t> s(size_t(rate) * channels);
    for (int32_t i = 0; i < rate; ++i)
        for (int32_t c = 0; c < channels; ++c)
            s[size_t(i) * channels + c] =
                int16_t(8000 * std::sin(2 * M_PI * (440 + 220 * c) * (double(second) + double(i) / rate)));
    return s;
}

std::string probe(const zt::fs::path& file, const std::string& what)
{
    std::string out;
    zt::run("ffprobe -v error " + what + " -of csv=p=0 '" + file.string() + "'", &out);
    return out;
}

}  // namespace

// Three seconds of WMV1 at two rates with Windows Media Audio: both video streams decode, the
// sound plays three seconds, the script stream holds its commands, and the editor's texts and
// markers read back.
TEST(winmedia_test, writes_a_file_that_ffmpeg_reads_with_its_commands_texts_and_markers)
{
    if (!zt::have_program("ffprobe"))
        GTEST_SKIP() << "ffprobe is needed";
    zt::temp_dir dir;
    const zt::fs::path out = dir / "clip.wmv";
    const int32_t script = 2048;
    const std::vector<wm_video_stream> v{picture("WMV1", 160, 120, 24576), picture("WMV1", 160, 120, 73728)};
    ASSERT_EQ(open_writer(out.string(), sound(44100, 64000, 2), &script, v), 0) << winmedia_last_error();
    for (int32_t second = 0; second < 3; ++second) {
        for (int32_t f = 0; f < 15; ++f) {
            const std::vector<uint8_t> p = frame(160, 120, second * 15 + f);
            ASSERT_EQ(winmedia_write_video_sample(p.data(), int32_t(p.size()), 150000), 0) << winmedia_last_error();
            if (second == 1 && f == 0) {
                const std::u16string url = u"page.html&&main";
                ASSERT_EQ(winmedia_write_event(7, url.c_str(), 0, 1000, int32_t(2 * (url.size() + 1))), 0);
            }
        }
        const std::vector<int16_t> s = tone(44100, 2, second);
        ASSERT_EQ(winmedia_write_audio_sample(s.data(), int32_t(s.size() * 2)), 0) << winmedia_last_error();
    }
    ASSERT_EQ(winmedia_end_writing(), 0) << winmedia_last_error();
    ASSERT_EQ(winmedia_add_indexer(), 0) << winmedia_last_error();
    const auto before = zt::fs::file_size(out);
    ASSERT_EQ(winmedia_get_editor(), 0);
    const std::u16string title = u"Caf\u00e9 \u2605", album = u"Album";
    EXPECT_EQ(winmedia_write_metadata(2, title.c_str(), int32_t(2 * (title.size() + 1))), 0);
    EXPECT_EQ(winmedia_write_metadata(6, album.c_str(), int32_t(2 * (album.size() + 1))), 0);
    EXPECT_EQ(winmedia_add_marker(u"One", 0), 0);
    EXPECT_EQ(winmedia_add_marker(u"Two", 20000000), 0);
    ASSERT_EQ(winmedia_release_editor(), 0) << winmedia_last_error();
    // The header's reserve took the texts and markers: saved in place.
    EXPECT_EQ(zt::fs::file_size(out), before);
    winmedia_close_session();

    EXPECT_EQ(probe(out, "-show_entries stream=codec_name,width,height"), "wmav2\nwmv1,160,120\nwmv1,160,120\nunknown\n");
    // The higher target rate gives the larger stream (three seconds are too short for the
    // rate control to settle on its target).
    std::vector<double> rates;
    for (const char* stream : {"v:0", "v:1"}) {
        std::string bytes;
        zt::run("ffprobe -v error -select_streams " + std::string(stream) + " -show_entries packet=size -of csv=p=0 '" +
                    out.string() + "' | awk '{s+=$1} END {print s+0}'",
                &bytes);
        rates.push_back(std::stod(bytes) * 8 / 3);
    }
    EXPECT_GT(rates[1], 1.5 * rates[0]);
    std::string errors;
    zt::run("ffmpeg -v error -i '" + out.string() + "' -map 0:a -map 0:v:0 -map 0:v:1 -f null - 2>&1", &errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(probe(out, "-show_entries chapter=start_time,end_time:chapter_tags=title"),
              "0.000000,2.000000,One\n2.000000,3.000000,Two\n");
    const std::string tags = probe(out, "-show_entries format_tags=title,album");
    EXPECT_NE(tags.find("Caf\xC3\xA9 \xE2\x98\x85"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Album"), std::string::npos) << tags;
    std::string duration;
    zt::run("ffmpeg -v error -i '" + out.string() + "' -map 0:a -f s16le - | wc -c", &duration);
    EXPECT_NEAR(std::stod(duration) / (44100 * 4), 3.0, 0.1);
}

// Steps out of their order fail and say so; a fresh session answers every query false.
TEST(winmedia_test, steps_out_of_order_fail)
{
    winmedia_init_session();
    EXPECT_FALSE(winmedia_has_profile());
    EXPECT_FALSE(winmedia_writing());
    EXPECT_LT(winmedia_create_writer(), 0);
    EXPECT_LT(winmedia_begin_writing(), 0);
    EXPECT_LT(winmedia_end_writing(), 0);
    EXPECT_LT(winmedia_get_editor(), 0);
    char text[128];
    winmedia_get_err_str(text);
    EXPECT_NE(std::string(text).find("out of order"), std::string::npos);
    const wm_audio_profile low = sound(8000, 8000, 1);
    EXPECT_EQ(winmedia_GenerateProfile(&low, nullptr, nullptr, 0), wm_status_audio_codec);
    const wm_audio_profile ok = sound(44100, 64000, 2);
    const wm_video_stream screen = picture("MSS1", 160, 120, 100000);
    EXPECT_EQ(winmedia_GenerateProfile(&ok, nullptr, &screen, 1), wm_status_video_codec);
    EXPECT_FALSE(winmedia_has_profile());
    winmedia_close_session();
}

// Noise at a high rate makes key frames far over 64 KiB: every packet the encoder made,
// cut over many data packets, reads back as the encoder made it.
TEST(winmedia_test, the_encoders_own_packets_arrive_whole)
{
    if (!zt::have_program("ffprobe"))
        GTEST_SKIP() << "ffprobe is needed";
    zt::temp_dir dir;
    const zt::fs::path out = dir / "noise.wmv";
    wm_video_stream v = picture("WMV1", 640, 480, 40000000);
    std::vector<std::vector<uint8_t>> frames;
    uint32_t seed = 1;
    for (int n = 0; n < 6; ++n) {
        std::vector<uint8_t> p(640 * 480 * 4);
        for (uint8_t& b : p)
            b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
        frames.push_back(std::move(p));
    }
    // The encoder alone, with the same set-up, for the packets it makes.
    support_video_setup setup;
    setup.fourcc = uint32_t(v.fourcc);
    setup.width = 640;
    setup.height = 480;
    setup.fps = 15;
    setup.bit_rate = v.bit_rate;
    setup.key_interval = 15;
    std::string why;
    support_video_encoder* e = support_video_encoder_open(setup, &why);
    ASSERT_NE(e, nullptr) << why;
    std::vector<support_packet> packets;
    for (const auto& f : frames)
        ASSERT_TRUE(support_video_encode(e, f.data(), 640 * 4, &packets));
    ASSERT_TRUE(support_video_flush(e, &packets));
    support_video_encoder_close(e);
    ASSERT_GT(packets.front().data.size(), 65536u);

    ASSERT_EQ(open_writer(out.string(), sound(44100, 64000, 1), nullptr, {v}), 0) << winmedia_last_error();
    for (const auto& f : frames)
        ASSERT_EQ(winmedia_write_video_sample(f.data(), int32_t(f.size()), 150000), 0) << winmedia_last_error();
    const std::vector<int16_t> s = tone(44100, 1, 0);
    ASSERT_EQ(winmedia_write_audio_sample(s.data(), 44100 / 2 * 2), 0);
    ASSERT_EQ(winmedia_end_writing(), 0) << winmedia_last_error();
    winmedia_close_session();
    std::string sizes;
    for (const support_packet& p : packets)
        sizes += std::to_string(p.data.size()) + "\n";
    EXPECT_EQ(probe(out, "-select_streams v:0 -show_entries packet=size"), sizes);
    // Byte for byte: the first packet's checksum against the encoder's.
    std::string dumped;
    zt::run("ffmpeg -v error -i '" + out.string() + "' -map 0:v:0 -c copy -frames:v 1 -f data - | md5sum", &dumped);
    zt::write_file(dir / "first.bin", packets.front().data);
    std::string made;
    zt::run("md5sum < '" + (dir / "first.bin").string() + "'", &made);
    EXPECT_EQ(dumped, made);
}

// Pictures given as full-range 4:2:0 planes come back as given once decoded and brought back
// to full range (a still picture at a generous rate, so only the codec's rounding is left):
// top row first, U and V in their places, the range converted. A missed range
// conversion, a flip or swapped chroma moves the samples by tens of levels.
TEST(winmedia_test, pictures_given_as_planes_come_back_as_given)
{
    zt::temp_dir dir;
    const zt::fs::path out = dir / "planes.wmv";
    wm_video_stream v = picture("WMV1", 320, 240, 8000000);
    const int32_t w = 320, h = 240;
    std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * h / 2), vv(u.size());
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            y[size_t(r) * w + c] = uint8_t(6 + c * 140 / w + r * 100 / h);
    for (int32_t r = 0; r < h / 2; ++r)
        for (int32_t c = 0; c < w / 2; ++c) {
            u[size_t(r) * (w / 2) + c] = uint8_t(40 + c * 170 / (w / 2));
            vv[size_t(r) * (w / 2) + c] = uint8_t(215 - r * 170 / (h / 2));
        }
    const uint8_t* planes[3] = {y.data(), u.data(), vv.data()};
    const int32_t strides[3] = {w, w / 2, w / 2};
    ASSERT_EQ(open_writer(out.string(), sound(44100, 64000, 1), nullptr, {v}), 0) << winmedia_last_error();
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(winmedia_write_video_planes(planes, strides, 150000), 0) << winmedia_last_error();
    const std::vector<int16_t> s = tone(44100, 1, 0);
    ASSERT_EQ(winmedia_write_audio_sample(s.data(), 44100 / 5 * 2), 0);
    ASSERT_EQ(winmedia_end_writing(), 0) << winmedia_last_error();
    winmedia_close_session();
    std::string decoded;
    ASSERT_EQ(zt::run("ffmpeg -v error -i '" + out.string() + "' -map 0:v:0 -f rawvideo -pix_fmt yuvj420p -", &decoded), 0);
    const size_t picture_bytes = y.size() + 2 * u.size();
    ASSERT_EQ(decoded.size(), 3 * picture_bytes);
    for (size_t f = 0; f < 3; ++f) {
        size_t at = f * picture_bytes;
        for (const std::vector<uint8_t>* plane : {&y, &u, &vv}) {
            double error = 0;
            int worst = 0;
            for (uint8_t value : *plane) {
                const int d = std::abs(int(uint8_t(decoded[at++])) - int(value));
                error += d;
                worst = std::max(worst, d);
            }
            SCOPED_TRACE("frame " + std::to_string(f));
            EXPECT_LT(error / double(plane->size()), 1.5);
            EXPECT_LE(worst, 8);
        }
    }
}

}  // namespace TEST_FILE_NAMESPACE
