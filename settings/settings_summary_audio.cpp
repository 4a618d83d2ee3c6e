// Categories 8 to 17 of the settings summary: audio, begin and end, the alternate movie,
// metadata, and batch items 1 to 4 seen as the alternates of a multi-rate movie.
#include <cstring>
#include <string>

#include "base/error_hook.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_current.h"
#include "settings/settings_fixup.h"
#include "settings/settings_formats.h"
#include "settings/settings_metadata_kind.h"
#include "settings/settings_summary.h"
#include "settings/settings_summary_text.h"

using namespace summary;

namespace {

// Status handed to the batch for an item whose setting could not be loaded; the error code goes
// along with it as a separate argument.
constexpr int16_t status_not_ready = 4;

// The codes the numbered names are known for: connection speeds 1 to 6 (texts 27173 on) and
// the QuickTime language codes 0 to 150 (texts 10000 on; 95 to 127 name no language).
constexpr int32_t last_connection_speed = 6;
// Codes 95 to 127 lie inside the range but have no text, so raising this limit means revisiting
// the gap in language() and the split check below.
constexpr int32_t last_language = 150;
// text_of_code works its number out at run time, so the build check inside text<Id>() cannot cover
// it. These checks stand in for it: speeds 1 to 6 are texts 27173 to 27178.
static_assert(all_listed(27173, 27172 + last_connection_speed), "a connection speed's name is missing");
static_assert(all_listed(10000, 10094) && all_listed(10128, 10000 + last_language), "a language's name is missing");
static_assert(all_listed(27217, 27241), "an annotation kind's name is missing");

std::string connection_speed(int32_t code)
{
    // Code 0 must give no name: text 27172, the number the codes are counted from, is the rate
    // suffix used by rate_text().
    return text_of_code(27172, code, last_connection_speed);
}

std::string language(int32_t code)
{
    // Must leave out the same gap as the build check, 10095 to 10127, since a code in it would ask
    // for an unchecked text.
    if (code < 0 || code > last_language || (code > 94 && code < 128))
        return std::string();
    // Language 0 is a real code with text 10000, but text_of_code accepts codes from 1 up, so 0 is
    // looked up separately.
    return code == 0 ? text<10000>() : text_of_code(10000, code, last_language);
}

bool offered(int item)
{
    // Asks the export component about an item of category 8. Without the service nothing counts as
    // offered, and export_audio() then adds no entry.
    return services().option_available && services().option_available(8, item);
}

std::string rate_text(double bytes)
{
    // Takes bytes per second, not bits; size_text chooses the unit by the preferences and text
    // 27172 follows as the suffix.
    return size_text(bytes, 1000) + text<27172>();
}

std::string purevoice(const settings_record& r)
{
    // Mode 1 has its own text; all other values share the second one.
    return r.audio_encode_quicktime_purevoice_mode == 1 ? text<27188>() : text<27189>();
}

// The sound codec's name, "none" for 'NONE', with PureVoice's mode.
void sound_codec(const settings_record& r, char* t, const std::string& none)
{
    // Appends without a closing separator, so PureVoice's mode stays in the same entry as the
    // codec name. A caller that adds more after it has to call sep() itself.
    const uint32_t codec = r.audio_encode_quicktime_codec;
    add(t, codec == tb_fourcc("NONE") ? none : sound_codec_name(codec));
    if (codec == tb_fourcc("Qclp"))
        add(t, purevoice(r));
}

std::string sample_rate_text(const settings_record& r)
{
    // Hertz to thousands: 44100 becomes 44.1, and real_text keeps it that short.
    return real_text(r.audio_encode_sample_rate_hz * 0.001);
}

void export_audio(uint8_t sel, const settings_record& r, char* t, bool mp3, int32_t b)
{
    // Items 1, 4 and 9 depend on what the component offers alone; items 2, 5, 3 and 18 must also
    // be switched on in the setting. The order of the tests is the order of the entries in the
    // text.
    if (offered(1)) {
        const uint32_t codec = r.audio_encode_quicktime_codec;
        add(t, codec == tb_fourcc("NONE") ? text<27059>() : sound_codec_name(codec) + " ");
        sep(t);
        // A rate of zero is left out, leaving the codec name alone.
        if (b != 0)
            entry(t, rate_text(b));
    }
    if (offered(4)) {
        entry(t, text<27187>({size_text(b, 1000)}));
        if (mp3) {
            // Mode 4 is the one that carries a number, the VBR amount; a mode outside 0 to 4 adds
            // nothing. Text 27042 also serves the MPEG data-rate modes of the video summary, so a
            // change of its wording shows in both.
            switch (r.audio_encode_mp3_vbr_mode) {
            case 0: entry(t, text<27042>()); break;
            case 1: entry(t, text<27045>()); break;
            case 2: entry(t, text<27046>()); break;
            case 3: entry(t, text<27047>()); break;
            case 4: entry(t, text<27116>({number(r.audio_encode_mp3_vbr_amount)})); break;
            default: break;
            }
        }
    }
    if (offered(2) && on(sel, 8, 2))
        entry(t, text<23130>({sample_rate_text(r)}));
    if (offered(5) && on(sel, 8, 5))
        entry(t, r.audio_encode_stereo_on ? text<27062>() : text<27063>());
    if (offered(9) && mp3) {
        // Modes 0 and 2 have their own texts, and all other values, 1 included, take the default
        // one.
        switch (r.audio_encode_speed_vs_quality_mode) {
        case 0: entry(t, text<27206>()); break;
        case 2: entry(t, text<27207>()); break;
        default: entry(t, text<27208>()); break;
        }
    }
    if (offered(3) && on(sel, 8, 3))
        entry(t, text<27124>({number(r.audio_encode_sample_depth_bits)}));
    if (offered(18) && on(sel, 8, 18))
        entry(t, text<27061>());
}

void encoding(uint8_t sel, const settings_record& r, char* t, uint8_t g, bool mp3)
{
    // The field holds bits per second while the size texts take bytes: 128000 becomes 16000. The
    // division drops a remainder, so a rate below 8 bits counts as none.
    const int32_t b = r.audio_encode_data_rate_bits_per_second / 8;
    // The rate worked out by the media layer, used for QuickTime and AVI; the remaining formats
    // use the setting's own rate `b`. Without the service it is 0, and the rate entry is left out.
    auto output_rate = [&] {
        return services().audio_data_rate ? services().audio_data_rate(sel, r) : 0;
    };
    switch (g) {
    case settings_fmt::quicktime: {
        const int32_t a = output_rate();
        sound_codec(r, t, text<27060>());
        sep(t);
        if (a != 0)
            entry(t, rate_text(a));
        break;
    }
    case settings_fmt::avi: {
        const int32_t a = output_rate();
        // The service is given no size, so the buffer must keep the 256 bytes its contract names.
        // An empty name does no harm: the separator rule does not double a ", " already there.
        if (services().avi_audio_codec_name) {
            char name[256] = "";
            services().avi_audio_codec_name(r.audio_encode_windows_media_codec, name);
            entry(t, name);
        }
        if (a != 0)
            entry(t, rate_text(a));
        break;
    }
    case settings_fmt::windows_media:
        if (b != 0)
            entry(t, rate_text(b));
        break;
    case settings_fmt::mpeg1:
    case settings_fmt::mpeg2: {
        // The field holds 1 uncompressed PCM, 2 Layer I, 3 Layer II (what the encoder writes).
        switch (r.audio_encode_mpeg_layer) {
        case 1: entry(t, text<27060>()); break;
        case 2: entry(t, text<27211>()); break;
        default: entry(t, text<27209>()); break;
        }
        // The setting must ask for hardware and the encoder must be able to do the job; a missing
        // service counts as no hardware.
        const bool hardware = r.output_mpeg_use_mpeg_hardware_value && services().mpeg_hardware_can_encode &&
                              services().mpeg_hardware_can_encode(sel);
        // MPEG-1 names its rate whenever there is one. MPEG-2 does so with a hardware encoder or
        // when the software encoder is in mode 3.
        if (b != 0 && (g == settings_fmt::mpeg1 || hardware || mpeg_mode() == 3))
            entry(t, rate_text(b));
        break;
    }
    case settings_fmt::quicktime_export:
        export_audio(sel, r, t, mp3, b);
        break;
    case settings_fmt::real:
        // Stream n is option 9 + n and slot n - 1: stream 1 is option 10 and slot 0, stream 8 is
        // option 17 and slot 7. A stream whose codec has no name is passed over.
        for (uint8_t n = 1; n <= 8; ++n) {
            if (!on(sel, 8, static_cast<uint8_t>(9 + n)) || !services().real_audio_codec_name)
                continue;
            char name[256] = "";
            const settings_real_stream& s = r.audio_encode_real_surestream[n - 1];
            if (services().real_audio_codec_name(s.codec, s.flavor, name, sizeof name))
                entry(t, name);
        }
        break;
    default:
        break;
    }
    // Closes the branches that used add() without a separator; after entry() it changes nothing.
    sep(t);
}

void sample_format(uint8_t sel, const settings_record& r, char* t, bool detail)
{
    // Depth, channels and rate are gathered here first because they read as one phrase joined by
    // its own texts. Adding them one by one with entry() would put ", " between them.
    std::string s;
    if (on(sel, 8, 3))
        s += text<23127>({number(r.audio_encode_sample_depth_bits)});
    if (on(sel, 8, 5))
        s += (r.audio_encode_stereo_on ? text<27062>() : text<27063>()) + " ";
    // The closing words follow depth or channels, so they are left out when neither was added.
    if (!s.empty() && detail)
        s += text<23128>();
    if (on(sel, 8, 2)) {
        // The joining text is needed when something stands before the rate; a rate alone starts
        // the phrase.
        if (!s.empty())
            s += text<23129>();
        s += text<23130>({sample_rate_text(r)});
    }
    entry(t, s);
}

void processing(uint8_t sel, const settings_record& r, char* t, bool detail)
{
    if (on(sel, 8, 20)) {
        // The type decides which percentage is read: 1 the volume, 2 the normalize level. Another
        // type adds nothing, and the separator call below then has no entry to close.
        if (r.audio_process_volume_type == 1)
            add(t, detail ? text<27125>({number(r.audio_process_volume_volume_percent)}) : text<27064>());
        else if (r.audio_process_volume_type == 2)
            add(t, detail ? text<27126>({number(r.audio_process_volume_normalize_percent)}) : text<27065>());
        sep(t);
    }
    // The low-pass limit is shown in thousands, so 8000 reads as 8, while the high-pass limit
    // below is shown as stored. The two texts therefore need different units.
    if (on(sel, 8, 21))
        entry(t, detail ? text<27127>({real_text(r.audio_process_low_pass_limit * 0.001)}) : text<27066>());
    if (on(sel, 8, 22))
        entry(t, detail ? text<27128>({number(r.audio_process_high_pass_limit)}) : text<27067>());
    if (on(sel, 8, 23))
        entry(t, text<27068>());
    if (on(sel, 8, 24))
        entry(t, text<27069>());
    if (on(sel, 8, 25))
        entry(t, text<27070>());
    if (on(sel, 8, 26))
        entry(t, text<27071>());
    if (on(sel, 8, 27))
        entry(t, text<27072>());
}

std::string seconds(int32_t tenk)
{
    // Durations are stored in ten-thousandths of a second: 15000 becomes " 1.5s". The leading
    // space parts it from the word before it.
    return " " + tenk_text(tenk) + "s";
}

// A fade: with detail its directions and durations, else one word for one or both.
struct fade_texts {
    // `out_alone` goes before `out` when there is no fade in; `both` and `one` are for the short
    // wording, where `one` does not tell in from out.
    std::string in, out_alone, out, both, one;
};

void fade(char* t, bool detail, bool in, int32_t in_duration, bool out, int32_t out_duration, const fade_texts& f)
{
    std::string s;
    // With 15000 in and 25000 out, the result is `in` 1.5s/`out` 2.5s. With the fade out alone,
    // `out_alone` takes the place of the slash. Neither fade gives an empty text and no entry.
    if (detail) {
        if (in)
            s = f.in + seconds(in_duration);
        if (out)
            s += (s.empty() ? f.out_alone : "/") + f.out + seconds(out_duration);
    } else if (in && out) {
        s = f.both;
    } else if (in || out) {
        s = f.one;
    }
    if (!s.empty())
        entry(t, s);
}

// The hold values (no key path): the first and the last frame held for their durations.
void holds(const settings_record& r, char* t, bool detail)
{
    const bool first = r.begin_end_hold_first != 0;
    const bool last = r.begin_end_hold_last != 0;
    std::string s;
    // The detailed form puts both holds into one entry with its own ", ". Text 27082 is the
    // opening used when the last frame is held without the first.
    if (detail) {
        if (first)
            s = text<27117>({tenk_text(r.begin_end_hold_first_duration)});
        if (last)
            s += (s.empty() ? text<27082>() : std::string(", ")) + text<27118>({tenk_text(r.begin_end_hold_last_duration)});
    } else if (first && last) {
        s = text<27083>();
    } else if (first) {
        s = text<27084>();
    } else if (last) {
        s = text<27085>();
    }
    if (!s.empty())
        entry(t, s);
}

// Whether the output's video and sound tracks are worked on, as the begin-and-end options
// need them.
void tracks_processed(uint8_t sel, const settings_record& r, bool* video, bool* sound)
{
    // A QuickTime movie needs both bit 2 of the track action and the matching option of category
    // 2. An export relies on the component's answer, and without that service both come out false,
    // which removes the fades. Other outputs count both tracks as worked on.
    switch (r.output_format) {
    case settings_fmt::quicktime:
        *video = (r.tracks_video_tracks_action & 2) && on(sel, 2, 2);
        *sound = (r.tracks_audio_tracks_action & 2) && on(sel, 2, 3);
        break;
    case settings_fmt::quicktime_export:
        *video = services().export_carries && services().export_carries(true);
        *sound = services().export_carries && services().export_carries(false);
        break;
    default:
        *video = *sound = true;
        break;
    }
}

std::string time_text(const char* time, size_t size)
{
    // The field is a fixed array that may be full with no terminator, so the read is bounded by
    // its size.
    return std::string(time, strnlen(time, size));
}

// A metadata text: its name, and ": " with at most 127 characters of its value.
void metadata_entry(char* t, const std::string& name, const char* value)
{
    // Name and value form one entry; an empty value leaves the name without a colon.
    add(t, name);
    if (value[0])
        add(t, ": " + std::string(value, strnlen(value, 127)));
    sep(t);
}

std::string kind_text(int16_t kind)
{
    // Kinds 1 to 25 map in sequence to texts 27217 to 27241: kind 1 gives 27217, kind 21 gives
    // 27237. The build check above covers just this range, so other kinds must return an empty
    // text.
    if (kind >= 1 && kind <= 25)
        return text_res_fill(static_cast<int16_t>(kind <= 20 ? 27216 + kind : 27236 + kind - 20));
    return std::string();
}

}  // namespace

void summary_audio_text(uint8_t sel, settings_record& r, char* t, bool detail)
{
    // `g` is the format whose codec list applies and can differ from the output format; it picks
    // the branch in encoding().
    uint8_t g = codec_format(r.output_format);
    const bool mp3 = settings_is_mp3_output(r);
    if (mp3) {
        // An MP3 output is described as an export even when it is a QuickTime movie with an MP3
        // sound codec. The component and its answers have to be set before encoding(), because
        // offered() depends on them. This step changes the caller's record.
        g = settings_fmt::quicktime_export;
        settings_set_export_component(r, tb_fourcc("Mp3 "), tb_fourcc("soun"));
        if (services().set_mp3_export_answers)
            services().set_mp3_export_answers();
    }
    if (services().set_output_sound)
        services().set_output_sound();
    // A batch item gets no codec or rate here, but its sample format and processing still follow.
    if (sel != settings_sel_item)
        encoding(sel, r, t, g, mp3);
    // Exports are missing from this list because export_audio() already gives rate, channels and
    // depth; an MP3 movie is kept out too, as `g` was changed above.
    if (g == settings_fmt::quicktime || g == settings_fmt::avi || g == settings_fmt::windows_media ||
        g == settings_fmt::mpeg1 || g == settings_fmt::mpeg2)
        sample_format(sel, r, t, detail);
    processing(sel, r, t, detail);
}

void summary_begin_end_text(uint8_t sel, settings_record& r, char* t, bool detail)
{
    bool video = false;
    bool sound = false;
    // Has to come first: the fades, holds and high-quality frames below appear only when their
    // track is worked on. The in and out points do not depend on it.
    tracks_processed(sel, r, &video, &sound);
    if (on(sel, 9, 1) && video)
        fade(t, detail, r.begin_end_video_fade_in, r.begin_end_video_fade_in_duration, r.begin_end_video_fade_out,
             r.begin_end_video_fade_out_duration,
             {text<27073>(), text<27074>(), text<27075>(), text<27076>(), text<27077>()});
    if (on(sel, 9, 2) && sound)
        fade(t, detail, r.begin_end_audio_fade_in, r.begin_end_audio_fade_in_duration, r.begin_end_audio_fade_out,
             r.begin_end_audio_fade_out_duration,
             {text<27078>(), text<27079>(), text<27075>(), text<27080>(), text<27081>()});
    // Held frames are named for a QuickTime output alone, unlike the fades.
    if (on(sel, 9, 3) && r.output_format == settings_fmt::quicktime && video)
        holds(r, t, detail);
    if (on(sel, 9, 4) && video) {
        const bool first = r.begin_end_video_high_quality_frames_first != 0;
        const bool last = r.begin_end_video_high_quality_frames_last != 0;
        if (first && last)
            entry(t, text<27129>());
        else if (first)
            entry(t, text<27130>());
        else if (last)
            entry(t, text<27131>());
    }
    if (r.output_format == settings_fmt::quicktime || r.output_format == settings_fmt::real) {
        if (on(sel, 9, 5) && video)
            add(t, text<27086>());
        sep(t);
    }
    if (on(sel, 9, 6))
        entry(t, text<27204>() + time_text(r.begin_end_in_point_time, sizeof r.begin_end_in_point_time));
    if (on(sel, 9, 7))
        entry(t, text<27205>() + time_text(r.begin_end_out_point_time, sizeof r.begin_end_out_point_time));
}

void summary_alternate_text(uint8_t sel, settings_record& r, char* t)
{
    // Other formats leave the caller's text as it was.
    if (r.output_format != settings_fmt::quicktime && r.output_format != settings_fmt::qtif)
        return;
    // Speed 0 means no entry, whereas language 0 below is a valid code and needs no such test.
    if (on(sel, 10, 1) && r.output_quicktime_alternate_connection_speed != 0)
        entry(t, connection_speed(r.output_quicktime_alternate_connection_speed));
    if (on(sel, 10, 2))
        entry(t, language(r.output_quicktime_alternate_language_name));
    if (on(sel, 10, 3)) {
        if (r.output_quicktime_alternate_platform_operating_system == 1)
            add(t, text<27087>());
        else if (r.output_quicktime_alternate_platform_operating_system == 2)
            add(t, text<27088>());
        sep(t);
    }
    if (on(sel, 10, 4))
        entry(t, text<23143>({number(r.output_quicktime_alternate_quality_value)}));
    if (on(sel, 10, 5))
        entry(t, text<27119>({number(r.output_quicktime_alternate_processor_speed)}));
    if (on(sel, 10, 6))
        entry(t, text<27120>({number(r.output_quicktime_alternate_version_number)}));
    // This option is read from category 1; the others here come from category 10.
    if (on(sel, 1, 15))
        entry(t, text<27089>());
    if (on(sel, 10, 8))
        entry(t, text<27213>());
}

void summary_metadata_text(uint8_t sel, settings_record& r, char* t)
{
    // The order is fixed by the numbering: place i belongs to option 1 + i and kind 21 + i. The
    // title, i = 0, is option 1 and text 27237; moving an element would put a value under
    // another's name.
    const char* fixed[] = {r.metadata_title_value, r.metadata_author_value, r.metadata_copyright_value,
                           r.metadata_album_value, r.metadata_software_value};
    for (int i = 0; i < 5; ++i)
        if (on(sel, 11, static_cast<uint8_t>(1 + i)))
            metadata_entry(t, kind_text(static_cast<int16_t>(21 + i)), fixed[i]);
    // The free entries follow the five fixed ones: entry n is option 5 + n and slot n - 1, so
    // entry 20 is option 25 and slot 19. The kind comes from the stored type name.
    for (int n = 1; n <= 20; ++n) {
        if (!on(sel, 11, static_cast<uint8_t>(5 + n)))
            continue;
        const settings_metadata_entry& e = r.metadata_other[n - 1];
        metadata_entry(t, kind_text(settings_annotation_kind_from_name(e.type)), e.value);
    }
}

void summary_batch_alternate_text(settings_record& r, char* t, int n)
{
    // Has to be read before the load below, which makes the item's setting the current one;
    // afterwards the flag would describe the item instead.
    const bool video = format_flags(settings_sel_current).video;
    // Alternates count from 1, batch items from 0.
    const int16_t index = static_cast<int16_t>(n - 1);
    if (!services().item_count || services().item_count() <= 0 || !services().item)
        return;
    char source[256] = "";
    char setting[256] = "";
    if (!services().item(index, source, sizeof source, setting, sizeof setting))
        return;
    // On failure the item is marked, the error reported with the item's source name, and nothing
    // is appended. On success the item's setting stays current: this function does not put the
    // former one back.
    if (int16_t error = settings_load_for_item(index, setting)) {
        const std::string message = text<23096>({source, number(error)});
        if (services().set_item_status)
            services().set_item_status(index, status_not_ready, error);
        error_report_text(error, message.c_str());
        return;
    }
    // From here `r` is read for the item's values, so it has to be the record that the load fills.
    entry(t, connection_speed(r.output_quicktime_alternate_connection_speed));
    if (video) {
        int16_t w = 0;
        int16_t h = 0;
        if (services().scaled_output_size && services().scaled_output_size(r, &w, &h))
            entry(t, number(w) + "x" + number(h));
        entry(t, text<27103>({tenk_text(r.video_encode_frame_rate_value)}));
        // Passes true for `any_sorenson`, where the video category's codec text passes false.
        const std::string codec =
            video_codec_name(r.video_encode_quicktime_codec_type, r.video_encode_quicktime_codec_manufacturer, true);
        if (!codec.empty())
            entry(t, codec);
    }
    // Uses text 27090 for a missing codec, not the 27060 of a QuickTime output, and leaves the
    // text without a closing separator.
    sound_codec(r, t, text<27090>());
}
