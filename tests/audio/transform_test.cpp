/*
 * Checks the block transforms and the filters built on them: the real-input engine against worked
 * bins and its own inverse, complex_fft against signals with known spectra, then whole chains over
 * a track held in memory. A filter is built on a pointer to the stage before it, so asking the
 * last stage for samples or a spectrum pulls data back through the chain to the track. The filters
 * hand on spectra as pairs of doubles, real part first. Random input comes from fixed seeds, so a
 * failure can be repeated.
 */
#include "audio/colornoise_filter.h"
#include "audio/complex_fft.h"
#include "audio/fft_filter.h"
#include "audio/hartley_fft.h"
#include "audio/ifft_filter.h"
#include "audio/lowbp_filter.h"
#include "base/audio_exception.h"
#include "base/kx_string.h"
#include "memory_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <random>
#include <sstream>

namespace TEST_FILE_NAMESPACE {

namespace {

// Takes ownership of the raw pointer from new_engine. A refused size leaves as an audio_exception,
// which the size test below relies on.
std::unique_ptr<fft_engine> engine_of(int32_t n)
{
    return std::unique_ptr<fft_engine>(fft_engine::new_engine(n));
}

// The worked values, without the window.
TEST(hartley_fft, worked_values_for_4_and_8_points)
{
    struct row {
        int32_t n;
        std::vector<float> re, im;
    };
    // Element 0 packs two real bins: re[0] is the plain sum and im[0] the sum with alternating
    // signs. For 1, 2, 3, 4 these are 10 and 1 - 2 + 3 - 4 = -2. Bin 1 is (1 - 3) + (4 - 2)i, so
    // -2 and 2, which also fixes the sign of the imaginary parts.
    const std::vector<row> rows = {
        {4, {10, -2}, {-2, 2}},
        {8, {36, -4, -4, -4}, {-4, 9.65685f, 4, 1.65685f}},
    };
    for (const row& r : rows) {
        auto engine = engine_of(r.n);
        std::vector<float> in(static_cast<size_t>(r.n)), re(static_cast<size_t>(r.n / 2)), im(re.size());
        for (int32_t i = 0; i < r.n; ++i)
            in[static_cast<size_t>(i)] = float(i + 1);
        engine->forward(in.data(), re.data(), im.data(), 0);
        std::printf("n = %d\n  bin       re        im\n", r.n);
        for (size_t b = 0; b < re.size(); ++b) {
            std::printf("  %3zu %9.5f %9.5f\n", b, re[b], im[b]);
            EXPECT_NEAR(re[b], r.re[b], 1e-4) << r.n << " re " << b;
            EXPECT_NEAR(im[b], r.im[b], 1e-4) << r.n << " im " << b;
        }
        // The inverse brings the samples back at their own scale, so callers need no division by
        // n.
        std::vector<float> back(static_cast<size_t>(r.n));
        engine->inverse(back.data(), re.data(), im.data());
        for (int32_t i = 0; i < r.n; ++i)
            EXPECT_NEAR(back[static_cast<size_t>(i)], i + 1, 1e-5);
    }
    // The window is (1 - cos(2 * pi * i / n)) / 2 over the whole block. Values half a block apart
    // add up to 1, as 0.146447 + 0.853553 do, which lets blocks overlapped by half sum to the
    // signal.
    hartley_fft eight;
    eight.set_size(8);
    const float window[] = {0, 0.146447f, 0.5f, 0.853553f, 1, 0.853553f, 0.5f, 0.146447f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(eight.get_window()[static_cast<size_t>(i)], window[i], 1e-6);
}

TEST(hartley_fft, inverse_undoes_forward_at_every_size)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-32768, 32767);
    for (int32_t n : {4, 8, 16, 32, 256, 1024, 8192, 65536}) {
        auto engine = engine_of(n);
        std::vector<float> in(static_cast<size_t>(n)), re(static_cast<size_t>(n / 2)), im(re.size()), back(in.size());
        for (float& v : in)
            v = sample(random);
        // Both passes start from the same input, so forward must leave its source block as it was.
        for (int32_t windowed : {0, 1}) {
            engine->forward(in.data(), re.data(), im.data(), windowed);
            engine->inverse(back.data(), re.data(), im.data());
            double worst = 0;
            // The cast to a reference throws if the factory ever returns another engine type,
            // since the window is reached through hartley_fft.
            const auto& w = dynamic_cast<hartley_fft&>(*engine).get_window();
            for (int32_t i = 0; i < n; ++i) {
                // The inverse does not divide the window out: a windowed block comes back as
                // sample times window.
                float expected = windowed ? in[static_cast<size_t>(i)] * w[static_cast<size_t>(i)] : in[static_cast<size_t>(i)];
                worst = std::max(worst, double(std::fabs(back[static_cast<size_t>(i)] - expected)));
            }
            if (n == 256 || n == 8192)
                std::printf("n = %5d window %d: largest error %.6f of full scale 32768\n", n, windowed, worst);
            EXPECT_LT(worst, 0.05) << n;  // far below the 0.5 that would change a 16-bit sample
        }
    }
}

TEST(hartley_fft, constant_alternating_and_impulse_blocks)
{
    const int32_t n = 64;
    auto engine = engine_of(n);
    std::vector<float> in(n), re(n / 2), im(n / 2);
    std::fill(in.begin(), in.end(), 3.0f);
    engine->forward(in.data(), re.data(), im.data(), 1);
    // The window sums to n / 2 = 32, so a constant 3 gives 96 in bin 0. Its cosine term puts half
    // of that, negated, in bin 1: -48. Bins further up get nothing.
    EXPECT_NEAR(re[0], 3.0 * n / 2, 1e-3);
    EXPECT_NEAR(re[1], -3.0 * n / 4, 1e-3);
    EXPECT_NEAR(re[5], 0, 1e-3);
    for (int32_t i = 0; i < n; ++i)
        in[static_cast<size_t>(i)] = i % 2 ? -1.0f : 1.0f;
    engine->forward(in.data(), re.data(), im.data(), 0);
    // Alternating signs are the highest frequency, whose bin is kept in im[0]: 64 samples of size
    // 1 add up to 64 there, while the plain sum in re[0] is 0.
    EXPECT_NEAR(im[0], n, 1e-3);
    EXPECT_NEAR(re[0], 0, 1e-3);
    std::fill(in.begin(), in.end(), 0.0f);
    in[0] = 1;
    engine->forward(in.data(), re.data(), im.data(), 0);
    // An impulse at sample 0 gives 1 in every bin. The loop starts at 1 because im[0] is not an
    // imaginary part but the highest bin, checked after it.
    for (int32_t b = 1; b < n / 2; ++b) {
        EXPECT_NEAR(re[static_cast<size_t>(b)], 1, 1e-5);
        EXPECT_NEAR(im[static_cast<size_t>(b)], 0, 1e-5);
    }
    EXPECT_NEAR(im[0], 1, 1e-5);
}

// A size of 0 would be divided by: sizes that are no power of two from 4 to 65536 are refused.
TEST(hartley_fft, refuses_sizes_it_cannot_transform)
{
    for (int32_t n : {0, 2, 6, 131072, -8})
        EXPECT_THROW(engine_of(n), audio_exception) << n;
}

TEST(complex_fft, checks_and_known_transforms)
{
    std::vector<double> in(2 * 16), out(2 * 16);
    // Turns the thrown kx_string into plain text; an empty result means the call was accepted. The
    // buffers hold 16 complex values, so a size of 131072 must be refused before any element is
    // touched.
    auto text_of = [&](int32_t n, int32_t s) {
        try {
            complex_fft(in.data(), out.data(), n, s);
        } catch (const kx_string& text) {
            return std::string(text.c_str());
        }
        return std::string();
    };
    EXPECT_EQ(text_of(1, 1), "Invalid size in FFT");
    EXPECT_EQ(text_of(131072, 1), "Invalid size in FFT");
    EXPECT_EQ(text_of(6, 1), "Invalid size in FFT");
    EXPECT_EQ(text_of(16, 0), "Invalid skip in FFT");
    EXPECT_EQ(text_of(16, 3), "Invalid skip in FFT");

    const int32_t n = 16;
    std::fill(in.begin(), in.end(), 0.0);
    in[0] = 1;
    complex_fft(in.data(), out.data(), n, 1);
    // This transform divides by n on the way forward, unlike the real engine: the impulse gives 1
    // / 16 = 0.0625 in each bin.
    for (int32_t f = 0; f < n; ++f)
        EXPECT_NEAR(out[2 * static_cast<size_t>(f)], 1.0 / n, 1e-12);
    for (int32_t j = 0; j < n; ++j) {
        // A tone turning with a negative exponent lands in bin 1 and not in bin 15, so the
        // kernel's exponent is positive, the opposite of the real engine's.
        std::complex<double> x = std::polar(1.0, -2 * M_PI * j / n);
        in[2 * static_cast<size_t>(j)] = x.real();
        in[2 * static_cast<size_t>(j) + 1] = x.imag();
    }
    complex_fft(in.data(), out.data(), n, 1);
    for (int32_t f = 0; f < n; ++f)
        EXPECT_NEAR(std::hypot(out[2 * static_cast<size_t>(f)], out[2 * static_cast<size_t>(f) + 1]), f == 1 ? 1 : 0, 1e-12);

    std::vector<double> big_in(2 * 8192, 0.0), big_out(2 * 8192);
    complex_fft(big_in.data(), big_out.data(), 1024, 1);
    // The step outlives the call that set it, so the first check is only an upper bound: 65536 /
    // 1024 = 64. The larger transform then has to bring it down to 65536 / 8192 = 8.
    EXPECT_LE(fft_twiddles_step(), 64);
    complex_fft(big_in.data(), big_out.data(), 8192, 1);
    EXPECT_EQ(fft_twiddles_step(), 8);
}

// The range stays inside 16 bits, and the same seed gives the same samples again.
std::vector<int16_t> noise(int32_t length, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-20000, 20000);
    std::vector<int16_t> v(static_cast<size_t>(length));
    for (auto& s : v)
        s = static_cast<int16_t>(sample(random));
    return v;
}

// Builds a forward transform over source, which must outlive the filter. The current configuration
// is fetched and edited, so settings not named here keep their values; it is owned here and freed
// on return.
std::unique_ptr<fft_filter> forward_of(time_audio& source, int32_t n, int16_t kind)
{
    auto filter = std::make_unique<fft_filter>(&source);
    std::unique_ptr<audio_config> c(filter->get_config());
    auto& f = dynamic_cast<fft_filter::fft_filter_config&>(*c);
    f.fft_size = n;
    f.engine_kind = kind;
    filter->set_config(c.get());
    return filter;
}

// With nothing between them the two transforms give back every source sample.
TEST(transform_filters, forward_then_inverse_returns_the_source)
{
    for (int32_t n : {256, 8192}) {
        at::memory_track track({noise(100000, 1), noise(100000, 2)}, 44100);
        auto forward = forward_of(track, n, 0);
        ifft_filter inverse(forward.get());
        // The limits are whole multiples of the block: 172 * 256 = 44032 and 5 * 8192 = 40960. The
        // pieces of 30000 asked for below stay under both.
        EXPECT_EQ(inverse.get_limit(), n == 256 ? 44032 : 40960);
        EXPECT_EQ(inverse.get_granularity(0), n / 2);
        int32_t differing = 0;
        for (int16_t channel : {0, 1}) {
            for (int32_t start = 0; start < 90000; start += 30000) {
                const int16_t* p = inverse.get_data(start, 30000, channel);
                const auto& source = track.channels[static_cast<size_t>(channel)];
                // Samples are compared exactly, not within a tolerance: the rounding error of both
                // transforms must vanish when the result becomes 16-bit again.
                for (int32_t i = 0; i < 30000; ++i)
                    differing += p[i] != source[static_cast<size_t>(start + i)];
            }
        }
        EXPECT_EQ(differing, 0) << n;
    }
}

// The chain's two groups stacked: a 256-point noise removal over the source, an 8192-point
// low-pass over that. Each source sample is read once per channel, whether the output is asked
// for in pieces shorter than a block or longer than many; and the output is the same both
// ways (a block asked for again was cleaned, and its noise learnt, again).
TEST(transform_filters, stacked_groups_read_each_sample_once_and_answer_alike_in_any_pieces)
{
    // Noise, quiet (learnt as the noise profile) for its first fifth and a stretch further on.
    auto signal = [](uint32_t seed) {
        std::vector<int16_t> v = noise(100000, seed);
        for (size_t i = 0; i < v.size(); ++i)
            if (i < 20000 || (i >= 50000 && i < 60000))
                v[i] = static_cast<int16_t>(v[i] / 200);
        // Dividing by 200 leaves the quiet stretches within -100 to 100.
        return v;
    };
    std::vector<std::vector<int16_t>> outputs;
    // The track and the whole chain are built anew for each piece size, so no cached block or
    // learnt profile carries over. Both sizes divide 90000, which makes the two outputs equally
    // long.
    for (int32_t piece : {1000, 30000}) {
        at::memory_track track({signal(5), signal(6)}, 44100);
        auto noise_forward = forward_of(track, 256, 0);
        colornoise_filter removal(noise_forward.get());
        colornoise_filter::config nc;
        nc.threshold = 50 * 65535.0 * 0.0005;
        nc.average_profile = 1;
        removal.set_config(&nc);
        ifft_filter noise_inverse(&removal);
        auto eq_forward = forward_of(noise_inverse, 8192, 0);
        lowbp_filter low(eq_forward.get());
        lowbp_filter::config lc;
        lc.cutoff = 8000;
        low.set_config(&lc);
        ifft_filter eq_inverse(&low);

        std::vector<int16_t> out;
        for (int16_t channel : {0, 1}) {
            // Both channels read the same positions, so only the requests made since this point
            // are compared with one another.
            const size_t first_request = track.requests.size();
            for (int32_t start = 0; start < 90000; start += piece) {
                const int16_t* p = eq_inverse.get_data(start, piece, channel);
                out.insert(out.end(), p, p + piece);
            }
            std::vector<std::pair<int32_t, int32_t>> asked(track.requests.begin() + static_cast<ptrdiff_t>(first_request),
                                                           track.requests.end());
            std::sort(asked.begin(), asked.end());
            // After sorting by start, a request may begin no earlier than the one before it ends;
            // 0 to 1000 followed by 1000 onward passes, 999 onward does not.
            for (size_t i = 1; i < asked.size(); ++i)
                ASSERT_LE(asked[i - 1].first + asked[i - 1].second, asked[i].first)
                    << "pieces of " << piece << ", channel " << channel << ": samples from " << asked[i].first
                    << " read twice";
        }
        // Without a learnt profile the comparison of outputs below would say nothing about
        // learning.
        EXPECT_GT(removal.get_profile(0)[10], 0.0f) << "no block was quiet enough to learn";
        outputs.push_back(std::move(out));
    }
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

TEST(transform_filters, kind_1_puts_bin_b_at_element_half_minus_b)
{
    const int32_t n = 64;
    std::vector<int16_t> tone(1000);
    // The tone makes five turns in 64 samples, so its energy sits in bin 5, which kind 1 stores at
    // element 32 - 5 = 27, doubles 54 and 55.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(10000 * std::cos(2 * M_PI * 5 * i / n));
    at::memory_track track({tone}, 44100);
    auto hartley = forward_of(track, n, 0);
    std::vector<double> bins(hartley->get_spectrum(4, 0), hartley->get_spectrum(4, 0) + n);
    auto complex = forward_of(track, n, 1);
    const double* s = complex->get_spectrum(4, 0);
    for (int32_t b = 1; b < n / 2; ++b) {
        // Kind 1 spectra are already divided by n, so they are multiplied back before the
        // comparison. Bin 0 is left out because the Hartley layout packs two real values there.
        EXPECT_NEAR(s[2 * (n / 2 - b)] * n, bins[2 * static_cast<size_t>(b)], 0.5) << b;
        EXPECT_NEAR(s[2 * (n / 2 - b) + 1] * n, bins[2 * static_cast<size_t>(b) + 1], 0.5) << b;
    }
    std::stringstream stream;
    // The length is given because the text holds zero bytes, at the first of which a plain string
    // write would end.
    stream.write("\x00\x10\x00\x00\x00\x00", 6);
    EXPECT_EQ(complex->read_config(stream), 6);
    EXPECT_EQ(complex->get_num_bins(0), 2048);
}

TEST(lowbp_filter, clears_bins_from_the_cut_off)
{
    struct row {
        float cutoff;
        int32_t cut;
    };
    at::memory_track track({noise(20000, 3)}, 44100);
    auto forward = forward_of(track, 8192, 0);
    // The cut is cutoff * 8192 / 44100, truncated and held within 0 to 4096: 11025 gives 2048, 5
    // gives 0.93 and so 0, and 30000 would give 5572 and is held at 4096.
    for (row r : {row{11025, 2048}, row{5, 0}, row{30000, 4096}, row{-1, 0}}) {
        lowbp_filter low(forward.get());
        lowbp_filter::config c;
        c.cutoff = r.cutoff;
        low.set_config(&c);
        const double* out = low.get_spectrum(1, 0);
        // Copied before the forward filter is asked again, so the comparison does not depend on
        // how long the returned buffer stays valid.
        std::vector<double> copy(out, out + 8192);
        const double* in = forward->get_spectrum(1, 0);
        for (int32_t b = 0; b < 4096; ++b) {
            bool passed = b < r.cut;
            ASSERT_EQ(copy[2 * static_cast<size_t>(b)], passed ? in[2 * b] : 0.0) << r.cutoff << " bin " << b;
            ASSERT_EQ(copy[2 * static_cast<size_t>(b) + 1], passed ? in[2 * b + 1] : 0.0);
        }
    }
}

// The cut-off bin divides by the rate.
TEST(lowbp_filter, refuses_a_zero_rate)
{
    at::memory_track track({noise(20000, 3)}, 0);
    // Building the chain on a rate of 0 is accepted; the refusal comes when a spectrum is asked
    // for.
    auto forward = forward_of(track, 256, 0);
    lowbp_filter low(forward.get());
    EXPECT_THROW(low.get_spectrum(0, 0), audio_exception);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
