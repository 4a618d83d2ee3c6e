/*
 * Turns overlapping frequency blocks back into 16-bit samples on request. The overlap-add in
 * get_data asks block_samples for each block that meets the request; that method reuses a kept
 * result or pulls a spectrum from the source and runs the inverse transform. Blocks are n samples
 * long and start h = n / 2 apart, so neighbours share half their length. All sizes derive from the
 * source's largest bin count, read in init, so reset must follow a change there.
 */
#include "audio/ifft_filter.h"

#include "audio/audio_util.h"
#include "base/audio_exception.h"
#include "framework/audio_request.h"

#include <algorithm>
#include <cmath>
#include <new>

ifft_filter::ifft_filter(freq_audio* source) : source(source)
{
    init();
}

void ifft_filter::reset()
{
    release();
    init();
}

void ifft_filter::init()
{
    // One engine serves all channels, so it is sized by the channel with the most bins.
    int32_t m = 0;
    for (int16_t c = 0; c < source->get_num_channels(); ++c)
        m = std::max(m, source->get_num_bins(c));
    const int32_t n = 2 * m;
    if (m < 2)
        KX_THROW(audio_exception, -50, "ifft_filter", "ifft_filter::init: the source has no blocks to transform");
    engine.reset(fft_engine::new_engine(n));
    // The limit is the largest whole number of blocks within the maximum request; a block longer
    // than that gives 0 here, which the next test raises to the minimum.
    limit = (audio_max_request / n) * n;
    if (limit < audio_min_request)
        limit = audio_min_request;
    if (limit > audio_max_request)
        limit = audio_max_request;
    try {
        output.assign(static_cast<size_t>(limit), 0);
        accumulator.assign(static_cast<size_t>(limit), 0.0f);
        const auto channels = static_cast<size_t>(std::max<int16_t>(source->get_num_channels(), 0));
        kept.assign(channels, std::vector<kept_block>(blocks_kept));
        for (auto& blocks : kept)
            for (kept_block& b : blocks)
                b.samples.assign(static_cast<size_t>(n), 0.0f);
        next_kept.assign(channels, 0);
        re.assign(static_cast<size_t>(m), 0.0f);
        im.assign(static_cast<size_t>(m), 0.0f);
    } catch (const std::bad_alloc&) {
        release();
        throw audio_exception(-108, -1, "ifft_filter::init: bad allocation", "ifft_filter", __LINE__);
    }
}

void ifft_filter::release()
{
    output = {};
    accumulator = {};
    kept = {};
    next_kept = {};
    re = {};
    im = {};
    engine.reset();
}

const float* ifft_filter::block_samples(int64_t block, int16_t channel)
{
    if (channel < 0 || static_cast<size_t>(channel) >= kept.size())
        KX_THROW(audio_exception, -50, "ifft_filter", "ifft_filter::get_data: no channel %d", channel);
    auto& blocks = kept[static_cast<size_t>(channel)];
    for (const kept_block& b : blocks)
        if (b.block == block)
            return b.samples.data();
    size_t& next = next_kept[static_cast<size_t>(channel)];
    kept_block& slot = blocks[next];
    next = (next + 1) % blocks.size();
    // The slot is marked empty before the source is called: if that or the inverse throws,
    // half-written samples can't later be taken for a finished block.
    slot.block = kept_block::none;
    const double* spectrum = source->get_spectrum(static_cast<int32_t>(block), channel);
    const auto h = static_cast<int32_t>(re.size());
    for (int32_t b = 0; b < h; ++b) {
        re[static_cast<size_t>(b)] = static_cast<float>(spectrum[2 * b]);
        im[static_cast<size_t>(b)] = static_cast<float>(spectrum[2 * b + 1]);
    }
    engine->inverse(slot.samples.data(), re.data(), im.data());
    slot.block = block;
    return slot.samples.data();
}

const int16_t* ifft_filter::get_data(int32_t start, int32_t count, int16_t channel)
{
    audio_check_request("ifft_filter", count, limit);
    const int32_t n = engine->get_size();
    const int32_t h = n / 2;
    // With h = 512, start = 1000 and count = 100, first is 0 and last is 2: block 0 still gives
    // its final 24 samples, and block 2 begins at sample 1024.
    const auto first = static_cast<int64_t>(std::floor(static_cast<double>(start) / h)) - 1;
    const auto last = static_cast<int64_t>(std::floor((static_cast<double>(start) + count) / h));
    std::fill_n(accumulator.begin(), count, 0.0f);
    for (int64_t k = first; k <= last && count > 0; ++k) {
        const float* time = block_samples(k, channel);
        const int64_t offset = k * h - start;
        int64_t i = offset < 0 ? -offset : 0;
        int64_t j = offset < 0 ? 0 : offset;
        for (; i < n && j < count; ++i, ++j)
            accumulator[static_cast<size_t>(j)] += time[static_cast<size_t>(i)];
    }
    for (int32_t j = 0; j < count; ++j) {
        const float v = accumulator[static_cast<size_t>(j)];
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        output[static_cast<size_t>(j)] = audio_limit16(std::trunc(v > 0 ? v + 0.5 : v - 0.5));
    }
    return output.data();
}
