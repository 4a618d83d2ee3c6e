// The out point of the item's range; only its time travels in the markup.
#pragma once

#include "annotations/media_ano.h"

class out_point_ano : public media_ano {
public:
    out_point_ano() = default;

    kx_string get_type_name() const override;
    int32_t get_kind() const override;
    media_ano* clone() const override;
    xom_parser* get_parser(uint32_t format) override;
};
