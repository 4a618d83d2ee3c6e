/*
 * Moves 16-bit text between strings and ASF buffers, and turns UTF-8 or NUL-terminated text into
 * such strings. Characters cross the buffer low byte first, after one check that the whole text
 * fits. The functions share no state.
 */
#include "output/asf_real/asf_wide_text.h"

#include <new>
#include <vector>

asf_result asf_write_chars(CASFBufferStream& s, const std::u16string& text, bool with_null)
{
    const size_t n = text.size() + (with_null ? 1 : 0);
    // Checked for the whole text up front, so a text that does not fit leaves no partial
    // characters behind.
    if (s.remaining() < 2 * n)
        return asf_e_buffer_too_small;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = i < text.size() ? text[i] : u'\0';
        const uint8_t bytes[2] = {uint8_t(c), uint8_t(c >> 8)};
        s.WriteBytes(bytes, 2);
    }
    return asf_ok;
}

asf_result asf_read_chars(CASFBufferStream& s, std::u16string* text, size_t n)
{
    text->clear();
    // Halving the room instead of doubling n keeps a huge n from overflowing the test.
    if (s.remaining() / 2 < n)
        return asf_e_buffer_too_small;
    try {
        text->resize(n);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    const uint8_t* p = s.current();
    for (size_t i = 0; i < n; ++i)
        (*text)[i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
    return s.Skip(2 * n);
}

std::u16string asf_wide_copy(const char16_t* s)
{
    return s ? std::u16string(s) : std::u16string();
}

std::u16string asf_utf8_to_utf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? (c <= 0xEF ? 2 : -1) : c >= 0xC2 && c <= 0xDF ? 1 : 0;
        // A lead byte whose continuation bytes would run past the end is taken alone, like ASCII.
        if (c < 0x80 || extra <= 0 || i + size_t(extra) >= n) {
            out.push_back(char16_t(c));
            ++i;
            continue;
        }
        // Keeps the lead's own value bits: E2 82 AC gives 2, then 0x82, then U+20AC.
        uint32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char t = p[i + size_t(k)];
            ok = ok && (t & 0xC0) == 0x80;
            cp = cp << 6 | (t & 0x3F);
        }
        // Smallest value for each count of extra bytes: E0 80 80 decodes to 0, below 0x800, so it
        // is not taken as a sequence.
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(char16_t(c));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which gives the pair D83D DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += size_t(extra) + 1;
    }
    return out;
}
