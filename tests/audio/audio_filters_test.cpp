/*
 * Runs the cache, resampler, volume, fade and channel-count filters one at a time over sounds held
 * in memory, and compares their samples with values worked out in the test. A test builds an
 * upstream track, puts a filter over its address, hands it settings where it has them, and pulls
 * blocks with get_data(start, count, channel). The pointer returned is indexed from the start of
 * the request, so p[i] is sample start + i of the sound. Ramps serve as input where a sample's
 * value should tell its position. The track also logs the requests it receives, which shows what a
 * filter read and not only what it answered.
 */
#include "audio/aud_cache_filter.h"
#include "audio/fade_tfilter.h"
#include "audio/monotostereo_tfilter.h"
#include "audio/resample_tfilter.h"
#include "audio/stereotomono_tfilter.h"
#include "audio/volume_tfilter.h"
#include "base/audio_exception.h"
#include "framework/audio_request.h"
#include "memory_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <sstream>

namespace TEST_FILE_NAMESPACE {

namespace {

using requests = std::vector<std::pair<int32_t, int32_t>>;

// The cache reads from the upstream only what it does not hold.
TEST(aud_cache_filter, reads_each_sample_once_for_overlapping_windows)
{
    // Sample i holds i in channel 0 and 3 x i in channel 1, so a value tells both position and
    // channel: 1200 at position 400 can only come from channel 1.
    at::memory_track track({at::ramp(10000), at::ramp(10000, 3)}, 44100);
    aud_cache_filter cache(&track);
    cache.init();
    aud_cache_filter::config sized(300);
    cache.set_config(&sized);
    EXPECT_EQ(cache.get_limit(), 300);

    const int16_t* p = cache.get_data(90, 120, 0);  // first: exactly the request
    EXPECT_EQ(p[0], 90);
    p = cache.get_data(190, 120, 0);  // window advanced by 100: only the new 100 samples
    EXPECT_EQ(p[0], 190);
    EXPECT_EQ(p[119], 309);
    p = cache.get_data(200, 50, 0);  // inside, after the first cached sample: nothing read
    EXPECT_EQ(p[0], 200);
    p = cache.get_data(400, 10, 1);  // channel 1 has its own run
    EXPECT_EQ(p[0], 1200);
    cache.get_data(90, 10, 0);  // starts at the first cached sample: refill
    cache.get_data(900, 10, 0);  // far past the end of the run: refill
    // Six calls leave five entries of (start, count). The first read ended at 209, so the second
    // asks for 210 to 309. The run 90 to 309 is 220 samples, within the size of 300, so nothing
    // was dropped and 90 is still its first sample when it is asked for again.
    EXPECT_EQ(track.requests, (requests{{90, 120}, {210, 100}, {400, 10}, {90, 10}, {900, 10}}));
    // The last refill left 900 to 909 in the run; this request begins after its first sample and
    // ends with it.
    EXPECT_EQ(cache.get_data(901, 9, 0)[0], 901);
}

// Old and new windows together span 0 to 149, 150 samples against a size of 100. The cache has to
// move the 50 samples still needed to the front before it appends, and must not start over.
TEST(aud_cache_filter, keeps_the_run_when_it_extends_past_its_size)
{
    at::memory_track track({at::ramp(10000)}, 44100);
    aud_cache_filter cache(&track);
    cache.init();
    aud_cache_filter::config sized(100);
    cache.set_config(&sized);
    cache.get_data(0, 100, 0);
    const int16_t* p = cache.get_data(50, 100, 0);  // drops 0..49, reads 100..149
    // Checks both sides of the joint: indexes 0 to 49 were kept from the first read, 50 to 99 are
    // newly read.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 50 + i);
    EXPECT_EQ(track.requests.back(), (std::pair<int32_t, int32_t>{100, 50}));
}

TEST(aud_cache_filter, refuses_requests_it_cannot_hold_and_round_trips_its_config)
{
    at::memory_track track({at::ramp(100)}, 44100);
    aud_cache_filter cache(&track);
    cache.init();
    EXPECT_THROW(cache.get_data(0, 1, 0), audio_exception);  // size 0
    std::stringstream stream;
    aud_cache_filter::config(2048).write(stream);
    EXPECT_EQ(stream.str().size(), 4u);
    // read_config returns the number of bytes it took, and the size read takes effect at once as
    // the limit.
    EXPECT_EQ(cache.read_config(stream), 4);
    EXPECT_EQ(cache.get_limit(), 2048);
    EXPECT_THROW(cache.get_data(0, 10, 5), audio_exception);
    // A read that fails for want of bytes must leave the earlier size in force.
    std::stringstream empty;
    EXPECT_THROW(cache.read_config(empty), audio_exception);
    EXPECT_EQ(cache.get_limit(), 2048);
}

// The caller owns the filter returned. Settings start from the filter's own, so fields not named
// here keep their values. The config is destroyed on return, so set_config has to copy what it
// needs from it. When a setting is refused, the exception passes through and the unique_ptr frees
// the filter.
resample_tfilter* make_resampler(time_audio& upstream, double ratio, int32_t linear = 0, int32_t table = 1)
{
    auto filter = std::make_unique<resample_tfilter>(&upstream);
    std::unique_ptr<audio_config> c(filter->get_config());
    auto& r = dynamic_cast<resample_tfilter::config&>(*c);
    r.ratio = ratio;
    r.linear_mode = linear;
    r.table_mode = table;
    filter->set_config(c.get());
    return filter.release();
}

TEST(resample_tfilter, halving_and_quartering_take_every_kth_sample)
{
    for (int k : {2, 4}) {
        at::memory_track track({at::ramp(200000, 7)}, 44100);
        std::unique_ptr<resample_tfilter> filter(make_resampler(track, 1.0 / k));
        EXPECT_EQ(filter->get_decimation(), k);
        EXPECT_EQ(filter->get_rate(0), 44100 / k);
        EXPECT_EQ(filter->get_num_samples(0), 200000 / k);
        const int16_t* p = filter->get_data(1000, 5000, 0);
        // Output n is input n x k, copied without filtering. The ramp starts again at 30,000: for
        // k = 4, output 1072 is input 4288, and 4288 x 7 = 30,016 gives 16.
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(p[i], static_cast<int16_t>(((1000 + i) * k * 7) % 30000));
    }
}

TEST(resample_tfilter, doubling_keeps_every_even_sample_and_interpolates_odd_ones)
{
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 440 * i / 22050.0));
    at::memory_track track({tone}, 22050);
    std::unique_ptr<resample_tfilter> filter(make_resampler(track, 2.0));
    EXPECT_EQ(filter->get_up_factor(), 2);
    EXPECT_EQ(filter->get_down_factor(), 1);
    EXPECT_EQ(filter->get_rate(0), 44100);
    // Starting at output 2000, which is input 1000, keeps the 15 taps on each side within the
    // tone, clear of the silence around it.
    const int16_t* p = filter->get_data(2000, 20000, 0);
    double worst = 0;
    for (int i = 0; i < 20000; ++i) {
        int n = 2000 + i;
        if (n % 2 == 0)
            ASSERT_EQ(p[i], tone[static_cast<size_t>(n / 2)]);
        else
            worst = std::max(worst, std::fabs(p[i] - 10000 * std::sin(2 * M_PI * 440 * n / 44100.0)));
    }
    EXPECT_LT(worst, 150.0);  // 15 windowless taps on each side
}

// Each output between input samples is the sum, tap by tap, of the 15 samples after it and the
// 15 before it weighted by the sinc at its phase; one on an input sample is that sample. The
// filter's outputs must be these sums to the bit (they are summed several at a time), asked for
// in one block or in blocks of any length, with sums past 16 bits held at the limits.
TEST(resample_tfilter, table_outputs_are_the_tap_sums_of_their_phase_in_blocks_of_any_length)
{
    struct rates {
        int32_t in, out;
    };
    // Reduced, these are 160/147, 441/320, 2/1, 320/147 and 147/160 outputs per input. The last
    // lowers the rate and is held to the same weights as the others.
    for (rates r : {rates{44100, 48000}, rates{32000, 44100}, rates{22050, 44100}, rates{22050, 48000},
                    rates{48000, 44100}}) {
        SCOPED_TRACE(std::to_string(r.in) + " to " + std::to_string(r.out));
        std::vector<int16_t> noise(6000);
        uint32_t seed = 12345;
        for (int16_t& v : noise) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<int16_t>(seed >> 16);  // the whole range: loud runs overshoot
        }
        at::memory_track track({noise}, r.in, 1 << 20);
        std::unique_ptr<resample_tfilter> filter(make_resampler(track, double(r.out) / r.in));
        filter->init();
        const int64_t L = filter->get_up_factor(), M = filter->get_down_factor();
        const int32_t taps = 15;
        auto input = [&](int64_t k) { return k >= 0 && k < int64_t(noise.size()) ? noise[size_t(k)] : 0; };
        // The distance from the output to input k + 1 + j is j + 1 less the fraction of phase x M
        // / L. Passing L - phase mirrors that fraction and gives the distance to input k - j. For
        // 160/147, output 1 lies at 0.91875: input 1 is 0.08125 away and input 0 is 0.91875 away.
        // Phase 0 never gets here, so x is not 0 and the division holds.
        auto weight = [&](int64_t phase, int32_t j) {
            const double f = double(phase) * double(M) / double(L);
            const long double x = ((j + 1) - static_cast<long double>(f - std::trunc(f))) * std::numbers::pi_v<long double>;
            return static_cast<double>(std::sin(x) / x);
        };
        auto expected = [&](int64_t n) -> int16_t {
            const int64_t k = n * M / L, phase = n % L;
            if (phase == 0)
                return input(k);
            double sum = 0.0;
            // The two products of a tap are added together before they join the sum, from the
            // nearest tap outward. Floating-point sums depend on that grouping, and the comparison
            // below is exact.
            for (int32_t j = 0; j < taps; ++j)
                sum += input(k + 1 + j) * weight(phase, j) + input(k - j) * weight(L - phase, j);
            // Adding 0.5 and truncating takes 2.7 to 3 but -2.3 to -1. The clamp must come before
            // the cast, since converting a double outside the range of int16_t is undefined.
            return static_cast<int16_t>(std::clamp(std::trunc(sum + 0.5), -32768.0, 32767.0));
        };
        const int32_t total = filter->get_num_samples(0);
        int held = 0;
        // 63, 64 and 65 lie around a power of two, where summing in groups leaves different
        // remainders; short blocks make requests begin at changing phases.
        for (int32_t block : {total, 1, 3, 63, 64, 65, 1000}) {
            for (int32_t start = 0; start < total; start += block) {
                const int32_t count = std::min(block, total - start);
                const int16_t* p = filter->get_data(start, count, 0);
                for (int32_t i = 0; i < count; ++i) {
                    const int16_t want = expected(start + i);
                    held += want == 32767 || want == -32768;
                    ASSERT_EQ(p[i], want) << "output " << start + i << " in blocks of " << block;
                }
            }
        }
        // Proves that the noise was loud enough for outputs at the 16-bit limits to be among those
        // compared.
        EXPECT_GT(held, 0);
    }
}

TEST(resample_tfilter, rate_44100_to_48000_uses_160_phases_and_starts_before_zero)
{
    at::memory_track track({at::ramp(50000, 3)}, 44100);
    std::unique_ptr<resample_tfilter> filter(make_resampler(track, 48000.0 / 44100.0));
    EXPECT_EQ(filter->get_up_factor(), 160);
    EXPECT_EQ(filter->get_down_factor(), 147);
    EXPECT_EQ(filter->get_rate(0), 48000);
    // Drops anything logged during set-up, so that front() below is the first read made by
    // get_data.
    track.requests.clear();
    const int16_t* p = filter->get_data(0, 100, 0);
    EXPECT_EQ(p[0], 0);
    ASSERT_FALSE(track.requests.empty());
    // Output 0 sits on input 0, yet the read begins a full side of 15 taps earlier, so an upstream
    // has to answer negative positions.
    EXPECT_EQ(track.requests.front().first, -15);
}

TEST(resample_tfilter, interpolated_sums_are_limited_to_16_bits)
{
    std::vector<int16_t> square(4000);
    // Eight samples at one limit, then eight at the other.
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 8) % 2 ? -32768 : 32767;
    at::memory_track track({square}, 22050);
    std::unique_ptr<resample_tfilter> filter(make_resampler(track, 2.0));
    const int16_t* p = filter->get_data(0, 8000, 0);
    int16_t lo = 0, hi = 0;
    for (int i = 0; i < 8000; ++i) {
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
    }
    EXPECT_EQ(hi, 32767);  // overshoot beside the edges is held
    EXPECT_EQ(lo, -32768);
}

// Linear mode follows a slow tone closely; direct mode computes the table's sums without the
// table, so the two agree to rounding.
TEST(resample_tfilter, direct_and_linear_modes)
{
    std::vector<int16_t> slow(30000);
    for (size_t i = 0; i < slow.size(); ++i)
        slow[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 100 * i / 22050.0));
    at::memory_track track({slow}, 22050);
    std::unique_ptr<resample_tfilter> linear(make_resampler(track, 1.5, 1, 0));
    const int16_t* p = linear->get_data(3000, 9000, 0);
    // At a ratio of 1.5 the phases repeat every 3 outputs; steps of 7 still visit all three. A
    // straight line between samples of this tone strays by at most 8000 x 0.0285² / 8, about 0.8,
    // so 12 leaves ample room.
    for (int i = 0; i < 9000; i += 7)
        ASSERT_NEAR(p[i], 8000 * std::sin(2 * M_PI * 100 * (3000 + i) / 33075.0), 12) << i;
    std::unique_ptr<resample_tfilter> direct(make_resampler(track, 1.5, 0, 0));
    std::vector<int16_t> by_direct(direct->get_data(3000, 9000, 0), direct->get_data(3000, 9000, 0) + 9000);
    std::unique_ptr<resample_tfilter> table(make_resampler(track, 1.5));
    p = table->get_data(3000, 9000, 0);
    for (int i = 0; i < 9000; ++i)
        ASSERT_NEAR(by_direct[static_cast<size_t>(i)], p[i], 1) << i;
}

// A ratio or a rate of 0 is a division by zero further on: refused.
TEST(resample_tfilter, refuses_a_zero_ratio_and_a_zero_rate)
{
    at::memory_track track({at::ramp(100)}, 44100);
    EXPECT_THROW(make_resampler(track, 0.0), audio_exception);
    at::memory_track silent_rate({at::ramp(100)}, 0);
    EXPECT_THROW(make_resampler(silent_rate, 1.5), audio_exception);
    std::stringstream stream;
    // Pins the length of the written settings; a field added to write changes it.
    resample_tfilter::config().write(stream);
    EXPECT_EQ(stream.str().size(), 20u);
}

// Does for the other filters what make_resampler does for the resampler, with the changes made by
// a callback on the filter's current settings. The cast to a reference throws if get_config
// returns another type.
template <typename filter_type, typename change_fn>
std::unique_ptr<filter_type> configured(time_audio& upstream, change_fn change)
{
    auto filter = std::make_unique<filter_type>(&upstream);
    std::unique_ptr<audio_config> c(filter->get_config());
    change(dynamic_cast<typename filter_type::config&>(*c));
    filter->set_config(c.get());
    return filter;
}

TEST(volume_tfilter, scales_truncating_and_limits)
{
    struct row {
        float percent;
        int16_t in, out;
    };
    // Fractions are dropped toward zero on both sides: 500.5 gives 500, -500.5 gives -500, and
    // -4.5 gives -4. Doubling 20,000 passes 16 bits and stops at the limit.
    for (row r : {row{50, 1001, 500}, row{50, -1001, -500}, row{200, 20000, 32767}, row{200, -20000, -32768},
                  row{0, 12345, 0}, row{150, -3, -4}}) {
        at::memory_track track({std::vector<int16_t>(10, r.in)}, 44100, 3);
        auto filter = configured<volume_tfilter>(track, [&](volume_tfilter::config& c) { c.percent = r.percent; });
        const int16_t* p = filter->get_data(0, 10, 0);  // upstream limit 3: read in pieces
        // With pieces of 3, the tenth sample arrives in the fourth piece, so it is right only if
        // each piece was written at its own offset.
        EXPECT_EQ(p[9], r.out) << r.percent << " " << r.in;
    }
}

TEST(fade_tfilter, ramps_in_and_out_and_silences_outside)
{
    at::memory_track track({std::vector<int16_t>(441000, 10001)}, 44100);
    auto filter = configured<fade_tfilter>(track, [](fade_tfilter::config& c) {
        c.fade_in = 1.0f;
        c.fade_out = 2.0f;
    });
    const int16_t* p = filter->get_data(0, 44100, 0);
    EXPECT_EQ(p[0], 0);
    // Halfway through the 44,100-sample ramp the gain is 0.5, and 5000.5 is truncated.
    EXPECT_EQ(p[22050], 5000);
    EXPECT_EQ(filter->get_data(44100, 1, 0)[0], 10001);
    p = filter->get_data(441000 - 10, 20, 0);
    // Position 440,999 is one sample before the end of an 88,200-sample ramp: 10001 / 88200 is
    // about 0.11, which truncates to 0. The next sample is past the end of the track.
    EXPECT_EQ(p[9], static_cast<int16_t>(std::trunc(10001.0 * static_cast<float>(1.0 / 88200))));
    EXPECT_EQ(p[10], 0);
    std::stringstream stream;
    EXPECT_EQ(filter->write_config(stream), 16);
    fade_tfilter::config back;
    back.read(stream);
    EXPECT_EQ(back.fade_out, 2.0f);
}

// Each ramp covers 800 of the 1000 samples, so they overlap from 200 to 800 and cross at 500 with
// a gain of 0.625. At 100 the fade-in gives 100 / 800 = 0.125, hence 1250, and 900 mirrors it.
TEST(fade_tfilter, overlapping_ramps_take_the_lower_gain)
{
    at::memory_track track({std::vector<int16_t>(1000, 10000)}, 1000);
    auto filter = configured<fade_tfilter>(track, [](fade_tfilter::config& c) {
        c.fade_in = 0.8f;
        c.fade_out = 0.8f;
    });
    const int16_t* p = filter->get_data(0, 1000, 0);
    int loudest = int(std::max_element(p, p + 1000) - p);
    EXPECT_NEAR(loudest, 500, 1);
    EXPECT_EQ(p[100], 1250);  // the fade-in ramp alone
    EXPECT_EQ(p[900], 1250);
}

TEST(channel_filters, stereo_to_mono_averages_and_mono_to_stereo_copies)
{
    struct row {
        int16_t l, r, mono;
    };
    // Two samples of 32767 add up to 65534, so the sum needs more than 16 bits. The half is
    // truncated toward zero: -1 / 2 gives 0 and -3 / 2 gives -1, where a right shift would give -1
    // and -2.
    for (row c : {row{32767, 32767, 32767}, row{-32768, -32768, -32768}, row{1, 0, 0}, row{-1, 0, 0}, row{-3, 0, -1}}) {
        at::memory_track track({{c.l}, {c.r}}, 44100);
        stereotomono_tfilter mono(&track);
        EXPECT_EQ(mono.get_num_channels(), 1);
        // Asks for channel 1 although the output has one channel; the answer is still the mix.
        EXPECT_EQ(mono.get_data(0, 1, 1)[0], c.mono);
    }
    at::memory_track one({at::ramp(100)}, 22050);
    monotostereo_tfilter stereo(&one);
    EXPECT_EQ(stereo.get_num_channels(), 2);
    EXPECT_EQ(stereo.get_rate(1), 22050);
    // The upstream has no channel 1, so this sample, 10 + 4 = 14, is a copy from channel 0.
    EXPECT_EQ(stereo.get_data(10, 5, 1)[4], 14);
    at::memory_track two({at::ramp(100), at::ramp(100, 2)}, 22050);
    monotostereo_tfilter pass(&two);
    // An upstream that already has two channels passes through: 28 is channel 1's own 14 x 2, not
    // a copy of channel 0.
    EXPECT_EQ(pass.get_data(10, 5, 1)[4], 28);
    std::stringstream stream;
    EXPECT_EQ(pass.write_config(stream), 0);
}

// The mix divides by the channel count.
TEST(channel_filters, stereo_to_mono_refuses_an_upstream_without_channels)
{
    // The constructor itself refuses, so no filter exists that could reach the division.
    at::memory_track none({}, 44100);
    EXPECT_THROW(stereotomono_tfilter mono(&none), audio_exception);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
