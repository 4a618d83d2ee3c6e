/*
 * Converts durations, versions, clock times, time codes and aspect ratios between numbers and text
 * or factors. The time code routines come in pairs that share a scale of units per second; the
 * readers scan fields with a common number reader, combine them in a wider type and hold the
 * result at the 32-bit limits. Writers expect a buffer of format_text_max bytes. The one piece of
 * shared state is the installed rectangle function, which aspect choices 1 and 2 depend on.
 */
#include "base/format.h"

#include "base/tenk.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

// Reads an optionally signed decimal number the way "%d" of scanf does, without its undefined
// behaviour on overflow (the value is held at the 32-bit limits). Returns false when there
// are no digits.
bool scan_int(const char*& p, int64_t* out)
{
    // Works on a copy, so the caller's position does not move when no digits are found, even past
    // spaces or a sign.
    const char* q = p;
    while (std::isspace(static_cast<unsigned char>(*q)))
        ++q;
    bool negative = *q == '-';
    if (*q == '-' || *q == '+')
        ++q;
    if (!std::isdigit(static_cast<unsigned char>(*q)))
        return false;
    int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
        // Once the limit is reached further digits are consumed but not added. The value before
        // the last step is below 2^31, so ten times it plus a digit fits easily in 64 bits.
        if (v < std::numeric_limits<int32_t>::max())
            v = v * 10 + (*q - '0');
        ++q;
    }
    if (v > std::numeric_limits<int32_t>::max())
        v = std::numeric_limits<int32_t>::max();
    *out = negative ? -v : v;
    p = q;
    return true;
}

// The digits after a decimal point as a fraction: "5" is 0.5, "250" is 0.25.
double scan_fraction(const char*& p)
{
    double fraction = 0.0;
    double place = 0.1;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        fraction += (*p - '0') * place;
        place /= 10.0;
        ++p;
    }
    return fraction;
}

aspect_rect_fn g_aspect_rect = nullptr;

}  // namespace

void format_duration_ticks(int32_t ticks, char* out)
{
    int64_t rest = ticks;
    int n = 0;
    // An hour is 216000 ticks and a minute 3600. For 223500 ticks this gives 1h with 7500 left,
    // then 2m with 300 left, then 5s: "1h2m5s". A negative duration passes neither test and is
    // shown in seconds alone, so -7200 gives "-120s".
    bool hours = rest >= 216000;
    if (hours) {
        n += std::snprintf(out + n, format_text_max - n, "%lldh", static_cast<long long>(rest / 216000));
        rest %= 216000;
    }
    if (hours || rest >= 3600) {
        n += std::snprintf(out + n, format_text_max - n, "%lldm", static_cast<long long>(rest / 3600));
        rest %= 3600;
    }
    std::snprintf(out + n, format_text_max - n, "%llds", static_cast<long long>(rest / 60));
}

void format_version_fixed(uint32_t value, char* out)
{
    // The low half is printed as a whole number, not as decimals: 0x0001000A gives "1.10".
    std::snprintf(out, format_text_max, "%d.%d", static_cast<int>(value >> 16), static_cast<int>(value & 0xFFFF));
}

void sys_get_time_text(char* out)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(out, format_text_max, "%H:%M:%S", &local);
}

void sys_get_date_text(char* out)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(out, format_text_max, "%Y-%m-%d", &local);
}

void format_time_part(int32_t number, char* out, uint8_t mode)
{
    // Zero is special only in modes 1 and 2; in other modes it is padded to "00:". A negative
    // number gets no padding.
    if (number == 0 && mode == 2)
        out[0] = '\0';
    else if (number == 0 && mode == 1)
        std::snprintf(out, format_text_max, "--:");
    else
        std::snprintf(out, format_text_max, "%s%d:", number >= 0 && number < 10 ? "0" : "", number);
}

void format_timecode_secs(int32_t value, int32_t scale, char* out, uint8_t mode)
{
    out[0] = '\0';
    if (scale <= 0)
        return;
    // Formed in 64 bits, because a large scale times 3600 does not fit in 32. With scale 1000 the
    // value 3725250 gives 1 hour, 2 minutes and a rest of 5250, shown as "01:02:05.250".
    int64_t hour = static_cast<int64_t>(scale) * 3600;
    int64_t minute = static_cast<int64_t>(scale) * 60;
    int32_t hours = static_cast<int32_t>(value / hour);
    int64_t rest = value % hour;
    int32_t minutes = static_cast<int32_t>(rest / minute);
    rest %= minute;
    float seconds = static_cast<float>(rest) / static_cast<float>(scale);

    char piece[format_text_max];
    format_time_part(hours, piece, mode);
    int n = std::snprintf(out, format_text_max, "%s", piece);
    // The mode applies to the minutes only when there are no hours; after written hours, zero
    // minutes must appear as "00:" to keep their place.
    format_time_part(minutes, piece, hours == 0 ? mode : 0);
    n += std::snprintf(out + n, format_text_max - n, "%s", piece);
    std::snprintf(out + n, format_text_max - n, "%06.3f", static_cast<double>(seconds));
}

// Fields are read as "%d:%d:%d.%d" would: missing trailing fields stay 0, so the text starts
// with the hours. The digits after the point are a decimal fraction of a second.
void parse_timecode(const char* text, int32_t scale, int32_t* value)
{
    *value = 0;
    if (!text || !*text)
        return;
    int64_t field[3] = {0, 0, 0};
    double fraction = 0.0;
    const char* p = text;
    // A field that is missing or not followed by a colon ends the reading, and the fields read so
    // far still count: "0:5" is five minutes.
    for (int i = 0; i < 3; ++i) {
        if (!scan_int(p, &field[i]))
            break;
        if (i < 2) {
            if (*p != ':')
                break;
            ++p;
        } else if (*p == '.') {
            ++p;
            fraction = scan_fraction(p);
        }
    }
    double seconds = static_cast<double>(field[0] * 3600 + field[1] * 60 + field[2]);
    // The tiny addition keeps a fraction that binary rounding left just below a whole unit from
    // losing that unit in the cast. At scale 600, "0:0:5.5" gives 3000 + 300 = 3300.
    double units = seconds * scale + scale * (fraction + 0.0000000001);
    // The limits are tested first because casting a double outside the 32-bit range is undefined.
    if (units >= 2147483647.0)
        *value = std::numeric_limits<int32_t>::max();
    else if (units <= -2147483648.0)
        *value = std::numeric_limits<int32_t>::min();
    else
        *value = static_cast<int32_t>(units);
}

void format_smpte_timecode(int32_t value, int32_t scale, char* out)
{
    if (!out)
        return;
    out[0] = '\0';
    if (scale <= 0)
        return;
    int64_t rest = value;
    int64_t hours = rest / 3600 / scale;
    rest -= hours * 3600 * scale;
    int64_t minutes = rest / 60 / scale;
    rest -= minutes * 60 * scale;
    int64_t seconds = rest / scale;
    rest -= seconds * scale;
    // The rest is less than one second, so frames run from 0 to 29 for a positive value, rounded
    // down. At scale 600, 2233880 leaves 80 units after 01:02:03, and 80 * 30 / 600 is frame 4.
    int64_t frames = rest * 30 / scale;
    std::snprintf(out, format_text_max, "%2lld:%2lld:%2lld:%2lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(frames));
    // The fields were padded with spaces to two places; turning those into zeros gives the usual
    // form.
    for (char* p = out; *p; ++p) {
        if (*p == ' ')
            *p = '0';
    }
}

int16_t parse_smpte_timecode(const char* text, int32_t* value, int32_t scale)
{
    // Cleared before the other checks, so a rejected text leaves 0 behind.
    if (value)
        *value = 0;
    if (!text || !value)
        return -1;
    int64_t field[4];
    int count = 0;
    bool more = false;  // a separator after the last field read
    const char* p = text;
    while (count < 4 && scan_int(p, &field[count])) {
        ++count;
        more = *p == ':';
        if (!more)
            break;
        ++p;
    }
    // A colon after the fourth field means a fifth would follow, so the text is refused. After
    // fewer fields a trailing colon is accepted.
    if (count < 1 || (count == 4 && more))
        return -1;
    // Fields count from the right: "1:15" is 1 second and 15 frames, which at scale 600 makes 600
    // + 300 = 900.
    int64_t frames = field[count - 1];
    int64_t seconds = count >= 2 ? field[count - 2] : 0;
    int64_t minutes = count >= 3 ? field[count - 3] : 0;
    int64_t hours = count >= 4 ? field[count - 4] : 0;
    // Fields and scale each reach 2^31, so the sum is formed in 128 bits and held at the
    // 32-bit limits, as parse_timecode holds its result.
    using wide = __int128;
    wide units = static_cast<wide>(frames) * scale / 30 +
                 static_cast<wide>(scale) * (static_cast<wide>(seconds) + static_cast<wide>(minutes) * 60 +
                                             static_cast<wide>(hours) * 3600);
    if (units > std::numeric_limits<int32_t>::max())
        *value = std::numeric_limits<int32_t>::max();
    else if (units < std::numeric_limits<int32_t>::min())
        *value = std::numeric_limits<int32_t>::min();
    else
        *value = static_cast<int32_t>(units);
    return 0;
}

void aspect_rect_install(aspect_rect_fn rect)
{
    g_aspect_rect = rect;
}

// Both pointers must be valid. The ratio is written only when 0 is returned, so on -1 the caller's
// value stays as it was.
int16_t aspect_ratio_value(const aspect_choice* choice, float* ratio)
{
    switch (choice->choice) {
    case 1:
    case 2: {
        int32_t width = 0;
        int32_t height = 0;
        // The order matters: the function is tested before it is called, and the sizes are looked
        // at only after it succeeded.
        if (!g_aspect_rect || !g_aspect_rect(choice->choice, &width, &height) || width == 0 || height == 0)
            return -1;
        *ratio = static_cast<float>(height) / static_cast<float>(width);
        return 0;
    }
    // Both sizes use the same scale, which cancels: 90000 over 160000 gives 0.5625.
    case 3:
        // A zero custom width has no ratio (it would divide by zero).
        if (choice->width == 0)
            return -1;
        *ratio = tenk_to_float(choice->height) / tenk_to_float(choice->width);
        return 0;
    case 4:
        *ratio = 0.75f;
        return 0;
    case 5:
        *ratio = 0.5625f;
        return 0;
    case 6:
        *ratio = 0.45248869f;
        return 0;
    default:
        return -1;
    }
}

bool aspect_rect_installed()
{
    return g_aspect_rect != nullptr;
}
