// The noise gate, the dynamic range stage and the reverb on samples held in memory: their
// worked numbers, their edges, and requests of one and three seconds giving the same sound.
#include "audio/clamp_tfilter.h"
#include "audio/dyn_range_tfilter.h"
#include "audio/reverb_tfilter.h"
#include "base/audio_exception.h"
#include "framework/audio_request.h"
#include "memory_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Sets the request bounds as the chain does for `rate` (one and three seconds) and puts the
// start-up values back afterwards.
class request_bounds {
public:
    explicit request_bounds(int32_t rate)
    {
        audio_min_request = rate;
        audio_max_request = 3 * rate;
    }
    ~request_bounds()
    {
        audio_min_request = 1024;
        audio_max_request = 44100;
    }
};

// A filter built over a track and given its settings through get_config and set_config, as
// the chain does.
template <typename filter_type>
std::unique_ptr<filter_type> configured(time_audio& upstream, const std::function<void(typename filter_type::config&)>& change)
{
    auto filter = std::make_unique<filter_type>(&upstream);
    std::unique_ptr<audio_config> c(filter->get_config());
    change(dynamic_cast<typename filter_type::config&>(*c));
    filter->set_config(c.get());
    return filter;
}

// The whole of `frames` samples of a channel, asked for in requests of `step`.
std::vector<int16_t> read_all(time_audio& filter, int32_t frames, int32_t step, int16_t channel = 0)
{
    std::vector<int16_t> out;
    for (int32_t start = 0; start < frames; start += step) {
        const int32_t n = std::min(step, frames - start);
        const int16_t* p = filter.get_data(start, n, channel);
        out.insert(out.end(), p, p + n);
    }
    return out;
}

std::vector<int16_t> noise(int32_t length, int amplitude, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-amplitude, amplitude);
    std::vector<int16_t> v(static_cast<size_t>(length));
    for (auto& s : v)
        s = static_cast<int16_t>(sample(random));
    return v;
}

// A square of `level` with a period of `period` samples.
std::vector<int16_t> square(int32_t length, int16_t level, int32_t period = 100)
{
    std::vector<int16_t> v(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i)
        v[static_cast<size_t>(i)] = (i % period) < period / 2 ? level : static_cast<int16_t>(-level);
    return v;
}

struct gate_row {
    int16_t threshold;
    int32_t min_samples, fade_samples;
    std::vector<int16_t> run;       // between loud samples
    std::vector<int16_t> expected;  // what the run becomes
};

TEST(clamp_tfilter, gates_quiet_runs_with_fades)
{
    // The factor is 1 - k / fade in double precision, times the sample, truncated: 57 keeps
    // every product clear of a whole number.
    const gate_row rows[] = {
        // Fade of 10: 0.9, 0.8, ... from each end, the tenth and everything between them 0.
        {100, 5, 10, std::vector<int16_t>(30, 57),
         {51, 45, 39, 34, 28, 22, 17, 11, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 11, 17, 22, 28, 34, 39, 45, 51}},
        // The fades meet in the middle of a run of 5: 0.9, 0.8, 0.7, 0.8, 0.9.
        {100, 5, 10, std::vector<int16_t>(5, 57), {51, 45, 39, 45, 51}},
        // One sample short of the minimum: unchanged.
        {100, 5, 10, std::vector<int16_t>(4, 57), std::vector<int16_t>(4, 57)},
        // Negative samples scale toward zero: -7 x 0.9 is -6.
        {100, 3, 10, std::vector<int16_t>(3, -7), {-6, -5, -6}},
        // No fade: the whole run is silenced.
        {100, 5, 0, std::vector<int16_t>(6, 57), std::vector<int16_t>(6, 0)},
        // Threshold 0: nothing is quiet, not even silence.
        {0, 1, 10, std::vector<int16_t>(20, 0), std::vector<int16_t>(20, 0)},
        {0, 1, 10, std::vector<int16_t>(20, 57), std::vector<int16_t>(20, 57)},
    };
    for (const gate_row& r : rows) {
        std::vector<int16_t> in(20, 1000);
        in.insert(in.end(), r.run.begin(), r.run.end());
        in.insert(in.end(), 20, -1000);
        at::memory_track track({in}, 44100);
        auto gate = configured<clamp_tfilter>(track, [&](clamp_tfilter::config& c) {
            c.threshold = r.threshold;
            c.min_samples = r.min_samples;
            c.fade_samples = r.fade_samples;
        });
        const int16_t* out = gate->get_data(0, static_cast<int32_t>(in.size()), 0);
        std::vector<int16_t> expected(20, 1000);
        expected.insert(expected.end(), r.expected.begin(), r.expected.end());
        expected.insert(expected.end(), 20, -1000);
        EXPECT_EQ(std::vector<int16_t>(out, out + in.size()), expected)
            << "run of " << r.run.size() << " with minimum " << r.min_samples << " and fade " << r.fade_samples;
    }
}

// Runs that cross request boundaries are gated as if the sound were one block: requests of
// one second and of the most the gate takes (its limit, which a longer margin than the
// default's shortens below three seconds) give the same samples.
TEST(clamp_tfilter, one_second_and_longest_requests_agree)
{
    request_bounds bounds(44100);
    std::vector<int16_t> in = noise(6 * 44100, 20000, 7);
    for (int32_t gap = 30000; gap < 6 * 44100; gap += 50000)  // quiet runs of 0.2 to 0.3 s
        for (int32_t i = gap; i < gap + 8000 + gap / 20; ++i)
            in[static_cast<size_t>(i)] = static_cast<int16_t>(in[static_cast<size_t>(i)] / 1000);
    at::memory_track track({in}, 44100, 44100);
    auto gate = configured<clamp_tfilter>(track, [](clamp_tfilter::config& c) {
        c.threshold = 819;  // the chain's 25 per mille
        c.min_samples = 8820;
        c.fade_samples = 44;
    });
    EXPECT_EQ(gate->get_margin(), 8819);
    EXPECT_EQ(gate->get_limit(), 3 * 44100 + 2 * 99 - 2 * 8819);
    const std::vector<int16_t> one = read_all(*gate, 6 * 44100, 44100);
    const std::vector<int16_t> three = read_all(*gate, 6 * 44100, gate->get_limit());
    EXPECT_EQ(one, three);
    // The first quiet run, 30,000 to 39,500, is silent between its fades.
    EXPECT_EQ(std::count(one.begin() + 30044, one.begin() + 39456, 0), 39456 - 30044);
}

// The gate's steps written out plainly, sample by sample, for one request.
std::vector<int16_t> plain_gate(const std::vector<int16_t>& source, int32_t start, int32_t count, int16_t t,
                                int32_t min_samples, int32_t fade)
{
    const int64_t margin = std::max(min_samples - 1, fade);
    const int64_t n = count + 2 * margin;
    std::vector<int16_t> in(static_cast<size_t>(n)), out(static_cast<size_t>(count));
    for (int64_t i = 0; i < n; ++i) {
        const int64_t p = start - margin + i;
        in[size_t(i)] = p >= 0 && p < int64_t(source.size()) ? source[size_t(p)] : 0;
    }
    auto put = [&](int64_t j, double value) {
        if (j >= 0 && j < count)
            out[size_t(j)] = int16_t(std::trunc(value));
    };
    auto gate = [&](int64_t i, int64_t r) {
        const int64_t j = i - margin;
        int64_t k = 1;
        for (; r - (k - 1) >= k && k <= fade; ++k) {
            const double f = 1.0 - double(k) / double(fade);
            put(j - r + k - 1, f * in[size_t(i - r + k - 1)]);
            put(j - k, f * in[size_t(i - k)]);
        }
        for (int64_t m = k; m <= r - k + 1; ++m)
            put(j - m, 0);
    };
    int64_t r = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (i - margin >= 0 && i - margin < count)
            out[size_t(i - margin)] = in[size_t(i)];
        if (-t < in[size_t(i)] && in[size_t(i)] < t) {
            ++r;
        } else {
            if (r >= min_samples)
                gate(i, r);
            r = 0;
        }
    }
    if (r >= min_samples)
        gate(n, r);
    return out;
}

// Quiet runs of every length from 1 to 60 between loud stretches, asked for in requests that
// start anywhere: the gate answers what its steps done plainly give.
TEST(clamp_tfilter, agrees_with_its_steps_done_plainly)
{
    std::mt19937 random(11);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<int16_t> in;
    while (in.size() < 20000) {
        for (int k = between(1, 40); k > 0; --k)
            in.push_back(static_cast<int16_t>(between(0, 1) ? between(100, 20000) : -between(100, 20000)));
        for (int k = between(1, 60); k > 0; --k)
            in.push_back(static_cast<int16_t>(between(-99, 99)));
    }
    at::memory_track track({in}, 44100);
    for (auto [min_samples, fade] : {std::pair{5, 3}, std::pair{1, 0}, std::pair{20, 10}, std::pair{2, 30}}) {
        auto gate = configured<clamp_tfilter>(track, [&](clamp_tfilter::config& c) {
            c.threshold = 100;
            c.min_samples = min_samples;
            c.fade_samples = fade;
        });
        for (auto [start, count] : {std::pair{0, 20000}, std::pair{-50, 3000}, std::pair{777, 5001}, std::pair{19990, 100}}) {
            const int16_t* p = gate->get_data(start, count, 0);
            EXPECT_EQ(std::vector<int16_t>(p, p + count), plain_gate(in, start, count, 100, min_samples, fade))
                << "minimum " << min_samples << ", fade " << fade << ", from " << start;
        }
    }
}

// A negative length would leave output samples unwritten: refused, and the gate keeps what
// it had.
TEST(clamp_tfilter, refuses_negative_lengths)
{
    at::memory_track track({noise(1000, 100, 1)}, 44100);
    clamp_tfilter gate(&track);
    for (auto [min_samples, fade_samples] : {std::pair{-1, 10}, std::pair{100, -1}}) {
        clamp_tfilter::config c;
        c.min_samples = min_samples;
        c.fade_samples = fade_samples;
        try {
            gate.set_config(&c);
            ADD_FAILURE() << "accepted " << min_samples << ", " << fade_samples;
        } catch (const audio_exception& e) {
            EXPECT_EQ(e.code, -50);
            EXPECT_NE(std::string(e.message.c_str()).find("-1"), std::string::npos) << e.message.c_str();
        }
        std::stringstream stream;
        c.write(stream);
        EXPECT_THROW(gate.read_config(stream), audio_exception);
        std::unique_ptr<audio_config> kept(gate.get_config());
        EXPECT_EQ(dynamic_cast<clamp_tfilter::config&>(*kept).min_samples, 100);
    }
}

struct level_row {
    int16_t level, min, max;
    int expected;  // every output sample's magnitude, within 1
};

// A constant level comes out at the nearest bound (or unchanged between them), from the very
// first sample to the last: the edges take the level measured inside the track.
TEST(dyn_range_tfilter, moves_a_constant_level_to_the_bounds)
{
    const level_row rows[] = {
        {5000, 1000, 10000, 5000},
        {1000, 4000, 10000, 4000},
        {20000, 1000, 10000, 10000},
    };
    for (const level_row& r : rows) {
        at::memory_track track({square(30000, r.level)}, 44100);
        auto range = configured<dyn_range_tfilter>(track, [&](dyn_range_tfilter::config& c) {
            c.min_amplitude = r.min;
            c.max_amplitude = r.max;
            c.lookahead = 1000;
        });
        const std::vector<int16_t> out = read_all(*range, 30000, 10000);
        int worst = 0;
        for (int16_t s : out)
            worst = std::max(worst, std::abs(std::abs(int(s)) - r.expected));
        EXPECT_LE(worst, r.level == 5000 ? 0 : 1) << r.level;
    }
}

TEST(dyn_range_tfilter, silence_edges_and_the_16_bit_limit)
{
    // A lone sample of 1 leaves every level at 0, whose gain is exactly 1.
    std::vector<int16_t> lone(2000, 0);
    lone[500] = 1;
    at::memory_track quiet({lone}, 44100);
    auto flat = configured<dyn_range_tfilter>(quiet, [](dyn_range_tfilter::config& c) {
        c.min_amplitude = 1000;
        c.lookahead = 100;
    });
    EXPECT_EQ(read_all(*flat, 2000, 2000), lone);

    // One impulse of 10,000 in every 100 samples has the level 1,000: raised fourfold to
    // 40,000, it is limited to 16 bits.
    std::vector<int16_t> pulses(5000, 0);
    for (size_t i = 0; i < pulses.size(); i += 100)
        pulses[i] = (i / 100) % 2 ? -10000 : 10000;
    at::memory_track loud({pulses}, 44100);
    auto raised = configured<dyn_range_tfilter>(loud, [](dyn_range_tfilter::config& c) {
        c.min_amplitude = 4000;
        c.lookahead = 100;
    });
    const std::vector<int16_t> out = read_all(*raised, 5000, 5000);
    EXPECT_EQ(out[2000], 32767);
    EXPECT_EQ(out[2100], -32768);

    // Without edge filling the windows that reach before the track read its silence: the
    // first samples are raised further than the rest.
    at::memory_track steady({square(30000, 1000)}, 44100);
    for (int16_t fill : {1, 0}) {
        auto range = configured<dyn_range_tfilter>(steady, [&](dyn_range_tfilter::config& c) {
            c.min_amplitude = 4000;
            c.lookahead = 1000;
            c.edge_fill = fill;
        });
        const int16_t* p = range->get_data(0, 10000, 0);
        EXPECT_EQ(std::abs(p[0] - 4000) <= 1, fill == 1) << p[0];
        EXPECT_NEAR(p[5000], 4000, 1);
    }
}

// The running product is rebuilt on every request, so requests of one and three seconds may
// differ by its rounding: by 1 at most.
TEST(dyn_range_tfilter, one_and_three_second_requests_agree_within_1)
{
    request_bounds bounds(44100);
    std::vector<int16_t> in = noise(6 * 44100, 3000, 3);
    for (size_t i = 2 * 44100; i < 4 * 44100; ++i)
        in[i] = static_cast<int16_t>(in[i] * 8);
    at::memory_track track({in}, 44100, 44100);
    auto range = configured<dyn_range_tfilter>(track, [](dyn_range_tfilter::config& c) {
        c.min_amplitude = 6553;   // 20 %
        c.max_amplitude = 29490;  // 90 %
        c.lookahead = 13106;      // 40 %
    });
    const std::vector<int16_t> one = read_all(*range, 6 * 44100, 44100);
    const std::vector<int16_t> three = read_all(*range, 6 * 44100, 3 * 44100);
    int worst = 0;
    for (size_t i = 0; i < one.size(); ++i)
        worst = std::max(worst, std::abs(one[i] - three[i]));
    EXPECT_LE(worst, 1);
    EXPECT_NE(one, in);
}

// A maximum of 0 would make the gains 0 and the running product divide by 0; the levels are
// kept at 1 .. 32767 instead, and a window below one sample is refused.
TEST(dyn_range_tfilter, keeps_levels_usable_and_refuses_an_empty_window)
{
    at::memory_track track({square(20000, 20000)}, 44100);
    auto range = configured<dyn_range_tfilter>(track, [](dyn_range_tfilter::config& c) {
        c.min_amplitude = -5;
        c.max_amplitude = 0;
        c.lookahead = 1000;
    });
    EXPECT_EQ(range->get_settings().min_amplitude, 1);
    EXPECT_EQ(range->get_settings().max_amplitude, 1);
    const std::vector<int16_t> out = read_all(*range, 20000, 20000);
    for (int16_t s : out)
        ASSERT_LE(std::abs(s), 1);
    dyn_range_tfilter::config bad;
    bad.lookahead = 0;
    EXPECT_THROW(range->set_config(&bad), audio_exception);
    std::stringstream stream;
    bad.write(stream);
    try {
        range->read_config(stream);
        ADD_FAILURE() << "a window of 0 was read";
    } catch (const audio_exception& e) {
        EXPECT_EQ(e.code, -50);
        EXPECT_STREQ(e.message.c_str(), "dyn_range_tfilter::read_config: lookahead 0 is below 1 sample");
    }
    EXPECT_EQ(range->get_settings().lookahead, 1000);
}

TEST(reverb_tfilter, section_delays_and_look_backs)
{
    struct row {
        int32_t rate;
        int32_t delays[6];
    };
    const row rows[] = {
        {44100, {1544, 1764, 1984, 2205, 221, 75}},  // 0.045 s gives 1984, not 1985
        {48000, {1680, 1920, 2160, 2400, 240, 82}},
        {22050, {772, 882, 992, 1103, 110, 37}},
    };
    const double times[] = {0.035, 0.040, 0.045, 0.050, 0.005, 0.0017};
    for (const row& r : rows)
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(reverb_tfilter::delay_of(r.rate, times[t]), r.delays[t]) << r.rate << " Hz, " << times[t] << " s";
    struct back_row {
        float decay;
        int64_t lookback;
    };
    for (back_row b : {back_row{0.7f, 22340}, back_row{0.5f, 12071}, back_row{0.8f, 34961}}) {
        EXPECT_EQ(reverb_tfilter::lookback_of(b.decay, 44100), b.lookback) << b.decay;
        at::memory_track track({noise(100, 10, 1)}, 44100);
        auto reverb = configured<reverb_tfilter>(track, [&](reverb_tfilter::config& c) { c.decay = b.decay; });
        EXPECT_EQ(reverb->get_lookback(), b.lookback);
    }
    EXPECT_EQ(reverb_tfilter::lookback_of(0.95f, 44100), reverb_tfilter::lookback_of(0.9f, 44100));
}

// The filter's steps written out plainly, one request computed from silence `lookback`
// samples before it.
std::vector<int16_t> plain_reverb(const std::vector<int16_t>& source, int32_t start, int32_t count, int32_t lookback,
                                  int32_t rate, float decay, float mix)
{
    const int32_t n = count + lookback;
    std::vector<int32_t> window(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const int64_t p = int64_t(start) - lookback + i;
        window[static_cast<size_t>(i)] = p >= 0 && p < int64_t(source.size()) ? source[static_cast<size_t>(p)] : 0;
    }
    const float g = decay > 0.9f ? 0.9f : decay;
    const auto h = static_cast<float>(1.0 - double(g) * g);
    auto comb = [&](std::vector<int32_t>& x, int32_t d) {
        const std::vector<int32_t> s = x;
        for (int32_t i = d; i < n; ++i)
            x[size_t(i)] = s[size_t(i)] + int32_t(g * float(x[size_t(i - d)]));
    };
    auto diffuse = [&](std::vector<int32_t>& x, int32_t d) {
        const std::vector<int32_t> s = x;
        for (int32_t i = d; i < n; ++i)
            x[size_t(i)] = int32_t(h * float(s[size_t(i - d)] + int32_t(g * float(x[size_t(i - d)])))) - s[size_t(i)];
    };
    std::vector<int32_t> sum(size_t(n), 0);
    for (double t : {0.035, 0.040, 0.045, 0.050}) {
        std::vector<int32_t> work = window;
        comb(work, reverb_tfilter::delay_of(rate, t));
        for (int32_t i = 0; i < n; ++i)
            sum[size_t(i)] += work[size_t(i)];
    }
    for (auto& v : sum)
        v = int32_t(std::trunc(v * 0.25));
    diffuse(sum, reverb_tfilter::delay_of(rate, 0.005));
    diffuse(sum, reverb_tfilter::delay_of(rate, 0.0017));
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const size_t k = size_t(lookback + i);
        long double y = (long double)window[k] * (1.0L - mix) + (long double)sum[k] * mix * 0.5L;
        out[size_t(i)] = int16_t(std::clamp(std::trunc(y), -32768.0L, 32767.0L));
    }
    return out;
}

// A request is computed from silence `lookback` samples before its start: the same request
// always answers the same samples, whatever came before, and equals the steps done plainly.
// Requests that start elsewhere cut the tail at another place: one-second and longer requests
// differ only by what rings on past the look-back.
TEST(reverb_tfilter, every_request_is_computed_afresh_from_its_look_back)
{
    request_bounds bounds(22050);
    std::vector<int16_t> in = noise(5 * 22050, 12000, 5);
    std::fill(in.begin() + 40000, in.begin() + 60000, 0);  // a gap for the tail to ring in
    at::memory_track track({in, noise(5 * 22050, 30000, 6)}, 22050, 22050);
    for (float decay : {0.7f, 0.95f}) {
        auto reverb = configured<reverb_tfilter>(track, [&](reverb_tfilter::config& c) {
            c.decay = decay;
            c.mix = 0.3f;
        });
        const int32_t lookback = reverb->get_lookback();
        for (int32_t start : {0, 30000, 22050 * 4}) {
            const int16_t* p = reverb->get_data(start, 5000, 0);
            const std::vector<int16_t> first(p, p + 5000);
            reverb->get_data(start + 7, 3000, 0);
            p = reverb->get_data(start, 5000, 0);
            EXPECT_EQ(std::vector<int16_t>(p, p + 5000), first) << decay << " from " << start;
            EXPECT_EQ(first, plain_reverb(in, start, 5000, lookback, 22050, decay, 0.3f)) << decay << " from " << start;
        }
        // Each channel on its own.
        const int16_t* p = reverb->get_data(0, 3000, 1);
        EXPECT_EQ(std::vector<int16_t>(p, p + 3000), plain_reverb(track.channels[1], 0, 3000, lookback, 22050, decay, 0.3f));

        const std::vector<int16_t> one = read_all(*reverb, 5 * 22050, 22050);
        const std::vector<int16_t> longer = read_all(*reverb, 5 * 22050, reverb->get_limit());
        int worst = 0;
        for (size_t i = 0; i < one.size(); ++i)
            worst = std::max(worst, std::abs(one[i] - longer[i]));
        std::printf("decay %.2f: look-back %d samples; one-second and %d-sample requests differ by %d at most\n",
                    double(decay), lookback, reverb->get_limit(), worst);
        EXPECT_LE(worst, 100);
    }
    // A decay above 0.9 acts as 0.9.
    auto over = configured<reverb_tfilter>(track, [](reverb_tfilter::config& c) { c.decay = 0.95f; });
    auto at_most = configured<reverb_tfilter>(track, [](reverb_tfilter::config& c) { c.decay = 0.9f; });
    EXPECT_EQ(over->get_lookback(), at_most->get_lookback());
    EXPECT_EQ(read_all(*over, 40000, 20000), read_all(*at_most, 40000, 20000));
}

TEST(reverb_tfilter, mix_bounds_and_refused_settings)
{
    std::vector<int16_t> steady(30000, 30000);
    at::memory_track track({noise(30000, 20000, 9), steady}, 44100);
    // No mix: the dry sound.
    auto dry = configured<reverb_tfilter>(track, [](reverb_tfilter::config& c) { c.mix = 0.0f; });
    EXPECT_EQ(read_all(*dry, 30000, 10000), track.channels[0]);
    // All wet on a steady 30,000: half the wet signal soon lies far above 16 bits and is
    // held at the limit.
    auto wet = configured<reverb_tfilter>(track, [](reverb_tfilter::config& c) {
        c.decay = 0.9f;
        c.mix = 1.0f;
    });
    const int16_t* p = wet->get_data(0, 25000, 1);
    const std::vector<int16_t> expected = plain_reverb(steady, 0, 25000, wet->get_lookback(), 44100, 0.9f, 1.0f);
    EXPECT_EQ(std::vector<int16_t>(p, p + 25000), expected);
    EXPECT_EQ(expected[24000], 32767);

    // A decay at or below 0 has no look-back, a mix that is not a number no output.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto [decay, mix] : {std::pair{0.0f, 0.5f}, std::pair{-0.5f, 0.5f}, std::pair{nan, 0.5f}, std::pair{0.5f, nan}}) {
        reverb_tfilter::config c;
        c.decay = decay;
        c.mix = mix;
        EXPECT_THROW(wet->set_config(&c), audio_exception) << decay << " " << mix;
        std::stringstream stream;
        c.write(stream);
        EXPECT_THROW(wet->read_config(stream), audio_exception);
    }
    std::unique_ptr<audio_config> kept(wet->get_config());
    EXPECT_EQ(dynamic_cast<reverb_tfilter::config&>(*kept).decay, 0.9f);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
