#include "annotations/media_ano.h"

#include "base/xml_exception.h"

#include <cinttypes>
#include <cstdio>

using rtn_time = media_ano::rtn_time;

namespace {

int64_t cross(int32_t a, int32_t b)
{
    return static_cast<int64_t>(a) * static_cast<int64_t>(b);
}

// Two's-complement cut of a 64-bit result to the stored 32-bit width.
int32_t wrap32(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}


// Sum or difference by the larger scale; sign is +1 or -1.
rtn_time combine(const rtn_time& a, const rtn_time& b, int sign)
{
    if (a.scale == b.scale)
        return {wrap32(a.value + sign * static_cast<int64_t>(b.value)), a.scale};
    if (a.scale > b.scale) {
        int32_t bv = rtn_time::rescale_value(b.value, b.scale, a.scale);
        return {wrap32(a.value + sign * static_cast<int64_t>(bv)), a.scale};
    }
    int32_t av = rtn_time::rescale_value(a.value, a.scale, b.scale);
    return {wrap32(av + sign * static_cast<int64_t>(b.value)), b.scale};
}

// The integer converter's reading of a long: white space, one sign, digits up to the first
// other character; no digits give 0 and the result saturates at the 32-bit limits.
int32_t leading_number(const kx_string& text)
{
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > INT64_C(2147483648))
            n = INT64_C(2147483648);
    }
    if (negative)
        n = -n;
    if (n > INT32_MAX)
        n = INT32_MAX;
    return static_cast<int32_t>(n);
}

// Erases the text up to and including the first c; without a c the whole text goes.
void remove_through(kx_string& text, const char* c)
{
    int32_t at = text.find(kx_string(c), 0);
    text.erase(0, at + 1);
}

void append_number(kx_string& out, int64_t n)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%" PRId64, n);
    out += digits;
}

}  // namespace

bool rtn_time::operator==(const rtn_time& other) const
{
    return cross(value, other.scale) == cross(other.value, scale);
}

bool rtn_time::operator>(const rtn_time& other) const
{
    return cross(value, other.scale) > cross(other.value, scale);
}

bool rtn_time::operator<(const rtn_time& other) const
{
    return cross(value, other.scale) < cross(other.value, scale);
}

rtn_time rtn_time::operator+(const rtn_time& other) const
{
    return combine(*this, other, 1);
}

rtn_time rtn_time::operator-(const rtn_time& other) const
{
    return combine(*this, other, -1);
}

int32_t rtn_time::rescale_value(int32_t v, int32_t t, int32_t s)
{
    int64_t from = t == 0 ? 1000 : t;
    int64_t q = v / from;
    int64_t r = v % from;
    return wrap32(s * q + (s * r + from / 2) / from);
}

// Hours are not reduced modulo 24 and only the milliseconds get leading zeros. A negative
// millisecond count is written as its sign and three digits ("-005") so that it reads back.
void xom_to_text(const rtn_time& time, kx_string& out)
{
    int64_t v = time.value;
    int64_t s = time.scale == 0 ? 1000 : time.scale;
    int64_t h = v / (s * 3600);
    int64_t m = (v - h * s * 3600) / (s * 60);
    int64_t sec = (v - h * s * 3600 - m * s * 60) / s;
    int64_t f = v % s;

    kx_string text;
    append_number(text, h);
    text += ":";
    append_number(text, m);
    text += ":";
    append_number(text, sec);
    if (s == 1000) {
        char digits[16];
        if (f < 0)
            std::snprintf(digits, sizeof digits, ".-%03" PRId64, -f);
        else
            std::snprintf(digits, sizeof digits, ".%03" PRId64, f);
        text += digits;
    } else {
        text += ":";
        append_number(text, f);
        text += "/";
        append_number(text, s);
    }
    out = text;
}

// Tolerant by design: missing numbers read as 0 and a missing or zero scale as 1000. A
// negative scale is refused: it would turn later divisions (rescaling, writing) into traps.
void xom_from_text(const kx_string& source, rtn_time& time)
{
    kx_string text(source);
    int64_t h = 0, m = 0, s = 0, f = 0, scale = 0;
    if (text.find(kx_string("."), 0) > 0) {
        h = leading_number(text);
        remove_through(text, ":");
        m = leading_number(text);
        remove_through(text, ":");
        s = leading_number(text);
        remove_through(text, ".");
        f = leading_number(text);
        int32_t blank = text.find(kx_string(" "), 0);
        if (blank > 0)
            text.erase(blank, 0);
        if (text.length() == 1)
            f *= 100;
        else if (text.length() == 2)
            f *= 10;
        scale = 1000;
    } else {
        h = leading_number(text);
        remove_through(text, ":");
        m = leading_number(text);
        remove_through(text, ":");
        s = leading_number(text);
        remove_through(text, ":");
        f = leading_number(text);
        remove_through(text, "/");
        scale = leading_number(text);
    }
    if (scale == 0)
        scale = 1000;
    if (scale < 0)
        KX_THROW(xml_exception, -36, "media_ano",
                 "media_ano::rtn_time: time \"%s\" has the negative scale %" PRId64, source.c_str(), scale);
    // Unsigned products wrap instead of overflowing; the low 32 bits are the stored value.
    uint64_t u = static_cast<uint64_t>(scale);
    uint64_t total = static_cast<uint64_t>(h) * u * 3600 + static_cast<uint64_t>(m) * u * 60 +
                     static_cast<uint64_t>(s) * u + static_cast<uint64_t>(f);
    time.value = static_cast<int32_t>(static_cast<uint32_t>(total));
    time.scale = static_cast<int32_t>(scale);
}
