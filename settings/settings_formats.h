// The output formats a setting names in its first byte ("output>format>name<"), as settings
// documents and older layouts store them.
#pragma once

#include <cstdint>

namespace settings_fmt {
enum : uint8_t {
    quicktime = 1,
    real = 2,
    animated_gif = 4,
    quicktime_export = 6,
    asf = 8,
    avi = 9,
    windows_media = 10,
    mpeg1 = 51,
    mpeg2 = 52,
    bink = 70,
    jpeg = 101,
    gif = 102,
    png = 103,
    pict = 104,
    qtif = 105,
    ps_export = 106,
    aiff = 201,
    wave = 203,
};
}  // namespace settings_fmt
