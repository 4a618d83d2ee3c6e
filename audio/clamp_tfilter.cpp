#include "audio/clamp_tfilter.h"

#include "audio/audio_util.h"
#include "base/audio_exception.h"
#include "framework/audio_request.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int32_t clamp_tfilter::config::write(std::ostream& stream) const
{
    put_i16(stream, threshold);
    put_i32(stream, min_samples);
    put_i32(stream, fade_samples);
    if (!stream)
        KX_THROW(audio_exception, -36, "clamp_tfilter", "clamp_tfilter::config::write: write fail");
    return 10;
}

int32_t clamp_tfilter::config::read(std::istream& stream)
{
    config read_in;
    read_in.threshold = get_i16(stream);
    read_in.min_samples = get_i32(stream);
    read_in.fade_samples = get_i32(stream);
    if (!stream)
        KX_THROW(audio_exception, -36, "clamp_tfilter", "clamp_tfilter::config::read: read error");
    *this = read_in;
    return 10;
}

namespace {

// The margin on each side: a run reaching into the block shows min_samples quiet samples
// inside the widened block, and a fade never reaches past its edge into the output.
int64_t margin_of(const clamp_tfilter::config& c)
{
    return std::max<int64_t>(int64_t(c.min_samples) - 1, c.fade_samples);
}

// The longest margin accepted: a cache of this much on both sides of the largest request
// still has a 32-bit length.
constexpr int64_t longest_margin = std::numeric_limits<int32_t>::max() / 4;

}  // namespace

clamp_tfilter::clamp_tfilter(time_audio* upstream) : buf_time_audio(upstream)
{
    init();
}

void clamp_tfilter::check(const config& given, const char* operation)
{
    if (given.min_samples < 0)
        KX_THROW(audio_exception, -50, "clamp_tfilter", "clamp_tfilter::%s: min_samples %ld is negative", operation,
                 static_cast<long>(given.min_samples));
    if (given.fade_samples < 0)
        KX_THROW(audio_exception, -50, "clamp_tfilter", "clamp_tfilter::%s: fade_samples %ld is negative", operation,
                 static_cast<long>(given.fade_samples));
    if (margin_of(given) > longest_margin)
        KX_THROW(audio_exception, -50, "clamp_tfilter", "clamp_tfilter::%s: a run of %ld samples is too long to hold",
                 operation, static_cast<long>(std::max(given.min_samples, given.fade_samples)));
}

audio_config* clamp_tfilter::get_config()
{
    return audio_copy_config(settings, "clamp_tfilter::get_config: memory error", "clamp_tfilter");
}

void clamp_tfilter::set_config(const audio_config* configuration)
{
    const auto* given = dynamic_cast<const config*>(configuration);
    if (!given)
        KX_THROW(audio_exception, -50, "clamp_tfilter", "clamp_tfilter::set_config: not a noise gate configuration");
    check(*given, "set_config");
    settings = *given;
    release();
    init();
}

int32_t clamp_tfilter::read_config(std::istream& stream)
{
    config fresh;
    fresh.read(stream);
    check(fresh, "read_config");
    set_config(&fresh);
    return 10;
}

// Nothing can be asked of the filter until init has run again.
void clamp_tfilter::release()
{
    limit = 0;
    input = nullptr;
    output = {};
}

void clamp_tfilter::init()
{
    margin = static_cast<int32_t>(margin_of(settings));
    int64_t wanted = int64_t(get_cache()->get_limit()) - 2 * int64_t(margin);
    if (wanted < audio_min_request)
        wanted = audio_max_request;
    if (wanted + 2 * int64_t(margin) > std::numeric_limits<int32_t>::max())
        KX_THROW(audio_exception, -50, "clamp_tfilter", "clamp_tfilter::init: a margin of %ld samples is too long",
                 static_cast<long>(margin));
    input = nullptr;
    try {
        set_cache_size(static_cast<int32_t>(wanted + 2 * int64_t(margin)));
        output.assign(static_cast<size_t>(wanted), 0);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "clamp_tfilter::init: memory error", "clamp_tfilter", __LINE__);
    }
    limit = static_cast<int32_t>(wanted);
}

namespace {

// Bit k set when sample k of the 16 at x is quiet (-t < x < t).
uint32_t quiet_mask(const int16_t* x, int16_t t)
{
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi16(static_cast<int16_t>(-t));
    const __m128i above = _mm_set1_epi16(t);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 8));
    const __m128i qa = _mm_and_si128(_mm_cmpgt_epi16(a, below), _mm_cmplt_epi16(a, above));
    const __m128i qb = _mm_and_si128(_mm_cmpgt_epi16(b, below), _mm_cmplt_epi16(b, above));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(qa, qb)));
#else
    uint32_t mask = 0;
    for (int k = 0; k < 16; ++k)
        mask |= static_cast<uint32_t>(-t < x[k] && x[k] < t) << k;
    return mask;
#endif
}

}  // namespace

// Input index i is sample start - margin + i; output index j = i - margin. Run detection
// starts afresh on every request over the widened block. The samples are judged 16 at a time:
// a block of one kind is passed over whole, and in a mixed one each stretch of quiet or loud
// samples is found from the block's bit mask.
const int16_t* clamp_tfilter::get_data(int32_t start, int32_t count, int16_t channel)
{
    audio_check_request("clamp_tfilter", count, limit);
    const int64_t first = int64_t(start) - margin;
    if (first < std::numeric_limits<int32_t>::min())
        KX_THROW(audio_exception, -50, "clamp_tfilter", "clamp_tfilter::get_data: position %ld", static_cast<long>(start));
    const int64_t n = int64_t(count) + 2 * int64_t(margin);
    input = upstream->get_data(static_cast<int32_t>(first), static_cast<int32_t>(n), channel);
    std::copy(input + margin, input + margin + count, output.begin());
    const int16_t t = settings.threshold;
    if (t <= 0)
        return output.data();  // no sample is quiet
    int64_t run = 0;
    // A loud sample at i ends the run before it.
    auto loud_at = [&](int64_t i) {
        if (run >= settings.min_samples)
            gate(i, run, count);
        run = 0;
    };
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint32_t mask = quiet_mask(input + i, t);
        if (mask == 0xFFFF) {
            run += 16;
            continue;
        }
        for (int32_t pos = 0; pos < 16;) {
            const uint32_t rest = mask >> pos;
            if (rest & 1u) {
                const int32_t quiet = std::countr_zero(~rest);
                run += quiet;
                pos += quiet;
            } else {
                loud_at(i + pos);
                pos += std::countr_zero(rest | (1u << (16 - pos)));
            }
        }
    }
    for (; i < n; ++i) {
        if (-t < input[i] && input[i] < t)
            ++run;
        else
            loud_at(i);
    }
    if (run >= settings.min_samples)
        gate(n, run, count);
    return output.data();
}

// The k-th sample from either end of the run is scaled by 1 - k / fade_samples; where the
// run is shorter than twice the fade the two fades meet, and the middle neither reaches is 0.
void clamp_tfilter::gate(int64_t i, int64_t run, int32_t count)
{
    const int64_t j = i - margin;
    auto put = [&](int64_t at, int16_t value) {
        if (at >= 0 && at < count)
            output[static_cast<size_t>(at)] = value;
    };
    const int64_t fade = settings.fade_samples;
    int64_t k = 1;
    for (; run - (k - 1) >= k && k <= fade; ++k) {
        const double factor = 1.0 - static_cast<double>(k) / static_cast<double>(fade);
        put(j - run + k - 1, static_cast<int16_t>(std::trunc(factor * input[i - run + k - 1])));
        put(j - k, static_cast<int16_t>(std::trunc(factor * input[i - k])));
    }
    // Only the part of the middle that lands in the output is written.
    const int64_t from = std::max<int64_t>(k, j - (count - 1));
    const int64_t to = std::min<int64_t>(run - k + 1, j);
    for (int64_t m = from; m <= to; ++m)
        output[static_cast<size_t>(j - m)] = 0;
}
