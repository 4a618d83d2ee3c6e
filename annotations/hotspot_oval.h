// The oval inscribed in a rectangle's bounds; an oval is read through its rectangle members.
#pragma once

#include "annotations/hotspot_rect.h"

class hotspot_ano::hotspot_oval : public hotspot_ano::hotspot_rect {
public:
    int32_t get_kind() const override;
    hotspot_shape* clone() const override;
};
