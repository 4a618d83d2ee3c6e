// The sound the audio benchmarks time: the tests' track over samples in memory (silent
// outside them) and its source, and a tone under noise.
#pragma once

#include "audio/memory_track.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace bench_audio {

using at::memory_source;
using at::memory_track;

// A 440 Hz tone of 8,000 under noise of RMS 2,000 at 44,100 Hz.
inline std::vector<int16_t> sound(int32_t frames, uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 2000.0);
    std::vector<int16_t> v(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        v[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(
            8000 * std::sin(2 * M_PI * 440 * i / 44100.0) + noise(random), -32768.0, 32767.0));
    return v;
}

}  // namespace bench_audio
