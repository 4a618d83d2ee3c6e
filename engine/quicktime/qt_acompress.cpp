// QuickTime sound compression and the sound codec table.
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_vcodec.h"

#include "base/error_hook.h"
#include "engine/media_time.h"
#include "engine/quicktime/qt_output.h"
#include "engine/quicktime/qt_output_env.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

qt_acompress_rec g_qt_acompress;
qt_sound_conversion g_qt_sound_conversion;

namespace {

constexpr int16_t err_compressor_open = 2123;
constexpr int16_t err_codec_missing = 2143;
constexpr int16_t err_converter_settings = 2134;

settings_record& job() { return g_settings_process; }

// Formats in this list hold uncompressed samples: the ratio lookup answers 1 for them without
// asking a compressor.
bool is_plain(tb_ostype t)
{
    return t == tb_fourcc("NONE") || t == tb_fourcc("sowt") || t == tb_fourcc("twos") || t == tb_fourcc("raw ");
}

// The format written for a codec: 'NONE' stores plain samples by depth.
tb_ostype stored_format(tb_ostype codec, int16_t bits)
{
    // 'NONE' at 16 bits becomes 'twos', at 8 or another depth 'raw '.
    if (codec == tb_fourcc("NONE")) return bits == 16 ? tb_fourcc("twos") : tb_fourcc("raw ");
    return codec;
}

// The format that sound settings data belongs to: the one its 'frma' atom names, 0 when none.
tb_ostype settings_owner(tb_handle h)
{
    if (!h || !*h) return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    const int32_t size = tb_get_handle_size(h);
    for (int32_t at = 0; at + 8 <= size;) {
        const uint32_t atom = get_be32(p + at);
        // A size below the 8-byte header could keep the loop from advancing, and one beyond the
        // remaining bytes would lead reads past the handle; either way no owner is named.
        if (atom < 8 || atom > uint32_t(size - at)) return 0;
        // The format is the four bytes after the header, so an 'frma' atom under 12 bytes names
        // none.
        if (get_be32(p + at + 4) == tb_fourcc("frma")) return atom >= 12 ? get_be32(p + at + 8) : 0;
        at += int32_t(atom);
    }
    return 0;
}

// The sound description's 'wave' extension: the settings data in an atom after the 52 bytes,
// the description's size grown to hold it.
void add_wave_extension(std::vector<uint8_t>& description, const uint8_t* settings, int32_t size)
{
    uint8_t header[8];
    // An atom's size counts its own header: 100 bytes of settings make a 108-byte atom, and a
    // 52-byte description grows to 160.
    put_be32(header, uint32_t(size) + 8);
    put_be32(header + 4, tb_fourcc("wave"));
    description.insert(description.end(), header, header + 8);
    description.insert(description.end(), settings, settings + size);
    // The description opens with its own big-endian size, so this is written after both inserts.
    put_be32(description.data(), uint32_t(description.size()));
}

int16_t write_block()
{
    // A writer supplied by the output environment takes the block; without one it goes to the
    // output movie's sound track.
    const auto& writer = qt_output_environment().sound_writer;
    return writer ? writer() : qt_acompress_out_write();
}

}  // namespace

qt_sound_input& qt_acompress_input()
{
    // One shared record. Its buffer must be set before a step, since both the conversion and the
    // carry return -1 without it.
    static qt_sound_input input;
    return input;
}

int16_t qt_scodec_init()
{
    // Replaces the whole record, so a repeated init also drops the built menu, the cached ratio
    // and the output track pointers.
    g_qt_acompress = qt_acompress_rec{};
    std::vector<qt_scodec_record>& t = g_qt_acompress.codec_table;
    // 'None' must stay record 0: the type lookup returns 0 for an unknown codec, which is then
    // treated as this record with all its flags set.
    t.push_back({"None", tb_fourcc("NONE"), 15, true, true, true});
    for (const qt_sound_codec_entry& e : qt_sound_codec_table()) {
        if (!e.installed) continue;
        // 12 means 16-bit and stereo, 11 means 8-bit and stereo, 15 adds both. So 'raw ' refuses
        // 16-bit input and a compressed codec refuses 8-bit input.
        uint32_t flags = e.compressed ? 4 | 8 : e.type == tb_fourcc("raw ") ? 1 | 2 | 8 : e.type == tb_fourcc("twos") ? 15 : 4 | 8;
        qt_scodec_record r{std::string(e.name).substr(0, 31), e.type, flags, false, false, true};
        if (e.type == tb_fourcc("ima4")) r.for_avi = true;
        // With all three list flags false these two appear in no menu, but they can still be found
        // by type.
        if (e.type == tb_fourcc("sowt") || e.type == tb_fourcc("twos")) r.for_other = false;
        t.push_back(r);
    }
    // MP3 is made by the export path of its own output, which is not part of this table's
    // compressors: it stays listed as the table's last record.
    t.push_back({"MP3", tb_fourcc("Mp3!"), 15, false, false, true});
    return 0;
}

int16_t qt_scodec_find(tb_ostype type)
{
    const auto& t = g_qt_acompress.codec_table;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].codec_type == type) return int16_t(i);
    }
    // The size and stereo checks repeat this lookup, so a missing codec is reported once and not
    // again until the current setting's name differs from the one reported.
    std::string name = settings_current_name;
    if (name != g_qt_acompress.reported_setting) {
        g_qt_acompress.reported_setting = name;
        error_report(-1, err_codec_missing);
    }
    return 0;
}

int16_t qt_scodec_build_menu(int16_t item, const char* wanted, int16_t* wanted_position)
{
    (void)item;
    // The two lists grow together, so a position means the same item in both; menu_index holds the
    // item's row in codec_table.
    g_qt_acompress.menu_index.clear();
    g_qt_acompress.menu_names.clear();
    uint8_t format = g_settings_current.output_format;
    const auto& t = g_qt_acompress.codec_table;
    for (size_t i = 0; i < t.size(); ++i) {
        bool keep = format == 9 ? t[i].for_avi : format == 8 ? t[i].for_asf : t[i].for_other;
        if (!keep) continue;
        // This position counts from 0, while the two menu position functions below count from 1.
        // If the wanted name was filtered out, the caller's value is left as it was.
        if (wanted && wanted_position && t[i].name == wanted) *wanted_position = int16_t(g_qt_acompress.menu_names.size());
        g_qt_acompress.menu_names.push_back(t[i].name.substr(0, 32));
        g_qt_acompress.menu_index.push_back(int16_t(i));
    }
    return 0;
}

int16_t qt_scodec_menu_index(tb_ostype type)
{
    // Searches the menu as last built, so qt_scodec_build_menu has to run first. Items count from
    // 1, which leaves 0 to mean that the codec is not in the menu.
    for (size_t p = 0; p < g_qt_acompress.menu_index.size(); ++p) {
        if (g_qt_acompress.codec_table[size_t(g_qt_acompress.menu_index[p])].codec_type == type) return int16_t(p + 1);
    }
    return 0;
}

tb_ostype qt_scodec_at_menu_index(int16_t position)
{
    if (position < 1 || size_t(position) > g_qt_acompress.menu_index.size()) return 0;
    return g_qt_acompress.codec_table[size_t(g_qt_acompress.menu_index[size_t(position - 1)])].codec_type;
}

bool qt_scodec_supports_size(tb_ostype type, int16_t bits)
{
    // Row 0, the answer for an unknown type, exists only once the table is filled.
    if (g_qt_acompress.codec_table.empty()) return false;
    uint32_t flags = g_qt_acompress.codec_table[size_t(qt_scodec_find(type))].flags;
    if (bits == 8) return (flags & 3) != 0;
    if (bits == 16) return (flags & 4) != 0;
    return false;
}

bool qt_scodec_supports_stereo(tb_ostype type)
{
    if (g_qt_acompress.codec_table.empty()) return false;
    return (g_qt_acompress.codec_table[size_t(qt_scodec_find(type))].flags & 8) != 0;
}

int16_t qt_acomp_open(tb_ostype type)
{
    // Opening records the type and nothing more. On a switch the old type is dropped before the
    // new one is checked, so a failed open leaves none open.
    if (type == g_qt_acompress.open_codec_type) return 0;
    qt_acomp_close();
    // These two need no compressor: the open succeeds with open_codec_type left at 0.
    if (type == tb_fourcc("Mp3!") || type == tb_fourcc("NONE")) return 0;
    const qt_sound_codec_entry* e = qt_find_sound_codec(type);
    if (!e || !e->installed) return -1;
    g_qt_acompress.open_codec_type = type;
    return 0;
}

void qt_acomp_close() { g_qt_acompress.open_codec_type = 0; }

int16_t qt_scodec_load_settings(tb_ostype type)
{
    if (int16_t rc = qt_acomp_open(type)) return rc;
    // A reference to the job's own slot, so the dispose and the new handle below change the job
    // itself.
    tb_handle& h = job().handles[settings_h_sound_codec];
    g_qt_acompress.settings_codec = type;
    if (h && settings_owner(h) == type) return 0;
    if (h) tb_dispose_handle(h);
    // Cleared at once, so that neither early return below leaves the disposed handle in the job.
    h = nullptr;
    const std::vector<uint8_t> current = qt_sound_format_settings(type);
    // A format without settings succeeds with an empty slot; qt_acompress_start then sends the
    // compressor nothing and adds no 'wave' atom.
    if (current.empty()) return 0;
    h = tb_new_handle(int32_t(current.size()));
    // -108 is the Toolbox's memory-full error.
    if (!h) return -108;
    std::copy(current.begin(), current.end(), reinterpret_cast<uint8_t*>(*h));
    return 0;
}

int16_t qt_scodec_compression_ratio(uint8_t selector, tb_ostype type, int32_t* ratio, const settings_record* setting)
{
    (void)selector;
    qt_acompress_rec& a = g_qt_acompress;
    // The cache is keyed by codec alone, though the ratio is asked for with a channel count and a
    // rate. After either changes, qt_acomp_rate_changed must be called or the old ratio comes
    // back. A cached 0 means there is none.
    if (!a.ratio_stale && a.cached_ratio != 0 && a.cached_ratio_type == type) {
        *ratio = a.cached_ratio;
        return 0;
    }
    *ratio = 1;
    if (!is_plain(type)) {
        const settings_record& cur = setting ? *setting : g_settings_current;
        int16_t channels = cur.audio_encode_stereo_on ? 2 : 1;
        // A rate of 0 is asked for as 1, and 96000 as 65535.
        int32_t rate = std::clamp(cur.audio_encode_sample_rate_hz, int32_t(1), int32_t(65535));
        if (int16_t rc = qt_sound_compression_ratio(type, channels, rate, ratio)) return rc;
    }
    // Reached only on success, so a failed query leaves the cache as it was.
    a.cached_ratio = *ratio;
    a.cached_ratio_type = type;
    a.ratio_stale = false;
    return 0;
}

void qt_acomp_rate_changed() { g_qt_acompress.ratio_stale = true; }

int16_t qt_acompress_setup_defaults()
{
    settings_record& s = job();
    tb_ostype c = s.audio_encode_quicktime_codec;
    // These codecs get 16-bit input whatever depth the setting holds.
    if (c == tb_fourcc("QDM2") || c == tb_fourcc("QDMC") || c == tb_fourcc("g728") || c == tb_fourcc("ima4")) {
        s.audio_encode_sample_depth_bits = 16;
    }
    // -1 asks for a derived limit: half the sample rate, the highest frequency that rate can
    // carry. 44100 gives 22050.
    if (s.audio_process_low_pass_limit == -1) s.audio_process_low_pass_limit = s.audio_encode_sample_rate_hz / 2;
    return 0;
}

int16_t qt_acompress_start()
{
    settings_record& s = job();
    qt_sound_conversion& c = g_qt_sound_conversion;
    tb_ostype codec = s.audio_encode_quicktime_codec;
    // This only tests that the setting's codec can be had. The converter is opened further down
    // for the stored format, which differs from the codec for 'NONE'.
    if (qt_acomp_open(codec) != 0) {
        qt_report_codec_refusal(qt_err_no_codec, err_compressor_open, tb_fourcc("scom"), codec);
        return -999;
    }
    qt_acomp_close();
    c.carry.clear();
    c.channels = s.audio_encode_stereo_on ? 2 : 1;
    c.rate = s.audio_encode_sample_rate_hz;
    int16_t bits = s.audio_encode_sample_depth_bits;
    tb_ostype format = stored_format(codec, bits);
    // A converter left by an earlier run is closed and its pointer cleared first, so it cannot be
    // closed twice if the open below fails.
    qt_sound_compressor_close(c.converter);
    c.converter = nullptr;
    int16_t rc = qt_sound_compressor_open(format, int16_t(c.channels), c.rate, bits, &c.converter);
    if (rc != 0) {
        qt_report_codec_refusal(rc, err_compressor_open, tb_fourcc("scom"), format);
        return -999;
    }
    // The setting's stored sound settings go to the compressor when they are its own; other
    // settings data gives way to the compressor's current settings. The settings the output
    // is made with travel in its sound description.
    if (int16_t rc = qt_scodec_load_settings(format)) {
        qt_report_codec_refusal(rc, err_compressor_open, tb_fourcc("scom"), format);
        return -999;
    }
    qt_acomp_close();
    const tb_handle settings = s.handles[settings_h_sound_codec];
    const int32_t settings_size = settings && *settings ? tb_get_handle_size(settings) : 0;
    if (settings_size > 0) {
        rc = qt_sound_compressor_set_settings(c.converter, reinterpret_cast<const uint8_t*>(*settings), settings_size);
        if (rc != 0) {
            error_report(rc, err_converter_settings);
            return -999;
        }
    }
    // Read after the settings are applied, so the packet length and the description belong to the
    // settings in force.
    c.samples_per_packet = qt_sound_compressor_info(c.converter).samples_per_packet;
    c.description = qt_sound_compressor_description(c.converter);
    if (settings_size > 0) add_wave_extension(c.description, reinterpret_cast<const uint8_t*>(*settings), settings_size);
    c.output.clear();
    c.converted_frames = 0;
    return 0;
}

int16_t qt_acompress_carry(int32_t* frames, bool last)
{
    qt_sound_conversion& c = g_qt_sound_conversion;
    std::vector<int16_t>* in = qt_acompress_input().buffer;
    if (!in) return -1;
    size_t ch = size_t(c.channels);
    // The buffer can hold more or less than the frames asked for; the smaller amount is kept.
    size_t used = std::min(in->size(), size_t(*frames) * ch);
    in->resize(used);
    // The remainder of the previous second goes in front, which keeps the sound in order.
    in->insert(in->begin(), c.carry.begin(), c.carry.end());
    *frames += int32_t(c.carry.size() / ch);
    c.carry.clear();
    if (!last) {
        // With 64 frames to a packet and 44100 a second, the first second converts 44096 and
        // carries 4; the next has 44104, converts 44096 and carries 8.
        int32_t r = *frames % c.samples_per_packet;
        c.carry.assign(in->end() - std::ptrdiff_t(size_t(r) * ch), in->end());
        *frames -= r;
        in->resize(size_t(*frames) * ch);
    }
    return 0;
}

int16_t audio_convert()
{
    qt_sound_conversion& c = g_qt_sound_conversion;
    qt_sound_input& input = qt_acompress_input();
    if (!input.buffer || !c.converter) return -1;
    int32_t frames = c.rate;
    bool last = false;
    if (input.seconds_delivered && g_time.src_scale > 0) {
        int64_t t = int64_t(input.seconds_delivered()) * g_time.src_scale;
        // For a source of 1500 units at 600 a second, after two delivered seconds 1200 + 600
        // exceeds 1500: this second is the last and has 300/600 of the frames, 22050 at 44100. A
        // source that ends exactly on a second is not marked last, as the comparison is strict.
        if (t + g_time.src_scale > g_time.src_duration) {
            last = true;
            frames = int32_t(double(g_time.src_duration - t) / g_time.src_scale * frames);
        }
    }
    // Past the source's end the count above turns negative, and a buffer may be short, so it is
    // held between 0 and the frames present.
    frames = std::clamp<int32_t>(frames, 0, int32_t(input.buffer->size() / size_t(c.channels)));
    if (int16_t rc = qt_acompress_carry(&frames, last)) return rc;
    frames -= frames % c.samples_per_packet;
    int16_t rc = qt_sound_convert(c.converter, input.buffer->data(), frames, false, &c.output, &c.converted_frames);
    if (rc) return rc;
    return write_block();
}

int16_t qt_acompress_close(bool completed)
{
    (void)completed;
    qt_sound_conversion& c = g_qt_sound_conversion;
    // Without a converter nothing was started or it is already closed, so a repeated call does
    // nothing.
    if (!c.converter) return 0;
    // An error is kept here instead of returned at once, so the converter is closed in every case.
    int16_t first = 0;
    // The flush can add a sound sample, so this must run before qt_acompress_out_close ends the
    // media's edits.
    if (qt_output_pass_kind() == 4) {
        // The carry's tail, padded to a whole packet, ends the sound.
        if (!c.carry.empty()) {
            int32_t frames = int32_t(c.carry.size() / size_t(c.channels));
            first = qt_sound_convert(c.converter, c.carry.data(), frames, true, &c.output, &c.converted_frames);
            if (first == 0) first = write_block();
        }
        c.carry.clear();
    }
    qt_sound_compressor_close(c.converter);
    c.converter = nullptr;
    return first;
}

int16_t qt_acompress_out_create()
{
    qt_acompress_rec& a = g_qt_acompress;
    // Both pointers are set again only after the edits have begun. With sound off or a failed step
    // they stay null, and qt_acompress_out_close returns at once.
    a.sound_track = nullptr;
    a.sound_media = nullptr;
    const auto& audio_on = qt_output_environment().audio_on;
    if (audio_on && !audio_on()) return 0;
    qt_out_track t = qt_new_out_track(qt_output_state.movie, 0, 0, 256);
    if (!t) return qt_get_movies_error() ? qt_get_movies_error() : int16_t(-1);
    int32_t rate = std::clamp(job().audio_encode_sample_rate_hz, int32_t(1), int32_t(65535));
    // The media's time scale is the sample rate, so one frame is one time unit and a sum of frame
    // counts serves as a media duration.
    if (int16_t rc = qt_new_out_track_media(t, qt_sound_type, rate)) return rc;
    if (int16_t rc = qt_begin_out_media_edits(t)) return rc;
    a.sound_track = t;
    a.sound_media = qt_out_track_media(t);
    return 0;
}

int16_t qt_acompress_out_write_setup()
{
    // These give the range of media that the final insert uses, so they are reset before a pass
    // writes its first block.
    g_qt_acompress.written_duration = 0;
    g_qt_acompress.media_start_time = 0;
    return 0;
}

int16_t qt_acompress_out_write()
{
    qt_sound_conversion& c = g_qt_sound_conversion;
    qt_acompress_rec& a = g_qt_acompress;
    // A step may yield no whole packet, so an empty block counts as success.
    if (c.output.empty() || c.converted_frames <= 0) return 0;
    if (!a.sound_media) return -1;
    int16_t rc = qt_add_out_media_sample(a.sound_media, c.output.data(), int32_t(c.output.size()), 1, c.description,
                                         c.converted_frames, 0, nullptr);
    if (rc) return rc;
    // Counted only once the sample is in, so the final insert never covers frames the media lacks.
    a.written_duration += c.converted_frames;
    c.output.clear();
    return 0;
}

int16_t qt_acompress_out_close()
{
    qt_acompress_rec& a = g_qt_acompress;
    if (!a.sound_track || !a.sound_media) return 0;
    // With nothing written the edits still have to be ended, but no media is inserted.
    if (a.written_duration <= 0) return qt_end_out_media_edits(a.sound_media);
    bool final_pass = qt_output_pass_kind() == 4;
    if (final_pass) {
        if (int16_t rc = qt_insert_out_media(a.sound_track, -1, a.media_start_time, a.written_duration)) return rc;
    }
    if (int16_t rc = qt_end_out_media_edits(a.sound_media)) return rc;
    if (final_pass) {
        const auto& stopped = qt_output_environment().was_stopped;
        // The source length is turned into movie time: 1500 units at 600 a second are 2500 in a
        // movie scale of 1000, and sound beyond that is cut. A stopped job skips this cut but not
        // the one against the video.
        if (!(stopped && stopped()) && g_time.src_scale > 0) {
            int32_t scale = qt_out_movie_time_scale(qt_output_state.movie);
            int32_t expected = int32_t(double(g_time.src_duration) / g_time.src_scale * scale);
            int32_t duration = qt_out_track_duration(a.sound_track);
            if (duration > expected) qt_delete_out_track_segment(a.sound_track, expected, duration - expected);
        }
        // Measured after the first cut, so the sound ends no later than a video track that has a
        // length.
        if (qt_output_state.video_track) {
            int32_t video = qt_out_track_duration(qt_output_state.video_track);
            int32_t sound = qt_out_track_duration(a.sound_track);
            if (video > 0 && sound > video) qt_delete_out_track_segment(a.sound_track, video, sound - video);
        }
    }
    qt_track_apply_load_settings(a.sound_track, qt_sound_type);
    return 0;
}

void qt_acompress_out_forget()
{
    g_qt_acompress.sound_track = nullptr;
    g_qt_acompress.sound_media = nullptr;
    g_qt_acompress.written_duration = 0;
}

void qt_audio_format_text(std::string* out)
{
    out->clear();
    const settings_record& cur = g_settings_current;
    char text[64];
    if (settings_option_is_on(1, 8, 3)) {
        snprintf(text, sizeof text, "%d-bit ", cur.audio_encode_sample_depth_bits);
        *out += text;
    }
    if (settings_option_is_on(1, 8, 5)) *out += cur.audio_encode_stereo_on ? "stereo " : "mono ";
    if (settings_option_is_on(1, 8, 2)) {
        if (!out->empty()) *out += ", ";
        // %g drops trailing zeros: 44100 gives 44.1 and 48000 gives 48.
        snprintf(text, sizeof text, "%g kHz", cur.audio_encode_sample_rate_hz * 0.001);
        *out += text;
    }
}
