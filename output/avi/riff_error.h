// The exception of the RIFF and AVI writers: a fixed English message and a 16-bit code (a file
// manager error, or one of the writer's own codes). Thrown by value.
#pragma once

#include "base/kx_exception.h"

namespace riff_util {

// Nesting error, and the writers' general failure code.
inline constexpr int16_t riff_code_nesting = 10100;
// The user declined a stream whose codec the writer does not know.
inline constexpr int16_t riff_code_codec_cancel = 10101;
inline constexpr int16_t riff_code_no_memory = 10105;

class riff_error : public kx_exception {
public:
    riff_error(const char* message, int16_t code) : kx_exception(code, 0, message, "riff_output", 0) {}
};

}  // namespace riff_util
