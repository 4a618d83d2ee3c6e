// Locale-independent number texts of the value converters.
#pragma once

#include "base/kx_string.h"

#include <cstdint>

// "%ld" of a 32-bit value: an optional minus sign and decimal digits.
void xom_number_write(int32_t value, kx_string& text);
// Leading white space, an optional sign, decimal digits up to the first other character;
// no digits give 0, numbers beyond the signed 32-bit range the nearest limit.
int32_t xom_number_read_signed(const char* text);
// As above, read unsigned: a leading minus negates modulo 2^32; beyond 4294967295 gives
// 4294967295.
uint32_t xom_number_read_unsigned(const char* text);
// "%f" of the value widened to double: fixed point, six decimals.
void xom_number_write_float(float value, kx_string& text);
// A decimal floating-point number (sign, digits, point, exponent) rounded to float; stops at
// the first character that does not fit; nothing readable gives 0.
float xom_number_read_float(const char* text);
