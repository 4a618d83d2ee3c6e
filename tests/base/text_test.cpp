/*
 * Checks helpers for four-character codes, padding, number text, length-prefixed strings and the
 * in-place clean-up of C strings. The tests work on local buffers and share no state; p2s and s2p
 * convert between std::string and the length-prefixed form.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {
std::string p2s(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }
// Takes at most 255 characters, as the count is one byte, and writes no terminator.
void s2p(const std::string& s, unsigned char* p)
{
    p[0] = static_cast<unsigned char>(s.size());
    std::memcpy(p + 1, s.data(), s.size());
}
}  // namespace

TEST(text, four_character_codes)
{
    char text[5];
    // The text comes out lowest byte first: 0x4F is 'O' and 0x51 is 'Q'. Swapping the bytes
    // restores the reading order.
    fourcc_to_text(0x5156564F, text);  // 'QVVO'
    EXPECT_STREQ(text, "OVVQ");
    fourcc_swap_bytes(text);
    EXPECT_STREQ(text, "QVVO");

    char pad[5] = {0};
    text_pad4("ab", pad);
    EXPECT_STREQ(pad, "ab  ");
    text_pad4("abcdef", pad);
    EXPECT_STREQ(pad, "abcd");
    text_pad4("", pad);
    EXPECT_STREQ(pad, "    ");

    char number[12];
    // Written as a subtraction because 2147483648 does not fit an int. Sign, ten digits and
    // terminator fill the 12 bytes exactly.
    text_from_int(-2147483647 - 1, number);
    EXPECT_STREQ(number, "-2147483648");
}

TEST(text, length_prefixed_strings)
{
    unsigned char a[256], b[256];
    s2p("abcdef", a);
    s2p("abXdef", b);
    // The result is the position of the first difference, counted from 1: 'c' against 'X' is the
    // third character.
    EXPECT_EQ(text_pstr_compare(a, b), 3);
    EXPECT_EQ(text_pstr_compare(a, a), 0);
    s2p("abc", b);
    EXPECT_EQ(text_pstr_compare(a, b), 1);

    text_pstr_copy(b, a);
    EXPECT_EQ(p2s(b), "abcdef");
    s2p("gh", a);
    text_pstr_cat(b, a);
    EXPECT_EQ(p2s(b), "abcdefgh");

    s2p(std::string(250, 'x'), a);
    s2p("0123456789", b);
    text_pstr_cat(a, b);
    // 250 and 10 characters would make 260, so only the first five are appended.
    EXPECT_EQ(p2s(a), std::string(250, 'x') + "01234");  // held at 255 characters
}

TEST(text, clean_ups)
{
    char safe[] = "my clip (1).mov";
    path_make_safe_chars(safe);
    EXPECT_STREQ(safe, "my_clip__1__mov");

    char quoted[] = "\"/tmp/a b.mov\"";
    text_unquote_leading(quoted);
    text_unquote_trailing(quoted);
    EXPECT_STREQ(quoted, "/tmp/a b.mov");
    char plain[] = "x";
    text_unquote_leading(plain);
    text_unquote_trailing(plain);
    EXPECT_STREQ(plain, "x");
    char empty[] = "";
    text_unquote_trailing(empty);
    EXPECT_STREQ(empty, "");
}

}  // namespace TEST_FILE_NAMESPACE
