// Length-prefixed texts and their comparisons.
#include "platform/toolbox/tb_text.h"

#include <cstdio>
#include <cstring>

namespace {

// Folding goes to upper case, which also affects order: '_' (95) sorts before 'a' (97) as it
// stands, but after it once 'a' becomes 'A' (65).
unsigned char fold(unsigned char c, bool case_sensitive)
{
    if (!case_sensitive && c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 'a' + 'A');
    return c;
}

}  // namespace

void tb_c2pstr(char* text)
{
    if (!text)
        return;
    size_t length = std::strlen(text);
    if (length > 255)
        length = 255;
    // The ranges overlap, hence memmove. "abc" with its NUL takes 4 bytes and so does the result:
    // 3, a, b, c, with no terminator left.
    std::memmove(text + 1, text, length);
    text[0] = static_cast<char>(static_cast<unsigned char>(length));
}

void tb_p2cstr(unsigned char* text)
{
    if (!text)
        return;
    // The length must be read first, because the move overwrites byte 0.
    size_t length = text[0];
    std::memmove(text, text + 1, length);
    text[length] = 0;
}

void tb_num_to_string(int32_t number, unsigned char* out)
{
    if (!out)
        return;
    char digits[16];
    // The longest text, "-2147483648", has 11 characters, so `digits` is large enough and `out`
    // needs at most 12 bytes.
    int length = std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(number));
    out[0] = static_cast<unsigned char>(length);
    std::memcpy(out + 1, digits, static_cast<size_t>(length));
}

bool tb_equal_string(const unsigned char* a, const unsigned char* b, bool case_sensitive)
{
    // Two null pointers are equal; a null and a text are not.
    if (!a || !b)
        return a == b;
    if (a[0] != b[0])
        return false;
    for (int i = 1; i <= a[0]; ++i)
        if (fold(a[i], case_sensitive) != fold(b[i], case_sensitive))
            return false;
    return true;
}

int16_t tb_identical_text(const void* a, const void* b, int16_t a_length, int16_t b_length)
{
    if (a_length != b_length)
        return 1;
    // Equal lengths of 0 or less count as identical without touching either pointer.
    if (a_length <= 0)
        return 0;
    return std::memcmp(a, b, static_cast<size_t>(a_length)) == 0 ? 0 : 1;
}

int16_t tb_compare_text(const void* a, const void* b, int16_t a_length, int16_t b_length,
                        bool case_sensitive)
{
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    int16_t na = a_length > 0 ? a_length : 0;
    int16_t nb = b_length > 0 ? b_length : 0;
    int16_t common = na < nb ? na : nb;
    for (int16_t i = 0; i < common; ++i) {
        unsigned char ca = fold(pa[i], case_sensitive);
        unsigned char cb = fold(pb[i], case_sensitive);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // The common part matched, so the shorter run sorts first: "ab" before "abc".
    if (na == nb)
        return 0;
    return na < nb ? -1 : 1;
}
