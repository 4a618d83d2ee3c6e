// Small helpers the audio filters share: the 16-bit limit and the request check.
#pragma once

#include <algorithm>
#include <cstdint>

// A value already truncated or rounded, limited to -32768 .. 32767.
inline int16_t audio_limit16(double value)
{
    return static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
}

// Refuses a request for a negative count or more than the filter's buffer holds.
void audio_check_request(const char* filter, int32_t count, int32_t limit);
