// Measures of sound in the audio tests: a tone's amplitude, the RMS of a stretch, decibels.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace at {

// Amplitude of the frequency `hz` in samples at `rate`, by correlation over `count` samples
// from `from` (whole periods give the exact amplitude of a steady tone).
inline double amplitude_at(const std::vector<int16_t>& s, size_t from, size_t count, double hz, int rate)
{
    std::complex<double> sum = 0;
    for (size_t i = from; i < from + count; ++i)
        sum += double(s[i]) * std::polar(1.0, -2 * M_PI * hz * double(i) / rate);
    return 2 * std::abs(sum) / double(count);
}

inline double rms_of(const std::vector<int16_t>& s, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count));
}

// How many dB `after` lies below `before` (negative: above).
inline double db_down(double before, double after)
{
    return 20 * std::log10(before / std::max(after, 1e-9));
}

}  // namespace at
