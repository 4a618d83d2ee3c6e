/*
 * Produces samples at a new rate by mapping each output position n to the input position n / ratio
 * and weighing the input samples around it. init checks the settings, then fixes the request
 * limit, the decimation factor, the phase table and the cache size; get_data relies on all of them
 * and picks one of four methods. Each method works out the input span it needs, obtains it through
 * fetch and writes to the shared output buffer. New settings therefore have to go through
 * set_config, which runs release and init again.
 */
#include "audio/resample_tfilter.h"

#include "audio/audio_util.h"
#include "base/audio_exception.h"
#include "framework/audio_request.h"
#include "framework/kx_util.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

namespace {

// A product with the ratio, truncated; a product lying within rounding of a whole number
// counts as that number (44100 x 160/147 is 48000, not 47999).
int32_t scaled_count(int32_t value, double ratio)
{
    long double product = static_cast<long double>(value) * ratio;
    long double nearest = std::round(product);
    if (std::fabs(product - nearest) < 1e-6L)
        product = nearest;
    product = std::trunc(product);
    // Clamping comes before the cast, since converting an out-of-range floating value to int32_t
    // is undefined.
    if (product > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (product < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(product);
}

// One interpolated output: the input sample at or before its position, the weights of the
// taps after and before it, and where the result goes.
struct tap_set {
    // The sums read at[-(taps - 1)] to at[taps], so that whole stretch must lie inside the fetched
    // block.
    const int16_t* at;
    const double* after;
    const double* before;
    int16_t* out;
};

// One output's weighted sum, tap by tap.
inline double weigh_one(const tap_set& s, int32_t taps)
{
    double sum = 0.0;
    for (int32_t j = 0; j < taps; ++j)
        sum += s.at[1 + j] * s.after[j] + s.at[-j] * s.before[j];
    return sum;
}

// The outputs of the sets, four at a time: each sum is added up tap by tap in the same order
// as alone (the same result to the bit), but four independent chains of additions run side by
// side instead of each addition waiting for the one before.
void weigh(const tap_set* sets, int32_t count, int32_t taps)
{
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const tap_set &a = sets[k], &b = sets[k + 1], &c = sets[k + 2], &d = sets[k + 3];
        double sa = 0.0, sb = 0.0, sc = 0.0, sd = 0.0;
        for (int32_t j = 0; j < taps; ++j) {
            sa += a.at[1 + j] * a.after[j] + a.at[-j] * a.before[j];
            sb += b.at[1 + j] * b.after[j] + b.at[-j] * b.before[j];
            sc += c.at[1 + j] * c.after[j] + c.at[-j] * c.before[j];
            sd += d.at[1 + j] * d.after[j] + d.at[-j] * d.before[j];
        }
        *a.out = audio_limit16(std::trunc(sa + 0.5));
        *b.out = audio_limit16(std::trunc(sb + 0.5));
        *c.out = audio_limit16(std::trunc(sc + 0.5));
        *d.out = audio_limit16(std::trunc(sd + 0.5));
    }
    // Handles the zero to three sets left after the groups of four; a count of 0 writes nothing.
    for (; k < count; ++k)
        *sets[k].out = audio_limit16(std::trunc(weigh_one(sets[k], taps) + 0.5));
}

}  // namespace

int32_t resample_tfilter::config::write(std::ostream& stream) const
{
    // The order of these fields is the stored layout that read expects: 4 + 8 + 4 + 4 = 20 bytes.
    put_i32(stream, taps);
    put_f64(stream, ratio);
    put_i32(stream, linear_mode);
    put_i32(stream, table_mode);
    if (!stream)
        KX_THROW(audio_exception, -36, "resample_tfilter", "resample_tfilter::config::write: write fail");
    return 20;
}

int32_t resample_tfilter::config::read(std::istream& stream)
{
    // Fields go into a temporary first, so a stream that ends early leaves this configuration as
    // it was.
    config read_in;
    read_in.taps = get_i32(stream);
    read_in.ratio = get_f64(stream);
    read_in.linear_mode = get_i32(stream);
    read_in.table_mode = get_i32(stream);
    if (!stream)
        KX_THROW(audio_exception, -36, "resample_tfilter", "resample_tfilter::config::read: read error");
    *this = read_in;
    return 20;
}

resample_tfilter::resample_tfilter(time_audio* upstream) : buf_time_audio(upstream)
{
    init();
}

int32_t resample_tfilter::get_num_samples(int16_t channel)
{
    return scaled_count(upstream->get_num_samples(channel), settings.ratio);
}

int32_t resample_tfilter::get_rate(int16_t channel)
{
    return scaled_count(upstream->get_rate(channel), settings.ratio);
}

audio_config* resample_tfilter::get_config()
{
    return audio_copy_config(settings, "resample_tfilter::get_config: memory error", "resample_tfilter");
}

void resample_tfilter::set_config(const audio_config* configuration)
{
    // Null and configurations of another type both fail this cast and are refused before anything
    // changes.
    const auto* given = dynamic_cast<const config*>(configuration);
    if (!given)
        KX_THROW(audio_exception, -50, "resample_tfilter", "resample_tfilter::set_config: not a resample configuration");
    settings = *given;
    release();
    init();
}

int32_t resample_tfilter::read_config(std::istream& stream)
{
    config fresh;
    fresh.read(stream);
    set_config(&fresh);
    return 20;
}

void resample_tfilter::release()
{
    output = {};
    // The pointer refers to samples obtained from the upstream, so it is dropped here and not
    // freed.
    input = nullptr;
    input_count = 0;
    phase_table = {};
    phase_count = 0;
}

// A ratio of 0 or a rate of 0 would divide by zero further on: both are refused here.
void resample_tfilter::init()
{
    const double ratio = settings.ratio;
    const int32_t taps = settings.taps;
    // Written as !(ratio > 0.0) so that NaN is refused too; the last test catches ratios so small
    // that their reciprocal overflows.
    if (!(ratio > 0.0) || !std::isfinite(ratio) || !std::isfinite(1.0 / ratio))
        KX_THROW(audio_exception, -50, "resample_tfilter", "resample_tfilter::init: bad rate ratio %g", ratio);
    if (taps < 1 || taps > 1024)
        KX_THROW(audio_exception, -50, "resample_tfilter", "resample_tfilter::init: bad tap count %ld",
                 static_cast<long>(taps));
    // Aims for an output count whose input, with taps on both sides, fits one upstream request. An
    // upstream limit of 4000, a ratio of 0.5 and 15 taps give 2000 - 30 = 1970 outputs, which need
    // 3940 + 32 = 3972 inputs.
    double wanted = std::trunc(static_cast<double>(upstream->get_limit()) * ratio - 2.0 * taps);
    limit = (wanted < audio_min_request || wanted > audio_max_request) ? audio_max_request : static_cast<int32_t>(wanted);
    const double inv = 1.0 / ratio;
    // Non-zero only when the reciprocal is whole: a ratio of 0.5 gives 2 and a ratio of 1 gives 1,
    // a plain copy, while 48000 to 32000 has 1.5 and gives 0.
    decimation = (std::trunc(inv) == inv && inv <= 65536.0) ? static_cast<int32_t>(inv) : 0;
    double cache_length = std::trunc(limit * inv + 0.5) + 2.0 * taps + 2.0;
    if (cache_length > std::numeric_limits<int32_t>::max() / 2)
        KX_THROW(audio_exception, -50, "resample_tfilter", "resample_tfilter::init: ratio %g needs too long a cache", ratio);
    try {
        output.assign(static_cast<size_t>(limit), 0);
        input = nullptr;
        if (settings.table_mode) {
            // The table must be built before the cache is sized, because scaled_position divides
            // by the up_factor set there.
            build_phase_table();
            // The table's own rate pair may round differently from the ratio.
            cache_length = std::max(cache_length, static_cast<double>(scaled_position(limit, true)) + 2.0 * taps + 1.0);
        }
        set_cache_size(static_cast<int32_t>(cache_length));
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "resample_tfilter::init: memory error", "resample_tfilter", __LINE__);
    } catch (...) {
        // Other failures, such as the rate check in build_phase_table, keep their own exception
        // but leave the buffers emptied as well.
        release();
        throw;
    }
}

void resample_tfilter::build_phase_table()
{
    const int32_t in_rate = upstream->get_rate(0);
    const int32_t out_rate = static_cast<int32_t>(std::trunc(in_rate * settings.ratio + 0.5));
    if (in_rate <= 0 || out_rate <= 0)
        KX_THROW(audio_exception, -50, "resample_tfilter", "resample_tfilter::init: sample rate %ld to %ld",
                 static_cast<long>(in_rate), static_cast<long>(out_rate));
    // Reducing the rates gives the number of distinct fractions an output can fall on: 44100 to
    // 48000 has a common divisor of 300, so up_factor is 160, down_factor is 147 and there are 160
    // phases.
    const int32_t g = kx_util::gcd(in_rate, out_rate);
    up_factor = out_rate / g;
    down_factor = in_rate / g;
    phase_count = up_factor;
    phase_table.assign(static_cast<size_t>(phase_count), std::vector<double>(static_cast<size_t>(settings.taps)));
    for (int32_t p = 0; p < phase_count; ++p) {
        double f = static_cast<double>(p) * down_factor / up_factor;
        double frac = f - std::trunc(f);
        for (int32_t j = 0; j < settings.taps; ++j) {
            // x is pi times the distance to the input sample j + 1 places ahead. As frac is below
            // 1 it can't be zero, so the division holds. Phase 1 of 147/160 has frac 0.91875, and
            // its first weight is for a distance of 0.08125.
            long double x = ((j + 1) - static_cast<long double>(frac)) * std::numbers::pi_v<long double>;
            phase_table[static_cast<size_t>(p)][static_cast<size_t>(j)] = static_cast<double>(std::sin(x) / x);
        }
    }
}

const int16_t* resample_tfilter::get_data(int32_t start, int32_t count, int16_t channel)
{
    audio_check_request("resample_tfilter", count, limit);
    // Decimation wins over both mode flags, and linear_mode wins over table_mode; the direct sum
    // runs when none of them applies.
    if (decimation)
        decimate(start, count, channel);
    else if (settings.linear_mode)
        linear_interpolate(start, count, channel);
    else if (settings.table_mode)
        table_interpolate(start, count, channel);
    else
        direct_interpolate(start, count, channel);
    return output.data();
}

const int16_t* resample_tfilter::fetch(int64_t first, int64_t count, int16_t channel)
{
    // Positions arrive in 64 bits and are tested before narrowing, with count subtracted from the
    // maximum so that the end of the span fits too.
    if (first < std::numeric_limits<int32_t>::min() || first > std::numeric_limits<int32_t>::max() - count)
        KX_THROW(audio_exception, -50, "resample_tfilter", "resample_tfilter::get_data: position out of range");
    input = upstream->get_data(static_cast<int32_t>(first), static_cast<int32_t>(count), channel);
    input_count = static_cast<int32_t>(count);
    return input;
}

void resample_tfilter::decimate(int32_t start, int32_t count, int16_t channel)
{
    // Held in 64 bits so that start * k and count * k can't overflow. With k = 2, start = 100 and
    // count = 3, inputs 200 to 205 are fetched and 200, 202 and 204 are kept.
    const int64_t k = decimation;
    const int16_t* in = fetch(start * k, count * k, channel);
    for (int32_t i = 0; i < count; ++i)
        output[static_cast<size_t>(i)] = in[i * k];
}

int64_t resample_tfilter::scaled_position(int64_t n, bool round) const
{
    const int64_t L = up_factor;
    const int64_t M = down_factor;
    // Splits n = qL + r and M = sL + t, so only the small product r * t is divided. For n = 161, L
    // = 160 and M = 147 the parts are 147 + 147 / 160, giving 147, or 148 when rounding.
    const int64_t q = n / L, r = n % L, s = M / L, t = M % L;
    return q * s * L + q * t + r * s + (r * t + (round ? L / 2 : 0)) / L;
}

void resample_tfilter::table_interpolate(int32_t start, int32_t count, int16_t channel)
{
    const int32_t N = settings.taps;
    const int64_t L = up_factor;
    // The span reaches N samples before the first position and past the last. With 15 taps, start
    // = 160 and count = 160, it begins at 147 - 15 = 132 and holds 147 + 31 = 178 samples.
    const int64_t first = scaled_position(start, true) - N;
    const int64_t in_count = scaled_position(count, true) + 2 * N + 1;
    const int16_t* in = fetch(first, in_count, channel);
    // Outputs that fall on an input sample are taken at once; the others are summed in
    // batches (see weigh).
    constexpr int32_t batch = 64;
    tap_set sets[batch];
    int32_t waiting = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t n = static_cast<int64_t>(start) + i;
        const int64_t pos = scaled_position(n, false) - first;
        int64_t p = (n < 0 ? -n : n) % L;
        // Phase 0 lies on an input sample and needs no weights. The same branch takes outputs
        // whose taps would leave the block: they get the sample at pos, or 0 when pos itself is
        // outside.
        if (p == 0 || pos - (N - 1) < 0 || pos + N >= in_count) {
            output[static_cast<size_t>(i)] = (pos >= 0 && pos < in_count) ? in[pos] : 0;
            continue;
        }
        // Phase L - p has the fraction 1 - frac, so its weight j belongs to the distance j + frac
        // back to at[-j]; one table serves both sides. p is not 0 here, which keeps L - p inside
        // the table.
        sets[waiting++] = {in + pos, phase_table[static_cast<size_t>(p)].data(),
                           phase_table[static_cast<size_t>(L - p)].data(), &output[static_cast<size_t>(i)]};
        if (waiting == batch) {
            weigh(sets, waiting, N);
            waiting = 0;
        }
    }
    // Sums the last partial batch; without it, up to 63 outputs would keep values from an earlier
    // request.
    weigh(sets, waiting, N);
}

void resample_tfilter::direct_interpolate(int32_t start, int32_t count, int16_t channel)
{
    const int32_t N = settings.taps;
    const double ratio = settings.ratio;
    // For 15 taps, a ratio of 0.8 and start = 101, the position is 126.25 and the block starts at
    // 127 - 15 = 112, exactly the first tap of the first output.
    const int64_t first = static_cast<int64_t>(std::trunc(start / ratio + 1.0)) - N;
    const int64_t in_count = static_cast<int64_t>(std::trunc(count / ratio + 1.0)) + 2 * N;
    const int16_t* in = fetch(first, in_count, channel);
    // Taps outside the fetched block count as silence.
    auto sample = [&](int64_t v) { return (v - first >= 0 && v - first < in_count) ? in[v - first] : 0; };
    for (int32_t i = 0; i < count; ++i) {
        const double o = (static_cast<double>(start) + i) / ratio;
        const int64_t k = static_cast<int64_t>(std::trunc(o));
        // A position on an input sample is copied, which also keeps x from being 0 in sin(x) / x
        // below.
        if (k - 1e-10 <= o && o <= k + 1e-10) {
            output[static_cast<size_t>(i)] = sample(k);
            continue;
        }
        long double sum = 0.0L;
        // Covers N samples at or before the position and N after it, weighted afresh for each
        // output, so no table is needed.
        for (int64_t v = k + 1 - N; v <= k + N; ++v) {
            long double x = std::fabs(o - static_cast<double>(v)) * std::numbers::pi_v<long double>;
            sum += std::sin(x) / x * sample(v);
        }
        output[static_cast<size_t>(i)] = audio_limit16(std::trunc(static_cast<double>(sum) + 0.5));
    }
}

// The block starts one input sample before the first output position; x counts input samples
// from the block's start, so the pair k, k + 1 always lies inside it.
void resample_tfilter::linear_interpolate(int32_t start, int32_t count, int16_t channel)
{
    const double ratio = settings.ratio;
    const int64_t first = static_cast<int64_t>(std::floor(start / ratio)) - 1;
    const int64_t in_count = static_cast<int64_t>(std::trunc(count / ratio + 2.0)) + 1;
    const int16_t* in = fetch(first, in_count, channel);
    for (int32_t i = 0; i < count; ++i) {
        const double x = (static_cast<double>(start) + i) / ratio - static_cast<double>(first);
        // With a ratio of 0.8 and start = 101, first is 125 and x is 1.25, so k is 1; neighbours
        // of 100 and 200 give 125. The cap at in_count - 2 keeps in[k + 1] inside the block.
        const int64_t k = std::min<int64_t>(static_cast<int64_t>(x), in_count - 2);
        output[static_cast<size_t>(i)] = static_cast<int16_t>(std::trunc(in[k] + (x - k) * (in[k + 1] - in[k])));
    }
}
