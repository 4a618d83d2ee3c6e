// The audio path on sound read from real movies, checked against ffmpeg and sox.
#include "audio/audio_chain.h"
#include "base/error_hook.h"
#include "engine/media_time.h"
#include "engine/source/qt_input.h"
#include "framework/audio_prep.h"
#include "framework/audio_request.h"
#include "framework/qt_file_source.h"
#include "platform/quicktime/movie_fixtures.h"
#include "signal_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace TEST_FILE_NAMESPACE {

namespace {

kx_source* g_movie_source = nullptr;

class audio_chain_movie_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_time = {};
        audio_init();
        qt_media_init();
    }

    void TearDown() override
    {
        audio_chain_dispose();
        audio_chain_install_source(nullptr);
        source.reset();
        qt_media_in_dispose();
        audio_close_buffers();
        audio_min_request = 1024;
        audio_max_request = 44100;
    }

    // Opens the movie as the engine's input and as the chain's source.
    void open(const zt::fs::path& file, int16_t channels)
    {
        std::string path = file.string();
        file_spec.name[0] = uint8_t(path.size());
        std::memcpy(file_spec.name + 1, path.data(), path.size());
        source = std::make_unique<qt_file_source>(file_spec);
        ASSERT_EQ(source->analyze(1), 0);
        ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
        ASSERT_EQ(audio_source_snd_setup(44100, channels), 0);
        source->init();
        g_movie_source = source.get();
        audio_chain_install_source([] { return g_movie_source; });
    }

    // Pulls the whole output one second at a time, as the engine's steps do.
    std::vector<int16_t> pull(int32_t rate, int32_t channels, int32_t frames)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames * channels));
        for (int32_t start = 0; start < frames; start += rate) {
            int32_t n = std::min(rate, frames - start);
            EXPECT_EQ(audio_fp_chunk(out.data() + static_cast<size_t>(start) * channels, start, n), 0);
        }
        return out;
    }

    static int16_t build(int32_t rate, float gain)
    {
        return audio_chain_build(rate, gain, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0);
    }

    zt::temp_dir dir;
    tb_fsspec file_spec{};
    std::unique_ptr<qt_file_source> source;
};

std::vector<int16_t> read_s16(const zt::fs::path& file)
{
    std::vector<uint8_t> bytes = zt::read_file(file);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

TEST_F(audio_chain_movie_test, a_chain_without_stages_gives_the_source_samples)
{
    zt::fs::path file = mf::make_movie(dir, "pcm.mov", "-c:v mjpeg -c:a pcm_s16le -ac 2", "testsrc=size=64x48:rate=10",
                                       "3.3", 44100);
    open(file, 2);
    ASSERT_EQ(audio_chain_create(44100, 2), 0);
    ASSERT_EQ(build(44100, -1.0f), 0);
    std::vector<int16_t> expected = mf::ffmpeg_s16(dir, file, 2);
    std::vector<int16_t> got = pull(44100, 2, static_cast<int32_t>(expected.size() / 2));
    EXPECT_EQ(got, expected);
}

// 44,100 Hz stereo to 22,050 Hz mono at 150 %: sox mixes, amplifies and resamples the same
// sound; the two agree within the figure printed.
TEST_F(audio_chain_movie_test, resampled_mono_at_150_percent_agrees_with_sox)
{
    zt::fs::path file = dir / "tones.mov";
    std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=4 -f lavfi -i "
                       "\"aevalsrc='0.2*sin(2*PI*440*t)+0.1*sin(2*PI*3000*t)|0.25*sin(2*PI*1000*t)':s=44100:d=4\" "
                       "-c:v mjpeg -c:a pcm_s16le " + mf::q(file);
    ASSERT_EQ(zt::run(make), 0);
    zt::fs::path wav = dir / "source.wav";
    zt::fs::path raw = dir / "sox.raw";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + mf::q(file) + " -map 0:a:0 " + mf::q(wav)), 0);
    ASSERT_EQ(zt::run("sox -D " + mf::q(wav) + " -t raw -e signed -b 16 -L " + mf::q(raw) +
                      " remix 1v0.5,2v0.5 vol 1.5 rate 22050"), 0);
    std::vector<int16_t> reference = read_s16(raw);

    open(file, 2);
    ASSERT_EQ(audio_chain_create(22050, 1), 0);
    ASSERT_EQ(build(22050, 1.5f), 0);
    std::vector<int16_t> got = pull(22050, 1, 88200);
    ASSERT_GE(reference.size(), 88000u);
    // The edges of the file are where the two filters differ most: compare the inner part.
    double signal = 0, error = 0;
    for (size_t i = 2000; i < 86000; ++i) {
        signal += double(reference[i]) * reference[i];
        error += (double(got[i]) - reference[i]) * (double(got[i]) - reference[i]);
    }
    double snr = 10 * std::log10(signal / std::max(error, 1.0));
    std::printf("44100 Hz stereo -> 22050 Hz mono at 150 %%: SNR against sox %.1f dB\n", snr);
    EXPECT_GT(snr, 40.0);
}

// A 15 kHz tone lies above the new Nyquist frequency: the low-pass in front of the resampler
// removes it, so it does not come back at 22050 - 15000 = 7050 Hz.
TEST_F(audio_chain_movie_test, a_tone_above_the_new_nyquist_frequency_is_not_aliased)
{
    zt::fs::path file = dir / "high.mov";
    std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=3 -f lavfi -i "
                       "\"aevalsrc='0.5*sin(2*PI*15000*t)':s=44100:d=3\" -c:v mjpeg -c:a pcm_s16le -ac 1 " + mf::q(file);
    ASSERT_EQ(zt::run(make), 0);
    open(file, 1);
    ASSERT_EQ(audio_chain_create(22050, 1), 0);
    ASSERT_EQ(build(22050, -1.0f), 0);
    std::vector<int16_t> got = pull(22050, 1, 22050 * 3);
    std::vector<int16_t> in = mf::ffmpeg_s16(dir, file, 1);
    double tone = at::amplitude_at(in, 4410, 44100, 15000, 44100);
    double alias = at::amplitude_at(got, 4410, 44100, 7050, 22050);
    double attenuation = 20 * std::log10(tone / std::max(alias, 1e-9));
    std::printf("15 kHz tone %.0f, at 7050 Hz after conversion %.4f: %.1f dB down\n", tone, alias, attenuation);
    // Every bin at and above the cut-off is cleared; what is left is the window's leakage
    // and 16-bit rounding.
    EXPECT_GT(attenuation, 80.0);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
