#include "base/tenk.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

int32_t clamp_to_int32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

int32_t truncate_to_int32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Integer division truncates toward zero exactly as the multiplication by 0.0001 is meant to,
// without its rounding error.
int32_t tenk_to_int(int32_t t)
{
    return t / 10000;
}

float tenk_to_float(int32_t t)
{
    return static_cast<float>(t * 0.0001);
}

int32_t tenk_to_fixed(int32_t t)
{
    return truncate_to_int32(static_cast<double>(tenk_to_float(t)) * 65536.0);
}

// A float holds 29.97 as 29.9699993, so plain truncation would turn 299700 into 299699. A
// product within one unit of the float's precision of a whole number is that number; any
// other product truncates. Every value tenk_to_float can tell apart thus comes back, while
// 1.99999 still gives 19999.
int32_t float_to_tenk(float x)
{
    double product = static_cast<double>(x) * 10000.0;
    double nearest = std::nearbyint(product);
    if (std::fabs(product - nearest) <= std::fabs(product) * 0x1p-23)
        return truncate_to_int32(nearest);
    return truncate_to_int32(product);
}

int32_t int_to_tenk(int32_t n)
{
    return clamp_to_int32(static_cast<int64_t>(n) * 10000);
}

int32_t fixed_to_tenk(int32_t f)
{
    return truncate_to_int32(f * (1.0 / 65536.0) * 10000.0);
}

// Whether the value is whole is decided on the integer remainder: a float compare would call
// large values such as 16777217 / 10000 whole.
void tenk_to_text(int32_t t, char* out)
{
    int64_t magnitude = std::llabs(static_cast<int64_t>(t));
    const char* sign = t < 0 ? "-" : "";
    int64_t whole = magnitude / 10000;
    int64_t fraction = magnitude % 10000;
    if (fraction == 0) {
        std::snprintf(out, tenk_text_max, "%s%lld", sign, static_cast<long long>(whole));
        return;
    }
    int n = std::snprintf(out, tenk_text_max, "%s%lld.%04lld", sign, static_cast<long long>(whole),
                          static_cast<long long>(fraction));
    while (n > 0 && out[n - 1] == '0')
        out[--n] = '\0';
}

int32_t text_to_tenk(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int64_t whole = 0;
    while (is_digit(*p)) {
        whole = whole * 10 + (*p - '0');
        if (whole > 1000000)  // far past what 32 bits of ten-thousandths hold
            whole = 1000000;
        ++p;
    }
    int64_t fraction = 0;
    const char* point = std::strchr(text, '.');
    if (point) {
        static const int place[4] = {1000, 100, 10, 1};
        const char* q = point + 1;
        for (int i = 0; i < 4 && is_digit(q[i]); ++i)
            fraction += (q[i] - '0') * place[i];
    }
    int64_t value = whole * 10000 + fraction;
    return clamp_to_int32(negative ? -value : value);
}

int32_t fixed_to_rate_hz(uint32_t f)
{
    int32_t hz = static_cast<int32_t>(f >> 16);
    return hz == 11024 ? 11025 : hz;
}

int32_t int_to_fixed(int32_t n)
{
    return static_cast<int32_t>(static_cast<uint32_t>(n) << 16);
}

int16_t float_snap_whole(float* value)
{
    float whole = std::floor(*value);
    if (whole >= 1.0f && *value - whole < 0.01f)
        *value = whole;
    return 0;
}
