#include "audio/reverb_tfilter.h"

#include "audio/audio_util.h"
#include "base/audio_exception.h"
#include "framework/audio_request.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int32_t reverb_tfilter::config::write(std::ostream& stream) const
{
    put_f32(stream, decay);
    put_f32(stream, mix);
    if (!stream)
        KX_THROW(audio_exception, -36, "reverb_tfilter", "reverb_tfilter::config::write: write error");
    return 8;
}

int32_t reverb_tfilter::config::read(std::istream& stream)
{
    config read_in;
    read_in.decay = get_f32(stream);
    read_in.mix = get_f32(stream);
    if (!stream)
        KX_THROW(audio_exception, -36, "reverb_tfilter", "reverb_tfilter::config::read: read error");
    *this = read_in;
    return 8;
}

namespace {

// Section times in seconds: the four combs, then the two diffusing sections.
constexpr double comb_times[] = {0.035, 0.040, 0.045, 0.050};
constexpr double diffuser_times[] = {0.005, 0.0017};

float gain_of(float decay)
{
    return decay > 0.9f ? 0.9f : decay;
}

// What a comb does with its value v at i: the first comb stores it in the sum, the middle ones
// add it, the last adds it and leaves the mean of the four, truncated toward zero.
enum class comb_sum { first, add, mean };

int32_t summed(comb_sum kind, int32_t sum, int32_t v)
{
    if (kind == comb_sum::first)
        return v;
    if (kind == comb_sum::add)
        return sum + v;
    return (sum + v) / 4;
}

#if defined(__SSE2__)
// Four 32-bit values times a single-precision gain, truncated toward zero: the scalar
// conversions and product lane by lane.
inline __m128i scaled4(__m128i x, __m128 g)
{
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(x), g));
}

// Division by 4 truncating toward zero: negative values are raised by 3 first.
inline __m128i quarter4(__m128i x)
{
    return _mm_srai_epi32(_mm_add_epi32(x, _mm_and_si128(_mm_srai_epi32(x, 31), _mm_set1_epi32(3))), 2);
}
#endif

// One run of `len` values of a comb: out[j] = dry[j] + trunc(g back[j]), folded into sum.
template <comb_sum kind>
void comb_run(const int16_t* __restrict dry, const int32_t* __restrict back, int32_t* __restrict out,
              int32_t* __restrict sum, int32_t len, float g)
{
    int32_t j = 0;
#if defined(__SSE2__)
    const __m128 gain = _mm_set1_ps(g);
    for (; j + 4 <= len; j += 4) {
        const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dry + j));
        const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(d, d), 16);
        const __m128i v = _mm_add_epi32(wide, scaled4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(back + j)), gain));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), v);
        __m128i s = v;
        if (kind != comb_sum::first)
            s = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + j)), v);
        if (kind == comb_sum::mean)
            s = quarter4(s);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + j), s);
    }
#endif
    for (; j < len; ++j) {
        const int32_t v = dry[j] + static_cast<int32_t>(g * static_cast<float>(back[j]));
        out[j] = v;
        sum[j] = summed(kind, sum[j], v);
    }
}

// One feedback comb over the dry samples into x, its values folded into `acc`:
// x[i] = dry[i] + trunc(g x[i - d]), the first d values passed unchanged. Runs of d values
// depend only on the run before, so each run is a loop without a carried dependency.
template <comb_sum kind>
void comb(const int16_t* dry, int32_t* x, int32_t* acc, int32_t n, int32_t d, float g)
{
    const int32_t head = std::min(d, n);
    for (int32_t i = 0; i < head; ++i) {
        x[i] = dry[i];
        acc[i] = summed(kind, acc[i], x[i]);
    }
    for (int32_t base = d; base < n; base += d)
        comb_run<kind>(dry + base, x + base - d, x + base, acc + base, std::min(d, n - base), g);
}

// One run of `len` values of a diffusing section: out[j] = trunc(h (in_back[j] +
// trunc(g back[j]))) - in[j].
void diffuse_run(const int32_t* __restrict in, const int32_t* __restrict in_back, const int32_t* __restrict back,
                 int32_t* __restrict out, int32_t len, float g, float h)
{
    int32_t j = 0;
#if defined(__SSE2__)
    const __m128 gain = _mm_set1_ps(g);
    const __m128 pass = _mm_set1_ps(h);
    for (; j + 4 <= len; j += 4) {
        const __m128i fed = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in_back + j)),
                                          scaled4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(back + j)), gain));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                         _mm_sub_epi32(scaled4(fed, pass), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j))));
    }
#endif
    for (; j < len; ++j) {
        const int32_t fed = in_back[j] + static_cast<int32_t>(g * static_cast<float>(back[j]));
        out[j] = static_cast<int32_t>(h * static_cast<float>(fed)) - in[j];
    }
}

// One diffusing section from s into y: y[i] = trunc(h (s[i - d] + trunc(g y[i - d]))) - s[i],
// the first d values passed unchanged.
void diffuse(const int32_t* s, int32_t* y, int32_t n, int32_t d, float g, float h)
{
    const int32_t head = std::min(d, n);
    std::copy(s, s + head, y);
    for (int32_t base = d; base < n; base += d)
        diffuse_run(s + base, s + base - d, y + base - d, y + base, std::min(d, n - base), g, h);
}

}  // namespace

int32_t reverb_tfilter::delay_of(int32_t rate, double seconds)
{
    // In extended precision: 0.045 s at 44,100 Hz is 1984.4999... and gives 1984, not 1985.
    return static_cast<int32_t>(std::trunc(static_cast<long double>(rate) * seconds + 0.5L));
}

// The mean of the times in which the longest comb and the two diffusing sections die away by
// 1/32768, in samples. The decay must be above 0.
int64_t reverb_tfilter::lookback_of(float decay, int32_t rate)
{
    const float g = gain_of(decay);
    const double c4 = delay_of(rate, comb_times[3]);
    const double a1 = delay_of(rate, diffuser_times[0]);
    const double a2 = delay_of(rate, diffuser_times[1]);
    const double q = (1.0 - g) * 32768.0 / g;
    const double l = std::log(static_cast<double>(g) - static_cast<double>(g) * g * g);
    const double t1 = -std::log(q) * a1 / l;
    const double t2 = -std::log(q) * a2 / l;
    const double tc = -std::log(32768.0) * c4 / static_cast<float>(std::log(static_cast<double>(g)));
    auto rounded = [](double t) { return static_cast<int64_t>(std::trunc(t + 0.5)); };
    return (rounded(t1) + rounded(tc) + rounded(t2)) / 3;
}

reverb_tfilter::reverb_tfilter(time_audio* upstream) : buf_time_audio(upstream)
{
    init();
}

void reverb_tfilter::check(const config& given, const char* operation)
{
    if (!(given.decay > 0.0f))
        KX_THROW(audio_exception, -50, "reverb_tfilter", "reverb_tfilter::%s: decay %g is not above 0", operation,
                 static_cast<double>(given.decay));
    if (!std::isfinite(given.mix))
        KX_THROW(audio_exception, -50, "reverb_tfilter", "reverb_tfilter::%s: mix %g is not a finite number", operation,
                 static_cast<double>(given.mix));
}

audio_config* reverb_tfilter::get_config()
{
    return audio_copy_config(settings, "reverb_tfilter::get_config: out of memory", "reverb_tfilter");
}

void reverb_tfilter::set_config(const audio_config* configuration)
{
    const auto* given = dynamic_cast<const config*>(configuration);
    if (!given)
        KX_THROW(audio_exception, -50, "reverb_tfilter", "reverb_tfilter::set_config: not a reverb configuration");
    check(*given, "set_config");
    settings = *given;
    release();
    init();
}

int32_t reverb_tfilter::read_config(std::istream& stream)
{
    config fresh;
    fresh.read(stream);
    check(fresh, "read_config");
    set_config(&fresh);
    return 8;
}

// Nothing can be asked of the filter until init has run again.
void reverb_tfilter::release()
{
    limit = 0;
    output = {};
    sum = {};
    scratch = {};
    work = {};
}

void reverb_tfilter::init()
{
    int32_t rate = 0;
    for (int16_t c = 0; c < upstream->get_num_channels(); ++c)
        rate = std::max(rate, upstream->get_rate(c));
    const int64_t back = lookback_of(settings.decay, rate);
    int64_t wanted = int64_t(get_cache()->get_limit()) - back;
    if (wanted < audio_min_request)
        wanted = audio_max_request;
    if (back < 0 || back + wanted > std::numeric_limits<int32_t>::max())
        KX_THROW(audio_exception, -50, "reverb_tfilter", "reverb_tfilter::init: a look-back of %lld samples at %ld Hz",
                 static_cast<long long>(back), static_cast<long>(rate));
    lookback = static_cast<int32_t>(back);
    limit = static_cast<int32_t>(wanted);
    const auto span = static_cast<size_t>(limit) + static_cast<size_t>(lookback);
    try {
        set_cache_size(limit + lookback);
        output.assign(static_cast<size_t>(limit), 0);
        sum.assign(span, 0);
        scratch.assign(span, 0);
        work.assign(span, 0);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "reverb_tfilter::init: out of memory", "reverb_tfilter", __LINE__);
    }
}

const int16_t* reverb_tfilter::get_data(int32_t start, int32_t count, int16_t channel)
{
    audio_check_request("reverb_tfilter", count, limit);
    const int32_t rate = upstream->get_rate(channel);
    if (rate <= 0)
        KX_THROW(audio_exception, -50, "reverb_tfilter", "reverb_tfilter::get_data: sample rate %ld", static_cast<long>(rate));
    const int64_t first = int64_t(start) - lookback;
    if (first < std::numeric_limits<int32_t>::min())
        KX_THROW(audio_exception, -50, "reverb_tfilter", "reverb_tfilter::get_data: position %ld", static_cast<long>(start));
    const int32_t n = count + lookback;
    const int16_t* dry = upstream->get_data(static_cast<int32_t>(first), n, channel);
    const float g = gain_of(settings.decay);
    const auto h = static_cast<float>(1.0 - static_cast<double>(g) * g);
    // The mean of the four combs, truncated toward zero, is left in the sum by the last.
    comb<comb_sum::first>(dry, work.data(), sum.data(), n, delay_of(rate, comb_times[0]), g);
    comb<comb_sum::add>(dry, work.data(), sum.data(), n, delay_of(rate, comb_times[1]), g);
    comb<comb_sum::add>(dry, work.data(), sum.data(), n, delay_of(rate, comb_times[2]), g);
    comb<comb_sum::mean>(dry, work.data(), sum.data(), n, delay_of(rate, comb_times[3]), g);
    diffuse(sum.data(), scratch.data(), n, delay_of(rate, diffuser_times[0]), g, h);
    diffuse(scratch.data(), sum.data(), n, delay_of(rate, diffuser_times[1]), g, h);
    // Both products are exact in double for every mix the chain sets (whole percentages), so
    // the sum equals the extended-precision one before it is truncated.
    const double dry_gain = 1.0 - static_cast<double>(settings.mix);
    const double wet_gain = static_cast<double>(settings.mix) * 0.5;
    const int16_t* in = dry + lookback;
    const int32_t* wet = sum.data() + lookback;
    for (int32_t i = 0; i < count; ++i)
        output[static_cast<size_t>(i)] = audio_trunc16(in[i] * dry_gain + wet[i] * wet_gain);
    return output.data();
}
