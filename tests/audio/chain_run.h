// The audio chain as the engine drives it, on samples held in memory: the seventeen values
// of a build and one run from set-up to disposal.
#pragma once

#include "audio/audio_chain.h"
#include "framework/audio_request.h"
#include "memory_track.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace at {

// The values of one build, each option off unless changed.
struct chain_values {
    int32_t rate = 44100;
    float gain = -1.0f, fade_in = 0.0f, fade_out = 0.0f, lowpass = 0.0f, highpass = 0.0f;
    uint32_t noise = 0, dyn_lookahead = 0, dyn_min = 0, dyn_max = 0, gate_threshold = 0;
    float gate_min_duration = 0.0f, notch_center = 0.0f, notch_width = 0.0f;
    int32_t notch_overtones = 0;
    uint32_t reverb_decay = 0, reverb_mix = 0;
};

inline chain_values with(const std::function<void(chain_values&)>& change)
{
    chain_values v;
    change(v);
    return v;
}

inline int16_t build_with(const chain_values& v)
{
    return audio_chain_build(v.rate, v.gain, v.fade_in, v.fade_out, v.lowpass, v.highpass, v.noise, v.dyn_lookahead,
                             v.dyn_min, v.dyn_max, v.gate_threshold, v.gate_min_duration, v.notch_center,
                             v.notch_width, v.notch_overtones, v.reverb_decay, v.reverb_mix);
}

// The current source of run_chain.
inline kx_source*& chain_run_source()
{
    static kx_source* source = nullptr;
    return source;
}

// A mono source at `rate` through the chain built with `values`, pulled one second at a time
// as the engine's steps pull it: the mono output samples (empty when the chain fails). The
// request bounds the chain sets are put back afterwards.
inline std::vector<int16_t> run_chain(const std::vector<int16_t>& mono, int32_t rate, const chain_values& values)
{
    const int32_t min_request = audio_min_request, max_request = audio_max_request;
    memory_source source(new memory_track({mono}, rate));
    std::vector<int16_t> out;
    if (source.analyze(1) != 0)
        return out;
    chain_run_source() = &source;
    audio_chain_install_source([] { return chain_run_source(); });
    if (audio_chain_create(values.rate, 1) == 0 && build_with(values) == 0) {
        const auto frames = static_cast<int32_t>(int64_t(mono.size()) * values.rate / rate);
        out.assign(static_cast<size_t>(frames), 0);
        for (int32_t start = 0; start < frames; start += values.rate)
            audio_fp_chunk(out.data() + start, start, std::min(values.rate, frames - start));
    }
    audio_chain_dispose();
    audio_chain_install_source(nullptr);
    chain_run_source() = nullptr;
    audio_min_request = min_request;
    audio_max_request = max_request;
    return out;
}

}  // namespace at
