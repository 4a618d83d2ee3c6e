// The MPEG planner's strategy: a binary search for the highest quality common to every GOP
// whose estimated sizes, each held to its cap, add up to no more than the budget; then one
// sweep that raises single GOPs by one step with what is left over.
#pragma once

#include "mpeg/vbr_strategy.h"

class mpeg_strategy : public vbr_strategy {
public:
    mpeg_strategy(int32_t count, fmg_info* records) : vbr_strategy(count, records) {}
    void solve(result& out, const constraints& c, int16_t tolerance) override;
    bool try_quality(const constraints& c, int16_t quality, int64_t& total);
    void spend_remainder(const constraints& c, int64_t left, int64_t& total);
    // What GOP i may take: its show-time span times the rate.
    int64_t cap(const constraints& c, int32_t i) const;
};
