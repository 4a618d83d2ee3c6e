// The base of every audio filter's settings. Fields are written and read as their raw bytes
// in little-endian order, in the order the class defines, with nothing between them; write and
// read answer the byte count.
#pragma once

#include "framework/kx_track_config.h"

#include <cstdint>
#include <istream>
#include <ostream>

class audio_config : public kx_track_config {
public:
    audio_config* clone() const override = 0;

protected:
    // Little-endian field writers and readers; the caller tests the stream afterwards.
    static void put_i16(std::ostream& stream, int16_t value);
    static void put_i32(std::ostream& stream, int32_t value);
    static void put_f32(std::ostream& stream, float value);
    static void put_f64(std::ostream& stream, double value);
    static int16_t get_i16(std::istream& stream);
    static int32_t get_i32(std::istream& stream);
    static float get_f32(std::istream& stream);
    static double get_f64(std::istream& stream);
};
