// The AVI services on libavcodec: codec scans and questions, and real AVI and WAVE files
// written through them, read back by ffprobe and ffmpeg.
#include "platform/support/support_avi.h"

#include "platform/toolbox/tb_byte_order.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using zt::run;

// The scan and rate callbacks take no arguments and their lambdas capture nothing, so results
// travel through these globals. Tests clear the lists before use because the callbacks append.
std::vector<uint32_t> g_video_codes;
std::vector<int32_t> g_audio_tags;
std::vector<int32_t> g_rates;
// The scans refill these records for each codec, so a callback must copy what it needs before it
// returns. The video code is read at byte 8, the audio tag at byte 0.
uint8_t g_video_record[avi_video_info_size];
uint8_t g_audio_record[avi_audio_info_size];
int32_t g_rate_slot = 0;

// Packs the first character into the lowest byte, so cvid becomes 0x64697663. The string needs at
// least four characters.
uint32_t fcc(const char* s) { return get_le32(reinterpret_cast<const uint8_t*>(s)); }

// A 40-byte Windows bitmap header, with unset fields left at zero. The image size adds no row
// padding, which holds for 32-bit pixels as their rows are whole multiples of four bytes: 64 x 48
// gives 12,288.
std::vector<uint8_t> bitmap_header(int32_t width, int32_t height, int16_t bits)
{
    std::vector<uint8_t> h(40, 0);
    put_le32(&h[0], 40);
    put_le32(&h[4], uint32_t(width));
    put_le32(&h[8], uint32_t(height));
    put_le16(&h[12], 1);
    put_le16(&h[14], uint16_t(bits));
    put_le32(&h[20], uint32_t(width * height * bits / 8));
    return h;
}

// Prints one line per stream with its fields as key=value joined by bars. Counting frames makes
// ffprobe decode them.
std::string probe(const std::string& path, const std::string& entries)
{
    std::string out;
    run("ffprobe -v error -count_frames -show_entries " + entries + " -of compact=p=0:nk=0 '" + path + "'", &out);
    return out;
}


}  // namespace

TEST(support_avi_test, scans_report_each_installed_codec_once_with_its_record)
{
    g_video_codes.clear();
    g_audio_tags.clear();
    // The callback reads the same record that is passed as the last argument, so the two must stay
    // matched.
    const int32_t videos = AVI_codecs_video_scan([] { g_video_codes.push_back(get_le32(g_video_record + 8)); }, 1,
                                                 g_video_record);
    const int32_t audios = AVI_codecs_audio_scan(0, [] { g_audio_tags.push_back(int32_t(get_le32(g_audio_record))); },
                                                 g_audio_record);
    EXPECT_EQ(videos, int32_t(g_video_codes.size()));
    EXPECT_EQ(audios, int32_t(g_audio_tags.size()));
    // A set drops duplicates, so equal sizes mean that no code was reported twice.
    EXPECT_EQ(std::set<uint32_t>(g_video_codes.begin(), g_video_codes.end()).size(), g_video_codes.size());
    // What the encoders of this installation give: Cinepak and PCM are always there.
    EXPECT_NE(std::find(g_video_codes.begin(), g_video_codes.end(), fcc("cvid")), g_video_codes.end());
    EXPECT_NE(std::find(g_audio_tags.begin(), g_audio_tags.end(), 1), g_audio_tags.end());
    // The scan and the direct question have to agree that this codec is not offered.
    EXPECT_EQ(std::find(g_video_codes.begin(), g_video_codes.end(), fcc("XVID")), g_video_codes.end());
    EXPECT_EQ(AVI_vcompress_support_this_codec(fcc("XVID")), 0);
}

TEST(support_avi_test, sound_codec_questions)
{
    struct row {
        int32_t tag, bits, rate, channels;
        int32_t stereo, depth;
        std::vector<int32_t> rates;
        float ratio;
    };
    // PCM rates are plain products: 22050 x 16 x 2 is 705600. For tag 17, 22050 x 512 / 1017 is
    // cut to 11100 bytes a second, or 88800 bits, against 352800 uncompressed. An unknown tag
    // gives no rates and a ratio of 0.
    const row rows[] = {
        {1, 16, 22050, 2, 1, 1, {705600}, 1.0f},
        {1, 8, 11025, 1, 1, 1, {88200}, 1.0f},
        {17, 16, 22050, 1, 1, 1, {88800}, 352800.0f / 88800},  // 512-byte blocks of 1017 samples
        {7, 16, 8000, 1, 1, 1, {64000}, 2.0f},
        {9999, 16, 8000, 1, 0, 0, {}, 0.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.tag);
        EXPECT_EQ(AVI_acompress_supports_stereo(r.tag), r.stereo);
        EXPECT_EQ(AVI_acompress_supports_depth(r.tag, r.bits), r.depth);
        g_rates.clear();
        AVI_acompress_enum_datarate(r.tag, r.bits, r.rate, r.channels, [] { g_rates.push_back(g_rate_slot); },
                                    &g_rate_slot);
        EXPECT_EQ(g_rates, r.rates);
        EXPECT_NEAR(AVI_acompress_format_ratio(r.tag, r.bits, r.rate, r.channels), r.ratio, 0.01f);
    }
    // Tag 17 took 16-bit sound in the table above; 8-bit input is refused.
    EXPECT_EQ(AVI_acompress_supports_depth(17, 8), 0);
}

// For dimensions 0 means accepted, and the refusals differ: a width of 322, which is not a
// multiple of four, gives 1, a zero width gives 2, and a DV size that is no standard frame gives
// 3.
TEST(support_avi_test, dimension_and_depth_checks)
{
    EXPECT_EQ(AVI_vcompress_codec_check_dimensions(fcc("cvid"), 320, 240, 24), 0);
    EXPECT_EQ(AVI_vcompress_codec_check_dimensions(fcc("MSVC"), 322, 240, 16), 1);
    EXPECT_EQ(AVI_vcompress_codec_check_dimensions(fcc("cvid"), 0, 240, 24), 2);
    EXPECT_EQ(AVI_vcompress_codec_check_dimensions(fcc("dvsd"), 320, 240, 24), 3);
    EXPECT_EQ(AVI_vcompress_codec_check_dimensions(fcc("dvsd"), 720, 576, 24), 0);
    EXPECT_EQ(AVI_vcompress_codec_check_bit_depth(fcc("cvid"), 8), 0);
    EXPECT_EQ(AVI_vcompress_codec_check_bit_depth(fcc("cvid"), 32), 1);
}

// Ten 32-bit frames and 1.5 s of a tone in IMA ADPCM: the AVI holds both streams and the WAVE
// file's facts describe what was written.
TEST(support_avi_test, writes_an_avi_and_its_wave_file)
{
    zt::temp_dir dir;
    const std::string avi = (dir / "out.avi").string();
    const std::string wav = (dir / "sound.wav").string();
    const int32_t w = 64, h = 48;
    // Setup is given this buffer once and the frame calls take no pixels, so each frame is drawn
    // into the same memory. The vector must not be resized in between.
    std::vector<uint8_t> pixels(size_t(w * h * 4));
    const std::vector<uint8_t> header = bitmap_header(w, h, 32);
    ASSERT_EQ(AVI_media_out_create(0, fcc("MJPG"), avi.c_str(), 1), 1);
    // The output must have been created first; setup then joins the encoder to the same slot, 0.
    ASSERT_EQ(AVI_vcompress_setup(0, header.data(), pixels.data(), 24, 5, 10.0f, 800, 600, 600, 0, 0, 0, nullptr, 0), 1);
    const int32_t rate = 22050;
    ASSERT_EQ(AVI_acompress_setup(0, 16, rate, 1, 1, 17, 0, 10.0f, 600, 900, 1, 0, wav.c_str()), 1);
    EXPECT_NEAR(AVI_acompress_compression_ratio(0), 352800.0f / 88800, 0.01f);
    std::vector<int16_t> second(rate);
    int32_t more = 0;
    for (int32_t s = 0; s < 2; ++s) {
        for (int32_t f = 0; f < 5; ++f) {
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = uint8_t(i * 3 + (s * 5 + f) * 20);
            ASSERT_EQ(AVI_vcompress_sequence_frame(0, 32, 0), 1);
            EXPECT_GT(AVI_vcompress_sequence_frame_size(0), 0);
            int32_t bits = 0;
            std::vector<uint8_t> back(pixels.size());
            // The frame just compressed is decoded before it is written, and comes back at the 32
            // bits it was given in.
            ASSERT_EQ(AVI_decompress_sequence_frame(0, back.data(), &bits), 1);
            EXPECT_EQ(bits, 32);
            ASSERT_EQ(AVI_video_out_write_frame(0), 1);
        }
        // The phase counts from the start of the whole sound, so the tone runs on smoothly from
        // one second to the next.
        for (int32_t i = 0; i < rate; ++i)
            second[size_t(i)] = int16_t(8000 * std::sin(2 * M_PI * 440 * (s * rate + i) / rate));
        // 16-bit mono takes two bytes a sample, so this many bytes is 22,050 samples first and
        // 11,025 after, 33,075 in all.
        const int32_t bytes = s == 0 ? rate * 2 : rate;  // the last half second
        ASSERT_EQ(AVI_acompress_compress(0, second.data(), s, bytes, &more), 1);
        ASSERT_EQ(AVI_acompress_out_write(0), 1);
    }
    EXPECT_EQ(more, 1);  // a partial block is still held
    // No data and a length of 0 flush the encoder. After 32 full blocks of 1,017 samples, 531 were
    // still waiting, and they go out in a last block.
    ASSERT_EQ(AVI_acompress_compress(0, nullptr, 2, 0, &more), 1);
    EXPECT_EQ(more, 0);
    ASSERT_EQ(AVI_acompress_out_write(0), 1);
    EXPECT_GT(AVI_acompress_out_write_size(0), 0);
    // The encoders and streams are closed before the file is finished.
    ASSERT_EQ(AVI_vcompress_teardown(), 1);
    ASSERT_EQ(AVI_acompress_close(0), 1);
    ASSERT_EQ(AVI_video_out_close(0), 1);
    ASSERT_EQ(AVI_media_out_finish(0), 1);

    // The WAVE facts can still be asked for after everything is closed.
    AVI_wave_format format;
    ASSERT_EQ(AVI_acompress_get_wav_formatex(0, &format), 1);
    EXPECT_EQ(format.format_tag, 17);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.block_align, 512);
    EXPECT_EQ(AVI_acompress_get_wav_scale(0), rate);
    EXPECT_EQ(AVI_acompress_get_wav_duration(0), rate + rate / 2);
    const std::vector<uint8_t> wave = zt::read_file(wav);
    const int32_t offset = AVI_acompress_get_wav_data_offset(0);
    ASSERT_GT(offset, 8);
    // A chunk's four-letter name and four-byte length come right before its data, hence the 8.
    EXPECT_EQ(std::memcmp(&wave[size_t(offset) - 8], "data", 4), 0);
    // The data reaches the end of the file, so no other chunk follows it.
    EXPECT_EQ(AVI_acompress_get_wav_data_total(0), int32_t(wave.size()) - offset);
    EXPECT_EQ(AVI_acompress_get_wav_data_total(0) % 512, 0);

    // One audio frame is one 512-byte block, so the expected count is worked out from the size of
    // the WAVE data.
    EXPECT_EQ(probe(avi, "stream=codec_name,width,height,nb_read_frames,sample_rate"),
              "codec_name=mjpeg|width=64|height=48|nb_read_frames=10\n"
              "codec_name=adpcm_ima_wav|sample_rate=22050|nb_read_frames=" +
                  std::to_string((AVI_acompress_get_wav_data_total(0) + 511) / 512) + "\n");
    std::string errors;
    run("ffmpeg -v error -i '" + avi + "' -f null - 2>&1", &errors);
    EXPECT_EQ(errors, "");
    run("ffmpeg -v error -i '" + wav + "' -f null - 2>&1", &errors);
    EXPECT_EQ(errors, "");
}

// A frame asked to be a key frame is one with every temporal codec: an encoder that keeps to
// its own interval (Cinepak, Video 1) is restarted at that frame.
TEST(support_avi_test, a_forced_key_frame_is_a_key_frame_with_every_codec)
{
    zt::temp_dir dir;
    const int32_t w = 176, h = 144;
    std::vector<uint8_t> pixels(size_t(w * h * 4));
    const std::vector<uint8_t> header = bitmap_header(w, h, 32);
    for (const char* code : {"cvid", "MSVC", "MP42", "MP43", "WMV1", "WMV2"}) {
        SCOPED_TRACE(code);
        // Which encoders exist depends on the installation, so a codec that is not there is
        // skipped and not failed.
        if (!AVI_vcompress_support_this_codec(fcc(code)))
            continue;
        const std::string avi = (dir / (std::string(code) + ".avi")).string();
        ASSERT_EQ(AVI_media_out_create(0, fcc(code), avi.c_str(), 1), 1);
        ASSERT_EQ(AVI_vcompress_setup(0, header.data(), pixels.data(), 24, 100, 15.0f, 800, 600, 14400, 0, 0, 0,
                                      nullptr, 0),
                  1);
        std::string keys;
        for (int32_t f = 0; f < 24; ++f) {
            zt::moving_block(pixels.data(), w, h, f);
            // Key frames are asked for at 7 and 15 only; the first frame is one without asking.
            ASSERT_EQ(AVI_vcompress_sequence_frame(0, 32, f == 7 || f == 15 ? 1 : 0), 1);
            int32_t key = 0;
            // Statistics that are not wanted may be passed as null.
            AVI_vcompress_sequence_frame_stats(0, nullptr, nullptr, &key, nullptr);
            keys += key ? 'K' : '.';
            ASSERT_EQ(AVI_video_out_write_frame(0), 1);
        }
        // The whole pattern is compared, so an extra key frame fails the test just as a missing
        // one does.
        EXPECT_EQ(keys, "K......K.......K........");
        ASSERT_EQ(AVI_vcompress_teardown(), 1);
        ASSERT_EQ(AVI_video_out_close(0), 1);
        ASSERT_EQ(AVI_media_out_finish(0), 1);
        std::string errors;
        run("ffmpeg -v error -i '" + avi + "' -f null - 2>&1", &errors);
        EXPECT_EQ(errors, "");
    }
}

TEST(support_avi_test, refuses_what_it_cannot_do)
{
    zt::temp_dir dir;
    const std::string avi = (dir / "x.avi").string();
    std::vector<uint8_t> pixels(16 * 16 * 4);
    const std::vector<uint8_t> header = bitmap_header(16, 16, 32);
    // Slot 5 is out of range; the tests here use 0 and 1.
    EXPECT_EQ(AVI_media_out_create(5, fcc("cvid"), avi.c_str(), 1), 0);
    EXPECT_EQ(AVI_media_out_create(0, fcc("cvid"), (dir / "no/such/x.avi").c_str(), 1), 0);
    // Creating the output does not check the codec. The refusal comes at setup, when an encoder is
    // needed.
    ASSERT_EQ(AVI_media_out_create(1, fcc("XVID"), avi.c_str(), 1), 1);
    EXPECT_EQ(AVI_vcompress_setup(1, header.data(), pixels.data(), 32, 0, 15.0f, 1024, 600, 600, 0, 0, 0, nullptr, 0), 0);
    ASSERT_EQ(AVI_media_out_create(1, fcc("cvid"), avi.c_str(), 1), 1);
    // A frame rate of 0 has no frame duration.
    EXPECT_EQ(AVI_vcompress_setup(1, header.data(), pixels.data(), 32, 0, 0.0f, 1024, 600, 600, 0, 0, 0, nullptr, 0), 0);
    // The setup before this failed, so the slot has no encoder to take a frame.
    EXPECT_EQ(AVI_vcompress_sequence_frame(1, 32, 0), 0);
    EXPECT_EQ(AVI_acompress_setup(0, 16, 8000, 1, 1, 9999, 0, 15.0f, 600, 600, 1, 0, (dir / "s.wav").c_str()), 0);
    // Nothing was written: the file cannot be finished.
    EXPECT_EQ(AVI_media_out_finish(1), 0);
}

}  // namespace TEST_FILE_NAMESPACE
