// A rectangular hotspot area. Members are in x-before-y order; nothing orders the edges.
#pragma once

#include "annotations/hotspot_shape.h"

class hotspot_ano::hotspot_rect : public hotspot_ano::hotspot_shape {
public:
    int32_t get_kind() const override;
    hotspot_shape* clone() const override;

    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};
