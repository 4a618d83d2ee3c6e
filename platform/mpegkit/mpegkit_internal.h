// What the kit's files share: stdio files as libavformat byte streams, and locale-free number
// text for the statistics lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

// A byte stream over an open stdio file (reading or writing); null when out of memory.
AVIOContext* mpegkit_avio_over(std::FILE* file, bool writing);
void mpegkit_avio_free(AVIOContext** io);

// `value` with `decimals` digits after the point, '.' whatever the locale.
std::string mpegkit_fixed(double value, int decimals);
