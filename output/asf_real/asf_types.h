// Result codes and identifiers shared by the ASF object, packet and file classes.
#pragma once

#include <cstdint>

using asf_result = uint32_t;

// Zero, so callers can test a result with a plain if (r); every other code here is non-zero.
inline constexpr asf_result asf_ok = 0;
// This code and the next four have the values of the standard Windows HRESULTs of the same names.
inline constexpr asf_result asf_e_invalidarg = 0x80070057;
inline constexpr asf_result asf_e_outofmemory = 0x8007000E;
inline constexpr asf_result asf_e_notimpl = 0x80004001;
inline constexpr asf_result asf_e_fail = 0x80004005;
inline constexpr asf_result asf_e_unexpected = 0x8000FFFF;
// The buffer ends before the field.
inline constexpr asf_result asf_e_buffer_too_small = 0xC00D07D0;
// A 64th payload for one packet (the payload count has six bits).
inline constexpr asf_result asf_e_too_many_payloads = 0xC00D07DC;
// Loading a timing packet gives this when the file's packet layout holds no clock.
inline constexpr asf_result asf_e_no_clock = 0xC00D07E6;
// SelectClock gives this for a GUID that matches none of the clock_type constants below.
inline constexpr asf_result asf_e_unknown_clock = 0xC00D07EB;
// The packet's error correction flags mark its contents as opaque, so the header behind them is
// not parsed.
inline constexpr asf_result asf_e_opaque_packet = 0xC00D07ED;
// A field the object's layout revision does not have.
inline constexpr asf_result asf_e_wrong_revision = 0xC00D07EE;

// An ASF identifier: Data1, Data2 and Data3 are numbers in the stream's byte order, Data4 is
// eight bytes as they are.
struct asf_guid {
    // As a number, this part is stored low byte first in an ASF file: 75B22630 appears as 30 26 B2
    // 75. The bytes of data4 appear in the order of the text.
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    // Compares field by field, starting with data1, where many of the identifiers below already
    // differ.
    friend bool operator==(const asf_guid& a, const asf_guid& b)
    {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i])
                return false;
        return true;
    }
};

namespace asf_detail {
// Does no checking: a character outside 0-9 and A-F is taken for a lowercase digit, so callers
// must pass positions that hold hex digits and not a hyphen.
constexpr uint32_t hex_digit(char c)
{
    return c >= '0' && c <= '9' ? uint32_t(c - '0') : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10) : uint32_t(c - 'a' + 10);
}
// Shifts in four bits per digit: "1F" gives 1, then 1 * 16 + 15 = 31. Eight digits fill the
// result, so count must not exceed 8.
constexpr uint32_t hex_at(const char* s, int from, int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 4) | hex_digit(s[from + i]);
    return v;
}
}  // namespace asf_detail

// An identifier from its text form "8CABDCA1-A947-11CF-8EE4-00C00C205365".
constexpr asf_guid asf_guid_from(const char* s)
{
    // Reads fixed positions, with hyphens expected at 8, 13, 18 and 23, so the text must have all
    // 36 characters and no braces. In the example above, position 9 gives A947, 19 and 21 give 8E
    // and E4, and the last six bytes start at 24.
    asf_guid g;
    g.data1 = asf_detail::hex_at(s, 0, 8);
    g.data2 = uint16_t(asf_detail::hex_at(s, 9, 4));
    g.data3 = uint16_t(asf_detail::hex_at(s, 14, 4));
    g.data4[0] = uint8_t(asf_detail::hex_at(s, 19, 2));
    g.data4[1] = uint8_t(asf_detail::hex_at(s, 21, 2));
    for (int i = 0; i < 6; ++i)
        g.data4[2 + i] = uint8_t(asf_detail::hex_at(s, 24 + 2 * i, 2));
    return g;
}

namespace asf_id {
// The identifiers starting with 75B2263 share everything after data1 and differ there only in the
// last digit, 0 to 6, so a single mistyped digit turns one object into another.
inline constexpr asf_guid header = asf_guid_from("75B22630-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr asf_guid properties_v0 = asf_guid_from("75B22631-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr asf_guid properties_v1 = asf_guid_from("2DF6B870-8836-11CF-A904-00805F5C442B");
// The identifier CASFPropertiesObject is built with, together with revision 2. Identifier and
// revision belong together, since the revision sets the field layout.
inline constexpr asf_guid properties = asf_guid_from("8CABDCA1-A947-11CF-8EE4-00C00C205365");
inline constexpr asf_guid stream_properties_v0 = asf_guid_from("75B22632-668E-11CF-A6D9-00AA0062CE6C");
// The identifier CASFStreamPropertiesObject is built with, at revision 1, the layout with the
// reserved field.
inline constexpr asf_guid stream_properties = asf_guid_from("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
inline constexpr asf_guid content_description = asf_guid_from("75B22633-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr asf_guid data = asf_guid_from("75B22636-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr asf_guid marker_v0 = asf_guid_from("75B22634-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr asf_guid marker = asf_guid_from("F487CD01-A951-11CF-8EE6-00C00C205365");
inline constexpr asf_guid index = asf_guid_from("33000890-E5B1-11CF-89F4-00A0C90349CB");
inline constexpr asf_guid error_correction = asf_guid_from("75B22635-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr asf_guid clock = asf_guid_from("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
inline constexpr asf_guid script_command = asf_guid_from("1EFB1A30-0B62-11D0-A39B-00A0C90348F6");
inline constexpr asf_guid extended_content_description = asf_guid_from("D2D0A440-E307-11D2-97F0-00A0C95EA850");
inline constexpr asf_guid reserved_marker = asf_guid_from("4CFEDB20-75F6-11CF-9C0F-00A0C90349CB");
inline constexpr asf_guid extended_stream_properties = asf_guid_from("14E6A5CB-C672-4332-8399-A96952065B5A");
inline constexpr asf_guid padding = asf_guid_from("1806D474-CADF-4509-A4BA-9AABCB96AAE8");
inline constexpr asf_guid command_media = asf_guid_from("59DACFC0-59E6-11D0-A3AC-00A0C90348F6");
// Differs from reserved_codec_list below only in the last digit of data1, 0 against 1.
inline constexpr asf_guid codec_list = asf_guid_from("86D15240-311D-11D0-A3A4-00A0C90348F6");
inline constexpr asf_guid mutual_exclusion = asf_guid_from("D6E229DC-35DA-11D1-9034-00A0C90349BE");
inline constexpr asf_guid stream_bitrate = asf_guid_from("7BF875CE-468D-11D1-8D82-006097C9A2B2");
// This and the next two differ only in the last digit of data1: A, B and C.
inline constexpr asf_guid content_branding = asf_guid_from("2211B3FA-BD23-11D2-B4B7-00A0C955FC6E");
inline constexpr asf_guid content_encryption = asf_guid_from("2211B3FB-BD23-11D2-B4B7-00A0C955FC6E");
inline constexpr asf_guid digital_signature = asf_guid_from("2211B3FC-BD23-11D2-B4B7-00A0C955FC6E");

// SelectClock treats this and the alias alike: both give the 6-byte CASFPacketClock1, while
// clock_type() still reports the GUID that was passed in.
inline constexpr asf_guid clock_type_1 = asf_guid_from("ABD3D211-A9BA-11CF-8EE6-00C00C205365");
inline constexpr asf_guid clock_type_1_alias = asf_guid_from("97F6F860-747E-11CF-9C0F-00A0C90349CB");
// Selects the 12-byte CASFPacketClock2.
inline constexpr asf_guid clock_type_2 = asf_guid_from("ABD3D213-A9BA-11CF-8EE6-00C00C205365");
// Selects the 16-byte CASFPacketClock3.
inline constexpr asf_guid clock_type_3 = asf_guid_from("ABD3D214-A9BA-11CF-8EE6-00C00C205365");

// The audio and video stream types differ in data1 alone.
inline constexpr asf_guid audio_media = asf_guid_from("F8699E40-5B4D-11CF-A8FD-00805F5C442B");
inline constexpr asf_guid video_media = asf_guid_from("BC19EFC0-5B4D-11CF-A8FD-00805F5C442B");
// This and the next are error correction types, the kind of value SetErrorCorrectionType takes;
// they are not object identifiers.
inline constexpr asf_guid audio_spread = asf_guid_from("BFC3CD50-618F-11CF-8BB2-00AA00B4E220");
inline constexpr asf_guid no_error_correction = asf_guid_from("20FB5700-5B55-11CF-A8FD-00805F5C442B");
inline constexpr asf_guid reserved_codec_list = asf_guid_from("86D15241-311D-11D0-A3A4-00A0C90348F6");
inline constexpr asf_guid reserved_script = asf_guid_from("4B1ACBE3-100B-11D0-A39B-00A0C90348F6");
inline constexpr asf_guid mutex_bitrate = asf_guid_from("D6E22A01-35DA-11D1-9034-00A0C90349BE");
}  // namespace asf_id
