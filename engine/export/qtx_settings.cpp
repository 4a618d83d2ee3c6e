// What the current setting's export component takes, and the setting carried into its
// settings container and back. Containers come from stored settings and batch items: every
// walk checks the container first, and an atom of the wrong size ends the mapping with -1.
#include "engine/export/qtx.h"

#include "base/error_hook.h"
#include "base/trace.h"
#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/source/media_in.h"
#include "platform/quicktime/qt_export.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The root's direct children are walked at depth 0, so nesting down to depth 16 is accepted and
// anything deeper fails. The bound keeps a stored container with endless nesting from exhausting
// the stack.
constexpr int max_depth = 16;

// Video atoms are big-endian from QuickTime 4 on, or once a 'vers' atom has been passed;
// before that in this machine's own order.
struct walk_order {
    bool big = true;
};

uint32_t get32(const uint8_t* p, bool big) { return big ? get_be32(p) : get_le32(p); }
uint16_t get16(const uint8_t* p, bool big) { return big ? get_be16(p) : get_le16(p); }
void put32(uint8_t* p, uint32_t v, bool big) { big ? put_be32(p, v) : put_le32(p, v); }
void put16(uint8_t* p, uint32_t v, bool big) { big ? put_be16(p, v) : put_le16(p, v); }

// The setting's frame rate (ten-thousandths) as 16.16.
uint32_t fixed_rate(int32_t rate)
{
    // Rounded to the nearest step: 299700 (29.97 fps) gives 1964113.92, stored as 1964114. Zero
    // and negative rates both become 0.
    return rate > 0 ? uint32_t(std::llround(double(rate) / 10000.0 * 65536.0)) : 0;
}

int32_t rate_from_fixed(uint32_t fixed)
{
    // Rounding here undoes the rounding of fixed_rate: 1964114 comes back as 299700, where cutting
    // off the fraction could land one unit low for other rates.
    return int32_t(std::llround(double(fixed) / 65536.0 * 10000.0));
}

// The byte size each known atom must have. Fields are packed without padding, so 'sptl' is 4 + 4 +
// 2 + 4 = 14 bytes. A type added to write_atom or read_atom needs its entry here too, or the walk
// passes it by.
int32_t expected_size(uint32_t type)
{
    struct entry {
        uint32_t type;
        int32_t size;
    };
    static const entry table[] = {
        {tb_fourcc("wdth"), 2},  {tb_fourcc("hegt"), 2},  {tb_fourcc("sptl"), 14}, {tb_fourcc("tprl"), 12}, {tb_fourcc("drat"), 16},
        {tb_fourcc("fps "), 4},  {tb_fourcc("dura"), 16}, {tb_fourcc("dvcv"), 1},  {tb_fourcc("lock"), 1},  {tb_fourcc("ssrt"), 4},
        {tb_fourcc("ssss"), 2},  {tb_fourcc("sscc"), 2},  {tb_fourcc("ssct"), 4},  {tb_fourcc("Tabr"), 4},  {tb_fourcc("mp3 "), 28},
        {tb_fourcc("ftyp"), 4},
    };
    for (const entry& e : table)
        if (e.type == type)
            return e.size;
    // An unknown type is not an error: walk_atoms takes the negative size as "leave this atom
    // alone".
    return -1;
}

bool is_video_atom(uint32_t type)
{
    // Only these types follow the changing byte order. 'dvcv' can stay out although set_flags
    // counts it as video, because a single byte has no order.
    return type == tb_fourcc("wdth") || type == tb_fourcc("hegt") || type == tb_fourcc("sptl") || type == tb_fourcc("tprl") ||
           type == tb_fourcc("drat") || type == tb_fourcc("fps ") || type == tb_fourcc("dura");
}

// Overwrites the data of an atom that is already there. It has no length check of its own and
// relies on walk_atoms having compared the size with expected_size. Types without a branch, such
// as 'ftyp', keep their bytes. Sound values are written big-endian whatever `big` says; the sample
// rate goes in the high half, so 44100 becomes 0xAC440000.
void write_atom(uint8_t selector, const settings_record& s, uint32_t type, uint8_t* d, bool big)
{
    if (type == tb_fourcc("wdth")) put16(d, uint16_t(s.video_encode_image_size_width), big);
    else if (type == tb_fourcc("hegt")) put16(d, uint16_t(s.video_encode_image_size_height), big);
    else if (type == tb_fourcc("sptl")) {
        put32(d, s.video_encode_quicktime_codec_type, big);
        // No particular codec component is asked for, only the codec type before it. The depth is
        // two bytes at offset 8, which puts the quality at the unaligned offset 10.
        put32(d + 4, 0, big);
        put16(d + 8, uint16_t(s.video_encode_depth_value), big);
        put32(d + 10, s.video_encode_quicktime_spatial_quality_value, big);
    } else if (type == tb_fourcc("tprl")) {
        put32(d, s.video_encode_quicktime_temporal_quality_value, big);
        put32(d + 4, fixed_rate(s.video_encode_frame_rate_value), big);
        put32(d + 8, uint32_t(s.video_encode_keyframes_frequency), big);
    } else if (type == tb_fourcc("drat")) {
        // A frame rate of 0 gives a frame duration of 0, never a division by it.
        const int32_t rate = s.video_encode_frame_rate_value;
        // Whole milliseconds, with the fraction dropped: 250000 (25 fps) gives 40, and 299700
        // gives 33 from 33.37.
        const uint32_t ms = rate > 0 ? uint32_t(1000.0 / (rate / 10000.0)) : 0;
        put32(d, uint32_t(s.video_encode_data_rate_bytes_per_second), big);
        put32(d + 4, ms, big);
        put32(d + 8, 1, big);
        put32(d + 12, 1, big);
    } else if (type == tb_fourcc("fps ")) put32(d, fixed_rate(s.video_encode_frame_rate_value), big);
    else if (type == tb_fourcc("dura")) {
        // The duration fills bytes 0 to 7 and the scale bytes 8 to 11; clearing first leaves the
        // last four bytes zero.
        std::memset(d, 0, 16);
        const uint64_t duration = uint64_t(int64_t(g_time.src_duration_out));
        if (big) put_be64(d, duration); else put_le64(d, duration);
        put32(d + 8, uint32_t(g_time.out_scale), big);
    } else if (type == tb_fourcc("dvcv")) d[0] = s.video_encode_ntsc_or_pal_format == 2 ? 0 : 1;
    else if (type == tb_fourcc("lock")) d[0] = settings_option_is_on(selector, 8, 18) ? 1 : 0;
    else if (type == tb_fourcc("ssrt")) put_be32(d, uint32_t(s.audio_encode_sample_rate_hz) << 16);
    else if (type == tb_fourcc("ssss")) put_be16(d, uint16_t(s.audio_encode_sample_depth_bits));
    else if (type == tb_fourcc("sscc")) put_be16(d, s.audio_encode_stereo_on ? 2 : 1);
    else if (type == tb_fourcc("ssct"))
        put_be32(d, s.audio_encode_quicktime_codec == tb_fourcc("NONE") ? tb_fourcc("sowt") : s.audio_encode_quicktime_codec);
    else if (type == tb_fourcc("Tabr")) put_be32(d, uint32_t(s.audio_encode_data_rate_bits_per_second));
    else if (type == tb_fourcc("mp3 ")) mp3_settings_record(s, d);
}

// The counterpart of write_atom, with the same reliance on a size checked beforehand. It takes
// less than is written: from 'drat' only the data rate is read, so the frame rate comes from
// 'tprl' or 'fps ', and the later of the two in the container wins.
void read_atom(uint8_t selector, settings_record& s, uint32_t type, const uint8_t* d, bool big)
{
    if (type == tb_fourcc("wdth")) s.video_encode_image_size_width = int16_t(get16(d, big));
    else if (type == tb_fourcc("hegt")) s.video_encode_image_size_height = int16_t(get16(d, big));
    else if (type == tb_fourcc("sptl")) {
        s.video_encode_quicktime_codec_type = get32(d, big);
        // The atom gives a codec type without a manufacturer, so the old one is cleared rather
        // than left paired with a codec it may not belong to.
        s.video_encode_quicktime_codec_manufacturer = 0;
        s.video_encode_depth_value = int16_t(get16(d + 8, big));
        s.video_encode_quicktime_spatial_quality_value = get32(d + 10, big);
    } else if (type == tb_fourcc("tprl")) {
        s.video_encode_quicktime_temporal_quality_value = get32(d, big);
        s.video_encode_frame_rate_value = rate_from_fixed(get32(d + 4, big));
        s.video_encode_keyframes_frequency = int32_t(get32(d + 8, big));
    } else if (type == tb_fourcc("drat")) s.video_encode_data_rate_bytes_per_second = int32_t(get32(d, big));
    else if (type == tb_fourcc("fps ")) s.video_encode_frame_rate_value = rate_from_fixed(get32(d, big));
    else if (type == tb_fourcc("dvcv")) s.video_encode_ntsc_or_pal_format = d[0] == 0 ? 2 : 1;
    else if (type == tb_fourcc("lock")) settings_option_set(selector, 8, 18, d[0]);
    else if (type == tb_fourcc("ssrt")) s.audio_encode_sample_rate_hz = int32_t(get_be32(d) >> 16);
    else if (type == tb_fourcc("ssss")) s.audio_encode_sample_depth_bits = int16_t(get_be16(d));
    else if (type == tb_fourcc("sscc")) s.audio_encode_stereo_on = get_be16(d) >= 2 ? 1 : 0;
    else if (type == tb_fourcc("ssct")) s.audio_encode_quicktime_codec = get_be32(d);
    else if (type == tb_fourcc("Tabr")) s.audio_encode_data_rate_bits_per_second = int32_t(get_be32(d));
}

// Every atom under `parent`, groups and leaves, in order, each given to `visit` (type, atom);
// a non-zero answer of `visit` ends the walk with it.
template <class Visit>
int16_t for_each_atom(qt_atom_container c, qt_atom parent, int depth, Visit&& visit)
{
    if (depth > max_depth)
        return -1;
    // Child 0 asks for the first child; after that each call replaces `child` with its next
    // sibling, and 0 coming back means the group is finished.
    for (qt_atom child = 0;;) {
        if (qt_next_child_any_type(c, parent, child, &child) != 0)
            return -1;
        if (!child)
            return 0;
        qt_atom_type type = 0;
        if (int16_t error = qt_get_atom_type_and_id(c, child, &type, nullptr))
            return error;
        // The parent is visited before its children, so what `visit` learns from an atom already
        // holds for everything below and after it.
        if (int16_t error = visit(type, child))
            return error;
        // Leaves are descended into as well: they have no children, so the nested call returns 0
        // at once.
        if (int16_t error = for_each_atom(c, child, depth + 1, visit))
            return error;
    }
}

// The leaves with data the mapping knows, with the byte order of each; an atom whose size
// is not its own ends the walk with -1.
template <class Visit>
int16_t walk_atoms(qt_atom_container c, qt_atom parent, walk_order& order, Visit&& visit)
{
    // `order` is held by reference across the whole recursion, so a 'vers' atom inside one group
    // also changes how later groups are read.
    return for_each_atom(c, parent, 0, [&](qt_atom_type type, qt_atom atom) -> int16_t {
        if (type == tb_fourcc("vers"))
            order.big = true;
        int32_t size = 0;
        uint8_t* data = nullptr;
        const int32_t want = expected_size(type);
        // Unknown types, groups, atoms whose data cannot be had and empty atoms are passed over
        // without an error. This has to come before the size comparison, or a harmless foreign
        // atom would end the mapping.
        if (want < 0 || qt_count_children(c, atom, 0) != 0 || qt_get_atom_data(c, atom, &size, &data) != 0 || size == 0)
            return 0;
        // write_atom and read_atom use fixed offsets up to `want`, so a shorter atom must not
        // reach them. Atoms visited before this one keep their changes; nothing is rolled back.
        if (size != want)
            return -1;
        visit(type, data, is_video_atom(type) ? order.big : true);
        return 0;
    });
}

// The common entry for both directions. A null container, or one that fails the check, gives -1
// before any atom is touched.
int16_t checked_walk(qt_atom_container c, qt_atom parent, auto&& visit)
{
    if (!c || qt_check_atom_container(c) != 0)
        return -1;
    // With version 0x0300, for example, video atoms start out little-endian and turn big-endian at
    // the first 'vers' atom.
    walk_order order{qtx_quicktime_version() >= 0x0400};
    return walk_atoms(c, parent, order, visit);
}

// Only turns options on, so the results of many atoms add up and the caller has to clear the
// options before a scan. One atom can offer several choices: 'sptl' gives compressor, depth and
// spatial quality together.
void set_flags(qtx_options& o, uint32_t type, uint32_t subtype)
{
    const bool bmp = subtype == tb_fourcc("BMPf");
    // The array reference accepts exactly four characters and the terminator, so a code of the
    // wrong length does not compile.
    auto is = [type](const char(&c)[5]) { return type == tb_fourcc(c); };
    if (is("ssrt") || is("ssss") || is("sscc") || is("ssct") || is("lock") || is("soun") || is("Tabr") || is("mp3 "))
        o.audio = true;
    if (is("wdth") || is("hegt") || is("sptl") || is("tprl") || is("drat") || is("clut") || is("ksim") || is("ctyl") ||
        is("cflg") || is("dvcv") || is("fps ") || is("ftyp") || is("iflt") || is("vide"))
        o.video = true;
    if (is("Mpbl") || is("Mpei")) o.mpeg_buffer = true;
    if (is("ssrt") || is("mp3 ")) o.sample_rate = true;
    if (is("ssss")) o.sample_size = true;
    if (is("sscc") || is("mp3 ")) o.channels = true;
    // For WAVE a 'ssct' atom still counts as audio, but the compressor is not offered as a choice.
    if (is("ssct") && subtype != tb_fourcc("WAVE")) o.sound_compressor = true;
    if (is("lock")) o.dv_locked = true;
    if (is("Tabr") || is("mp3 ")) o.audio_data_rate = true;
    if (is("wdth")) o.width = true;
    if (is("hegt")) o.height = true;
    if (is("sptl")) o.spatial_quality = o.compressor = o.depth = true;
    if (is("ctyl")) o.compressor = true;
    // For BMPf the 'tprl' and 'drat' atoms still mark video, but bring no frame rate, key frame or
    // data rate choices.
    if (is("tprl") && !bmp) o.temporal_quality = o.frame_rate = o.key_frame_rate = true;
    if (is("drat") && !bmp) o.frame_rate = o.data_rate = true;
    if (is("clut")) o.color_table = true;
    if (is("ksim")) o.forced_key_frames = true;
    if (is("cflg")) o.codec_flags = true;
    if (is("dvcv")) o.dv_video_format = true;
}

// Color table, forced key frames, codec flags and the MPEG buffer are not among the words, so
// their absence from the trace does not mean they are off.
void trace_options(const qtx_options& o)
{
    std::string words;
    auto add = [&](bool on, const char* w) {
        if (on) words += std::string(words.empty() ? "" : " ") + w;
    };
    add(o.video, "VIDEO");
    add(o.audio, "AUDIO");
    add(o.width, "width");
    add(o.height, "height");
    add(o.compressor, "compressor");
    add(o.depth, "depth");
    add(o.spatial_quality, "spatial");
    add(o.temporal_quality, "temporal");
    add(o.frame_rate, "fps");
    add(o.data_rate, "datarate");
    add(o.sample_rate, "rate");
    add(o.sample_size, "size");
    add(o.channels, "channels");
    add(o.sound_compressor, "scodec");
    add(o.audio_data_rate, "abr");
    add(o.dv_video_format, "dvformat");
    add(o.dv_locked, "dvlock");
    trace_printf("export options: %s", words.c_str());
}

int16_t scan_options(qt_component_instance instance)
{
    qtx_update_extension(instance);
    qtx_options& o = g_qtx.options;
    // For MP3 output the choices are fixed, and the component is not asked for a settings
    // container at all.
    if (media_is_mp3_output(g_settings_current)) {
        o.audio = o.channels = o.sample_rate = o.audio_data_rate = true;
        return 0;
    }
    qt_atom_container settings = nullptr;
    if (qt_export_get_settings(instance, &settings) != 0 || !settings)
        return -1;
    // Depends on g_qtx.current, which qt_export_check_options must have chosen before this scan.
    // With no entry the subtype is 0 and none of the special cases apply.
    const qtx_component* entry = qtx_current_entry();
    const uint32_t subtype = entry ? entry->subtype : 0;
    // Uses the plain walk, not walk_atoms: the mere presence of a type counts, so groups such as
    // 'vide' and atoms of an unexpected size set their options too.
    const int16_t error = for_each_atom(settings, 0, 0, [subtype](qt_atom_type type, qt_atom) -> int16_t {
        set_flags(g_qtx.options, type, subtype);
        return 0;
    });
    // Released before the walk's error is looked at, so a failed scan does not keep the container.
    qt_dispose_atom_container(settings);
    // Has to follow the walk, since an 'sptl' atom turns on compressor, spatial quality and depth
    // together; for BMPf only the depth is left.
    if (subtype == tb_fourcc("BMPf"))
        o.compressor = o.spatial_quality = false;
    // These two offer a sample size even when their settings hold no 'ssss' atom.
    if (subtype == tb_fourcc("ULAW") || subtype == tb_fourcc("WAVE"))
        o.sample_size = true;
    return error;
}

// Judged by the current entry in g_qtx, not by a setting passed to the caller. For WAVE the
// container is still filled in, but it is not handed back to the component.
bool is_wave()
{
    const qtx_component* entry = qtx_current_entry();
    return entry && entry->subtype == tb_fourcc("WAVE");
}

}  // namespace

bool qtx_is_image_exporter(uint32_t subtype)
{
    // tb_fourcc takes a reference to five chars, which is why the pointer is cast; each code in
    // the list must therefore be exactly four characters plus its terminator.
    for (const char* code : {"BMP ", "BMPf", "PIC ", "PICT", "PNG ", "PNGf", "bmp ", "pic ", "png "})
        if (subtype == tb_fourcc(*reinterpret_cast<const char(*)[5]>(code)))
            return true;
    return false;
}

// Picks the component entry, opens it, scans its options and then publishes them to the media
// output and both settings records. The entry has to be chosen first, because the scan's special
// cases read it.
int16_t qt_export_check_options()
{
    g_qtx.options = {};
    g_qtx.extension[0] = 0;
    const settings_record& cur = g_settings_current;
    const uint32_t subtype = qtx_get_subtype(cur), maker = qtx_get_maker(cur);
    // Entry 0 stands when nothing in the list matches.
    g_qtx.current = 0;
    for (int32_t i = 0; i < g_qtx.count; ++i)
        if (g_qtx.list[i].subtype == subtype && g_qtx.list[i].maker == maker)
            g_qtx.current = int16_t(i);
    if (maker == 0) {
        // Maker 0 accepts any maker. Going backwards lets the first entry of the subtype win: with
        // matches at 2 and 5, current becomes 5 and then 2.
        for (int32_t i = g_qtx.count - 1; i >= 0; --i)
            if (g_qtx.list[i].subtype == subtype)
                g_qtx.current = int16_t(i);
    }
    qt_component_instance instance = nullptr;
    if (int16_t error = qtx_open_for_setting(cur, &instance))
        return error;
    // The error is held until the end, so the formats and flags below still reflect whatever
    // options were found.
    const int16_t error = scan_options(instance);
    g_media_out.format_audio = g_qtx.options.audio;
    g_media_out.format_video = g_qtx.options.video;
    g_media_out.format_still = qtx_is_image_exporter(subtype);
    const qtx_component* entry = qtx_current_entry();
    // Still image exporters count as procedural even when their entry lacks the flag.
    const uint8_t procedural =
        ((entry && (entry->flags & qt_export_from_procedures)) || g_media_out.format_still) ? 1 : 0;
    // Stored in both records, so the current setting and the one being processed agree.
    g_settings_current.output_quicktime_export_procedural = procedural;
    g_settings_process.output_quicktime_export_procedural = procedural;
    trace_options(g_qtx.options);
    return error;
}

// Fills in atoms the container already has and adds none; a value whose atom is absent is simply
// not carried over.
int16_t qtx_setting_to_atoms(uint8_t selector, const settings_record& setting, qt_atom_container container,
                             qt_atom parent)
{
    return checked_walk(container, parent, [&](uint32_t type, uint8_t* data, bool big) {
        write_atom(selector, setting, type, data, big);
    });
}

int16_t qtx_atoms_to_setting(uint8_t selector, settings_record& setting, qt_atom_container container, qt_atom parent)
{
    return checked_walk(container, parent, [&](uint32_t type, uint8_t* data, bool big) {
        // These three go one way only: 'mp3 ' and 'dura' are written from the setting and the time
        // state, and 'ftyp' is left as it stands. Their sizes are still checked by the walk.
        if (type != tb_fourcc("mp3 ") && type != tb_fourcc("dura") && type != tb_fourcc("ftyp"))
            read_atom(selector, setting, type, data, big);
    });
}

int16_t qtx_apply_settings(uint8_t selector, settings_record& setting, qt_component_instance instance)
{
    qtx_update_extension(instance);
    // A retained container belongs to the setting: it is updated in place and not disposed here. A
    // handle whose master pointer is null counts as absent.
    tb_handle retained = setting.handles[settings_h_export];
    if (retained && *retained) {
        if (int16_t error = qtx_setting_to_atoms(selector, setting, retained, 0))
            return error;
        return is_wave() ? 0 : qt_export_set_settings(instance, retained);
    }
    qt_atom_container c = nullptr;
    int16_t error = 0;
    if (media_is_mp3_output(setting)) {
        // The mapping only fills existing atoms, so an 'mp3 ' atom of 28 bytes, the size
        // expected_size demands, is inserted without data and filled by the call below.
        error = qt_new_atom_container(&c);
        if (!error)
            error = qt_insert_child(c, 0, tb_fourcc("mp3 "), 1, 0, 28, nullptr, nullptr);
    } else {
        error = qt_export_get_settings(instance, &c);
    }
    if (!error)
        error = qtx_setting_to_atoms(selector, setting, c, 0);
    if (!error && !is_wave())
        error = qt_export_set_settings(instance, c);
    // Reached on success and on failure alike; this container was made only for this call, unlike
    // the retained one.
    qt_dispose_atom_container(c);
    return error;
}

void qtx_dispose_settings()
{
    tb_handle& h = g_settings_current.handles[settings_h_export];
    if (h)
        qt_dispose_atom_container(h);
    // Cleared so that a later call fetches new settings instead of using a disposed handle.
    h = nullptr;
}

// Shows the component's dialog starting from the current setting, then keeps the container it
// yields and reads it back into the setting.
int16_t qtx_settings_dialog()
{
    qt_component_instance instance = nullptr;
    if (int16_t error = qtx_open_for_setting(g_settings_current, &instance))
        return error;
    tb_handle& retained = g_settings_current.handles[settings_h_export];
    if (!retained || !*retained) {
        // A handle with a null master pointer is still an allocation, so it is disposed before
        // being replaced.
        if (retained)
            qt_dispose_atom_container(retained);
        retained = nullptr;
        if (int16_t error = qt_export_get_settings(instance, &retained))
            return error;
        if (!retained)
            return -1;
    }
    // A failure here does not stop the dialog; it then opens with the values the component already
    // has.
    if (qtx_setting_to_atoms(0, g_settings_current, retained, 0) == 0 && !is_wave())
        qt_export_set_settings(instance, retained);
    const int16_t result = qt_export_do_user_dialog(instance);
    // Answer 1 is not treated as an error: it asks for the export to stop and returns 0, leaving
    // the setting and its container without the dialog's changes.
    if (result == 1) {
        g_process.export_stop_requested = true;
        return 0;
    }
    if (result != 0) {
        error_report(-1, 2236);
        return -999;
    }
    // Fetched before the old container goes, so if this fails the setting still holds a usable
    // one.
    qt_atom_container fresh = nullptr;
    if (int16_t error = qt_export_get_settings(instance, &fresh))
        return error;
    qt_dispose_atom_container(retained);
    retained = fresh;
    qtx_atoms_to_setting(0, g_settings_current, retained, 0);
    // Has to follow the mapping, because the 'dvcv' atom decides between the formats. Size and
    // rate are then forced to match: 720 x 576 at 25 fps, or 720 x 480 at 29.97.
    if (qtx_get_subtype(g_settings_current) == tb_fourcc("dvc!")) {
        const bool pal = g_settings_current.video_encode_ntsc_or_pal_format == 2;
        g_settings_current.video_encode_image_size_width = 720;
        g_settings_current.video_encode_image_size_height = pal ? 576 : 480;
        g_settings_current.video_encode_frame_rate_value = pal ? 250000 : 299700;
    }
    return 0;
}

// Fills `depths`, moves the setting's depth to an offered one if needed and returns the count. The
// caller's array needs room for the longest list, five entries with the two masks used here.
int16_t qtx_depth_list(int16_t* depths)
{
    // 1100 is 0x400 + 0x40 + 8 + 4 and yields 40, 0, 4, 8, 24; 72 is 0x40 + 8 and yields 8, 24.
    const uint32_t bits = qtx_get_subtype(g_settings_current) == tb_fourcc("BMPf") ? 1100 : 72;
    int16_t n = 0;
    // Grey depths are 32 plus the bits per pixel, so 40 is 8-bit grey. In the colour table 0x40
    // stands before 0x20 to keep the depths ascending.
    const struct {
        uint32_t bit;
        int16_t depth;
    } grey[] = {{0x80, 33}, {0x100, 34}, {0x200, 36}, {0x400, 40}},
      colour[] = {{1, 1}, {2, 2}, {4, 4}, {8, 8}, {0x10, 16}, {0x40, 24}, {0x20, 32}};
    bool any_grey = false, any_colour = false;
    for (const auto& g : grey)
        if (bits & g.bit) {
            depths[n++] = g.depth;
            any_grey = true;
        }
    for (const auto& c : colour)
        any_colour = any_colour || (bits & c.bit);
    // The 0 separates greys from colours and is added only when both groups have entries.
    if (any_grey && any_colour)
        depths[n++] = 0;
    for (const auto& c : colour)
        if (bits & c.bit)
            depths[n++] = c.depth;
    media_depth_set(depths, n);
    bool listed = false;
    // The separator is excluded, so a setting with depth 0 does not pass as listed.
    for (int16_t i = 0; i < n; ++i)
        listed = listed || (depths[i] != 0 && depths[i] == g_settings_current.video_encode_depth_value);
    // Falls back to the last entry, 24 with either mask: a setting of 16 becomes 24.
    if (!listed && n > 0)
        g_settings_current.video_encode_depth_value = depths[n - 1];
    return n;
}

int16_t qt_hint_export(qt_atom_container)
{
    // FFmpeg's RTP hinting has no packetizer for several of the movie's codecs and a remux
    // would drop tracks; the movie stays unhinted and the job goes on.
    if (engine_batch().log_line)
        engine_batch().log_line("The movie was not prepared for a streaming server: hinting is not available.", true);
    return -1;
}

// Reports an error and returns -999, the same answer as a failed export dialog; the caller's
// container pointer is left untouched.
int16_t qtx_hint_settings_dialog(qt_atom_container*)
{
    error_report(-1, 2237);
    return -999;
}
