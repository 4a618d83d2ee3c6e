// The area of a hotspot: a rectangle, an oval or a polygon in 16-bit pixel coordinates of
// the source frame. Shapes are owned by one holder and copied only by clone.
#pragma once

#include "annotations/hotspot_ano.h"

#include <cstdint>

class hotspot_ano::hotspot_shape {
public:
    hotspot_shape() = default;
    virtual ~hotspot_shape() = default;
    // 0 rectangle, 1 oval, 2 polygon.
    virtual int32_t get_kind() const = 0;
    virtual hotspot_shape* clone() const = 0;

protected:
    hotspot_shape(const hotspot_shape&) = default;
    hotspot_shape& operator=(const hotspot_shape&) = default;
};
