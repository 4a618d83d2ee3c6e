/*
 * Holds two independent functions that keep no state between calls and free their FFmpeg contexts
 * on the way out. The resampler converts the whole input in one call, then drains what the
 * converter still holds. The low-pass windows half-overlapping blocks, transforms them, clears the
 * upper bins, transforms back and adds the blocks into a float sum that is rounded at the end.
 */
#include "platform/dsp_ref/dsp_ref.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/tx.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <numbers>

std::vector<int16_t> dsp_ref_resample(const std::vector<int16_t>& in, int channels, int in_rate, int out_rate)
{
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, out_rate, &layout, AV_SAMPLE_FMT_S16, in_rate, 0,
                            nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return {};
    }
    const int frames = static_cast<int>(in.size()) / channels;
    const int room = static_cast<int>(swr_get_out_samples(swr, frames)) + 64;
    std::vector<int16_t> out(static_cast<size_t>(room) * channels);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(in.data());
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
    // The output buffer holds the library's upper estimate plus 64 frames, so done normally falls
    // short of room and the flush can use what is left.
    int done = swr_convert(swr, &dst, room, &src, frames);
    if (done < 0) {
        swr_free(&swr);
        return {};
    }
    // The pointer counts bytes, hence the factor 2: 100 stereo frames advance it by 400. A failed
    // flush counts as zero frames and keeps the converted part.
    uint8_t* rest = dst + static_cast<size_t>(done) * channels * 2;
    int flushed = swr_convert(swr, &rest, room - done, nullptr, 0);
    swr_free(&swr);
    out.resize(static_cast<size_t>(done + std::max(flushed, 0)) * channels);
    return out;
}

std::vector<int16_t> dsp_ref_lowpass(const std::vector<int16_t>& in, int n, int cut)
{
    AVTXContext* forward = nullptr;
    AVTXContext* inverse = nullptr;
    av_tx_fn forward_fn = nullptr;
    av_tx_fn inverse_fn = nullptr;
    float scale = 1.0f;
    // The transform pair is not normalised, so a round trip would multiply samples by n without
    // this scale.
    float inverse_scale = 1.0f / static_cast<float>(n);
    if (av_tx_init(&forward, &forward_fn, AV_TX_FLOAT_RDFT, 0, n, &scale, 0) < 0 ||
        av_tx_init(&inverse, &inverse_fn, AV_TX_FLOAT_RDFT, 1, n, &inverse_scale, 0) < 0) {
        av_tx_uninit(&forward);
        av_tx_uninit(&inverse);
        return {};
    }
    const int h = n / 2;
    std::vector<float> window(static_cast<size_t>(n));
    // Dividing by n rather than n - 1 makes window[i] + window[i + h] equal 1, so overlapped
    // blocks add back to the original level. With n 8, entries 2 and 6 are both 0.5.
    for (int i = 0; i < n; ++i)
        window[static_cast<size_t>(i)] = static_cast<float>((1.0 - std::cos(2.0 * std::numbers::pi * i / n)) * 0.5);
    // The n / 2 + 1 complex bins take n + 2 floats.
    auto* block = static_cast<float*>(av_malloc(sizeof(float) * (n + 2)));
    auto* bins = static_cast<float*>(av_malloc(sizeof(float) * (n + 2)));
    const auto length = static_cast<int64_t>(in.size());
    std::vector<float> sum(in.size() + static_cast<size_t>(n), 0.0f);
    // Starting at -1 gives the first h samples their second block too. With n 8 and 10 samples the
    // blocks start at -4, 0, 4 and 8.
    for (int64_t k = -1; k * h < length; ++k) {
        for (int i = 0; i < n; ++i) {
            int64_t p = k * h + i;
            block[i] = (p >= 0 && p < length) ? in[static_cast<size_t>(p)] * window[static_cast<size_t>(i)] : 0.0f;
        }
        forward_fn(forward, bins, block, sizeof(float));
        // As the audio path's low-pass does, the Nyquist term passes with the DC term.
        std::fill(bins + 2 * std::min(cut, h), bins + n, 0.0f);
        // Floats n and n + 1 are the Nyquist bin, which the fill above stops short of.
        if (cut < 1)
            std::fill(bins + n, bins + n + 2, 0.0f);
        inverse_fn(inverse, block, bins, sizeof(float));
        for (int i = 0; i < n; ++i) {
            int64_t p = k * h + i;
            if (p >= 0 && p < length)
                sum[static_cast<size_t>(p)] += block[i];
        }
    }
    av_free(block);
    av_free(bins);
    av_tx_uninit(&forward);
    av_tx_uninit(&inverse);
    std::vector<int16_t> out(in.size());
    for (size_t i = 0; i < out.size(); ++i) {
        float v = sum[i];
        // Halves round away from zero, 2.5 to 3 and -2.5 to -3; the clamp keeps the cast in range.
        out[i] = static_cast<int16_t>(std::clamp(std::trunc(v > 0 ? v + 0.5f : v - 0.5f), -32768.0f, 32767.0f));
    }
    return out;
}
