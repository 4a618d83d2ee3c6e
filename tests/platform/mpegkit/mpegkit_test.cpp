// The MPEG kit on real streams: what it writes is read back by ffmpeg and compared with what
// went in.
#include "platform/mpegkit/mpegkit.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Runs synthetic pictures and a sine tone through the MPEG kit and judges the output by what
// ffmpeg and ffprobe make of it, or by the kit's own statistics. An encoder is used in a fixed
// order: create fills in default parameters, the test changes some, start takes them, the data
// follows and close ends the run. The calls take no encoder handle, so the kit holds that state
// itself and each run is closed before the next create. The tests open the files and hand them to
// the kit.
struct yuv_picture {
    std::vector<uint8_t> y, u, v;
};

// A bright block moving over a gradient, or noise.
yuv_picture picture(int w, int h, int f, bool noise)
{
    yuv_picture p;
    p.y.resize(size_t(w) * h);
    p.u.assign(size_t(w / 2) * (h / 2), 128);
    p.v.assign(size_t(w / 2) * (h / 2), 100);
    // The seed depends only on the picture number, so noise differs from picture to picture but is
    // the same in every run. The two-pass test needs this, as both passes must see equal pictures.
    uint32_t seed = 12345u + uint32_t(f) * 7919u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The ramp runs from 16 to 215, which keeps it darker than the block at 235.
            uint8_t value = uint8_t(16 + (x + y) * 200 / (w + h));
            if (noise) {
                seed = seed * 1103515245u + 12345u;
                value = uint8_t(16 + (seed >> 16) % 220);
            } else if (x >= f * 4 && x < f * 4 + 32 && y >= 40 && y < 72) {
                // The block is 32 x 32 and moves 4 pixels to the right with each picture: in
                // picture 10 it covers columns 40 to 71.
                value = 235;
            }
            p.y[size_t(y) * w + x] = value;
        }
    return p;
}

// Stops at the first picture the encoder refuses and returns its error; 0 means all were taken.
int16_t encode_pictures(const std::vector<yuv_picture>& pictures)
{
    for (const yuv_picture& p : pictures) {
        uint8_t* planes[3] = {const_cast<uint8_t*>(p.y.data()), const_cast<uint8_t*>(p.u.data()),
                              const_cast<uint8_t*>(p.v.data())};
        int32_t out = 0;
        if (int16_t error = pt_enc_video_frame(planes, planes, &out, 0x01010100, 0x00000003))
            return error;
    }
    return 0;
}

// The decoded luma against the full-range input brought to video levels.
double luma_psnr(const std::vector<uint8_t>& decoded, const std::vector<uint8_t>& input)
{
    double sum = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        // Input levels 0 to 255 should come back as 16 to 235, so an input of 235 is expected as
        // about 217.8. Comparing without this scaling would count the level change as coding
        // error.
        const double expected = 16 + input[i] * 219.0 / 255.0;
        sum += (decoded[i] - expected) * (decoded[i] - expected);
    }
    const std::vector<uint8_t>& a = decoded;
    const double mse = sum / double(a.size());
    // Identical planes have no error to divide by, so a fixed high value stands for them.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(mpegkit, video_cd_stream_multiplexed_reads_back_as_written)
{
    zt::temp_dir dir;
    const auto m1v = dir / "v.m1v", mp2 = dir / "a.mp2", mpg = dir / "out.mpg";
    ASSERT_EQ(pt_enc_setup(1, 9, 1), 0);
    std::FILE* vf = std::fopen(m1v.c_str(), "wb");
    mpeg_video_params params{};
    ASSERT_EQ(pt_enc_video_create(1, &params, vf, kit_pass_constant, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(params.width, 352);
    EXPECT_EQ(params.height, 240);
    // Changes to the parameters belong between create, which fills the structure, and start, which
    // reads it.
    params.mpeg1 = 1;
    ASSERT_EQ(pt_enc_video_start(&params), 0);
    std::vector<yuv_picture> pictures;
    for (int f = 0; f < 30; ++f)
        pictures.push_back(picture(352, 240, f, false));
    ASSERT_EQ(encode_pictures(pictures), 0);
    ASSERT_EQ(pt_enc_video_close(), 0);
    std::fclose(vf);

    std::FILE* af = std::fopen(mp2.c_str(), "wb");
    mpeg_audio_params audio{};
    int32_t block = 0;
    ASSERT_EQ(pt_enc_audio_create(3, &audio, &block, af), 0);
    // A Layer II frame has 1152 samples per channel, and two channels make 2304 values.
    ASSERT_EQ(block, 2304);
    audio.rate_code = 2;
    audio.kbits = 224;
    ASSERT_EQ(pt_enc_audio_start(&audio), 0);
    std::vector<int16_t> samples(static_cast<size_t>(block));
    // n runs on across blocks, so the tone has no jump at block borders. 40 blocks of 1152 samples
    // last about 1.04 seconds, just longer than the 30 pictures.
    for (int b = 0, n = 0; b < 40; ++b) {
        for (int i = 0; i < block / 2; ++i, ++n)
            samples[size_t(2 * i)] = samples[size_t(2 * i + 1)] = int16_t(8000 * std::sin(n * 2 * M_PI * 440 / 44100));
        ASSERT_EQ(pt_enc_audio_block(samples.data()), 0);
    }
    ASSERT_EQ(pt_enc_audio_close(), 0);
    std::fclose(af);

    // Both streams were closed after writing and are opened again, so the multiplexer reads
    // complete files from the start.
    af = std::fopen(mp2.c_str(), "rb");
    vf = std::fopen(m1v.c_str(), "rb");
    std::FILE* of = std::fopen(mpg.c_str(), "wb");
    mpeg_mux_options options{4, {}, -1, -1, 1, {}, 0, 0};
    ASSERT_EQ(pt_mux(af, vf, of, 1, &options, [] { return false; }, 0, nullptr), 0);
    std::fclose(af);
    std::fclose(vf);
    std::fclose(of);

    std::string out;
    ASSERT_EQ(zt::run("ffprobe -v error -show_entries format=format_name:stream=codec_name,width,height,r_frame_rate,"
                      "sample_rate,channels -of compact " + mpg.string(), &out), 0);
    EXPECT_NE(out.find("codec_name=mpeg1video|width=352|height=240"), std::string::npos) << out;
    // The test never sets a frame rate, so this is the one create filled in.
    EXPECT_NE(out.find("r_frame_rate=30000/1001"), std::string::npos) << out;
    EXPECT_NE(out.find("codec_name=mp2"), std::string::npos) << out;
    EXPECT_NE(out.find("sample_rate=44100|channels=2"), std::string::npos) << out;
    // Packs of 2,324 bytes: the file is whole packs.
    EXPECT_EQ(std::filesystem::file_size(mpg) % 2324, 0u);
    std::string errors;
    EXPECT_EQ(zt::run("ffmpeg -v error -i " + mpg.string() + " -f null - 2>&1", &errors), 0);
    EXPECT_EQ(errors, "");

    ASSERT_EQ(zt::run("ffmpeg -v error -i " + mpg.string() + " -map 0:v -f rawvideo -pix_fmt yuv420p " +
                      (dir / "back.yuv").string()), 0);
    const std::vector<uint8_t> back = zt::read_file(dir / "back.yuv");
    const size_t frame_bytes = 352 * 240 * 3 / 2;
    // One decoded picture for each one encoded: none dropped, none repeated.
    ASSERT_EQ(back.size(), frame_bytes * pictures.size());
    for (size_t f = 0; f < pictures.size(); ++f) {
        // Each picture is 126720 bytes, of which the first 84480 are luma; chroma is not compared.
        const std::vector<uint8_t> luma(back.begin() + long(f * frame_bytes), back.begin() + long(f * frame_bytes + 352 * 240));
        EXPECT_GT(luma_psnr(luma, pictures[f].y), 30.0) << "frame " << f;
    }
}

TEST(mpegkit, analysis_pass_writes_statistics_only_and_plan_follows)
{
    zt::temp_dir dir;
    std::FILE* vf = std::fopen((dir / "v.m2v").c_str(), "wb");
    std::FILE* sf = std::fopen((dir / "s.txt").c_str(), "wb");
    mpeg_video_params params{};
    ASSERT_EQ(pt_enc_video_create(4, &params, vf, kit_pass_analysis, sf, nullptr, nullptr), 0);
    params.mpeg1 = 0;
    params.width = 176;
    params.height = 144;
    ASSERT_EQ(pt_enc_video_start(&params), 0);
    std::vector<yuv_picture> pictures;
    // Pictures 0 to 29 show the moving block and 30 to 59 are noise, so the change falls on a GOP
    // border.
    for (int f = 0; f < 60; ++f)
        pictures.push_back(picture(176, 144, f % 30, f >= 30));
    ASSERT_EQ(encode_pictures(pictures), 0);
    ASSERT_EQ(pt_enc_video_close(), 0);
    std::fclose(sf);
    // The file stays open at position 0, because the planned pass writes its stream to it.
    EXPECT_EQ(std::ftell(vf), 0);  // nothing went to the stream
    const std::string stats = zt::read_text(dir / "s.txt");
    // Four GOPs of 15; the still ones less complex than the noisy ones.
    std::vector<double> complexity;
    std::vector<long> bytes;
    for (size_t at = 0; at < stats.size();) {
        const size_t end = stats.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        int frames = 0;
        double size = 0, rate = 0, a = 0, b = 0, c = 0;
        ASSERT_EQ(std::sscanf(stats.substr(at, end - at).c_str(), "%d \t%lf \t%lf \t%lf \t%lf \t%lf", &frames, &size,
                              &rate, &a, &b, &c), 6);
        // The first column is a running picture count: 15, 30, 45, 60.
        EXPECT_EQ(frames, 15 * int(complexity.size() + 1));
        complexity.push_back(a + b + c);
        bytes.push_back(long(size));
        at = end + 2;
    }
    ASSERT_EQ(complexity.size(), 4u);
    for (double c : complexity) {
        EXPECT_GE(c, 15.0);
        EXPECT_LE(c, 120.0);
    }
    // Compares the GOPs on either side of the change, the last with the block and the first with
    // noise.
    EXPECT_LT(complexity[1], complexity[2]);

    // The planned pass follows its plan: each GOP's target moved off what the analysis measured.
    const double moved[] = {0.6, 1.4, 0.8, 1.25};
    std::string plan;
    double planned = 0;
    for (int g = 0; g < 4; ++g) {
        const long target = long(bytes[size_t(g)] * moved[g]);
        planned += double(target);
        // A plan states bits per second, so a GOP's bytes are converted for 15 pictures at 25 per
        // second: 30000 bytes become 400000.
        plan += "Frame " + std::to_string(15 * (g + 1)) + "\r\n  Bitrate " + std::to_string(target * 8 * 25 / 15) + "\r\n";
    }
    zt::write_text(dir / "p.edl", plan);
    std::FILE* pf = std::fopen((dir / "p.edl").c_str(), "rb");
    mpeg_video_params scratch{};
    // Create writes its defaults into scratch, which leaves params with the 176 x 144 setup of the
    // analysis pass for start.
    ASSERT_EQ(pt_enc_video_create(4, &scratch, vf, kit_pass_planned, nullptr, pf, nullptr), 0);
    ASSERT_EQ(pt_enc_video_start(&params), 0);
    ASSERT_EQ(encode_pictures(pictures), 0);
    ASSERT_EQ(pt_enc_video_close(), 0);
    // The analysis pass wrote nothing here, so the position is the size of the planned stream
    // alone.
    const long total = std::ftell(vf);
    std::fclose(vf);
    // The 15 percent applies to the whole stream; single GOPs are not checked against their
    // targets.
    EXPECT_NEAR(double(total), planned, planned * 0.15);
}

TEST(mpegkit, refusals)
{
    zt::temp_dir dir;
    std::FILE* f = std::fopen((dir / "x").c_str(), "wb");
    mpeg_video_params params{};
    ASSERT_EQ(pt_enc_video_create(1, &params, f, kit_pass_constant, nullptr, nullptr, nullptr), 0);
    params.rate_num = 15;  // no MPEG frame rate
    params.rate_den = 1;
    EXPECT_EQ(pt_enc_video_start(&params), kit_invalid_parameter);
    // Close is still due, and succeeds, after a start that was refused.
    EXPECT_EQ(pt_enc_video_close(), 0);
    mpeg_audio_params audio{};
    int32_t block = 0;
    EXPECT_EQ(pt_enc_audio_create(2, &audio, &block, f), kit_layer_not_supported);
    ASSERT_EQ(pt_enc_audio_create(3, &audio, &block, f), 0);
    // 224 is a Layer II bit rate, as used above; 225 is not in the table and must be refused
    // rather than rounded.
    audio.kbits = 225;
    EXPECT_EQ(pt_enc_audio_start(&audio), kit_layer2_bad_bitrate);
    EXPECT_EQ(pt_enc_audio_close(), 0);
    EXPECT_EQ(pt_enc_setup(1, 9, -1), kit_incorrect_cpu_count);
    std::fclose(f);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
