// Ten-thousandths (`tenk`: a value times 10,000 in a signed 32-bit integer, so 29.97 is
// 299700) and 16.16 fixed values, in which the setting record keeps fractional options.
// Conversions that produce an integer truncate toward zero; results that would not fit 32 bits
// are held at the nearest 32-bit value.
#pragma once

#include <cstdint>

int32_t tenk_to_int(int32_t t);
// A number cut toward zero to a signed 32-bit integer, held at the ends of that range;
// not-a-number is 0.
int32_t truncate_to_int32(double v);
float tenk_to_float(int32_t t);
int32_t tenk_to_fixed(int32_t t);
int32_t float_to_tenk(float x);
int32_t int_to_tenk(int32_t n);
int32_t fixed_to_tenk(int32_t f);

// Largest text tenk_to_text writes, with its terminator ("-214748.3648").
inline constexpr int tenk_text_max = 16;
// Decimal text with up to four decimals and no trailing zeros: 299700 gives "29.97", 10000
// gives "1", -15000 gives "-1.5". `out` holds at least tenk_text_max bytes.
void tenk_to_text(int32_t t, char* out);
// The reverse: the whole part, then up to four digits after a "."; further digits are ignored.
// "-0.5" gives -5000.
int32_t text_to_tenk(const char* text);

// Integer part of an unsigned 16.16 sample rate; 11,024 Hz is taken as 11,025 Hz.
int32_t fixed_to_rate_hz(uint32_t f);
int32_t int_to_fixed(int32_t n);
// A float less than 0.01 above a whole number of at least 1 becomes that number; returns 0.
int16_t float_snap_whole(float* value);
