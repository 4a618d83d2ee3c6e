/*
 * Small conversions on caller-owned buffers, with no shared state. Apart from text_ascii_lower,
 * they write through the pointer they are given and check no capacity, so the caller must supply
 * the room. The length-prefixed routines trust the length byte and need up to 256 bytes.
 */
#include "base/text.h"

#include "platform/toolbox/tb_text.h"

#include <cstdio>
#include <cstring>
#include <utility>

void fourcc_to_text(uint32_t code, char* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    out[4] = '\0';
}

void fourcc_swap_bytes(char* text)
{
    std::swap(text[0], text[3]);
    std::swap(text[1], text[2]);
}

void text_pad4(const char* text, char* out)
{
    std::memset(out, ' ', 4);
    for (int i = 0; i < 4 && text && text[i]; ++i)
        out[i] = text[i];
}

void text_from_int(int32_t value, char* out)
{
    // The longest value, -2147483648, takes 11 characters and the terminator.
    std::snprintf(out, 12, "%d", value);
}

void text_pstr_copy(unsigned char* destination, const unsigned char* source)
{
    std::memmove(destination, source, static_cast<size_t>(source[0]) + 1);
}

void text_pstr_cat(unsigned char* string1, const unsigned char* string2)
{
    size_t have = string1[0];
    size_t add = string2[0];
    // With 250 characters present and 10 to add, only 5 are taken, so the sum still fits the
    // length byte.
    if (have + add > 255)
        add = 255 - have;
    std::memmove(string1 + 1 + have, string2 + 1, add);
    string1[0] = static_cast<unsigned char>(have + add);
}

int16_t text_pstr_compare(const unsigned char* a, const unsigned char* b)
{
    // The result tells equal from different but gives no sort order: 1 means either unequal
    // lengths or a difference in the first character.
    if (a[0] != b[0])
        return 1;
    for (int i = 1; i <= a[0]; ++i) {
        if (a[i] != b[i])
            return static_cast<int16_t>(i);
    }
    return 0;
}

void text_c2p(char* text)
{
    tb_c2pstr(text);
}

void text_p2c(unsigned char* text)
{
    tb_p2cstr(text);
}

void path_make_safe_chars(char* text)
{
    for (; text && *text; ++text) {
        char c = *text;
        // Separators and dots are replaced too, so "a/b.mov" becomes "a_b_mov"; pass a single
        // name, not a whole path. A UTF-8 letter of two bytes becomes two underscores.
        bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!safe)
            *text = '_';
    }
}

void text_unquote_leading(char* text)
{
    if (text && text[0] == '"')
        std::memmove(text, text + 1, std::strlen(text));
}

void text_unquote_trailing(char* text)
{
    if (!text)
        return;
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '"')
        text[n - 1] = '\0';
}

std::string text_ascii_lower(std::string text)
{
    // Bytes are compared directly, not through the locale, so UTF-8 sequences pass through
    // unharmed.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}
