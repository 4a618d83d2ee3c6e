/*
 * Serves each settings_conv kind twice: settings_conv_make builds the converter that moves a value
 * between text and field, and settings_conv_check decides beforehand whether a text suits that
 * converter. The check helpers parse the text themselves and store nothing in a record; a refusal
 * goes through reject, which words the problem from the key path and the quoted text. The two
 * switches belong together: a kind added to one needs its case in the other, and the syntax
 * accepted must agree with what the converter reads.
 */
#include "settings/settings_conv.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "xml/xom_conv_bool.h"
#include "xml/xom_conv_bs64.h"
#include "xml/xom_conv_enum.h"
#include "xml/xom_conv_fd.h"
#include "xml/xom_conv_generic.h"
#include "xml/xom_conv_str.h"
#include "xml/xom_number.h"
#include "settings/settings_record.h"

namespace {

template <class T>
xom_conv* make_named(const settings_field& row)
{
    // The table is built from the row's names, each value narrowed to the field's type T, so the
    // values in a row must fit the type its kind selects.
    xom_name_table<T> names;
    for (int32_t i = 0; i < row.name_count; ++i)
        names[kx_string(row.names[i].name)] = static_cast<T>(row.names[i].value);
    return new xom_conv_enum<T>(row.offset, names);
}

// The bounds of a number written for a field of this kind. Unsigned 32-bit values are
// written as signed numbers, so both spellings are accepted for them.
void number_bounds(settings_conv conv, int64_t& low, int64_t& high)
{
    // Kinds without a case of their own, such as int_s32 and named_s32, take the signed 32-bit
    // range of the default.
    switch (conv) {
    case settings_conv::int_s8:
    case settings_conv::named_s8:
        low = -128, high = 127;
        return;
    case settings_conv::int_u8:
    case settings_conv::named_u8:
        low = 0, high = 255;
        return;
    case settings_conv::int_s16:
    case settings_conv::named_s16:
        low = -32768, high = 32767;
        return;
    case settings_conv::int_u16:
        low = 0, high = 65535;
        return;
    case settings_conv::int_u32:
        // The range joins both spellings of the same bits: "-1" and "4294967295" both pass and
        // mean the largest unsigned value.
        low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<uint32_t>::max();
        return;
    default:
        low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
        return;
    }
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A whole decimal number with an optional sign and blanks around it; false for anything
// else or for more digits than any field holds.
bool read_integer(const char* p, const char* end, int64_t& value)
{
    while (p < end && is_space(*p))
        ++p;
    // Stops at `p`, so a text of blanks alone becomes empty and fails the test for a missing digit
    // below.
    while (end > p && is_space(end[-1]))
        --end;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // Catches an empty text and a lone sign; without it both would read as 0.
    if (p == end)
        return false;
    // Leading zeros add nothing to the value, so they do not count toward the length limit.
    while (end - p > 1 && *p == '0')
        ++p;
    // Twelve digits are more than the ten of 4294967295 and far below the int64_t limit, so the
    // sum below cannot overflow. Whether the number fits the field is left to the caller.
    if (end - p > 12)
        return false;
    // From here on `value` is written even when the result is false: "12x" leaves 12 behind.
    // Callers may use it only after true.
    value = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    return true;
}

std::string quoted(const kx_string& text)
{
    constexpr int32_t shown = 40;
    std::string s = "\"";
    // At most 40 characters are shown, which keeps a long block out of the log; a text of 41 gets
    // its first 40 and "...".
    s.append(text.c_str(), static_cast<size_t>(text.length() < shown ? text.length() : shown));
    if (text.length() > shown)
        s += "...";
    return s + "\"";
}

// The key path of the row, with the item tag for an array's element.
std::string where(const settings_field& row)
{
    // The tag is appended with no separator before it, so the key path has to end with its own.
    std::string s = row.key_path;
    if (row.child_tag)
        s += std::string(row.child_tag) + ">";
    return s;
}

settings_check reject(std::string& problem, const settings_field& row, const kx_string& text, const char* why)
{
    // Returns the verdict as well as setting the text, so a case can refuse in one statement.
    // `problem` is written only when there is something to report.
    problem = where(row) + " " + quoted(text) + ": " + why;
    return settings_check::rejected;
}

bool check_integer(const settings_field& row, const kx_string& text)
{
    int64_t value, low, high;
    number_bounds(row.conv, low, high);
    // The order matters: `value` has no initial value and is compared only after read_integer has
    // returned true.
    return read_integer(text.c_str(), text.c_str() + text.length(), value) && value >= low && value <= high;
}

bool names_value(const settings_field& row, const kx_string& text)
{
    // Both sides are lowered in copies, so names match in any case while the row's table and the
    // caller's text stay as they are.
    kx_string given(text);
    given.to_lower();
    for (int32_t i = 0; i < row.name_count; ++i) {
        kx_string name(row.names[i].name);
        name.to_lower();
        if (name == given)
            return true;
    }
    return false;
}

bool equals_ignoring_case(const kx_string& text, const char* word)
{
    kx_string a(text), b(word);
    a.to_lower();
    b.to_lower();
    return a == b;
}

// Sign, digits, an optional point with digits, an optional exponent; a finite float.
bool check_float(const kx_string& text)
{
    const char* p = text.c_str();
    const char* end = p + text.length();
    while (p < end && is_space(*p))
        ++p;
    while (end > p && is_space(end[-1]))
        --end;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    // Counts digits on both sides of the point together, so ".5" and "5." pass while "." and a
    // lone sign fail.
    int digits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        ++digits;
    if (p < end && *p == '.')
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p)
            ++digits;
    if (digits == 0)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        // An exponent mark needs something after it: "1e" and "1e+" stop here, and "1ex" fails the
        // p == end test below.
        if (p == end)
            return false;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        }
    }
    // The form is settled first, so the number reader sees only text that was understood to its
    // end; the finite test then refuses a well-formed number too large for a float.
    return p == end && std::isfinite(xom_number_read_float(text.c_str()));
}

bool check_color(const kx_string& text)
{
    const char* p = text.c_str();
    const char* end = p + text.length();
    for (int part = 0; part < 3; ++part) {
        // The first two parts end at the next comma and the third at the end of the text. In
        // "1,2,3,4" the third part is "3,4", which read_integer refuses, so extra parts fail as
        // well as missing ones.
        const char* comma = part < 2 ? static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p))) : end;
        if (!comma)
            return false;
        int64_t value;
        if (!read_integer(p, comma, value) || value < 0 || value > 65535)
            return false;
        // Steps over the comma after the first two parts; the last part has none, and moving on
        // would pass the end.
        p = comma + (part < 2 ? 1 : 0);
    }
    return true;
}

// What text_to_tenk reads in full: a sign, whole digits, and a "." with decimals, with at
// least one digit on either side of the point (".5" and "5." are numbers); decimals past the
// fourth are dropped, as the conversion does. The value must fit the signed 32-bit range.
bool check_tenk(const kx_string& text)
{
    const char* p = text.c_str();
    const char* end = p + text.length();
    while (p < end && is_space(*p))
        ++p;
    while (end > p && is_space(end[-1]))
        --end;
    // The sign is kept apart because a whole part of 0 cannot carry it: "-0.5" must come out as
    // -5000.
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    int64_t whole = 0;
    int digits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) {
        whole = whole * 10 + (*p - '0');
        // Leaving at once keeps `whole` small enough that neither the next digit nor the
        // multiplication by 10000 can overflow, however many digits follow.
        if (whole > std::numeric_limits<int32_t>::max())
            return false;
    }
    int64_t fraction = 0;
    if (p < end && *p == '.') {
        // The weight of each decimal in ten-thousandths. In "1.23456" they add up to 2000 + 300 +
        // 40 + 5 = 2345, and the 6 is only counted as a digit.
        static const int place[4] = {1000, 100, 10, 1};
        int places = 0;
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++places, ++digits) {
            if (places < 4)
                fraction += (*p - '0') * place[places];
        }
    }
    if (digits == 0 || p != end)
        return false;
    // With whole 1 and fraction 2345 this gives 12345. The largest text that fits is "214748.3647"
    // and the smallest "-214748.3648", as the limit applies to the scaled value.
    int64_t value = whole * 10000 + fraction;
    if (negative)
        value = -value;
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// "Base64:" and exactly the characters that a block of the field's length is written with.
bool check_block(const settings_field& row, const kx_string& text)
{
    constexpr int32_t prefix = 7;
    const int64_t n = row.width;
    if (text.length() < prefix || std::strncmp(text.c_str(), "Base64:", prefix) != 0)
        return false;
    // Each group of three bytes, the last one perhaps partial, takes four characters: a width of 4
    // needs (4 + 2) / 3 * 4 = 8 after the prefix. Blanks or line breaks would change the count and
    // are refused.
    if (text.length() - prefix != (n + 2) / 3 * 4)
        return false;
    // The number of "=" at the end: a width of 4 leaves one byte in the last group and needs 2, a
    // width of 5 needs 1, and a width of 6 none.
    const int64_t fill = (3 - n % 3) % 3;
    const char* body = text.c_str() + prefix;
    const int64_t chars = text.length() - prefix;
    for (int64_t i = 0; i < chars; ++i) {
        bool is_fill = i >= chars - fill;
        // decode_char gives 0 for "A" as well as for a character outside the alphabet, so "A" has
        // to be let through by name.
        if (is_fill ? body[i] != '=' : (body[i] != 'A' && xom_conv_bs64::decode_char(body[i]) == 0))
            return false;
    }
    return true;
}

}  // namespace

xom_conv* settings_conv_make(const settings_field& row)
{
    const int32_t at = row.offset;
    // Each case returns a new object that the caller owns and must delete; settings_checked_conv
    // does so for the one it wraps.
    switch (row.conv) {
    case settings_conv::int_s8:
        return new xom_conv_generic<signed char>(at);
    case settings_conv::int_u8:
        return new xom_conv_generic<unsigned char>(at);
    case settings_conv::int_s16:
        return new xom_conv_generic<int16_t>(at);
    case settings_conv::int_u16:
        return new xom_conv_generic<uint16_t>(at);
    case settings_conv::int_s32:
        return new xom_conv_generic<int32_t>(at);
    case settings_conv::int_u32:
        // Read unsigned, so the full range reads back whichever way it is spelled.
        return new xom_conv_generic<xom_ulong>(at);
    case settings_conv::real_f32:
        return new xom_conv_generic<float>(at);
    case settings_conv::color_rgb:
        return new xom_conv_generic<settings_rgb>(at);
    case settings_conv::flag:
        return new xom_conv_bool<unsigned char>(at, "True", "False");
    case settings_conv::named_s8:
        return make_named<signed char>(row);
    case settings_conv::named_u8:
        return make_named<unsigned char>(row);
    case settings_conv::named_s16:
        return make_named<int16_t>(row);
    case settings_conv::named_s32:
        return make_named<int32_t>(row);
    case settings_conv::tenk:
        return new xom_conv_fd(at);
    case settings_conv::text:
        return new xom_conv_str(at, row.width, 1);
    case settings_conv::block:
        return new xom_conv_bs64(at, row.width);
    }
    // Reached only by a kind with no case above, for which settings_conv_check answers "no
    // converter". Callers must expect null.
    return nullptr;
}

settings_check settings_conv_check(const settings_field& row, const kx_string& text, std::string& problem)
{
    switch (row.conv) {
    case settings_conv::int_s8:
    case settings_conv::int_u8:
    case settings_conv::int_s16:
    case settings_conv::int_u16:
    case settings_conv::int_s32:
    case settings_conv::int_u32:
        if (!check_integer(row, text))
            return reject(problem, row, text, "not a whole number within the field's range");
        return settings_check::ok;
    case settings_conv::named_s8:
    case settings_conv::named_u8:
    case settings_conv::named_s16:
    case settings_conv::named_s32:
        // A number is accepted beside the names, so a value that has no name in the row can still
        // be read if it is within the kind's range.
        if (!names_value(row, text) && !check_integer(row, text))
            return reject(problem, row, text, "neither a name of the field nor a number within its range");
        return settings_check::ok;
    case settings_conv::real_f32:
        if (!check_float(text))
            return reject(problem, row, text, "not a finite decimal number");
        return settings_check::ok;
    case settings_conv::color_rgb:
        if (!check_color(text))
            return reject(problem, row, text, "not three numbers from 0 to 65535 joined by commas");
        return settings_check::ok;
    case settings_conv::flag:
        // Any mix of case passes, but numbers do not: "true" is accepted and "1" is refused.
        if (!equals_ignoring_case(text, "True") && !equals_ignoring_case(text, "False"))
            return reject(problem, row, text, "neither True nor False");
        return settings_check::ok;
    case settings_conv::tenk:
        if (!check_tenk(text))
            return reject(problem, row, text, "not a decimal number within range");
        return settings_check::ok;
    case settings_conv::text:
        // One byte of the width is kept for the terminator, so a field of 8 holds 7 characters.
        // strnlen stops at a zero byte, so anything after one does not count toward the length.
        if (strnlen(text.c_str(), static_cast<size_t>(text.length())) > static_cast<size_t>(row.width - 1)) {
            problem = where(row) + " " + quoted(text) + ": longer than " +
                      std::to_string(row.width - 1) + " characters, cut";
            // Not a refusal: the caller reports the problem and still lets the converter store the
            // shortened text.
            return settings_check::cut;
        }
        return settings_check::ok;
    case settings_conv::block:
        if (!check_block(row, text))
            return reject(problem, row, text,
                          ("not \"Base64:\" and the text of a block of " + std::to_string(row.width) + " bytes").c_str());
        return settings_check::ok;
    }
    return reject(problem, row, text, "no converter");
}

bool settings_read_integer(const kx_string& text, int64_t& value)
{
    // The same reader as the checks use, without a field's range: the caller must test the bounds
    // itself and ignore `value` on false.
    return read_integer(text.c_str(), text.c_str() + text.length(), value);
}
