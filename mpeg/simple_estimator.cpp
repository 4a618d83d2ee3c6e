#include "mpeg/simple_estimator.h"

#include <cmath>

int64_t simple_estimator::size_for_quality(int16_t quality, const vbr_strategy::fmg_info& info) const
{
    const auto& pairs = info.pairs;
    size_t i = 0;
    while (i < pairs.size() && pairs[i].quality < quality)
        ++i;
    const double q0 = i == 0 ? 0 : pairs[i - 1].quality;
    const double s0 = double(i == 0 ? min_size : pairs[i - 1].size);
    const double q1 = i == pairs.size() ? 32767 : pairs[i].quality;
    const double s1 = double(i == pairs.size() ? info.max_size : pairs[i].size);
    // Two points at one quality: the nearer size stands.
    if (q1 == q0)
        return int64_t(s0);
    return int64_t(std::trunc(s0 + (s1 - s0) / (q1 - q0) * (quality - q0) + 0.5));
}

int16_t simple_estimator::quality_for_size(int64_t size, const vbr_strategy::fmg_info& info) const
{
    const auto& pairs = info.pairs;
    size_t i = 0;
    while (i < pairs.size() && pairs[i].size < size)
        ++i;
    const double s0 = double(i == 0 ? min_size : pairs[i - 1].size);
    const double q0 = i == 0 ? 0 : pairs[i - 1].quality;
    const double s1 = double(i == pairs.size() ? info.max_size : pairs[i].size);
    const double q1 = i == pairs.size() ? 32767 : pairs[i].quality;
    // Two points of one size (a measured size at the quality-0 size, a cap at or below it):
    // the lower quality, which is the one known to fit.
    if (s1 == s0)
        return int16_t(q0);
    const double q = std::trunc(q0 + (q1 - q0) / (s1 - s0) * (double(size) - s0) + 0.5);
    return int16_t(q < 0 ? 0 : q > 32767 ? 32767 : q);
}
