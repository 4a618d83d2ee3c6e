/*
 * Copies between a fixed-width character field and a string, with max_length bounding both
 * directions, so a field without a NUL is read at its full width.
 */
#include "xml/xom_conv_str.h"

#include <cstring>

void xom_conv_str::to_text(const void* record, kx_string& text)
{
    text = kx_string();
    if (!enabled || max_length <= 0)
        return;
    const char* p = field(record);
    size_t n = strnlen(p, static_cast<size_t>(max_length));
    text = kx_string(p, static_cast<int32_t>(n));
}

void xom_conv_str::from_text(const kx_string& text, void* record)
{
    if (!enabled || max_length <= 0)
        return;
    char* p = field(record);
    size_t n = strnlen(text.c_str(), static_cast<size_t>(text.length()));
    // Keeps room for the NUL: with max_length 4, "abcdef" is stored as "abc".
    if (n > static_cast<size_t>(max_length) - 1)
        n = static_cast<size_t>(max_length) - 1;
    std::memcpy(p, text.c_str(), n);
    p[n] = '\0';
}
