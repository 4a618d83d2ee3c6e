// Small helpers the audio filters share: the 16-bit limit and the request check.
#pragma once

#include "base/audio_exception.h"

#include <algorithm>
#include <cstdint>
#include <new>

// A value already truncated or rounded, limited to -32768 .. 32767.
inline int16_t audio_limit16(double value)
{
    return static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
}

// A finite value truncated toward zero and limited to -32768 .. 32767: the same as
// audio_limit16(std::trunc(value)), without a library call per sample.
inline int16_t audio_trunc16(double value)
{
    return static_cast<int16_t>(std::min(std::max(value, -32768.0), 32767.0));
}

// Refuses a request for a negative count or more than the filter's buffer holds.
void audio_check_request(const char* filter, int32_t count, int32_t limit);

// A new copy of a filter's settings for its get_config; out of memory is the audio exception
// with the filter's own message.
template <typename config_type>
config_type* audio_copy_config(const config_type& settings, const char* message, const char* file)
{
    try {
        return new config_type(settings);
    } catch (const std::bad_alloc&) {
        throw audio_exception(-108, -1, message, file, __LINE__);
    }
}
