// Categories 5 (video encoding) and 6 (Sorenson Video options) of the settings summary.
#include <string>

#include "base/tenk.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_defaults.h"
#include "settings/settings_formats.h"
#include "settings/settings_summary.h"
#include "settings/settings_summary_text.h"

using namespace summary;

namespace {

// What the chosen export component offers, for a QuickTime export; for any other output the
// given answer.
bool export_offered(uint8_t format, int category, int item, bool otherwise)
{
    // Callers pass the output format itself, not the codec-list format `g`, since the component
    // has a say only in a real export. There its answer replaces `otherwise` entirely, and a
    // missing service means not offered.
    if (format != settings_fmt::quicktime_export)
        return otherwise;
    return services().option_available && services().option_available(category, item);
}

// A hardware MPEG encoder is to encode the setting.
bool mpeg_hardware(uint8_t sel, const settings_record& r)
{
    // Wanting hardware is not enough, the encoder must also be able to encode this copy. The
    // codec, key-frame and data-rate texts all use this test, so they agree on which encoder is
    // described.
    return r.output_mpeg_use_mpeg_hardware_value && services().mpeg_hardware_can_encode &&
           services().mpeg_hardware_can_encode(sel);
}

// The QuickTime data-rate mode in force: its field when the data-rate option is on, else 0.
int16_t data_rate_mode(uint8_t sel, const settings_record& r)
{
    // The stored mode survives while its option is off. Returning 0 then keeps an inactive mode 3
    // or 4 from hiding the qualities.
    return on(sel, 5, 15) ? r.video_encode_quicktime_data_rate_mode : 0;
}

// The video and sound look-ups share one signature, so `video` merely picks the table. A missing
// service and an unknown codec both give an empty name.
std::string real_codec(bool video, const settings_real_stream& stream)
{
    char name[256] = "";
    auto* look_up = video ? services().real_video_codec_name : services().real_audio_codec_name;
    if (!look_up || !look_up(stream.codec, stream.flavor, name, sizeof name))
        return std::string();
    return name;
}

void codec(uint8_t sel, const settings_record& r, char* t, uint8_t g, bool detail)
{
    const uint8_t format = r.output_format;
    const uint32_t type = r.video_encode_quicktime_codec_type;
    const uint32_t maker = r.video_encode_quicktime_codec_manufacturer;
    // Branches may leave their text without a separator, as AVI does; the sep() after the switch
    // closes it and does not double one already there.
    switch (g) {
    case settings_fmt::quicktime:
    case settings_fmt::quicktime_export:
    case settings_fmt::pict:
    case settings_fmt::qtif: {
        // Outputs other than an export pass true, so they show the codec whenever it has a name. A
        // codec missing from the table adds nothing.
        if (export_offered(format, 5, 1, true)) {
            const std::string name = video_codec_name(type, maker, false);
            if (!name.empty())
                entry(t, name);
        }
        // The depth belongs to the longer wording. The service is given no size, so the buffer has
        // to keep its 256 bytes.
        if (detail && export_offered(format, 5, 2, true) && services().depth_name) {
            char depth[256] = "";
            services().depth_name(true, r.video_encode_depth_value, depth);
            if (depth[0])
                entry(t, depth);
        }
        break;
    }
    case settings_fmt::jpeg:
        entry(t, text<27033>());
        break;
    case settings_fmt::real:
        // Stream n is option 22 + n and slot n - 1: stream 1 is option 23, stream 8 is option 30.
        // Name, bit rate and frame rate are added without separators, so each stream reads as one
        // entry. A stream without a codec name still shows its rates.
        for (uint8_t n = 1; n <= 8; ++n) {
            if (!on(sel, 5, static_cast<uint8_t>(22 + n)))
                continue;
            add(t, real_codec(true, r.video_encode_real_surestream[n - 1]));
            add(t, text<27101>({number(r.video_encode_real_surestream_bitrates[n - 1])}));
            add(t, text<27102>({number(r.video_encode_real_surestream_max_fps[n - 1])}));
            sep(t);
        }
        break;
    case settings_fmt::avi:
        if (services().avi_video_codec_name) {
            char name[256] = "";
            services().avi_video_codec_name(r.video_encode_avi_codec, name);
            add(t, name);
        }
        break;
    case settings_fmt::mpeg2:
        // Hardware has its own text and leaves the switch. Otherwise MPEG-2 falls through to the
        // MPEG-1 case, where both share the software encoder's texts, chosen by whether its mode
        // is 3.
        if (mpeg_hardware(sel, r)) {
            entry(t, text<27036>());
            break;
        }
        [[fallthrough]];
    case settings_fmt::mpeg1:
        entry(t, mpeg_mode() == 3 ? text<27034>() : text<27035>());
        break;
    case settings_fmt::windows_media: {
        // Windows Media keeps its codec in the AVI field, so these codes are built with
        // settings_win_fourcc, not the tb_fourcc used for QuickTime types. A codec outside the
        // four adds nothing.
        const uint32_t c = r.video_encode_avi_codec;
        if (c == settings_win_fourcc("WMV1"))
            entry(t, text<27195>());
        else if (c == settings_win_fourcc("MP43"))
            entry(t, text<27196>());
        else if (c == settings_win_fourcc("MP4S"))
            entry(t, text<27197>());
        else if (c == settings_win_fourcc("MSS1"))
            entry(t, text<27198>());
        break;
    }
    default:
        break;
    }
    sep(t);
}

bool spatial_quality(uint32_t type, uint32_t maker)
{
    // A missing service counts as a codec without a spatial quality.
    return services().video_codec_spatial_quality && services().video_codec_spatial_quality(type, maker);
}

void qualities(uint8_t sel, const settings_record& r, char* t, uint8_t g, bool detail)
{
    const uint8_t format = r.output_format;
    const uint32_t type = r.video_encode_quicktime_codec_type;
    const uint32_t maker = r.video_encode_quicktime_codec_manufacturer;
    // Taken through the option, so with option 15 off `d` is 0 and neither rate-led test below
    // applies.
    const int16_t d = data_rate_mode(sel, r);
    // In these two modes both qualities are left out, unless the output is an export, whose
    // component decides alone.
    const bool rate_led = d == 3 || d == 4;
    if (g == settings_fmt::quicktime || g == settings_fmt::quicktime_export) {
        // 'SVQ1' has one more exception: in mode 1 its spatial quality is hidden, though its
        // temporal quality may still be shown. With the data-rate option off, `d` is 0 and the
        // spatial quality appears again.
        const bool spatial = export_offered(format, 5, 3,
                                            spatial_quality(type, maker) && !rate_led && !(type == tb_fourcc("SVQ1") && d == 1));
        if (spatial) {
            // This codec is described by its profile's name instead of a percentage; with no name
            // found, nothing is added.
            if (type == tb_fourcc("AVRn")) {
                char name[256] = "";
                if (services().avr_profile_name && services().avr_profile_name(r, name, sizeof name))
                    entry(t, name);
            } else {
                // The stored range is 0 to 1024, so 512 reads as 50%.
                entry(t, (detail ? text<27104>() : text<27105>()) + " " +
                             percent(r.video_encode_quicktime_spatial_quality_value) + "%");
            }
        }
        const bool temporal_quality =
            services().video_codec_temporal_quality && services().video_codec_temporal_quality(type, maker);
        // Key-frame type 3 hides the temporal quality for outputs other than an export.
        const bool temporal =
            export_offered(format, 5, 4, temporal_quality && !rate_led && r.video_encode_keyframes_type != 3);
        if (temporal)
            entry(t, (detail ? text<27106>() : text<27107>()) + " " +
                         percent(r.video_encode_quicktime_temporal_quality_value) + "%");
    } else if (((g == settings_fmt::pict || g == settings_fmt::qtif) && spatial_quality(type, maker)) ||
               g == settings_fmt::jpeg) {
        // Still images have one quality and one wording. JPEG shows it always, PICT and QTIF when
        // their codec has a spatial quality.
        entry(t, text<27108>({percent(r.video_encode_quicktime_spatial_quality_value)}));
    }
}

void frame_rate(uint8_t sel, const settings_record& r, char* t, uint8_t g)
{
    const std::string rate = tenk_text(r.video_encode_frame_rate_value);
    switch (g) {
    case settings_fmt::quicktime:
    case settings_fmt::quicktime_export:
    case settings_fmt::avi: {
        // For a batch item the option is also read straight from the record. The other copies show
        // the rate without asking whether option 8 is on.
        bool shown = export_offered(r.output_format, 5, 8, true);
        if (sel == settings_sel_item)
            shown = shown && r.option_is_on(5, 8);
        // With long frames set, text 27216 takes the place of the number within the same phrase.
        if (shown)
            entry(t, text<27103>({r.video_encode_frame_rate_long_frames ? text<27216>() : rate}));
        break;
    }
    // Nothing is added here for these formats; RealMedia has already given a frame rate for each
    // stream in codec().
    case settings_fmt::real:
    case settings_fmt::jpeg:
    case settings_fmt::png:
    case settings_fmt::pict:
    case settings_fmt::qtif:
        break;
    case settings_fmt::mpeg1:
    case settings_fmt::mpeg2:
        entry(t, text<27103>({rate}));
        break;
    default:
        // For the remaining formats a rate that converts to the whole number 0 is left out, while
        // the MPEG formats above show theirs unconditionally.
        if (tenk_to_int(r.video_encode_frame_rate_value) != 0)
            entry(t, text<27103>({rate}));
        break;
    }
}

void mpeg_key_frames(uint8_t sel, const settings_record& r, char* t, bool with_speed)
{
    // The speed setting is left out for a hardware encoder; values other than 1 and 3 share the
    // default text.
    if (with_speed) {
        switch (r.video_encode_mpeg_speed_vs_quality_mode) {
        case 1: entry(t, text<27048>()); break;
        case 3: entry(t, text<27049>()); break;
        default: entry(t, text<27050>()); break;
        }
    }
    // The text is filled in order, frequency first and interval second; swapping them would still
    // build but read wrongly.
    entry(t, text<27110>({number(r.video_encode_keyframes_frequency), number(r.video_encode_keyframes_interval)}));
    // Option 39 chooses between two texts, so one of them always closes the entry.
    add(t, on(sel, 5, 39) ? text<23081>() : text<23082>());
    sep(t);
}

void key_frames(uint8_t sel, const settings_record& r, char* t, uint8_t g)
{
    const int32_t f = r.video_encode_keyframes_frequency;
    switch (g) {
    case settings_fmt::quicktime:
        // Needs a codec that uses key frames and a frequency above 0, and that holds even for
        // types 1 and 3, whose texts do not show the frequency. Without the service nothing is
        // added.
        if (services().video_codec_temporal &&
            services().video_codec_temporal(r.video_encode_quicktime_codec_type,
                                            r.video_encode_quicktime_codec_manufacturer) &&
            f > 0) {
            switch (r.video_encode_keyframes_type) {
            case 1: add(t, text<27037>()); break;
            case 2: add(t, text<27109>({number(f)})); break;
            case 3: add(t, text<27038>()); break;
            default: break;
            }
            sep(t);
        }
        break;
    case settings_fmt::real:
    case settings_fmt::quicktime_export:
    case settings_fmt::asf:
    case settings_fmt::avi:
    case settings_fmt::windows_media:
        // An export follows its component and ignores the setting's option 17; the other formats
        // here follow the option. A frequency of 0 or less adds nothing in either case.
        if (export_offered(r.output_format, 5, 17, on(sel, 5, 17)) && f > 0)
            entry(t, text<27109>({number(f)}));
        break;
    case settings_fmt::mpeg1:
        mpeg_key_frames(sel, r, t, true);
        break;
    case settings_fmt::mpeg2: {
        const bool hardware = mpeg_hardware(sel, r);
        // For MPEG-2 the key frames are described for a hardware encoder or software mode 3.
        // Hardware goes without the speed text, so the flag is reversed.
        if (hardware || mpeg_mode() == 3)
            mpeg_key_frames(sel, r, t, !hardware);
        break;
    }
    default:
        break;
    }
}

std::string mpeg_software_rate_mode(const settings_record& r)
{
    // Used when the software encoder is in mode 3. An unknown mode gives an empty text, which adds
    // nothing to the summary.
    switch (r.video_encode_mpeg_data_rate_mode) {
    case 1: return text<27042>();
    case 2: return text<27043>();
    case 3: return text<27044>();
    default: return std::string();
    }
}

// The data rate and its mode; returns whether the format names a data rate at all.
bool data_rate_shown(uint8_t sel, const settings_record& r, char* t, uint8_t g)
{
    // Besides answering, some branches write to the text: RealMedia and Windows Media add their
    // own entries and return false, so that data_rate() adds no general rate after them. Calling
    // this twice would repeat those entries.
    switch (g) {
    case settings_fmt::jpeg:
    case settings_fmt::png:
    case settings_fmt::pict:
    case settings_fmt::qtif:
        return false;
    case settings_fmt::asf:
    case settings_fmt::avi:
        return services().avi_video_codec_data_rate && services().avi_video_codec_data_rate(r.video_encode_avi_codec) &&
               on(sel, 5, 18);
    case settings_fmt::quicktime_export:
        return export_offered(r.output_format, 5, 18, false);
    case settings_fmt::quicktime:
        // The option is tested first, so the codec is queried only when a data rate is switched
        // on.
        return on(sel, 5, 15) && services().video_codec_query &&
               services().video_codec_query(r.video_encode_quicktime_codec_type,
                                            r.video_encode_quicktime_codec_manufacturer, 5);
    case settings_fmt::real:
        if (on(sel, 5, 31))
            entry(t, text<27044>());
        return false;
    case settings_fmt::mpeg1:
    case settings_fmt::mpeg2:
        return true;
    case settings_fmt::windows_media:
        // An entry of its own, so that the stream rates after it read as a list.
        if (on(sel, 5, 18))
            entry(t, text<27199>());
        // Stream n is option 32 + n, 33 to 37, and slot n - 1. The factor 128 is 1024 / 8, turning
        // units of 1024 bits into bytes: 56 becomes 7168, which is 7 in units of 1024. Multiplying
        // as double keeps a large value from overflowing.
        for (uint8_t n = 1; n <= 5; ++n)
            if (on(sel, 5, static_cast<uint8_t>(32 + n)))
                entry(t, text<27111>({size_text(
                             double(r.video_encode_windows_media_intelligent_stream_bitrate[n - 1]) * 128.0, 1024)}));
        return false;
    default:
        return on(sel, 5, 18);
    }
}

void data_rate(uint8_t sel, const settings_record& r, char* t, uint8_t g)
{
    if (!data_rate_shown(sel, r, t, g))
        return;
    // Mode 1 takes a rate in bytes per second, modes 2 and 3 fill their texts from the size field
    // instead. Another mode adds nothing, but the wording after it can still follow.
    switch (r.video_encode_data_rate_mode) {
    case 1: add(t, text<27111>({size_text(r.video_encode_data_rate_bytes_per_second, 1024)})); break;
    case 2: add(t, text<27200>({number(r.video_encode_data_rate_size)})); break;
    case 3: add(t, text<27201>({number(r.video_encode_data_rate_size)})); break;
    default: break;
    }
    if (r.output_format == settings_fmt::asf)
        add(t, "1");
    // Parts the rate from the mode that follows; the last sep() closes the mode and does nothing
    // if none was added.
    sep(t);
    if (g == settings_fmt::quicktime) {
        // The field can be read directly because data_rate_shown() has already required option 15
        // for QuickTime. Mode 1 has no text of its own.
        switch (r.video_encode_quicktime_data_rate_mode) {
        case 2: add(t, text<27039>()); break;
        case 3: add(t, text<27040>()); break;
        case 4: add(t, text<27041>()); break;
        default: break;
        }
    } else if (g == settings_fmt::mpeg1 && mpeg_mode() == 3) {
        add(t, mpeg_software_rate_mode(r));
    } else if (g == settings_fmt::mpeg2) {
        // A hardware encoder has wording for modes 1 and 2 and none for 3, which the software
        // texts do cover. Software is described in its mode 3 alone.
        if (mpeg_hardware(sel, r)) {
            if (r.video_encode_mpeg_data_rate_mode == 1)
                add(t, text<27042>());
            else if (r.video_encode_mpeg_data_rate_mode == 2)
                add(t, text<27043>());
        } else if (mpeg_mode() == 3) {
            add(t, mpeg_software_rate_mode(r));
        }
    }
    sep(t);
}

int16_t sorenson_version()
{
    // With no service the version is 0, which the tests against 2 treat as an older compressor.
    return services().sorenson_major_version ? services().sorenson_major_version() : 0;
}

void sorenson_pro(uint8_t sel, const settings_record& r, char* t, uint8_t g, bool detail)
{
    // All of these must hold before an option is read: QuickTime codec lists, codec 'SVQ1' and an
    // installed professional edition. A missing service counts as not professional.
    if (g != settings_fmt::quicktime || r.video_encode_quicktime_codec_type != tb_fourcc("SVQ1") ||
        !services().sorenson_pro || !services().sorenson_pro())
        return;
    if (on(sel, 5, 13))
        entry(t, text<27051>());
    if (on(sel, 5, 4))
        entry(t, text<27052>());
    if (on(sel, 5, 2))
        entry(t, text<27053>());
    // The options below need major version 2 or later; the three above are shown for earlier ones
    // too.
    if (sorenson_version() < 2)
        return;
    if (on(sel, 5, 11)) {
        // The block refresh count is part of the longer wording; without `detail` the text stands
        // without a number.
        add(t, text<27054>());
        if (detail)
            add(t, text<27114>({real_text(r.video_encode_quicktime_sorenson_block_refresh_frames)}));
        sep(t);
    }
    if (on(sel, 5, 12)) {
        add(t, text<27115>({number(r.video_encode_min_quality_value)}));
        // Dropping frames continues the minimum-quality entry, so it is not mentioned unless
        // option 12 is on.
        if (r.video_encode_quicktime_sorenson_options_frame_drop)
            add(t, text<27055>());
        sep(t);
    }
}

}  // namespace

void summary_video_text(uint8_t sel, settings_record& r, char* t, bool detail)
{
    const uint8_t g = codec_format(r.output_format);
    // A batch item is described without codec and qualities, and starts with its frame rate.
    if (sel != settings_sel_item) {
        codec(sel, r, t, g, detail);
        qualities(sel, r, t, g, detail);
    }
    frame_rate(sel, r, t, g);
    // Key frames belong to the longer wording, and a batch item must also have option 10 on in its
    // own record.
    if (detail && (sel != settings_sel_item || r.option_is_on(5, 10)))
        key_frames(sel, r, t, g);
    // The calls run in the order the text is read, each ending with a separator so that the next
    // can simply append.
    data_rate(sel, r, t, g);
    sorenson_pro(sel, r, t, g, detail);
}

void summary_sorenson_text(uint8_t sel, settings_record& r, char* t)
{
    const int16_t version = sorenson_version();
    // From version 2 on one of the two texts is always present, so the summary states the option
    // even when it is off.
    if (version >= 2)
        entry(t, on(sel, 6, 1) ? text<27056>() : text<27057>());
    if (on(sel, 6, 2)) {
        add(t, text<27053>());
        // Older versions name the frame-rate steps: the value 2 means two of them, other values
        // get three. From version 2 the option's name stands alone.
        if (version < 2)
            add(t, r.video_encode_quicktime_sorenson_temporal_scalability_on == 2 ? ": 30/15" : ": 30/20/10");
        sep(t);
    }
    // Shares its text with option 13 of category 5, as option 2 above does with option 2 there;
    // the wording is common to both categories while the options are read separately.
    if (on(sel, 6, 3))
        entry(t, text<27051>());
    if (on(sel, 6, 4))
        entry(t, text<27020>());
    // Needs version 2 as well as the option, so a setting with it on shows nothing under an older
    // compressor.
    if (version >= 2 && on(sel, 6, 5))
        entry(t, text<27058>());
}
