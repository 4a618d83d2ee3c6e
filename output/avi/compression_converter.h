// A buffered sample converter: bytes go in, converted bytes come out when a whole unit is ready.
#pragma once

#include <cstdint>

class compression_converter {
public:
    virtual ~compression_converter() = default;
    // Takes what fits of `count` bytes; returns how many were taken.
    virtual int32_t put_input(const uint8_t* data, int32_t count) = 0;
    // Gives up to `room` converted bytes; 0 means more input is needed.
    virtual int32_t get_output(uint8_t* buffer, int32_t room) = 0;
};
