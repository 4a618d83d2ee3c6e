/*
 * Turns a block number and a channel into one windowed spectrum. get_spectrum has read_block
 * collect n samples from the cache into `time`, then runs either the single-precision engine or
 * the double-precision complex transform; both paths leave real and imaginary parts interleaved in
 * `spectrum`. The cache size and the work buffers follow fft_size, so a new configuration passes
 * through release and init. The cache object itself outlives these rebuilds.
 */
#include "audio/fft_filter.h"

#include "audio/complex_fft.h"
#include "audio/audio_util.h"
#include "base/audio_exception.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

int32_t fft_filter::fft_filter_config::write(std::ostream& stream) const
{
    put_i32(stream, fft_size);
    put_i16(stream, engine_kind);
    if (!stream)
        KX_THROW(audio_exception, -36, "fft_filter", "fft_filter::fft_filter_config::write: write failed");
    return 6;
}

int32_t fft_filter::fft_filter_config::read(std::istream& stream)
{
    fft_filter_config read_in;
    read_in.fft_size = get_i32(stream);
    read_in.engine_kind = get_i16(stream);
    if (!stream)
        KX_THROW(audio_exception, -36, "fft_filter", "fft_filter::fft_filter_config::read: read failed");
    *this = read_in;
    return 6;
}

fft_filter::fft_filter(time_audio* source)
{
    try {
        // Held by a unique_ptr until its init succeeds, so a throw there frees it; after that the
        // raw `cache` member owns it.
        auto made = std::make_unique<aud_cache_filter>(source);
        made->init();
        cache = made.release();
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "fft_filter::init: bad allocation", "fft_filter", __LINE__);
    }
    try {
        init();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the raw pointer
        // is deleted here; the vectors and the engine free themselves.
        delete cache;
        throw;
    }
}

fft_filter::~fft_filter()
{
    release();
    delete cache;
}

audio_config* fft_filter::get_config()
{
    return audio_copy_config(settings, "fft_filter::get_config: bad allocation", "fft_filter");
}

void fft_filter::set_config(const audio_config* configuration)
{
    const auto* given = dynamic_cast<const fft_filter_config*>(configuration);
    if (!given)
        KX_THROW(audio_exception, -50, "fft_filter", "fft_filter::set_config: not a transform configuration");
    release();
    settings.fft_size = given->fft_size;
    settings.engine_kind = given->engine_kind;
    init();
}

int32_t fft_filter::read_config(std::istream& stream)
{
    fft_filter_config fresh;
    int32_t bytes = fresh.read(stream);
    set_config(&fresh);
    return bytes;
}

// The block length is a divisor further on: sizes the engines cannot transform, and engine
// kinds that set up no transform, are refused here.
void fft_filter::init()
{
    const int32_t n = settings.fft_size;
    // n & (n - 1) clears the lowest set bit, which leaves 0 for a power of two: 1024 & 1023 is 0,
    // while 1000 & 999 is 992.
    if (n < 4 || n > 65536 || (n & (n - 1)) != 0)
        KX_THROW(audio_exception, -50, "fft_filter", "fft_filter::init: %ld is not a block size", static_cast<long>(n));
    if (settings.engine_kind != 0 && settings.engine_kind != 1)
        KX_THROW(audio_exception, -50, "fft_filter", "fft_filter::init: no transform engine of kind %d",
                 settings.engine_kind);
    const auto h = static_cast<size_t>(n / 2);
    try {
        size_cache();
        if (settings.engine_kind == 0)
            engine.reset(fft_engine::new_engine(n));
        else
            make_window();
        time.assign(static_cast<size_t>(n), 0.0f);
        re.assign(h, 0.0f);
        im.assign(h, 0.0f);
        complex_input.assign(2 * static_cast<size_t>(n), 0.0);
        spectrum.assign(2 * static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "fft_filter::init: bad allocation", "fft_filter", __LINE__);
    }
}

// The cache holds two blocks of the current size, so that a block read after the one before it
// finds that block's second half kept and asks upstream only for its own second half. Kept at
// the first size (2048 samples), an 8192-point block was read in four pieces, each afresh: each
// sample of the group below was asked for twice, and a noise-removal group there cleaned, and
// learnt from, every block of its own twice.
void fft_filter::size_cache()
{
    if (cache->get_limit() == 2 * settings.fft_size)
        return;
    aud_cache_filter::config sized(2 * settings.fft_size);
    cache->set_config(&sized);
}

// Leaves `cache` alone, since init still needs it after set_config has called this.
void fft_filter::release()
{
    time = {};
    re = {};
    im = {};
    window = {};
    complex_input = {};
    spectrum = {};
    engine.reset();
}

// Dividing by n, not n - 1, makes the weights of two blocks overlapping by half add up to 1 at
// each sample. For n = 4 they are 0, 0.5, 1, 0.5, and the overlap pairs 0 + 1 and 0.5 + 0.5.
void fft_filter::make_window()
{
    const int32_t n = settings.fft_size;
    window.assign(static_cast<size_t>(n), 0.0);
    for (int32_t i = 0; i < n; ++i)
        window[static_cast<size_t>(i)] =
            static_cast<double>((1.0L - std::cos(2.0L * std::numbers::pi * i / n)) * 0.5L);
}

void fft_filter::read_block(int32_t block, int16_t channel)
{
    const int32_t n = settings.fft_size;
    const int64_t origin = static_cast<int64_t>(n / 2) * block;
    for (int32_t pos = 0; pos < n;) {
        const int32_t count = std::min(cache->get_limit(), n - pos);
        // A count of 0 would leave pos unchanged and the loop would never end.
        if (count < 1)
            KX_THROW(audio_exception, -50, "fft_filter", "fft_filter::get_spectrum: the cache holds no samples");
        const int16_t* samples = cache->get_data(static_cast<int32_t>(origin + pos), count, channel);
        for (int32_t i = 0; i < count; ++i)
            time[static_cast<size_t>(pos + i)] = samples[i];
        pos += count;
    }
}

// The result lies in the filter's own buffer and holds until the next call or a new configuration.
const double* fft_filter::get_spectrum(int32_t block, int16_t channel)
{
    const int32_t n = settings.fft_size;
    read_block(block, channel);
    if (settings.engine_kind == 0) {
        // The final 1 has the engine apply its own window; `window` stays empty for this kind. The
        // loop below fills the first n/2 pairs, and the rest of `spectrum` keeps the zeros from
        // init.
        engine->forward(time.data(), re.data(), im.data(), 1);
        for (int32_t b = 0; b < n / 2; ++b) {
            spectrum[2 * static_cast<size_t>(b)] = re[static_cast<size_t>(b)];
            spectrum[2 * static_cast<size_t>(b) + 1] = im[static_cast<size_t>(b)];
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            double v = time[static_cast<size_t>(i)] * window[static_cast<size_t>(i)];
            // Negating the odd samples shifts the spectrum by n/2 bins: a constant level reaches
            // the transform as alternating signs, the highest frequency, so for n = 1024 the DC
            // term moves from bin 0 to bin 512.
            complex_input[2 * static_cast<size_t>(i)] = (i & 1) ? -v : v;
            complex_input[2 * static_cast<size_t>(i) + 1] = 0.0;
        }
        complex_fft(complex_input.data(), spectrum.data(), n, 1);
    }
    return spectrum.data();
}
