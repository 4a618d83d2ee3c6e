// Four-character codes as text, short fixed texts, length-prefixed strings and in-place
// clean-ups of texts.
#pragma once

#include <cstdint>
#include <string>

// The four bytes of the code, low byte first, and a NUL: 'QVVO' gives "OVVQ". `out` holds 5.
void fourcc_to_text(uint32_t code, char* out);
// Reverses the order of four characters in place.
void fourcc_swap_bytes(char* text);
// Four blanks with the first up to four characters of `text` over them; no terminator.
void text_pad4(const char* text, char* out);
// The value in decimal, NUL-terminated; `out` holds 12.
void text_from_int(int32_t value, char* out);

// Length-prefixed strings (a length byte and up to 255 characters). Results longer than
// 255 characters keep their first 255.
void text_pstr_copy(unsigned char* destination, const unsigned char* source);
void text_pstr_cat(unsigned char* string1, const unsigned char* string2);
// 0 when equal; 1 when the lengths differ; else the 1-based position of the first difference.
int16_t text_pstr_compare(const unsigned char* a, const unsigned char* b);

// NUL-terminated to length-prefixed and back, in place; a null pointer is left alone.
void text_c2p(char* text);
void text_p2c(unsigned char* text);

// Every character that is not an ASCII letter or digit becomes "_".
void path_make_safe_chars(char* text);
// Drops a leading double quote.
void text_unquote_leading(char* text);
// Drops a trailing double quote.
void text_unquote_trailing(char* text);

// The letters A to Z made lower-case; every other byte stays as it is.
std::string text_ascii_lower(std::string text);
