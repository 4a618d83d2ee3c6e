/*
 * Checks two converters that carry a fixed stretch of a record to XML text and back: a raw byte
 * block as prefixed Base64, and a character field of fixed width. The Base64 tests go through
 * encode and decode, which build a converter per call; decode also watches the bytes around the
 * block. Exact texts come first, then round trips by length, then malformed or oversized input.
 * The character test refills one ten-byte buffer before its conversions and compares bytes outside
 * the field as well.
 */
#include "xml/xom_conv_bs64.h"
#include "xml/xom_conv_str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// The text starts non-empty, so a to_text that appended, or that skipped an empty block, would
// fail the comparison.
std::string encode(const std::vector<uint8_t>& block)
{
    xom_conv_bs64 conv(0, static_cast<int32_t>(block.size()));
    kx_string text("stale");
    conv.to_text(block.data(), text);
    return text.c_str();
}

// Decodes into a block of `length` bytes pre-filled with 0xEE, inside a larger buffer whose
// guard bytes must stay untouched.
std::vector<uint8_t> decode(const kx_string& text, int32_t length)
{
    std::vector<uint8_t> buffer(static_cast<size_t>(length) + 8, 0xEE);
    xom_conv_bs64 conv(4, length);
    conv.from_text(text, buffer.data());
    // Four guard bytes lie before the block and four after it, and k walks both groups. Block
    // bytes that from_text leaves alone stay 0xEE, so callers can tell untouched from zeroed.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(buffer[static_cast<size_t>(k)], 0xEE);
        EXPECT_EQ(buffer[buffer.size() - 1 - static_cast<size_t>(k)], 0xEE);
    }
    return std::vector<uint8_t>(buffer.begin() + 4, buffer.end() - 4);
}

}  // namespace

// The vectors of this system's own bit order (not RFC 4648's: "abc" would be "YWJj" there).
TEST(xom_conv_bs64, vectors)
{
    // Bits are taken from the low end. For 61 62 63, 'h' (33) is the low six bits of 0x61; 'J' (9)
    // is its top two bits, 1, plus the low four of 0x62 shifted up by two, 8; '2' (54) is 6 + 48;
    // 'Y' (24) is 0x63 >> 2.
    struct row {
        std::vector<uint8_t> block;
        const char* text;
    };
    const row rows[] = {
        {{0x61, 0x62, 0x63}, "Base64:hJ2Y"},
        {{0x61}, "Base64:hB=="},
        {{0x61, 0x62}, "Base64:hJG="},
        {{}, "Base64:"},
        {{0xff}, "Base64:/D=="},
        {std::vector<uint8_t>(32, 0), "Base64:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="},
        {{0xff, 0xff, 0xff}, "Base64:////"},
        {{0x00, 0x10, 0x83}, "Base64:AAxg"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(encode(r.block), r.text);
        EXPECT_EQ(decode(r.text, static_cast<int32_t>(r.block.size())), r.block) << r.text;
    }
}

TEST(xom_conv_bs64, every_length_comes_back_byte_for_byte)
{
    for (int32_t n = 0; n <= 200; ++n) {
        std::vector<uint8_t> block(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            block[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + n);
        std::string text = encode(block);
        // Seven prefix characters plus four for each started group of three bytes. The division
        // must come first: n = 4 gives 6 / 3 * 4 = 8, so 15 characters.
        EXPECT_EQ(text.size(), 7 + static_cast<size_t>((n + 2) / 3 * 4));
        EXPECT_EQ(decode(text.c_str(), n), block) << n;
    }
}

TEST(xom_conv_bs64, reading_odd_texts_stays_inside_block_and_text)
{
    using bytes = std::vector<uint8_t>;
    struct row {
        const char* text;
        int32_t length;
        bytes block;
    };
    // In "h J2Y" the four values read are 33, 0, 9 and 54, which give 0x21, 9 << 4 = 0x90 and 54
    // << 2 = 0xd8; the 'Y' is a fifth character and is not reached.
    const row rows[] = {
        {"Base64:hB==", 3, {0x61, 0xEE, 0xEE}},                 // a short group leaves the rest
        {"Base64:hB==hJ2Y", 4, {0x61, 0x61, 0x62, 0x63}},       // a padded group may stand anywhere
        {"base64:hJ2Y", 3, {0x61, 0x62, 0x63}},                 // the prefix is not compared
        {"hJ2Yhhhh", 1, {0x21}},                                // no prefix: seven characters go
        {"Base64:hJ2Y\r\n", 3, {0x61, 0x62, 0x63}},             // beyond 4 * ceil(n / 3): ignored
        {"Base64:h J2Y", 3, {0x21, 0x90, 0xd8}},                // a space reads as 0 and shifts
        {"Base6", 3, {0xEE, 0xEE, 0xEE}},                       // shorter than the prefix
        {"Base64:", 3, {0xEE, 0xEE, 0xEE}},
        {"Base64:hJ", 3, {0x61, 0x02, 0x00}},                   // missing characters count as 0
        {"Base64:hJ2YhJ2Y", 4, {0x61, 0x62, 0x63, 0x61}},       // more than the block holds
        {"Base64:hJ2YhJ2YhJ2Y", 2, {0x61, 0x62}},
        {"Base64:==2Y", 3, {0x00, 0x60, 0x63}},                 // "=" first counts as 0
        {"Base64:hJ2Y", 0, {}},
    };
    for (const row& r : rows)
        EXPECT_EQ(decode(r.text, r.length), r.block) << r.text;
}

TEST(xom_conv_bs64, text_capacity_bounds_what_a_text_can_fill)
{
    EXPECT_EQ(xom_conv_bs64::text_capacity(""), 0);
    EXPECT_EQ(xom_conv_bs64::text_capacity("Base64:"), 0);
    EXPECT_EQ(xom_conv_bs64::text_capacity("Base64:hB=="), 3);
    EXPECT_EQ(xom_conv_bs64::text_capacity("Base64:hJ2Yh"), 6);
    std::vector<uint8_t> block(1000, 7);
    kx_string text(encode(block).c_str());
    // 1000 bytes need 334 groups, and 334 * 3 = 1002: the bound counts whole groups and ignores
    // padding.
    EXPECT_GE(xom_conv_bs64::text_capacity(text), 1000);
    EXPECT_LT(xom_conv_bs64::text_capacity(text), 1003);
}

TEST(xom_conv_str, fixed_width_character_fields)
{
    char field[10];
    auto fill = [&](const char* bytes) { std::memcpy(field, bytes, sizeof field); };
    xom_conv_str conv(2, 6, 1);  // the field is field[2] to field[7]
    kx_string text;

    fill("xxabc\0zzzz");
    conv.to_text(field, text);
    EXPECT_STREQ(text.c_str(), "abc");
    fill("xx\0abcdefg");
    conv.to_text(field, text);
    EXPECT_TRUE(text.empty());
    fill("xxabcdefgh");
    conv.to_text(field, text);
    EXPECT_STREQ(text.c_str(), "abcdef");  // full width, no NUL

    fill("xxwxyz\0qqq");
    conv.from_text("ab", field);
    EXPECT_EQ(std::string(field, 10), std::string("xxab\0z\0qqq", 10));

    // Writing reserves the last of the six bytes for the NUL, so five characters fit, while
    // reading accepts six without one. A full field such as "abcdef" is therefore cut when its own
    // text is read back.
    fill("xx________");
    conv.from_text("0123456789", field);
    EXPECT_EQ(std::string(field, 10), std::string("xx01234\0__", 10));  // cut, NUL inside

    fill("xx________");
    conv.from_text(kx_string("ab\0cd", 5), field);
    EXPECT_EQ(std::string(field, 10), std::string("xxab\0_____", 10));

    fill("xx\xe9\r\n\t\xff\0__");
    conv.to_text(field, text);
    EXPECT_STREQ(text.c_str(), "\xe9\r\n\t\xff");
    fill("xx________");
    conv.from_text("\xe9\r\n\t\xff", field);
    EXPECT_EQ(std::string(field, 10), std::string("xx\xe9\r\n\t\xff\0__", 10));

    // With 0 as the third argument to_text still clears the text, which holds the previous result
    // here, and from_text leaves the field as it was.
    xom_conv_str off(2, 6, 0);
    fill("xxabc\0zzzz");
    off.to_text(field, text);
    EXPECT_TRUE(text.empty());
    off.from_text("new", field);
    EXPECT_EQ(std::string(field, 10), std::string("xxabc\0zzzz", 10));
}

}  // namespace TEST_FILE_NAMESPACE
