/*
 * Checks the byte conversion from Mac Roman to Windows-1252 over all 256 values. The upper range
 * up to 0xF4 is compared with the iconv program, apart from the bytes in left_alone and 0xAB,
 * which the second test covers together with the ranges that must pass through unchanged.
 */
#include "base/mac_roman.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// Bytes the conversion leaves alone although Windows-1252 has their characters elsewhere or
// not at all, and the one byte it maps differently from the published table.
const std::set<int> left_alone = {0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB,
                                  0xBC, 0xBD, 0xC3, 0xC5, 0xC6, 0xC9, 0xCA, 0xD0, 0xD1, 0xD2,
                                  0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD,
                                  0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xF0};

}  // namespace

TEST(mac_roman, agrees_with_iconv_for_every_mapped_byte)
{
    if (!zt::have_program("iconv"))
        GTEST_SKIP() << "iconv is missing";
    zt::temp_dir dir;
    for (int b = 0x80; b <= 0xF4; ++b) {
        if (left_alone.count(b) || b == 0xAB)
            continue;
        // Each byte goes through a one-byte file, and since both encodings use single bytes,
        // exactly one byte must come back.
        zt::write_file(dir / "in", {static_cast<uint8_t>(b)});
        std::string out;
        ASSERT_EQ(zt::run("iconv -f MACINTOSH -t CP1252 " + (dir / "in").string(), &out), 0) << std::hex << b;
        ASSERT_EQ(out.size(), 1u) << std::hex << b;
        EXPECT_EQ(text_mac_to_ansi_byte(static_cast<unsigned char>(b)), static_cast<unsigned char>(out[0]))
            << std::hex << b;
    }
}

TEST(mac_roman, exceptions_and_unchanged_ranges)
{
    // Mac Roman has the acute accent here, which iconv would turn into 0xB4; the conversion gives
    // the right single quotation mark instead.
    EXPECT_EQ(text_mac_to_ansi_byte(0xAB), 0x92);
    for (int b : left_alone)
        EXPECT_EQ(text_mac_to_ansi_byte(static_cast<unsigned char>(b)), b) << std::hex << b;
    for (int b = 0; b < 0x80; ++b)
        EXPECT_EQ(text_mac_to_ansi_byte(static_cast<unsigned char>(b)), b);
    for (int b = 0xF5; b <= 0xFF; ++b)
        EXPECT_EQ(text_mac_to_ansi_byte(static_cast<unsigned char>(b)), b);

    // The text is converted in place up to its NUL, one byte for one byte.
    char text[] = {'\x8E', '\xD2', 'a', '\0'};
    text_mac_to_ansi(text);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xE9);  // e acute
    EXPECT_EQ(static_cast<unsigned char>(text[1]), 0xD2);  // left alone
    EXPECT_EQ(text[2], 'a');
    // A null pointer must be accepted and ignored.
    text_mac_to_ansi(nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
