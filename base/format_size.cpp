#include "base/format.h"

#include "base/text_res.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Unit names of the application's resource file: bits, bits per second, bytes, bytes per
// second.
constexpr int16_t text_unit_bits = 23196;
constexpr int16_t text_unit_bits_rate = 23197;
constexpr int16_t text_unit_bytes = 23198;
constexpr int16_t text_unit_bytes_rate = 23199;

}  // namespace

void format_size_units(float value, char* out, uint8_t kind, uint8_t unit, int32_t base)
{
    bool decimal = base == 1000;
    if (!decimal)
        base = 1024;
    const char* prefixes = decimal ? "kmg" : "KMG";

    // A negative value is below the base and shown whole with its sign; not-a-number is 0.
    double v = std::isnan(value) ? 0.0 : static_cast<double>(value);
    int16_t unit_text_id = 0;
    if (kind == 2) {
        v *= 8;
        unit_text_id = unit == 0 ? text_unit_bits : unit == 1 ? text_unit_bits_rate : 0;
    } else {
        unit_text_id = unit == 0 ? text_unit_bytes : unit == 1 ? text_unit_bytes_rate : 0;
    }
    char unit_text[256] = "";
    if (unit_text_id)
        text_res_get_into(unit_text, unit_text_id, sizeof unit_text);

    double step = base;
    int power = 0;
    while (power < 3 && v >= step) {
        step *= base;
        ++power;
    }
    if (power == 0) {
        // Held within the range of a long, so no float converts out of range.
        long whole = v <= -9.2e18 ? std::numeric_limits<long>::min() : static_cast<long>(v);
        if (unit_text_id)
            std::snprintf(out, format_size_text_max, "%ld %s", whole, unit_text);
        else
            std::snprintf(out, format_size_text_max, "%ld", whole);
        return;
    }
    double scaled = v / (step / base);
    if (unit_text_id)
        std::snprintf(out, format_size_text_max, "%.1f %c%s", scaled, prefixes[power - 1], unit_text);
    else
        std::snprintf(out, format_size_text_max, "%.1f", scaled);
}
