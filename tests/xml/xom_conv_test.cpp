/*
 * Pins the text form of single record fields, one converter type per test: integers, floats,
 * colours, ten-thousandths, booleans, enumerations and strings. Converters are built with a
 * field's offset and then handed the whole record, so one record type serves nearly all tests.
 * Writing goes through the write helper; reading calls from_text on a record and compares the
 * field afterwards. Tables carry the edge cases, above all what malformed, overflowing or empty
 * text leaves in the field.
 */
#include "xml/xom_conv_fd.h"
#include "xml/xom_make_conv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// A colour record of the QuickDraw shape.
struct test_rgb {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// A record with one field of each converted type, at odd offsets on purpose.
#pragma pack(push, 1)
struct record {
    // One byte in front, with packing on, puts s at offset 3, us at 5 and i at 7, so the
    // converters have to cope with unaligned fields. The pad byte also shows a write that lands
    // too early.
    char pad;
    char c;
    unsigned char uc;
    int16_t s;
    uint16_t us;
    int32_t i;
    uint32_t ui;
    uint32_t ul;
    float f;
    test_rgb rgb;
    int32_t tenk;
    unsigned char flag;
};
#pragma pack(pop)

// Takes the converter by its own type or by the base class. The "stale" start value makes a
// to_text that appends, or leaves the text alone, fail.
template <class C>
std::string write(C& conv, const void* rec)
{
    kx_string text("stale");
    conv.to_text(rec, text);
    return text.c_str();
}

}  // namespace

TEST(xom_conv, integers_are_written_as_signed_32_bit_decimals)
{
    record r{};
    r.c = static_cast<char>(-1);
    r.uc = 255;
    r.s = -32768;
    r.us = 65535;
    // Written as a difference because 2147483648 does not fit an int, so the literal with a minus
    // sign in front would not have type int.
    r.i = -2147483647 - 1;
    r.ui = 4294967295u;
    r.ul = 2147483648u;
    struct row {
        std::unique_ptr<xom_conv> conv;
        const char* text;
    };
    // The pointer's type picks the converter in xom_make_conv. The field ul is a uint32_t like ui
    // and would get the same converter, so the one for xom_ulong is named outright. 65535 stays
    // positive because it fits in 32 signed bits; 4294967295 does not and comes out as -1.
    row rows[] = {
        {std::unique_ptr<xom_conv>(xom_make_conv(&r.c, offsetof(record, c))), "-1"},
        {std::unique_ptr<xom_conv>(xom_make_conv(&r.uc, offsetof(record, uc))), "255"},
        {std::unique_ptr<xom_conv>(xom_make_conv(&r.s, offsetof(record, s))), "-32768"},
        {std::unique_ptr<xom_conv>(xom_make_conv(&r.us, offsetof(record, us))), "65535"},
        {std::unique_ptr<xom_conv>(xom_make_conv(&r.i, offsetof(record, i))), "-2147483648"},
        {std::unique_ptr<xom_conv>(xom_make_conv(&r.ui, offsetof(record, ui))), "-1"},
        {std::unique_ptr<xom_conv>(xom_conv_generic<xom_ulong>::create(offsetof(record, ul))), "-2147483648"},
    };
    for (row& w : rows)
        EXPECT_EQ(write(*w.conv, &r), w.text);
}

// Reading: white space, sign, digits up to the first other character; clamped to 32 bits,
// then cut to the field's width.
TEST(xom_conv, integer_reading_table)
{
    struct row {
        const char* text;
        int32_t as_char, as_uchar, as_short, as_ushort, as_int;
        uint32_t as_uint, as_ulong;
    };
    // The uint32_t column is clamped to the signed range before it is stored, the xom_ulong column
    // to the unsigned one: "2147483648" gives 2147483647 and 2147483648. Narrow fields keep the
    // low bits of the clamped value, so 70000 becomes 70000 - 273 * 256 = 112 in a char and 70000
    // - 65536 = 4464 in a short, and 2147483647 becomes -1. A negative number too large for 32
    // bits ends as 4294967295 in the xom_ulong column, not as its negation.
    const row rows[] = {
        {"", 0, 0, 0, 0, 0, 0, 0},
        {"abc", 0, 0, 0, 0, 0, 0, 0},
        {" \t\n\v\f\r42x", 42, 42, 42, 42, 42, 42, 42},
        {"+7", 7, 7, 7, 7, 7, 7, 7},
        {"-1", -1, 255, -1, 65535, -1, 4294967295u, 4294967295u},
        {"300", 44, 44, 300, 300, 300, 300, 300},
        {"70000", 112, 112, 4464, 4464, 70000, 70000, 70000},
        {"2147483648", -1, 255, -1, 65535, 2147483647, 2147483647u, 2147483648u},
        {"-2147483648", 0, 0, 0, 0, -2147483647 - 1, 2147483648u, 2147483648u},
        {"4294967295", -1, 255, -1, 65535, 2147483647, 2147483647u, 4294967295u},
        {"99999999999999999999", -1, 255, -1, 65535, 2147483647, 2147483647u, 4294967295u},
        {"-99999999999999999999", 0, 0, 0, 0, -2147483647 - 1, 2147483648u, 4294967295u},
        {"- 5", 0, 0, 0, 0, 0, 0, 0},
        {"12 34", 12, 12, 12, 12, 12, 12, 12},
    };
    for (const row& w : rows) {
        record r{};
        xom_conv_generic<char>(offsetof(record, c)).from_text(w.text, &r);
        xom_conv_generic<unsigned char>(offsetof(record, uc)).from_text(w.text, &r);
        xom_conv_generic<int16_t>(offsetof(record, s)).from_text(w.text, &r);
        xom_conv_generic<uint16_t>(offsetof(record, us)).from_text(w.text, &r);
        xom_conv_generic<int32_t>(offsetof(record, i)).from_text(w.text, &r);
        xom_conv_generic<uint32_t>(offsetof(record, ui)).from_text(w.text, &r);
        xom_conv_generic<xom_ulong>(offsetof(record, ul)).from_text(w.text, &r);
        // The cast keeps the expected -1 valid where plain char is unsigned.
        EXPECT_EQ(static_cast<signed char>(r.c), w.as_char) << w.text;
        // Unary plus yields a copy, so the macro's reference parameters do not bind to a
        // misaligned packed field, and a character type is printed as a number on failure.
        EXPECT_EQ(+r.uc, w.as_uchar) << w.text;
        EXPECT_EQ(+r.s, w.as_short) << w.text;
        EXPECT_EQ(+r.us, w.as_ushort) << w.text;
        EXPECT_EQ(+r.i, w.as_int) << w.text;
        EXPECT_EQ(+r.ui, w.as_uint) << w.text;
        EXPECT_EQ(+r.ul, w.as_ulong) << w.text;
        EXPECT_EQ(+r.pad, 0);
        EXPECT_EQ(+r.flag, 0);
    }
}

TEST(xom_conv, unsigned_32_bit_values_survive_their_negative_text)
{
    record r{};
    r.ui = 3000000000u;
    r.ul = 3000000000u;
    xom_conv_generic<uint32_t> ui(offsetof(record, ui));
    xom_conv_generic<xom_ulong> ul(offsetof(record, ul));
    std::string text = write(ui, &r);
    // 3000000000 - 4294967296 = -1294967296. Reading this back restores the same 32 bits in both
    // types, but the positive text does so only for xom_ulong; uint32_t clamps it to 2147483647.
    EXPECT_EQ(text, "-1294967296");
    EXPECT_EQ(write(ul, &r), text);
    r = record{};
    ui.from_text(text.c_str(), &r);
    ul.from_text(text.c_str(), &r);
    EXPECT_EQ(+r.ui, 3000000000u);
    EXPECT_EQ(+r.ul, 3000000000u);
    ui.from_text("3000000000", &r);
    ul.from_text("3000000000", &r);
    EXPECT_EQ(+r.ui, 2147483647u);
    EXPECT_EQ(+r.ul, 3000000000u);
}

TEST(xom_conv, floats_have_six_decimals)
{
    struct row {
        float value;
        const char* text;
    };
    const row rows[] = {{0.5f, "0.500000"}, {12.0f, "12.000000"}, {0.1f, "0.100000"}, {0.2f, "0.200000"},
                        {-1.25f, "-1.250000"}, {1e-7f, "0.000000"}, {0.0f, "0.000000"}};
    xom_conv_generic<float> conv(offsetof(record, f));
    for (const row& w : rows) {
        record r{};
        r.f = w.value;
        EXPECT_EQ(write(conv, &r), w.text);
    }
    struct back {
        const char* text;
        float value;
    };
    // Only decimal notation counts: "0x10" stops after its first zero and "inf" has no digits. An
    // exponent without digits is dropped, so "1e" is 1.
    const back reads[] = {{"0.5", 0.5f}, {"  -2.5e2x", -250.0f}, {".25", 0.25f}, {"+3", 3.0f}, {"1e", 1.0f},
                          {"", 0.0f}, {"abc", 0.0f}, {"0x10", 0.0f}, {"inf", 0.0f}, {"1.000000", 1.0f}};
    for (const back& b : reads) {
        record r{};
        // The non-zero start value proves that text without a number stores 0 and does not leave
        // the field alone.
        r.f = 99.0f;
        conv.from_text(b.text, &r);
        EXPECT_EQ(+r.f, b.value) << b.text;
    }
}

TEST(xom_conv, colours_table)
{
    xom_conv_generic<test_rgb> conv(offsetof(record, rgb));
    record r{};
    r.rgb = {65535, 32768, 0};
    EXPECT_EQ(write(conv, &r), "65535, 32768, 0");
    struct row {
        const char* text;
        uint16_t red, green, blue;
    };
    // Missing and empty parts become 0, not the 9 set beforehand, and parts past the third are
    // ignored. Components are cut to 16 bits and not clamped: 70000 gives 4464.
    const row rows[] = {
        {"65535, 32768, 0", 65535, 32768, 0}, {"10,20,30", 10, 20, 30}, {"10,20", 10, 20, 0},
        {"7", 7, 0, 0}, {"1,,3", 1, 0, 3}, {"1, 2, 3, 4", 1, 2, 3}, {"", 0, 0, 0}, {"70000, 0, 0", 4464, 0, 0},
    };
    for (const row& w : rows) {
        record rec{};
        rec.rgb = {9, 9, 9};
        conv.from_text(w.text, &rec);
        EXPECT_EQ(+rec.rgb.red, w.red) << w.text;
        EXPECT_EQ(+rec.rgb.green, w.green) << w.text;
        EXPECT_EQ(+rec.rgb.blue, w.blue) << w.text;
    }
}

TEST(xom_conv, fixed_decimal_tables)
{
    xom_conv_fd conv(offsetof(record, tenk));
    struct out_row {
        int32_t value;
        const char* text;
    };
    // The field counts ten-thousandths, and trailing zeros are dropped along with a bare point.
    // -5000 is the delicate case: its whole part is 0 in integer division, so the sign has to be
    // written separately.
    const out_row writes[] = {{299700, "29.97"}, {15000, "1.5"}, {1, "0.0001"}, {250000, "25"}, {-15000, "-1.5"},
                              {-5000, "-0.5"}, {20480001, "2048.0001"}, {-20000, "-2"}, {0, "0"}};
    for (const out_row& w : writes) {
        record r{};
        r.tenk = w.value;
        EXPECT_EQ(write(conv, &r), w.text) << w.value;
    }
    struct in_row {
        const char* text;
        int32_t value;
    };
    // Digits after the fourth decimal are cut, not rounded: "1.99999" gives 19999. In "-0.5" the
    // sign must reach the fraction although the whole part is 0.
    const in_row reads[] = {{"29.97", 299700}, {"12", 120000}, {"1.23456", 12345}, {".5", 5000}, {"-1.5", -15000},
                            {"-0.5", -5000}, {"2.x5", 20000}, {"", 0}, {"1.99999", 19999}};
    for (const in_row& w : reads) {
        record r{};
        r.tenk = 77;
        conv.from_text(w.text, &r);
        EXPECT_EQ(+r.tenk, w.value) << w.text;
    }
}

TEST(xom_conv, booleans_read_the_true_text_in_any_case)
{
    // The null pointer supplies only the type that selects the converter; the place of the field
    // comes from the offset.
    std::unique_ptr<xom_conv> conv(xom_make_conv(static_cast<unsigned char*>(nullptr), offsetof(record, flag), "True", "False"));
    record r{};
    r.flag = 2;
    EXPECT_EQ(write(*conv, &r), "True");
    r.flag = 0;
    EXPECT_EQ(write(*conv, &r), "False");
    struct row {
        const char* text;
        unsigned char value;
    };
    // The whole text must equal the true text apart from case; a space at either end, or "1",
    // already reads as false. The stored value is 0 or 1, so a 2 written as "True" comes back as
    // 1.
    const row rows[] = {{"True", 1}, {"true", 1}, {"TRUE", 1}, {"tRuE", 1}, {"False", 0}, {"yes", 0},
                        {"1", 0}, {"", 0}, {"True ", 0}, {" True", 0}};
    for (const row& w : rows) {
        record rec{};
        rec.flag = 5;
        conv->from_text(w.text, &rec);
        EXPECT_EQ(+rec.flag, w.value) << w.text;
    }
    auto* made = xom_conv_bool<unsigned char>::create(3, "on", "off");
    delete made;
}

TEST(xom_conv, enumerations_write_names_and_read_names_or_numbers)
{
    const xom_name_table<unsigned char> formats = {
        {"quicktime", 1}, {"real", 2}, {"animated_gif", 4}, {"quicktime_export", 6}, {"asf", 8},
        {"avi", 9}, {"windows_media", 10}, {"mpeg-1", 51}, {"mpeg-2", 52}, {"bink", 70},
        {"jpeg", 101}, {"gif", 102}, {"png", 103}, {"pict", 104}, {"qtif", 105},
        {"ps_export", 106}, {"aiff", 201}, {"wave", 203},
    };
    std::unique_ptr<xom_conv> conv(xom_make_conv(static_cast<unsigned char*>(nullptr), offsetof(record, uc), formats));
    record r{};
    r.uc = 52;
    EXPECT_EQ(write(*conv, &r), "mpeg-2");
    r.uc = 7;
    EXPECT_EQ(write(*conv, &r), "7");
    struct row {
        const char* text;
        unsigned char value;
    };
    // Text that matches no name is read as a number and cut to the field's width: "300" gives 300
    // - 256 = 44, and "nonsense" gives 0, which replaces the 99 set before.
    const row rows[] = {{"QuickTime", 1}, {"WAVE", 203}, {"7", 7}, {"nonsense", 0}, {"", 0}, {"300", 44}};
    for (const row& w : rows) {
        record rec{};
        rec.uc = 99;
        conv->from_text(w.text, &rec);
        EXPECT_EQ(+rec.uc, w.value) << w.text;
    }

    // Names equal but for case: the later in table order is read; names of one value: the
    // later one is written.
    const xom_name_table<int16_t> mixed = {{"Mild", 1}, {"mild", 2}, {"extreme", 3}, {"strong", 3}};
    xom_conv_enum<int16_t> levels(offsetof(record, s), mixed);
    record rec{};
    levels.from_text("MILD", &rec);
    EXPECT_EQ(+rec.s, 2);
    rec.s = 3;
    EXPECT_EQ(write(levels, &rec), "strong");
    rec.s = 1;
    EXPECT_EQ(write(levels, &rec), "Mild");
    // A value without a name is written as a signed decimal, which the next read takes back
    // through the number path.
    rec.s = -5;
    EXPECT_EQ(write(levels, &rec), "-5");
    levels.from_text("-5", &rec);
    EXPECT_EQ(+rec.s, -5);

    const xom_name_table<int32_t> quality = {{"mild", 1}, {"moderate", 2}, {"extreme", 3}, {"custom", 4}};
    std::unique_ptr<xom_conv> q(xom_conv_enum<int32_t>::create(offsetof(record, i), quality));
    rec.i = 7;
    EXPECT_EQ(write(*q, &rec), "7");
    q->from_text("MODERATE", &rec);
    EXPECT_EQ(+rec.i, 2);
    const xom_name_table<char> signed_names = {{"minus", -1}};
    xom_conv_enum<char> sc(offsetof(record, c), signed_names);
    sc.from_text("Minus", &rec);
    EXPECT_EQ(static_cast<signed char>(rec.c), -1);
}

TEST(xom_conv, strings_are_copied_unchanged)
{
    struct holder {
        kx_string s;
    } h;
    xom_conv_generic<kx_string> conv(0);
    conv.from_text(" a & <b>\t\r\n ", &h);
    EXPECT_STREQ(h.s.c_str(), " a & <b>\t\r\n ");
    // The text is not empty beforehand, so an empty source string must actually replace it.
    kx_string out("x");
    h.s = kx_string();
    conv.to_text(&h, out);
    EXPECT_TRUE(out.empty());
}

}  // namespace TEST_FILE_NAMESPACE
