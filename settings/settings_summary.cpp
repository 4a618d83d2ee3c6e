/*
 * Turns a settings record into short readable text, one category at a time.
 * settings_summary_category_text empties the caller's buffer, hands it to the builder for that
 * category and trims the separator left at the end. The builders ask the option table, through a
 * selector, which items apply, take the values from the record and append text parts to the same
 * buffer. Names, server addresses and sizes that need the rest of the program come through a
 * shared table of service functions, which is installed beforehand; where a function is absent,
 * the code falls back to a plain value or leaves the part out.
 */
#include "settings/settings_summary.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/format.h"
#include "base/tenk.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_fixup.h"
#include "settings/settings_formats.h"
#include "settings/settings_option.h"
#include "settings/settings_summary_text.h"

namespace summary {

namespace {

// All functions are null until install is called, so each use tests its pointer first.
settings_summary_services g_services{};

}  // namespace

const settings_summary_services& services()
{
    return g_services;
}

void install(const settings_summary_services* s)
{
    // The table is copied, so the caller's struct may go away afterwards. Null puts back the empty
    // table.
    g_services = s ? *s : settings_summary_services{};
}

std::string text_of_code(int first, int32_t code, int32_t last_code)
{
    // Codes count from 1, so `first` is the number just before the first text: with first 27011,
    // code 2 gives text 27013. A code outside 1 to last_code gives an empty string.
    if (code < 1 || code > last_code)
        return std::string();
    return text_res_fill(static_cast<int16_t>(first + code));
}

// The buffer must be settings_summary_size bytes long and already terminated, since the end is
// found with strlen. What doesn't fit is dropped without an error.
void add(char* text, const std::string& part)
{
    const size_t used = std::strlen(text);
    // One byte is held back for the terminator. The text must already be shorter than the buffer,
    // or this unsigned subtraction would wrap to a huge room.
    const size_t room = static_cast<size_t>(settings_summary_size) - 1 - used;
    // For UTF-8 text the cut moves back while the first byte left out is a continuation byte. With
    // one byte of room and a part of C3 A9, n goes from 1 to 0 and nothing is added.
    size_t n = part.size() < room ? part.size() : room;
    // A part cut short ends between two characters, never inside one.
    if (n < part.size())
        while (n > 0 && (static_cast<unsigned char>(part[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(text + used, part.data(), n);
    text[used + n] = '\0';
}

void entry(char* text, const std::string& part)
{
    add(text, part);
    sep(text);
}

bool on(uint8_t selector, uint8_t group, uint8_t item)
{
    return settings_option_is_on(selector, group, item);
}

settings_format_flags format_flags(uint8_t selector)
{
    settings_format_flags flags{false, false, false};
    // When the service fails, a fresh all-false set is returned, so anything it wrote into flags
    // before failing is not used.
    if (!g_services.format_info || !g_services.format_info(selector, &flags))
        return settings_format_flags{false, false, false};
    return flags;
}

uint8_t codec_format(uint8_t format)
{
    // Without the service a format stands for itself.
    return g_services.codec_format ? g_services.codec_format(format) : format;
}

std::string number(int64_t value)
{
    return std::to_string(value);
}

std::string percent(uint32_t quality)
{
    // Quality runs on a scale where 1024 is 100 percent, and adding 0.5 rounds to the nearest
    // whole number: 512 gives 50, and 1023 gives 100.
    return number(static_cast<int64_t>(quality / 1024.0 * 100.0 + 0.5));
}

std::string size_text(double bytes, int32_t base)
{
    char out[format_size_text_max];
    const uint8_t units = g_services.size_units ? g_services.size_units() : 0;
    format_size_units(static_cast<float>(bytes), out, units, 0, base);
    return out;
}

std::string tenk_text(int32_t value)
{
    char out[tenk_text_max];
    tenk_to_text(value, out);
    return out;
}

std::string real_text(double value)
{
    char out[64];
    // %g keeps six significant digits and drops trailing zeros, so 3.0 prints as 3 and 7.5 as 7.5.
    std::snprintf(out, sizeof out, "%g", value);
    return out;
}

std::string code_text(uint32_t code)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char c = static_cast<unsigned char>(code >> shift);
        out += c >= 0x20 && c != 0x7F ? static_cast<char>(c) : '?';
    }
    return out;
}

std::string video_codec_name(uint32_t type, uint32_t maker, bool any_sorenson)
{
    char name[256] = "";
    if (!g_services.video_codec_name || !g_services.video_codec_name(type, maker, name, sizeof name))
        return std::string();
    const std::string n = name;
    // Shortens well-known long names. The byte 0xAA is the trademark sign in Mac Roman. With
    // any_sorenson, every name containing "Sorenson" is shortened; without it, only the two exact
    // names are, and other Sorenson codecs keep their full name.
    if (n == "Sorenson Video Compressor" || n == "Sorenson Video\xAA Compressor" ||
        (any_sorenson && n.find("Sorenson") != std::string::npos))
        return "Sorenson";
    if (n == "Apple Cinepak")
        return "Cinepak";
    return n;
}

std::string sound_codec_name(uint32_t type)
{
    char name[256] = "";
    if (!g_services.sound_codec_name || !g_services.sound_codec_name(type, name, sizeof name))
        return std::string();
    return name;
}

}  // namespace summary

using namespace summary;

namespace {

// The server address a setting's web files name: its own when it overrides the default, else
// the preferences' base URL of that server.
std::string server_url(const settings_record& r, int32_t which)
{
    // The length is bounded by the field's size, so an address that fills the whole field without
    // a terminator is still read correctly.
    if (r.output_set_server_url_override_default)
        return std::string(r.output_set_server_url_value, strnlen(r.output_set_server_url_value,
                                                                  sizeof r.output_set_server_url_value));
    // Starts empty so that a missing service yields an empty address. The callers here pass 1 for
    // RealMedia, 2 for Windows Media and 3 for QuickTime.
    char prefix[1024] = "";
    if (services().server_url_prefix)
        services().server_url_prefix(which, prefix, sizeof prefix);
    return prefix;
}

// The reference file a streamed output gets and the server it names.
void reference_file(const settings_record& r, char* t, int32_t server)
{
    entry(t, text<27202>());
    add(t, text<27203>());
    entry(t, server_url(r, server));
}

// More than one RealMedia stream option of the items on.
bool several_on(uint8_t selector, uint8_t group, uint8_t first, uint8_t last)
{
    int n = 0;
    for (uint8_t item = first; item <= last; ++item)
        n += on(selector, group, item) ? 1 : 0;
    return n > 1;
}

void quicktime_output(uint8_t sel, const settings_record& r, char* t, bool detail)
{
    // With this option on, the short wordings are used even in the detailed text, the autoplay
    // mode is left out, and the server address is added at the end instead.
    const bool server_path = on(sel, 1, 15);
    const bool long_form = detail && !server_path;
    add(t, text<27121>());
    summary_append_suffix(sel, r, t, detail);
    sep(t);
    if (on(sel, 1, 5))
        entry(t, long_form ? text<27132>() : text<27133>());
    if (on(sel, 1, 7))
        entry(t, long_form ? text<27134>() : text<27135>());
    if (on(sel, 1, 6))
        entry(t, long_form ? text<27136>() : text<27137>());
    if (on(sel, 1, 14))
        entry(t, long_form ? text<27138>() : text<27139>());
    if (on(sel, 1, 20)) {
        add(t, text<27140>());
        if (!server_path) {
            // The mode is added to the autoplay entry before its separator, so both read as one
            // item. Other mode values leave just the autoplay text.
            switch (r.output_quicktime_autoplay_mode) {
            case 1: add(t, text<27141>()); break;
            case 2: add(t, text<27142>()); break;
            case 3: add(t, text<27143>()); break;
            default: break;
            }
        }
        sep(t);
    }
    // Mentioned only when item 6 is off, as that item has its own entry above.
    if (on(sel, 1, 19) && !on(sel, 1, 6))
        entry(t, text<27144>());
    if (detail && server_path) {
        add(t, text<27203>());
        entry(t, server_url(r, 3));
    }
}

void real_output(uint8_t sel, const settings_record& r, char* t, bool detail)
{
    add(t, text<27145>());
    summary_append_suffix(sel, r, t, detail);
    sep(t);
    if (on(sel, 1, 8))
        entry(t, text<27146>());
    if (on(sel, 1, 9))
        entry(t, text<27147>());
    if (on(sel, 1, 10) && r.output_real_compatibility_version >= 4)
        entry(t, text<27148>());
    // Needs version 5 or later and at least two streams on within the same group. One stream in
    // each of the two groups does not count, because each range is counted separately.
    const bool multi_rate = r.output_real_compatibility_version >= 5 &&
                            (several_on(sel, 8, 10, 17) || several_on(sel, 5, 23, 30));
    entry(t, multi_rate ? text<27149>() : text<27150>());
    if (on(sel, 1, 14))
        entry(t, text<27138>());
    if (detail && on(sel, 1, 11))
        reference_file(r, t, 1);
}

void windows_media_output(uint8_t sel, const settings_record& r, char* t, bool detail)
{
    entry(t, text<27153>());
    if (on(sel, 1, 14))
        entry(t, text<27138>());
    if (detail && on(sel, 1, 18))
        reference_file(r, t, 2);
}

void export_output(uint8_t sel, const settings_record& r, char* t, bool detail)
{
    add(t, text<27154>());
    char name[256] = "";
    // If the service is missing or fails, the general export text stands alone without a name.
    if (services().export_component_name && services().export_component_name(name, sizeof name))
        add(t, std::string(": ") + name);
    summary_append_suffix(sel, r, t, detail);
    sep(t);
}

// A still or sound format: its name and the suffix.
void named_output(uint8_t sel, const settings_record& r, char* t, bool detail, const std::string& name)
{
    add(t, name);
    summary_append_suffix(sel, r, t, detail);
}

// One kind of QuickTime track: what happens to it, its name, preloading.
void track_entry(uint8_t sel, const settings_record& r, char* t, uint8_t item, const std::string& label,
                 uint8_t action, uint8_t preload)
{
    // A track kind is left out when its option is off or when nothing is to be done with it.
    if (!on(sel, 2, item) || action == 0)
        return;
    if (t[0])
        add(t, ", ");
    // The action is a pair of bits. Both together (3) must be tested first, or the test for bit 1
    // would catch that case and hide bit 2.
    if ((action & 3) == 3)
        add(t, text<27165>());
    else if (action & 1)
        add(t, text<27166>());
    else if (action & 2)
        add(t, text<27167>());
    add(t, label);
    if (preload)
        add(t, text<27168>());
    // Item 2 is the video track, the one kind that has a high quality mark.
    if (item == 2 && r.output_quicktime_video_track_high_quality)
        add(t, text<27169>());
}

void quicktime_tracks(uint8_t sel, const settings_record& r, char* t)
{
    // This option replaces the whole list: the text is emptied, one phrase is written and the
    // individual kinds are not looked at.
    if (on(sel, 2, 1)) {
        t[0] = '\0';
        add(t, text<23079>());
        return;
    }
    track_entry(sel, r, t, 2, text<27179>(), r.tracks_video_tracks_action, r.tracks_video_tracks_preload);
    track_entry(sel, r, t, 3, text<27180>(), r.tracks_audio_tracks_action, r.tracks_audio_tracks_preload);
    track_entry(sel, r, t, 4, text<27181>(), r.tracks_text_tracks_action, r.tracks_text_tracks_preload);
    track_entry(sel, r, t, 5, text<27182>(), r.tracks_sprite_action, r.tracks_sprite_preload);
    track_entry(sel, r, t, 6, text<27183>(), r.tracks_threed_action, r.tracks_threed_preload);
    track_entry(sel, r, t, 7, text<27184>(), r.tracks_music_action, r.tracks_music_preload);
    track_entry(sel, r, t, 8, text<27185>(), r.tracks_mpeg_action, r.tracks_mpeg_preload);
    track_entry(sel, r, t, 9, text<27186>(), r.tracks_timecode_tracks_action, r.tracks_timecode_preload);
    // The last two rows have no fixed name, so their label is built from the four-character type
    // stored in the record.
    track_entry(sel, r, t, 10, text<27091>({code_text(r.tracks_other_tracks_1_type)}), r.tracks_other_tracks_1_action,
                r.tracks_other_tracks_1_preload);
    track_entry(sel, r, t, 11, text<27091>({code_text(r.tracks_other_tracks_2_type)}), r.tracks_other_tracks_2_action,
                r.tracks_other_tracks_2_preload);
}

// Joins video and audio into one phrase when both get the same treatment, and gives audio its own
// phrase otherwise. The caller passes the video option, which differs between AVI and ASF; the
// audio option is item 14 for both.
void avi_tracks(uint8_t sel, const settings_record& r, char* t, uint8_t video_item)
{
    bool video_processed = false;
    bool video_copied = false;
    if (on(sel, 2, video_item)) {
        // Action 2 means processed, and any other value counts as copied. If the video option is
        // off, both flags stay false, so audio can't join a video phrase that was never written.
        video_processed = r.tracks_video_tracks_action == 2;
        video_copied = !video_processed;
        add(t, video_processed ? text<27000>() : text<27001>());
    }
    if (!on(sel, 2, 14))
        return;
    // Processed video with processed audio gives texts 27000 and 27002. Processed video with
    // copied audio gives 27000, a separator and 27004.
    if (r.tracks_audio_tracks_action == 2) {
        if (video_processed) {
            add(t, text<27002>());
        } else {
            sep(t);
            add(t, text<27003>());
        }
    } else if (video_copied) {
        add(t, text<27002>());
    } else {
        sep(t);
        add(t, text<27004>());
    }
}

std::string pal_or_ntsc(const settings_record& r)
{
    // Only 2 means PAL; any other value, 0 included, reads as NTSC.
    return r.video_encode_ntsc_or_pal_format == 2 ? text<27170>() : text<27171>();
}

// The display size of a QuickTime output at 150 %, 200 % or its custom size.
void display_size(settings_record& r, char* t, bool detail)
{
    // Value 1, which the QuickTime web recipe sets, adds nothing to the size.
    switch (r.video_encode_display_size_display_at) {
    case 2:
        add(t, detail ? text<27122>() : text<27123>());
        break;
    case 3:
        add(t, detail ? text<27095>() : text<27096>());
        break;
    case 4: {
        int16_t w = 0;
        int16_t h = 0;
        // The custom size has to be worked out by the service. Without an answer nothing is added,
        // so a 0x0 size is not shown.
        if (services().scaled_output_size && services().scaled_output_size(r, &w, &h))
            add(t, detail ? text<27097>({number(w), number(h)})
                          : " (" + number(w) + "x" + number(h) + ")");
        break;
    }
    default:
        break;
    }
}

void deinterlace(const settings_record& r, char* t, bool detail)
{
    // The short text uses one wording for types 1 to 3 and tells them apart only in detail. Type 4
    // reads the same in both.
    switch (r.video_process_deinterlace_type) {
    case 1: add(t, detail ? text<27191>() : text<27190>()); break;
    case 2: add(t, detail ? text<27192>() : text<27190>()); break;
    case 3: add(t, detail ? text<27193>() : text<27190>()); break;
    case 4: add(t, text<27011>()); break;
    default: break;
    }
    sep(t);
}

std::string blur_text(const settings_record& r, bool detail)
{
    // The short text says only that there is a blur, whatever its type. In detail, an unknown type
    // gives an empty string.
    if (!detail)
        return text<27016>();
    switch (r.video_process_blur_type) {
    case 1: return text<27012>();
    case 2: return text<27013>();
    case 3: return text<27014>();
    case 4: return text<27015>();
    default: return std::string();
    }
}

std::string mpeg2_aspect_text(int16_t code)
{
    // Code 2 and any unlisted code read as 4:3.
    switch (code) {
    case 1: return "1.0";
    case 3: return "16:9";
    case 4: return "2.21:1";
    default: return "4:3";
    }
}

std::string ten_thousandths(int32_t value)
{
    char out[8];
    // Gives the four digits after the decimal point. The zero padding matters: 10950 leaves 950,
    // which must be written as 0950 or 1.0950 would read as 1.950. abs drops the minus sign that a
    // negative value's remainder carries.
    std::snprintf(out, sizeof out, "%04d", static_cast<int>(std::abs(value % 10000)));
    return out;
}

}  // namespace

void settings_summary_services_install(const settings_summary_services* services)
{
    summary::install(services);
}

const settings_summary_services& settings_summary_services_installed()
{
    return summary::services();
}

bool settings_is_mp3_output(const settings_record& record)
{
    // MP3 can be reached in two ways: by an export component with the subtype "Mp3 " and the code
    // "soun" in the next four bytes, or by a QuickTime movie whose sound codec is "Mp3!". The two
    // spellings are different codes and are not interchangeable.
    if (record.output_format == settings_fmt::quicktime_export)
        return settings_export_subtype(record) == tb_fourcc("Mp3 ") &&
               get_le32(record.output_subformat_value + 4) == tb_fourcc("soun");
    return record.output_format == settings_fmt::quicktime && record.audio_encode_quicktime_codec == tb_fourcc("Mp3!");
}

void summary_append_separator(char* text)
{
    const size_t n = std::strlen(text);
    // Empty text gets no separator, so a summary can't begin with a comma.
    if (n == 0)
        return;
    // An existing separator is removed before the new one goes in. Calling this twice, or after a
    // part that turned out empty, still leaves just one: "a, " becomes "a" and then "a, ".
    if (n >= 2 && std::strcmp(text + n - 2, ", ") == 0)
        text[n - 2] = '\0';
    add(text, ", ");
}

// Takes off one separator at most, which is enough because summary_append_separator doesn't put a
// second one after the first.
void summary_trim_separator(char* text)
{
    const size_t n = std::strlen(text);
    if (n < 2)
        text[0] = '\0';
    else if (std::strcmp(text + n - 2, ", ") == 0)
        text[n - 2] = '\0';
}

void summary_append_suffix(uint8_t selector, const settings_record& record, char* text, bool detail)
{
    // The suffix appears only in detailed text and only with item 4 of group 1 on; otherwise the
    // text is left as it was.
    if (!detail || !on(selector, 1, 4))
        return;
    const char* suffix = record.output_file_suffix_value;
    add(text, " (" + std::string(suffix, strnlen(suffix, sizeof record.output_file_suffix_value)) + ")");
}

int16_t settings_summary_category_text(uint8_t selector, settings_record& record, char* text, int category,
                                       bool detail)
{
    if (!text)
        return -1;
    // The builders only append and find the end with strlen, so the buffer has to be a valid empty
    // string before any of them runs. An unknown category therefore returns -1 with empty text.
    text[0] = '\0';
    switch (category) {
    case 1: summary_output_text(selector, record, text, detail); break;
    case 2: summary_tracks_text(selector, record, text, detail); break;
    case 3: summary_image_text(selector, record, text, detail); break;
    case 4: summary_colour_text(selector, record, text, detail); break;
    case 5: summary_video_text(selector, record, text, detail); break;
    case 6: summary_sorenson_text(selector, record, text); break;
    case 8: summary_audio_text(selector, record, text, detail); break;
    case 9:
    case 17: summary_begin_end_text(selector, record, text, detail); break;
    case 10: summary_alternate_text(selector, record, text); break;
    case 11: summary_metadata_text(selector, record, text); break;
    // Categories 13 to 16 stand for batch alternates 1 to 4, hence the subtraction of 12.
    case 13:
    case 14:
    case 15:
    case 16: summary_batch_alternate_text(record, text, category - 12); break;
    default: return -1;
    }
    // Builders may leave a separator after their last entry; it is removed here once for all of
    // them.
    summary_trim_separator(text);
    return 0;
}

void summary_output_text(uint8_t sel, settings_record& r, char* t, bool detail)
{
    switch (r.output_format) {
    case settings_fmt::quicktime: quicktime_output(sel, r, t, detail); break;
    case settings_fmt::real: real_output(sel, r, t, detail); break;
    case settings_fmt::avi: add(t, text<27151>()); break;
    case settings_fmt::asf: add(t, text<27152>()); break;
    case settings_fmt::windows_media: windows_media_output(sel, r, t, detail); break;
    case settings_fmt::quicktime_export: export_output(sel, r, t, detail); break;
    case settings_fmt::mpeg1:
        add(t, text<27155>());
        add(t, r.output_mpeg_multiplexed_value ? text<27156>() : text<27157>());
        break;
    case settings_fmt::mpeg2:
        add(t, text<27158>());
        add(t, r.output_mpeg_multiplexed_value ? text<27159>() : text<27157>());
        break;
    case settings_fmt::jpeg: named_output(sel, r, t, detail, text<27033>()); break;
    case settings_fmt::png: named_output(sel, r, t, detail, text<27160>()); break;
    case settings_fmt::pict: named_output(sel, r, t, detail, text<27161>()); break;
    case settings_fmt::qtif: named_output(sel, r, t, detail, text<27162>()); break;
    case settings_fmt::aiff: named_output(sel, r, t, detail, text<27164>()); break;
    case settings_fmt::ps_export: {
        // The sub-format bytes serve as a name here, read up to the first zero or to the end of
        // the field.
        const char* sub = reinterpret_cast<const char*>(r.output_subformat_value);
        named_output(sel, r, t, detail, text<27163>() + std::string(sub, strnlen(sub, sizeof r.output_subformat_value)));
        break;
    }
    default: break;
    }
}

void summary_tracks_text(uint8_t sel, settings_record& r, char* t, bool)
{
    switch (r.output_format) {
    // ASF and AVI share the code but keep their video option in different items, 13 and 12.
    case settings_fmt::asf: avi_tracks(sel, r, t, 13); break;
    case settings_fmt::avi: avi_tracks(sel, r, t, 12); break;
    case settings_fmt::quicktime: quicktime_tracks(sel, r, t); break;
    case settings_fmt::mpeg1:
    case settings_fmt::mpeg2:
        // For MPEG both entries are written whether the tracks are on or off, since each has a
        // wording for the off case.
        entry(t, on(sel, 2, 2) ? text<27005>() : text<23080>());
        entry(t, on(sel, 2, 3) ? text<27006>() : text<27007>());
        break;
    default: break;
    }
}

void summary_image_text(uint8_t sel, settings_record& r, char* t, bool detail)
{
    const uint8_t format = r.output_format;
    if (on(sel, 3, 2)) {
        // The short text says only that the image is cropped; the two crop types are named in
        // detail.
        if (!detail)
            add(t, text<27010>());
        else if (r.video_process_crop_type == 1)
            add(t, text<27008>());
        else if (r.video_process_crop_type == 2)
            add(t, text<27009>());
        sep(t);
    }
    if (on(sel, 3, 3)) {
        const std::string w = number(r.video_encode_image_size_width);
        const std::string h = number(r.video_encode_image_size_height);
        add(t, detail ? text<27094>({w, h}) : w + "x" + h);
        // The display size belongs to the same entry as the image size, so it goes in before the
        // separator, and only for QuickTime output.
        if (format == settings_fmt::quicktime)
            display_size(r, t, detail);
        sep(t);
        entry(t, r.video_encode_image_size_scale_quality == 2 ? text<27215>() : text<27214>());
    }
    if (on(sel, 3, 4))
        deinterlace(r, t, detail);
    if (on(sel, 3, 5))
        entry(t, text<27194>());
    if (on(sel, 3, 6))
        entry(t, blur_text(r, detail));
    if (on(sel, 3, 7))
        entry(t, text<27017>());
    if (on(sel, 3, 8))
        entry(t, text<27018>());
    if (on(sel, 3, 9))
        entry(t, text<27019>());
    if (on(sel, 3, 10))
        entry(t, text<27020>());
    // DV is an export component and not an output format of its own, so it is recognised by its
    // subtype. settings_set_dv_output sets this code.
    if (format == settings_fmt::quicktime_export && settings_export_subtype(r) == tb_fourcc("dvc!"))
        entry(t, pal_or_ntsc(r));
    if (format_flags(sel).still) {
        if (on(sel, 3, 10))
            entry(t, text<27024>());
        // The number of stills is given only when a source type is chosen; type 0 adds nothing.
        if (r.video_process_still_source_type != 0)
            entry(t, text<27212>({number(r.video_process_still_source_count)}));
    }
    if (format == settings_fmt::mpeg1) {
        const int32_t aspect = r.video_encode_mpeg_mpeg1_aspect_ratio;
        // The ratio is stored in ten-thousandths and split into whole and fraction: 11250 gives 1
        // and 1250, and 10950 gives 1 and 0950.
        entry(t, text<27099>({number(aspect / 10000), ten_thousandths(aspect)}));
        entry(t, pal_or_ntsc(r));
    } else if (format == settings_fmt::mpeg2) {
        entry(t, text<27100>({mpeg2_aspect_text(r.video_encode_mpeg_mpeg2_aspect_ratio)}));
        entry(t, pal_or_ntsc(r));
    }
}

void summary_colour_text(uint8_t sel, settings_record& r, char* t, bool detail)
{
    // Pairs an option item with its amount and the function that fetches its name, so one loop can
    // handle all the adjustments. The name is fetched only for rows that are shown.
    struct adjustment {
        uint8_t item;
        int16_t value;
        std::string (*name)(std::initializer_list<std::string>);
    };
    const adjustment adjustments[] = {
        {1, r.video_process_gamma_amount, text<27025>},
        {2, r.video_process_brightness_amount, text<27026>},
        {3, r.video_process_contrast_amount, text<27027>},
        {4, r.video_process_black_restore_amount, text<27028>},
        {5, r.video_process_white_restore_amount, text<27029>},
        {6, r.video_process_hue_amount, text<27030>},
        {7, r.video_process_saturation_amount, text<27031>},
    };
    for (const adjustment& a : adjustments) {
        // An amount of 0 changes nothing, so it is left out even when its option is on.
        if (!on(sel, 4, a.item) || a.value == 0)
            continue;
        add(t, a.name({}));
        // The amount follows the name in detailed text only. Negative amounts show their minus
        // sign and positive ones have no sign: -10 gives " -10".
        if (detail)
            add(t, " " + number(a.value));
        sep(t);
    }
    const uint8_t* enabled = r.video_process_quicktime_effects_enabled;
    // The option alone is not enough: at least one of the four effect slots must be enabled too.
    if (on(sel, 4, 8) && (enabled[0] || enabled[1] || enabled[2] || enabled[3]))
        entry(t, text<27032>());
}
