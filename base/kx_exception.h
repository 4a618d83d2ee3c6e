// The class framework's exception, thrown by value. The message begins with the class name,
// "::", the method name and a colon ("framerate_filter::init: Source frame duration
// unspecified."); a sub-code of -1 asks the catch sites to stop the program.
#pragma once

#include "base/kx_string.h"

#include <cstdint>
#include <utility>

class kx_exception {
public:
    kx_exception(int16_t code, int16_t subcode, kx_string message, kx_string file, int32_t line)
        : code(code), subcode(subcode), message(std::move(message)), file(std::move(file)), line(line)
    {
    }
    virtual ~kx_exception() = default;

    // message + " (File: " + file + ", Line: " + line + ")", as catch handlers show it.
    kx_string get_text() const;

    int16_t code;
    int16_t subcode;
    kx_string message;
    kx_string file;
    int32_t line;
};

// Throws `type` (kx_exception or a subclass) with a message made by printf-style formatting,
// naming the throwing source file and line: KX_THROW(video_exception, -50, "crop_filter",
// "crop_filter::init: crop %dx%d exceeds source", w, h).
#define KX_THROW(type, code, file, ...) \
    throw type(static_cast<int16_t>(code), 0, kx_exception_message(__VA_ARGS__), kx_string(file), __LINE__)

// printf-style formatting of any length (a message may quote a long path or bad value).
kx_string kx_exception_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
