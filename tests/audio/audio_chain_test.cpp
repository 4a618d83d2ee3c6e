#include "audio/audio_chain.h"
#include "audio/fft_filter.h"
#include "audio/ifft_filter.h"
#include "audio/lowbp_filter.h"
#include "audio/monotostereo_tfilter.h"
#include "audio/resample_tfilter.h"
#include "audio/stereotomono_tfilter.h"
#include "audio/volume_tfilter.h"
#include "base/audio_exception.h"
#include "framework/audio_request.h"
#include "memory_track.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

kx_source* g_source = nullptr;

class audio_chain_test : public ::testing::Test {
protected:
    void TearDown() override
    {
        audio_chain_dispose();
        audio_chain_install_source(nullptr);
        source.reset();
        audio_min_request = 1024;
        audio_max_request = 44100;
    }

    // The source owns the track.
    at::memory_track* open(std::vector<std::vector<int16_t>> channels, int32_t rate)
    {
        auto* track = new at::memory_track(std::move(channels), rate);
        source = std::make_unique<at::memory_source>(track);
        EXPECT_EQ(source->analyze(1), 0);
        g_source = source.get();
        audio_chain_install_source([] { return g_source; });
        return track;
    }

    int16_t build(int32_t rate, float gain = -1.0f, float lowpass = 0.0f, float fade_in = 0.0f)
    {
        return audio_chain_build(rate, gain, fade_in, 0.0f, lowpass, 0.0f, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0);
    }

    std::unique_ptr<at::memory_source> source;
};

TEST_F(audio_chain_test, without_a_source_adapter_nothing_is_built)
{
    EXPECT_EQ(audio_chain_create(44100, 2), -1);
    EXPECT_EQ(g_audio_chain, nullptr);
    int16_t out[4];
    EXPECT_EQ(audio_fp_chunk(out, 0, 2), -1);
}

TEST_F(audio_chain_test, nothing_asked_copies_the_source_interleaved)
{
    at::memory_track* track = open({at::ramp(100000), at::ramp(100000, 3)}, 44100);
    ASSERT_EQ(audio_chain_create(44100, 2), 0);
    EXPECT_EQ(audio_min_request, 44100);
    EXPECT_EQ(audio_max_request, 132300);
    ASSERT_EQ(build(44100), 0);
    EXPECT_EQ(g_audio_chain->p_head, track);
    std::vector<int16_t> out(2 * 50000);
    ASSERT_EQ(audio_fp_chunk(out.data(), 30000, 50000), 0);  // more than the head's limit
    for (int32_t i = 0; i < 50000; ++i) {
        ASSERT_EQ(out[2 * static_cast<size_t>(i)], track->channels[0][static_cast<size_t>(30000 + i)]);
        ASSERT_EQ(out[2 * static_cast<size_t>(i) + 1], track->channels[1][static_cast<size_t>(30000 + i)]);
    }
}

TEST_F(audio_chain_test, stage_order_follows_what_is_asked)
{
    struct row {
        int32_t src_channels, out_channels, src_rate, rate;
        float gain, lowpass;
        bool mono_first, eq, volume, resample, stereo_last;
    };
    const row rows[] = {
        {2, 1, 44100, 44100, -1.0f, 0.0f, true, false, false, false, false},
        {1, 2, 44100, 44100, 1.0f, 0.0f, false, false, true, false, true},
        {2, 2, 44100, 22050, -1.0f, 0.0f, false, true, false, true, false},
        {2, 2, 22050, 44100, -1.0f, 30000.0f, false, false, false, true, false},
        {2, 2, 44100, 44100, -1.0f, 5000.0f, false, true, false, false, false},
    };
    for (const row& r : rows) {
        open(std::vector<std::vector<int16_t>>(static_cast<size_t>(r.src_channels), at::ramp(50000)), r.src_rate);
        ASSERT_EQ(audio_chain_create(r.rate, r.out_channels), 0);
        ASSERT_EQ(build(r.rate, r.gain, r.lowpass), 0);
        const audio_chain& c = *g_audio_chain;
        EXPECT_EQ(c.p_stereotomono != nullptr, r.mono_first);
        EXPECT_EQ(c.p_eq_fft != nullptr && c.p_lowpass != nullptr && c.p_eq_ifft != nullptr, r.eq);
        EXPECT_EQ(c.p_volume != nullptr, r.volume);
        EXPECT_EQ(c.p_resample != nullptr, r.resample);
        EXPECT_EQ(c.p_monotostereo != nullptr, r.stereo_last);
        if (r.stereo_last) {
            EXPECT_EQ(c.p_head, c.p_monotostereo);
        }
        if (r.eq) {
            auto* low = dynamic_cast<lowbp_filter::config*>(c.p_lowpass_cfg);
            EXPECT_EQ(low->cutoff, r.lowpass > 0 ? r.lowpass : r.rate * 0.5f);
        }
        if (r.resample) {
            EXPECT_EQ(c.p_head->get_rate(0), r.rate);
        }
        std::vector<int16_t> out(static_cast<size_t>(r.out_channels) * 1000);
        EXPECT_EQ(audio_fp_chunk(out.data(), 0, 1000), 0);
        audio_chain_dispose();
        EXPECT_EQ(g_audio_chain, nullptr);
    }
}

// Rates and channel counts of 0 would be divided by further on: refused.
TEST_F(audio_chain_test, refuses_zero_rates_and_channel_counts)
{
    open({at::ramp(1000)}, 0);
    EXPECT_THROW(audio_chain_create(0, 1), audio_exception);
    EXPECT_THROW(audio_chain_create(44100, 0), audio_exception);
    ASSERT_EQ(audio_chain_create(44100, 1), 0);
    EXPECT_THROW(build(22050), audio_exception);
}

}  // namespace
