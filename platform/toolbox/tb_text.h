// Text services: length-prefixed and NUL-terminated forms converted in place, numbers to
// text, comparisons with and without regard to letter case (ASCII letters only).
#pragma once

#include "platform/toolbox/tb_types.h"

// In place; a null pointer is left alone. A C text longer than 255 characters keeps its
// first 255.
void tb_c2pstr(char* text);
void tb_p2cstr(unsigned char* text);
// Decimal text of the number, length-prefixed.
void tb_num_to_string(int32_t number, unsigned char* out);
// True when equal; `case_sensitive` false ignores the case of A-Z.
bool tb_equal_string(const unsigned char* a, const unsigned char* b, bool case_sensitive);
// 0 when the runs are identical (case-sensitive), 1 otherwise.
int16_t tb_identical_text(const void* a, const void* b, int16_t a_length, int16_t b_length);
// -1, 0 or 1 in byte order; `case_sensitive` false ignores the case of A-Z.
int16_t tb_compare_text(const void* a, const void* b, int16_t a_length, int16_t b_length,
                        bool case_sensitive);
