/*
 * Pins down the edge behaviour of kx_string: searching, erasing, inserting, formatting, case
 * changes, copying and moving. Lengths and capacities are compared with exact numbers, and the
 * last test shows that a broken precondition ends the program instead of returning an error.
 */
#include "base/kx_string.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

TEST(kx_string, find_edges)
{
    kx_string abc("abc");
    EXPECT_EQ(abc.find(kx_string("c"), 0), 2);
    EXPECT_EQ(abc.find(kx_string("bc"), 1), 1);
    // The match starts at index 1, so a search from 1 finds it and a search from 2 does not.
    EXPECT_EQ(abc.find(kx_string("bc"), 2), -1);
    EXPECT_EQ(abc.find(kx_string("x"), 3), -1);   // start at the length, non-empty other
    EXPECT_EQ(abc.find(kx_string(""), 3), 3);     // start at the length, empty other
    EXPECT_EQ(abc.find(kx_string(""), 4), -1);    // past the length
    EXPECT_EQ(abc.find(kx_string("abcd"), 0), -1);
}

TEST(kx_string, erase_end_zero_means_end_and_keeps_capacity)
{
    kx_string s("abc");
    // An end of 0 stands for the end of the string, so this empties it rather than erasing
    // nothing.
    s.erase(0, 0);
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.capacity(), 3);
    EXPECT_STREQ(s.c_str(), "");

    kx_string t("abcdef");
    // The end is exclusive: characters 1 and 2, "bc", go and "adef" remains, in the same storage
    // of 6.
    t.erase(1, 3);
    EXPECT_STREQ(t.c_str(), "adef");
    EXPECT_EQ(t.capacity(), 6);
}

TEST(kx_string, insert_grows_to_exact_length)
{
    kx_string s("abc");
    s.insert(kx_string("de"), 3);
    EXPECT_STREQ(s.c_str(), "abcde");
    EXPECT_EQ(s.capacity(), 5);
    s.insert(kx_string("XY"), 0);
    EXPECT_STREQ(s.c_str(), "XYabcde");
    // Index 4 of "XYabcde" is 'c', so the dash lands in front of it.
    s.insert(kx_string("-"), 4);
    EXPECT_STREQ(s.c_str(), "XYab-cde");
}

TEST(kx_string, format_sizes)
{
    kx_string s;
    // A maximum of 0 does not forbid output: text within the built-in max_format passes whatever
    // maximum is given.
    s.format(0, "%d", 42);
    EXPECT_STREQ(s.c_str(), "42");
    EXPECT_EQ(s.length(), 2);
    EXPECT_EQ(s.capacity(), 2);

    std::string long_text(600, 'x');
    s.format(1000, "%s", long_text.c_str());
    EXPECT_EQ(s.length(), 600);
    EXPECT_EQ(std::string(s.c_str()), long_text);

    // A locale never changes the decimal point.
    s.format(0, "%.2f", 1.5);
    EXPECT_STREQ(s.c_str(), "1.50");
}

TEST(kx_string, case_changes_touch_only_ascii_letters)
{
    // The bytes 0xE9 and 0xFF lie outside ASCII and must stay as they are, while 'a' and 'z' test
    // both ends of the letter range.
    const char bytes[] = {'\x61', '\xE9', '\x7A', '\xFF', '\0'};
    kx_string s(bytes);
    s.to_upper();
    EXPECT_EQ(static_cast<unsigned char>(s[0]), 0x41);
    EXPECT_EQ(static_cast<unsigned char>(s[1]), 0xE9);
    EXPECT_EQ(static_cast<unsigned char>(s[2]), 0x5A);
    EXPECT_EQ(static_cast<unsigned char>(s[3]), 0xFF);
    s.to_lower();
    EXPECT_EQ(static_cast<unsigned char>(s[0]), 0x61);
    EXPECT_EQ(static_cast<unsigned char>(s[2]), 0x7A);
}

TEST(kx_string, copies_moves_and_self_assignment)
{
    kx_string a("hello");
    kx_string b(a);
    b.erase(0, 1);
    EXPECT_STREQ(a.c_str(), "hello");
    EXPECT_STREQ(b.c_str(), "ello");

    const kx_string& alias = a;
    a = alias;
    EXPECT_STREQ(a.c_str(), "hello");
    // The source lies inside the string's own buffer, so the characters must be taken before that
    // buffer is released or overwritten.
    a = a.c_str() + 1;  // assigning from its own characters
    EXPECT_STREQ(a.c_str(), "ello");

    kx_string moved(std::move(a));
    EXPECT_STREQ(moved.c_str(), "ello");
    EXPECT_STREQ(a.c_str(), "");  // NOLINT: moved-from is empty and usable
    a += "again";
    EXPECT_STREQ(a.c_str(), "again");

    EXPECT_TRUE(kx_string("ab") < kx_string("abc"));
    EXPECT_TRUE(kx_string("abc") == "abc");
    EXPECT_STREQ((kx_string("ab") + kx_string("cd")).c_str(), "abcd");
    EXPECT_STREQ(kx_string("abcdef").substr(2, 3).c_str(), "cde");
}

using kx_string_death = testing::Test;

TEST(kx_string_death, violated_preconditions_end_the_program)
{
    // The threadsafe style runs the test program afresh for each death check instead of continuing
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(kx_string("abc").erase(2, 1), "begin >= 0 && begin <= end && end <= lngth");
    EXPECT_DEATH(
        {
            kx_string s("abc");
            s.insert(s, 1);
        },
        "&s != this");
    EXPECT_DEATH(kx_string("abc").find(kx_string("a"), -1), "where >= 0");
    // 600 characters exceed both the given maximum of 100 and max_format; passing just one of the
    // two limits would be enough. The bars are escaped because the expected message is a regular
    // expression.
    EXPECT_DEATH(
        {
            std::string text(600, 'x');
            kx_string().format(100, "%s", text.c_str());
        },
        "len <= max_format \\|\\| len <= max_size");
    // The second argument is a count, and only one character is left from index 2. Asking for 5 is
    // fatal, not shortened as std::string would do.
    EXPECT_DEATH(kx_string("abc").substr(2, 5), "kx_string");
}

}  // namespace TEST_FILE_NAMESPACE
