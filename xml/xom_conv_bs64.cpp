/*
 * Turns a fixed-length block of a record into prefixed text and back, three bytes against four
 * characters at a time. Writing splits the member group into four 6-bit values; reading maps
 * characters through decode_char and joins them again in load_group. Both directions overwrite
 * group, so calls on one converter must not overlap.
 */
#include "xml/xom_conv_bs64.h"

#include <string>

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int32_t prefix_length = 7;  // "Base64:"

}  // namespace

char xom_conv_bs64::encode_char(uint8_t value)
{
    return alphabet[value & 63];
}

uint8_t xom_conv_bs64::decode_char(char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Any other character, "=" and white space included, counts as 0 and still takes up its place
    // in the group.
    return 0;
}

// Undoes the split made in to_text: "hJ2Y" arrives as 33, 9, 54, 24 and gives 97, 98, 99 ("abc").
void xom_conv_bs64::load_group(uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3)
{
    group[0] = static_cast<uint8_t>(s0 | ((s1 & 3) << 6));
    group[1] = static_cast<uint8_t>((s1 >> 2) | ((s2 & 15) << 4));
    group[2] = static_cast<uint8_t>((s2 >> 4) | (s3 << 2));
}

void xom_conv_bs64::to_text(const void* record, kx_string& text)
{
    const auto* block = reinterpret_cast<const uint8_t*>(field(record));
    int64_t n = length > 0 ? length : 0;
    std::string out = "Base64:";
    out.reserve(static_cast<size_t>(prefix_length + (n + 2) / 3 * 4));
    auto emit = [&](int chars) {
        uint8_t s[4] = {
            static_cast<uint8_t>(group[0] & 63),
            static_cast<uint8_t>((group[0] >> 6) | ((group[1] & 15) << 2)),
            static_cast<uint8_t>((group[1] >> 4) | ((group[2] & 3) << 4)),
            static_cast<uint8_t>(group[2] >> 2),
        };
        for (int k = 0; k < 4; ++k)
            out += k < chars ? encode_char(s[k]) : '=';
    };
    int64_t whole = n - n % 3;
    for (int64_t i = 0; i < whole; i += 3) {
        group[0] = block[i];
        group[1] = block[i + 1];
        group[2] = block[i + 2];
        emit(4);
    }
    // The unused bytes are zeroed because the last character written also takes bits from the next
    // byte, which would otherwise be left from the previous group: a lone "a" gives "hB==".
    if (n % 3 == 1) {
        group[0] = block[n - 1];
        group[1] = group[2] = 0;
        emit(2);
    } else if (n % 3 == 2) {
        group[0] = block[n - 2];
        group[1] = block[n - 1];
        group[2] = 0;
        emit(3);
    }
    text = kx_string(out.data(), static_cast<int32_t>(out.size()));
}

void xom_conv_bs64::from_text(const kx_string& text, void* record)
{
    if (text.length() < prefix_length || length <= 0)
        return;
    const std::string rest(text.c_str() + prefix_length, static_cast<size_t>(text.length() - prefix_length));
    auto* block = reinterpret_cast<uint8_t*>(field(record));
    const int64_t n = length;
    const int64_t limit = (n + 2) / 3 * 4;
    const int64_t available = static_cast<int64_t>(rest.size());
    // Characters past the end of the text count as 0 (never as "=").
    auto at = [&](int64_t i) { return i < available ? rest[static_cast<size_t>(i)] : 'A'; };
    int64_t p = 0;
    for (int64_t i = 0; i < limit && i < available && p < n; i += 4) {
        uint8_t s0 = decode_char(at(i));
        uint8_t s1 = decode_char(at(i + 1));
        int count = 3;
        uint8_t s2 = 0, s3 = 0;
        // A "=" in third place means one byte, whatever the fourth character is. A group cut off
        // by the text's end is filled up with "A" instead, so "hB" yields 97, 0, 0 as far as the
        // block has room.
        if (at(i + 2) == '=') {
            count = 1;
        } else if (at(i + 3) == '=') {
            s2 = decode_char(at(i + 2));
            count = 2;
        } else {
            s2 = decode_char(at(i + 2));
            s3 = decode_char(at(i + 3));
        }
        load_group(s0, s1, s2, s3);
        for (int k = 0; k < count && p < n; ++k)
            block[p++] = group[k];
    }
}

int64_t xom_conv_bs64::text_capacity(const kx_string& text)
{
    int64_t chars = text.length() - prefix_length;
    // Rounds a partial group up and ignores "=", so "Base64:hB==" gives 3 although it stores one
    // byte.
    return chars > 0 ? (chars + 3) / 4 * 3 : 0;
}
