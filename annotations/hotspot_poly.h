// A closed polygon: point i is (xs[i], ys[i]); both arrays always have the same length.
#pragma once

#include "annotations/hotspot_shape.h"

#include <vector>

class hotspot_ano::hotspot_poly : public hotspot_ano::hotspot_shape {
public:
    int32_t get_kind() const override;
    hotspot_shape* clone() const override;

    std::vector<int16_t> xs;
    std::vector<int16_t> ys;
};
