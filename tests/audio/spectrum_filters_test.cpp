// The high-pass, notch and noise-removal stages on spectra given bin by bin, so every cleared,
// scaled or learned bin can be named.
#include "audio/colornoise_filter.h"
#include "audio/highbp_filter.h"
#include "audio/notch_filter.h"
#include "base/audio_exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// A spectrum track whose bins a function gives per block and channel; it records requests.
class memory_spectrum : public freq_audio {
public:
    using bins_fn = std::function<std::complex<double>(int32_t block, int16_t channel, int32_t bin)>;

    memory_spectrum(int32_t bins, int32_t rate, int16_t channels, bins_fn value)
        : bins(bins), rate(rate), channels(channels), value(std::move(value)), buffer(2 * static_cast<size_t>(bins))
    {
    }

    const char* get_compression_name() override { return "memory"; }
    int16_t get_num_channels() override { return channels; }
    int32_t get_num_samples(int16_t /*channel*/) override { return 0; }
    int32_t get_rate(int16_t /*channel*/) override { return rate; }
    int16_t get_sample_size() override { return 16; }
    audio_config* get_config() override { return nullptr; }
    int32_t write_config(std::ostream& /*stream*/) override { return 0; }
    int32_t read_config(std::istream& /*stream*/) override { return 0; }
    int32_t get_num_bins(int16_t /*channel*/) override { return bins; }

    const double* get_spectrum(int32_t block, int16_t channel) override
    {
        requests.push_back({block, channel});
        for (int32_t k = 0; k < bins; ++k) {
            std::complex<double> z = value(block, channel, k);
            buffer[2 * static_cast<size_t>(k)] = z.real();
            buffer[2 * static_cast<size_t>(k) + 1] = z.imag();
        }
        return buffer.data();
    }

    int32_t bins, rate;
    int16_t channels;
    bins_fn value;
    std::vector<std::pair<int32_t, int16_t>> requests;

private:
    std::vector<double> buffer;
};

// Every bin non-zero and different: (k + 1, -(k + 1) / 2).
std::complex<double> ramp_bin(int32_t, int16_t, int32_t k)
{
    return {k + 1.0, -(k + 1.0) / 2};
}

std::complex<double> bin_of(const double* spectrum, int32_t k)
{
    return {spectrum[2 * k], spectrum[2 * k + 1]};
}

// The bins the filter changed from the ramp.
std::set<int32_t> changed_bins(const double* out, int32_t bins)
{
    std::set<int32_t> changed;
    for (int32_t k = 0; k < bins; ++k)
        if (bin_of(out, k) != ramp_bin(0, 0, k))
            changed.insert(k);
    return changed;
}

std::set<int32_t> range(int32_t first, int32_t last)
{
    std::set<int32_t> out;
    for (int32_t k = first; k <= last; ++k)
        out.insert(k);
    return out;
}

TEST(highbp_filter, clears_the_bins_below_the_cut_off)
{
    struct row {
        float cutoff;
        int32_t cleared;  // bins 0 .. cleared - 1
    };
    const row rows[] = {
        {100.0f, 18},               // x = 18.58
        {44100.0f / 8192, 1},       // exactly bin 1's frequency: bin 0 only
        {5.0f, 0},                  // less than one bin
        {0.0f, 0},
        {-100.0f, 0},
        {22050.0f, 4096},           // at half the rate: everything
        {30000.0f, 4096},
    };
    memory_spectrum source(4096, 44100, 1, ramp_bin);
    for (const row& r : rows) {
        highbp_filter filter(&source);
        highbp_filter::config c;
        c.cutoff = r.cutoff;
        filter.set_config(&c);
        const double* out = filter.get_spectrum(3, 0);
        EXPECT_EQ(changed_bins(out, 4096), range(0, r.cleared - 1)) << r.cutoff;
        for (int32_t k = 0; k < r.cleared; ++k)
            ASSERT_EQ(bin_of(out, k), 0.0) << r.cutoff << " bin " << k;
    }
}

struct notch_row {
    float center, width;
    int32_t overtones, odd_only;
    std::set<int32_t> cleared;
};

TEST(notch_filter, clears_the_bands_around_the_multiples)
{
    std::set<int32_t> every_multiple;  // 60 Hz width 3 up to half the rate
    for (int32_t j = 1; j * 60 - 1.5 < 22050; ++j)
        for (int32_t k = int32_t(8192 * (j * 60 - 1.5) / 44100); k <= int32_t(8192 * (j * 60 + 1.5) / 44100); ++k)
            every_multiple.insert(k);
    const notch_row rows[] = {
        {60, 3, 0, 0, {10, 11}},                       // 53.8 and 59.2 Hz; bin 12 (64.6 Hz) passes
        {60, 3, 3, 0, {10, 11, 22, 33, 44}},           // 60, 120, 180, 240 Hz
        {60, 3, 2, 1, {10, 11, 33, 55, 56}},           // odd only: 60, 180, 300 Hz
        {60, 3, -1, 0, {}},                            // no band at all
        {60, 0, 0, 0, {11}},                           // width 0: one bin per multiple
        {22000, 200, 0, 0, range(4068, 4095)},         // past the last bin: ends there
        {5, 20, 0, 0, {0, 1, 2}},                      // below 0 Hz: starts at bin 0
        {10, 30, 2, 0, range(0, 8)},                   // overlapping bands: their union
        {60, 3, 2147483647, 0, every_multiple},        // stops at the last bin
    };
    memory_spectrum source(4096, 44100, 1, ramp_bin);
    for (const notch_row& r : rows) {
        notch_filter filter(&source);
        notch_filter::config c;
        c.center = r.center;
        c.width = r.width;
        c.overtones = r.overtones;
        c.zero_band = 1;
        c.odd_only = r.odd_only;
        filter.set_config(&c);
        const double* out = filter.get_spectrum(0, 0);
        EXPECT_EQ(changed_bins(out, 4096), r.cleared) << r.center << " Hz width " << r.width << " x" << r.overtones;
        for (int32_t k : r.cleared)
            ASSERT_EQ(bin_of(out, k), 0.0);
    }
}

// Without zero_band a notched bin takes the mean magnitude of the bins beside the band and
// keeps its phase; a bin of magnitude 0 stays 0.
TEST(notch_filter, scaling_gives_the_band_the_level_beside_it)
{
    memory_spectrum source(4096, 44100, 1, [](int32_t, int16_t, int32_t k) {
        if (k == 9)
            return std::complex<double>(3, 4);  // 5
        if (k == 12)
            return std::complex<double>(0, -15);  // 15
        if (k == 11)
            return std::complex<double>(0, 0);
        return std::complex<double>(100, 100);
    });
    notch_filter filter(&source);
    notch_filter::config c;
    c.overtones = 0;
    c.zero_band = 0;
    filter.set_config(&c);
    const double* out = filter.get_spectrum(0, 0);
    const std::complex<double> scaled = bin_of(out, 10);
    EXPECT_NEAR(std::abs(scaled), 10.0, 1e-5);
    EXPECT_NEAR(std::arg(scaled), std::arg(std::complex<double>(100, 100)), 1e-12);
    EXPECT_EQ(bin_of(out, 11), 0.0);
    EXPECT_EQ(bin_of(out, 13), std::complex<double>(100, 100));
}

// A quiet block: every bin of magnitude 5 (mean 5 below the threshold 6); a loud one: 50.
std::complex<double> level_bin(double level, int32_t k)
{
    return std::polar(level, 0.1 * k);
}

colornoise_filter::config noise_config(double threshold, int32_t average, int32_t smoothing = 0)
{
    colornoise_filter::config c;
    c.threshold = threshold;
    c.average_profile = average;
    c.smoothing = smoothing;
    return c;
}

TEST(colornoise_filter, learns_quiet_blocks_and_subtracts_them)
{
    // Blocks 0 and 1 quiet on channel 0, every other block and channel 1 loud.
    memory_spectrum source(128, 44100, 2, [](int32_t block, int16_t channel, int32_t k) {
        return level_bin(channel == 0 && block < 2 ? 5.0 : 50.0, k);
    });
    colornoise_filter filter(&source);
    const colornoise_filter::config averaged = noise_config(6.0, 1);
    filter.set_config(&averaged);
    // Before any quiet block the output is the input.
    EXPECT_NEAR(std::abs(bin_of(filter.get_spectrum(5, 0), 7)), 50.0, 1e-9);
    // The profile goes 0 -> 1/2 -> 3/4 of the quiet magnitudes, and the quiet block is itself
    // cleaned with the profile that includes it.
    const double* out = filter.get_spectrum(0, 0);
    EXPECT_FLOAT_EQ(filter.get_profile(0)[7], 2.5f);
    EXPECT_NEAR(std::abs(bin_of(out, 7)), 2.5, 1e-5);
    EXPECT_NEAR(std::arg(bin_of(out, 7)), 0.7, 1e-9);  // phase kept
    filter.get_spectrum(1, 0);
    EXPECT_FLOAT_EQ(filter.get_profile(0)[7], 3.75f);
    // Loud blocks are reduced by the profile and do not change it; channel 1 learned nothing.
    out = filter.get_spectrum(6, 0);
    EXPECT_NEAR(std::abs(bin_of(out, 100)), 50.0 - 3.75, 1e-5);
    EXPECT_FLOAT_EQ(filter.get_profile(0)[7], 3.75f);
    EXPECT_EQ(filter.get_profile(1), std::vector<float>(128, 0.0f));
    EXPECT_NEAR(std::abs(bin_of(filter.get_spectrum(0, 1), 7)), 50.0, 1e-9);
    // The same quiet block asked again is learned again.
    filter.get_spectrum(1, 0);
    EXPECT_FLOAT_EQ(filter.get_profile(0)[7], 4.375f);
    // Applying the same settings clears every profile.
    filter.set_config(&averaged);
    EXPECT_EQ(filter.get_profile(0), std::vector<float>(128, 0.0f));

    // Without averaging the profile is the last quiet block, which is then silenced.
    const colornoise_filter::config replacing = noise_config(6.0, 0);
    filter.set_config(&replacing);
    out = filter.get_spectrum(0, 0);
    EXPECT_FLOAT_EQ(filter.get_profile(0)[7], 5.0f);
    EXPECT_EQ(bin_of(out, 7), 0.0);
}

TEST(colornoise_filter, a_block_at_exactly_the_threshold_is_not_noise)
{
    memory_spectrum source(128, 44100, 1, [](int32_t, int16_t, int32_t) { return std::complex<double>(3, 0); });
    colornoise_filter filter(&source);
    const colornoise_filter::config c = noise_config(3.0, 1);
    filter.set_config(&c);
    const double* out = filter.get_spectrum(0, 0);
    EXPECT_EQ(filter.get_profile(0), std::vector<float>(128, 0.0f));
    EXPECT_EQ(bin_of(out, 5), std::complex<double>(3, 0));
}

// Smoothing asks for the block before, the block after and the block itself, in that order
// (block 0 asks for block -1); with 2 a loud block between quieter ones counts as the least.
TEST(colornoise_filter, smoothing_reads_the_neighbouring_blocks)
{
    memory_spectrum source(128, 44100, 1, [](int32_t block, int16_t, int32_t k) {
        return level_bin(block == 0 ? 90.0 : 30.0 + block, k);
    });
    colornoise_filter filter(&source);
    for (int32_t smoothing : {1, 2}) {
        const colornoise_filter::config c = noise_config(0.0, 1, smoothing);  // nothing is ever quiet
        filter.set_config(&c);
        source.requests.clear();
        const double* out = filter.get_spectrum(0, 0);
        EXPECT_EQ(source.requests, (std::vector<std::pair<int32_t, int16_t>>{{-1, 0}, {1, 0}, {0, 0}}));
        const double expected = smoothing == 1 ? (29.0 + 31.0 + 90.0) / 3 : 29.0;
        EXPECT_NEAR(std::abs(bin_of(out, 9)), expected, 1e-4) << smoothing;
        EXPECT_NEAR(std::arg(bin_of(out, 9)), 0.9, 1e-9);
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
