/*
 * Checks the conversions between C strings and length-prefixed Pascal strings, decimal formatting,
 * and the text comparisons. The expected values are literals, so each case stands alone and shares
 * no state with the others. Pascal results are read back through a small helper or by looking at
 * the length byte directly.
 */
#include "platform/toolbox/tb_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

std::string p(const unsigned char* s)
{
    // The length comes from the first byte, not a terminator: "\3abc" gives "abc".
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

TEST(TbText, CAndPascalFormsConvertInPlace)
{
    char text[300] = "hello";
    tb_c2pstr(text);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 5);
    EXPECT_EQ(std::string(text + 1, 5), "hello");
    tb_p2cstr(reinterpret_cast<unsigned char*>(text));
    EXPECT_STREQ(text, "hello");

    // 299 characters exceed what one length byte can hold, so the length must stop at 255 rather
    // than wrap to 43.
    std::memset(text, 'x', 299);
    text[299] = 0;
    tb_c2pstr(text);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 255);

    char empty[1] = "";
    tb_c2pstr(empty);
    EXPECT_EQ(empty[0], 0);
    // Null must be accepted by both; a crash here is the failure.
    tb_c2pstr(nullptr);
    tb_p2cstr(nullptr);
}

TEST(TbText, NumberToString)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"}, {42, "42"}, {-7, "-7"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
    };
    for (const auto& [number, text] : cases) {
        unsigned char out[256];
        tb_num_to_string(number, out);
        EXPECT_EQ(p(out), text);
    }
}

TEST(TbText, Comparisons)
{
    const unsigned char abc[] = "\3abc";
    const unsigned char ABC[] = "\3ABC";
    const unsigned char abd[] = "\3abd";
    const unsigned char ab[] = "\2ab";
    EXPECT_TRUE(tb_equal_string(abc, abc, true));
    EXPECT_FALSE(tb_equal_string(abc, ABC, true));
    EXPECT_TRUE(tb_equal_string(abc, ABC, false));
    EXPECT_FALSE(tb_equal_string(abc, ab, false));

    // Here 0 means equal and 1 means different, with no ordering: "abc" against "abd" gives 1,
    // where tb_compare_text gives -1.
    EXPECT_EQ(tb_identical_text("abc", "abc", 3, 3), 0);
    EXPECT_EQ(tb_identical_text("abc", "abd", 3, 3), 1);
    EXPECT_EQ(tb_identical_text("abc", "ABC", 3, 3), 1);
    EXPECT_EQ(tb_identical_text("ab", "abc", 2, 3), 1);

    struct cmp_case {
        const char* a;
        const char* b;
        bool case_sensitive;
        int16_t expected;
    };
    // The "\xe9" row needs bytes ordered as unsigned: 233 sorts after 'a' (97), while a signed
    // char would be -23 and sort before it.
    const cmp_case cases[] = {
        {"abc", "abd", true, -1}, {"abd", "abc", true, 1}, {"ab", "abc", true, -1},
        {"abc", "ABC", true, 1},  {"abc", "ABC", false, 0}, {"", "", true, 0},
        {"\xe9", "a", true, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tb_compare_text(c.a, c.b, static_cast<int16_t>(std::strlen(c.a)),
                                  static_cast<int16_t>(std::strlen(c.b)), c.case_sensitive),
                  c.expected)
            << c.a << " " << c.b;
    EXPECT_FALSE(tb_equal_string(abc, abd, false));
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
