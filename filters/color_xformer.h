// One colour converted between frame types with the colour converter's matrices and term
// tables: used once at init by filters that blend with a fixed colour.
#pragma once

#include <cstdint>

class color_xformer {
public:
    virtual ~color_xformer() = default;
    // Builds the tables; the two types' categories must be equal or have a matrix (-50).
    virtual void set_types(uint32_t destination, uint32_t source);
    // Channel o of the colour (a, b, c) given in the source type's channel order.
    uint8_t convert(int32_t channel, uint8_t a, uint8_t b, uint8_t c) const;

    int32_t term_table[3][3][256] = {};
    int32_t channel_bias[3] = {};
    int32_t channel_low[3] = {};
    int32_t channel_high[3] = {};
    uint32_t destination_type = 0;
    uint32_t source_type = 0;
};
