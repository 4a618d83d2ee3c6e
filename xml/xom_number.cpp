#include "xml/xom_number.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <string>
#include <locale.h>

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space and a sign; gathers the digits' magnitude, held at 2^32 once it passes
// it (all that either reading needs to tell an overflow).
const char* read_magnitude(const char* p, bool& negative, uint64_t& magnitude)
{
    while (is_space(*p))
        ++p;
    negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    magnitude = 0;
    constexpr uint64_t cap = uint64_t{1} << 32;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
        if (magnitude > cap)
            magnitude = cap;
    }
    return p;
}

// The C locale, so that reading never depends on the program's numeric locale.
locale_t c_locale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

void xom_number_write(int32_t value, kx_string& text)
{
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text = kx_string(buffer, static_cast<int32_t>(result.ptr - buffer));
}

int32_t xom_number_read_signed(const char* text)
{
    bool negative;
    uint64_t magnitude;
    read_magnitude(text, negative, magnitude);
    int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

uint32_t xom_number_read_unsigned(const char* text)
{
    bool negative;
    uint64_t magnitude;
    read_magnitude(text, negative, magnitude);
    if (magnitude > std::numeric_limits<uint32_t>::max())
        return std::numeric_limits<uint32_t>::max();
    uint32_t value = static_cast<uint32_t>(magnitude);
    return negative ? static_cast<uint32_t>(0u - value) : value;
}

void xom_number_write_float(float value, kx_string& text)
{
    char buffer[400];  // the longest fixed form of a float with six decimals is under 60 bytes
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                std::chars_format::fixed, 6);
    text = kx_string(buffer, static_cast<int32_t>(result.ptr - buffer));
}

// Only the plain decimal form is taken (no hexadecimal, infinity or not-a-number words): the
// longest prefix that fits is copied and converted in the C locale.
float xom_number_read_float(const char* text)
{
    const char* p = text;
    while (is_space(*p))
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p)
        digits = true;
    if (*p == '.') {
        ++p;
        for (; *p >= '0' && *p <= '9'; ++p)
            digits = true;
    }
    if (!digits)
        return 0.0f;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9')
                ++q;
            p = q;
        }
    }
    locale_t loc = c_locale();
    if (loc == static_cast<locale_t>(nullptr))
        return 0.0f;
    std::string number(start, static_cast<size_t>(p - start));
    return strtof_l(number.c_str(), nullptr, loc);
}
