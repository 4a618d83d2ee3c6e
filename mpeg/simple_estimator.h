// A GOP's size at a quality: a straight line from (0, the size at quality 0) through the
// GOP's measured points to (32767, the GOP's largest size).
#pragma once

#include "mpeg/vbr_strategy.h"

class simple_estimator : public vbr_strategy::fmg_info::estimator {
public:
    explicit simple_estimator(int64_t min_size) : min_size(min_size) {}
    int64_t size_for_quality(int16_t quality, const vbr_strategy::fmg_info& info) const override;
    int16_t quality_for_size(int64_t size, const vbr_strategy::fmg_info& info) const override;
    char kind() const override { return 'S'; }

    int64_t min_size;
};
