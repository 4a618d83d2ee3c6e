/*
 * Collects the video and audio codecs reported by the support library into one global table,
 * answers questions about them, and corrects settings that the chosen codec can't take. avi_init
 * empties the table and runs two scans; for each report the library fills a shared byte record and
 * a call-back copies it into a table entry. Lookups, menus, defaults and fix-ups search those
 * entries, so they find no codec until avi_init has run. The data-rate list is separate:
 * avi_acodec_rate_list must fill it for a codec before the rate lookup or the data-rate fix-up is
 * used.
 */
#include "engine/avi/avi_codecs.h"

#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "platform/support/support_avi.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

avi_codec_tables g_avi_codecs = {};

namespace {

// The records the support library fills before each call-back.
uint8_t g_video_info[avi_video_info_size];
uint8_t g_audio_info[avi_audio_info_size];
// The enumeration in avi_acodec_rate_list is given this variable's address, and add_rate takes no
// arguments, so each rate reaches it through here.
int32_t g_rate_slot = 0;

// Packs four characters with the first in the low byte, so "cvid" becomes 0x64697663. The uint8_t
// casts keep a character above 127 from sign-extending into the higher bytes.
constexpr uint32_t le_code(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Copies at most room - 1 bytes and always terminates the result. The input need not be
// terminated, because strnlen stops at in_room: a full 256-byte menu text is cut to 127 characters
// in the 128-byte field. A room of 0 would wrap around, so it must be at least 1.
void copy_text(char* out, size_t room, const uint8_t* in, size_t in_room)
{
    const size_t n = strnlen(reinterpret_cast<const char*>(in), in_room);
    const size_t k = std::min(n, room - 1);
    std::memcpy(out, in, k);
    out[k] = 0;
}

// The pointer leads into the global table, so don't keep it across avi_init, which resets the
// entries.
const avi_vcodec_record* video_record(uint32_t fourcc)
{
    const int16_t i = avi_vcodec_find(fourcc);
    return i < 0 ? nullptr : &g_avi_codecs.video[i];
}

const avi_acodec_record* audio_record(int32_t tag)
{
    const int16_t i = avi_acodec_find(tag);
    return i < 0 ? nullptr : &g_avi_codecs.audio[i];
}

void add_rate()
{
    avi_codec_tables& t = g_avi_codecs;
    // A rate reported twice is stored once, and new rates after the tenth are dropped, which keeps
    // the write inside rates[10].
    if (t.rate_count >= 10 || std::find(t.rates, t.rates + t.rate_count, g_rate_slot) != t.rates + t.rate_count)
        return;
    t.rates[t.rate_count++] = g_rate_slot;
}

bool audio_offered(int32_t tag, uint8_t format)
{
    return format == 8 ? avi_acodec_usable_in_asf(tag) : avi_acodec_usable_in_avi(tag);
}

}  // namespace

uint8_t* avi_video_info_record() { return g_video_info; }
uint8_t* avi_audio_info_record() { return g_audio_info; }

// Clearing the table first lets the scans run again without old entries being taken for
// duplicates. Both scans have to finish before the availability test, because the call-backs are
// what raise the counts. One empty table is enough to make available false, and avi_preflight then
// refuses the job.
void avi_init()
{
    g_avi_codecs = avi_codec_tables{};
    engine_show_status(1922);
    AVI_codecs_video_scan(avi_init_callbackVideo, 1, g_video_info);
    engine_show_status(1923);
    AVI_codecs_audio_scan(0, avi_init_callbackAudio, g_audio_info);
    g_avi_codecs.available = g_avi_codecs.video_count > 0 && g_avi_codecs.audio_count > 0;
}

void avi_init_callbackVideo()
{
    avi_codec_tables& t = g_avi_codecs;
    const uint32_t fourcc = get_le32(g_video_info + 8);
    // The first report of a FourCC wins; later ones are ignored, as is a codec found when the
    // table already holds 30.
    if (t.video_count >= avi_codec_table_max || avi_vcodec_find(fourcc) >= 0 || fourcc == le_code("MPG4"))
        return;
    avi_vcodec_record& r = t.video[t.video_count++];
    r = avi_vcodec_record{};
    r.fourcc = fourcc;
    for (int i = 0; i < 3; ++i)
        r.kept[i] = get_le32(g_video_info + 12 + 4 * i);
    copy_text(r.name, sizeof r.name, g_video_info + 24, 32);
    copy_text(r.menu_text, sizeof r.menu_text, g_video_info + 56, 256);
    copy_text(r.description, sizeof r.description, g_video_info + 312, 260);
    r.accepts16 = int32_t(get_le32(g_video_info + 572));
    r.accepts24 = int32_t(get_le32(g_video_info + 576));
    r.accepts32 = int32_t(get_le32(g_video_info + 580));
    // The library record gives no 8-bit flag here, so avi_vcodec_depth_list does not offer 8 for a
    // codec registered by this call-back.
    r.accepts8 = 0;
    r.supports_datarate = int32_t(get_le32(g_video_info + 584));
    r.supports_quality = int32_t(get_le32(g_video_info + 588));
    // This platform is always of the NT family.
    r.special = int32_t(get_le32(g_video_info + 592));
    // These three codecs get special set to 1 whatever the library reported. avi_vcompress_start
    // passes the value on to the compressor setup.
    if (fourcc == le_code("MP43") || fourcc == le_code("MP42") || fourcc == le_code("CDVC"))
        r.special = 1;
    r.dv1 = int32_t(get_le32(g_video_info + 596));
    r.dv2 = int32_t(get_le32(g_video_info + 600));
    r.kept4 = get_le32(g_video_info + 604);
    r.has_state = int32_t(get_le32(g_video_info + 608));
    // The placeholder stays in the table as a choice meaning no codec; only its texts are
    // replaced. avi_vcodec_is_set tells it from a real codec.
    if (fourcc == avi_placeholder_fourcc) {
        std::strcpy(r.name, "None");
        std::strcpy(r.menu_text, "None");
        std::strcpy(r.description, "None");
    }
}

void avi_init_callbackAudio()
{
    avi_codec_tables& t = g_avi_codecs;
    const int32_t tag = int32_t(get_le32(g_audio_info));
    // This has to come before the flags are read below. Offsets 60 and 56 become flags[2] = 1 and
    // flags[1] = 0, so with the last two flags clear avi_audio_fix_format keeps 16000 Hz and turns
    // other rates into 8000.
    if (tag == 304) {
        put_le32(g_audio_info + 60, 1);
        put_le32(g_audio_info + 56, 0);
    }
    uint32_t flags[5];
    for (int i = 0; i < 5; ++i)
        flags[i] = get_le32(g_audio_info + 52 + 4 * i);
    // Looked up before the capacity test, so a known tag can still gain flags when the table is
    // full. Zero flags in a later report do not clear ones already set.
    const int16_t existing = avi_acodec_find(tag);
    if (existing >= 0) {
        // A second report only adds rate flags.
        for (int i = 0; i < 5; ++i)
            if (flags[i])
                t.audio[existing].rate_flags[i] = flags[i];
        return;
    }
    if (t.audio_count >= avi_codec_table_max)
        return;
    avi_acodec_record& r = t.audio[t.audio_count++];
    r.tag = tag;
    copy_text(r.name, sizeof r.name, g_audio_info + 4, 48);
    std::copy(flags, flags + 5, r.rate_flags);
}

int16_t avi_vcodec_find(uint32_t fourcc)
{
    for (int16_t i = 0; i < g_avi_codecs.video_count; ++i)
        if (g_avi_codecs.video[i].fourcc == fourcc)
            return i;
    return -1;
}

int16_t avi_acodec_find(int32_t tag)
{
    for (int16_t i = 0; i < g_avi_codecs.audio_count; ++i)
        if (g_avi_codecs.audio[i].tag == tag)
            return i;
    return -1;
}

// The return value says whether the codec is listed, but out receives text either way. For an
// unlisted code the four bytes are turned back into characters, low byte first, and put into the
// text resource's pattern; an empty resource gives just the code, such as "cvid".
int16_t avi_vcodec_name(uint32_t fourcc, char* out)
{
    if (const avi_vcodec_record* r = video_record(fourcc)) {
        if (out)
            std::snprintf(out, 256, "%s", r->name);
        return 0;
    }
    if (out) {
        const char code[5] = {char(fourcc & 0xFF), char((fourcc >> 8) & 0xFF), char((fourcc >> 16) & 0xFF),
                              char(fourcc >> 24), 0};
        const char* pattern = text_res_get(23092);
        std::snprintf(out, 256, pattern[0] ? pattern : "%s", code);
    }
    return -1;
}

int16_t avi_acodec_name(int32_t tag, char* out)
{
    if (const avi_acodec_record* r = audio_record(tag)) {
        if (out)
            std::snprintf(out, 256, "%s", r->name);
        return 0;
    }
    if (out) {
        const char* pattern = text_res_get(23093);
        std::snprintf(out, 256, pattern[0] ? pattern : "%d", int(tag));
    }
    return -1;
}

bool avi_vcodec_supports_datarate(uint32_t fourcc)
{
    const avi_vcodec_record* r = video_record(fourcc);
    return r && r->supports_datarate;
}

bool avi_vcodec_supports_quality(uint32_t fourcc)
{
    const avi_vcodec_record* r = video_record(fourcc);
    return r && r->supports_quality;
}

bool avi_vcodec_has_state(uint32_t fourcc)
{
    const avi_vcodec_record* r = video_record(fourcc);
    return r && r->has_state;
}

bool avi_vcodec_is_dv(uint32_t fourcc)
{
    const avi_vcodec_record* r = video_record(fourcc);
    return r && (r->dv1 || r->dv2);
}

bool avi_vcodec_is_set(uint32_t fourcc) { return fourcc != avi_placeholder_fourcc; }

bool avi_vcodec_usable_in_avi(uint32_t fourcc) { return fourcc != le_code("MP42") && fourcc != le_code("MP43"); }

// These tags are left out of the AVI sound menu, which also shifts the positions of the tags after
// them. Changing the list therefore changes what a menu position means.
bool avi_acodec_usable_in_avi(int32_t tag)
{
    static const int32_t excluded[] = {98, 105, 116, 117, 304, 352, 353};
    return std::find(std::begin(excluded), std::end(excluded), tag) == std::end(excluded);
}

bool avi_acodec_usable_in_asf(int32_t tag) { return tag != 2 && tag != 17 && tag != 49; }

int32_t avi_acodec_supports_stereo(int32_t tag) { return AVI_acompress_supports_stereo(tag); }
int32_t avi_acodec_supports_depth(int32_t tag, int32_t bits) { return AVI_acompress_supports_depth(tag, bits); }
float avi_acodec_compression_ratio() { return AVI_acompress_compression_ratio(0); }

// The position counts only the entries offered for the format. With MP43 and then cvid in the
// table, position 0 is MP43 for ASF but cvid for AVI. The && matters in the loop: seen must
// advance only for usable codecs. A failed lookup gives 0xFFFFFFFF.
uint32_t avi_vcodec_at_menu_index(int16_t position, uint8_t format)
{
    const avi_codec_tables& t = g_avi_codecs;
    if (position < 0 || position >= t.video_count || (format != 8 && format != 9))
        return uint32_t(-1);
    if (format == 8)
        return t.video[position].fourcc;
    int16_t seen = 0;
    for (int16_t i = 0; i < t.video_count; ++i)
        if (avi_vcodec_usable_in_avi(t.video[i].fourcc) && seen++ == position)
            return t.video[i].fourcc;
    return uint32_t(-1);
}

std::vector<std::string> avi_vcodec_menu(uint8_t format)
{
    const avi_codec_tables& t = g_avi_codecs;
    std::vector<std::string> entries;
    for (int16_t i = 0; i < t.video_count; ++i)
        if (format == 8 || avi_vcodec_usable_in_avi(t.video[i].fourcc))
            entries.emplace_back(t.video[i].menu_text, strnlen(t.video[i].menu_text, sizeof t.video[i].menu_text));
    return entries;
}

int32_t avi_acodec_at_menu_index(int16_t position, uint8_t format)
{
    const avi_codec_tables& t = g_avi_codecs;
    if (position < 0 || position >= t.audio_count || (format != 8 && format != 9))
        return -1;
    int16_t seen = 0;
    for (int16_t i = 0; i < t.audio_count; ++i)
        if (audio_offered(t.audio[i].tag, format) && seen++ == position)
            return t.audio[i].tag;
    return -1;
}

// The inverse of avi_acodec_at_menu_index, so both must use the same filter. With tags 304 and 1
// in the table, tag 1 is at index 1 for ASF but at 0 for AVI, where 304 is skipped. A listed tag
// that the format doesn't offer also gives -1.
int16_t avi_acodec_menu_index(int32_t tag, uint8_t format)
{
    if (format != 8 && format != 9)
        return -1;
    int16_t seen = 0;
    for (int16_t i = 0; i < g_avi_codecs.audio_count; ++i) {
        if (!audio_offered(g_avi_codecs.audio[i].tag, format))
            continue;
        if (g_avi_codecs.audio[i].tag == tag)
            return seen;
        ++seen;
    }
    return -1;
}

// The count is reset first because add_rate appends. The result depends on the current depth,
// sample rate and stereo setting as well as the tag, so call this again after changing one of
// them.
void avi_acodec_rate_list(int32_t tag)
{
    const settings_record& s = g_settings_current;
    g_avi_codecs.rate_count = 0;
    AVI_acompress_enum_datarate(tag, s.audio_encode_sample_depth_bits, s.audio_encode_sample_rate_hz,
                                s.audio_encode_stereo_on ? 2 : 1, add_rate, &g_rate_slot);
}

int16_t avi_acodec_rate_index(int32_t rate)
{
    for (int16_t i = 0; i < g_avi_codecs.rate_count; ++i)
        if (g_avi_codecs.rates[i] == rate)
            return i;
    return -1;
}

// Besides filling depths, this may change the current setting. A codec that accepts 16 and 24
// turns a current depth of 32 into 24, the last one listed. With an unknown codec, or one that
// accepts no depth, the setting is left alone.
int16_t avi_vcodec_depth_list(uint32_t fourcc, int16_t* depths)
{
    const avi_vcodec_record* r = video_record(fourcc);
    if (!r)
        return 0;
    int16_t n = 0;
    const std::pair<int32_t, int16_t> order[] = {{r->accepts8, 8}, {r->accepts16, 16}, {r->accepts24, 24},
                                                 {r->accepts32, 32}};
    for (const auto& [accepts, depth] : order)
        if (accepts)
            depths[n++] = depth;
    int16_t& current = g_settings_current.video_encode_depth_value;
    if (n > 0 && std::find(depths, depths + n, current) == depths + n)
        current = depths[n - 1];
    return n;
}

// Prefers cvid when it is installed, and otherwise takes the first table entry usable in AVI, so
// scan order decides. The result is 0xFFFFFFFF when there is none.
uint32_t avi_default_vcodec()
{
    if (avi_vcodec_find(le_code("cvid")) >= 0)
        return le_code("cvid");
    for (int16_t i = 0; i < g_avi_codecs.video_count; ++i)
        if (avi_vcodec_usable_in_avi(g_avi_codecs.video[i].fourcc))
            return g_avi_codecs.video[i].fourcc;
    return uint32_t(-1);
}

// Tag 1 is returned for an empty table too, so the result alone doesn't prove that the codec
// exists. That is why avi_pcm_available also looks the tag up.
int16_t avi_default_acodec()
{
    if (avi_acodec_find(1) >= 0 || g_avi_codecs.audio_count == 0)
        return 1;
    return int16_t(g_avi_codecs.audio[0].tag);
}

bool avi_pcm_available() { return avi_default_acodec() == 1 && avi_acodec_find(1) >= 0; }
int32_t avi_default_audio_rate() { return avi_default_acodec() == 1 ? 11025 : 8000; }
int16_t avi_default_audio_bits() { return avi_default_acodec() == 1 ? 16 : 8; }

// Width and height are corrected separately: 640 x 480 becomes 720 x 480, while 720 x 576 is kept.
// The aspect value is replaced only when a dimension changes, so a size that already fits keeps
// its own.
void avi_vcodec_fix_dv_size(uint32_t fourcc, settings_record& s)
{
    if (!avi_vcodec_is_dv(fourcc))
        return;
    if (s.video_encode_display_size_width != 720) {
        s.video_encode_display_size_width = 720;
        s.video_encode_mpeg_mpeg1_aspect_ratio = 11250;
    }
    if (s.video_encode_display_size_height != 480 && s.video_encode_display_size_height != 576) {
        s.video_encode_display_size_height = 480;
        s.video_encode_mpeg_mpeg1_aspect_ratio = 11250;
    }
}

// The order of the tests is the rule: flags[1] accepts any rate and ends the search, and the later
// branches go from narrow to wider sets. With only flags[2] set, 44100 becomes 8000 but 16000
// stays. With only flags[0] set, 32000 becomes 44100. With no flags, 44100 becomes 22050. An
// unlisted tag leaves the rate alone.
void avi_audio_fix_format(int32_t tag, int32_t* rate)
{
    const avi_acodec_record* r = audio_record(tag);
    if (!r)
        return;
    const uint32_t* f = r->rate_flags;
    int32_t& hz = *rate;
    if (f[1])
        return;
    if (f[4] && hz == 8000) {
        hz = 11025;
    } else if (f[3]) {
        hz = 8000;
    } else if (f[2]) {
        if (hz != 16000)
            hz = 8000;
    } else if (f[0]) {
        if (hz != 8000 && hz != 11025 && hz != 22050 && hz != 44100)
            hz = 44100;
    } else {
        if (hz == 44100)
            hz = 22050;
        if (hz != 8000 && hz != 11025 && hz != 22050)
            hz = 22050;
    }
}

void avi_audio_fix_stereo(int32_t tag, uint8_t* stereo)
{
    if (audio_record(tag) && *stereo && !AVI_acompress_supports_stereo(tag))
        *stereo = 0;
}

// Switches depth only when the codec refuses the present one and accepts the other, so a codec
// that accepts neither leaves the setting as it was. Values other than 8 are treated as 16.
void avi_audio_fix_depth(int32_t tag, int16_t* bits)
{
    if (!audio_record(tag))
        return;
    if (*bits == 8) {
        if (!AVI_acompress_supports_depth(tag, 8) && AVI_acompress_supports_depth(tag, 16))
            *bits = 16;
    } else if (!AVI_acompress_supports_depth(tag, 16) && AVI_acompress_supports_depth(tag, 8)) {
        *bits = 8;
    }
}

// Falls back to the highest listed rate, not the nearest: with 32000 and 64000 listed, 48000
// becomes 64000. An empty list gives 0.
void avi_audio_fix_datarate(int32_t tag, int32_t* bits_per_second)
{
    if (!audio_record(tag))
        return;
    const avi_codec_tables& t = g_avi_codecs;
    if (std::find(t.rates, t.rates + t.rate_count, *bits_per_second) != t.rates + t.rate_count)
        return;
    *bits_per_second = t.rate_count == 0 ? 0 : *std::max_element(t.rates, t.rates + t.rate_count);
}

// The list of data rates is not refilled here. The last step compares with what
// avi_acodec_rate_list last collected, so that call should have been made for the same tag.
void avi_audio_fix_settings(settings_record& s)
{
    const int32_t tag = s.audio_encode_windows_media_codec;
    avi_audio_fix_format(tag, &s.audio_encode_sample_rate_hz);
    avi_audio_fix_stereo(tag, &s.audio_encode_stereo_on);
    avi_audio_fix_depth(tag, &s.audio_encode_sample_depth_bits);
    avi_audio_fix_datarate(tag, &s.audio_encode_data_rate_bits_per_second);
}

int16_t avi_vcodec_set_state(uint32_t fourcc, tb_handle* state)
{
    if (!avi_vcodec_has_state(fourcc))
        return 0;
    int8_t flags = 0;
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    // The handle is locked because the library receives a raw pointer into it, which a moving
    // block would invalidate. Its earlier state flags are saved so that they can be put back.
    if (*state) {
        flags = tb_hget_state(*state);
        tb_hlock(*state);
        bytes = reinterpret_cast<const uint8_t*>(**state);
        size = tb_get_handle_size(*state);
    }
    int32_t new_size = 0;
    // The first call runs the dialog and reports the size of the new state; the second copies the
    // bytes into a handle of that size. The old handle is disposed of only after success, so a
    // refused dialog keeps the previous state. A size of 0, or a failed allocation, leaves *state
    // null, and callers must accept that.
    if (AVI_vcompress_options(fourcc, nullptr, bytes, size, &new_size)) {
        if (*state)
            tb_dispose_handle(*state);
        *state = nullptr;
        if (new_size > 0) {
            *state = tb_new_handle(new_size);
            if (*state) {
                tb_hlock(*state);
                AVI_vcompress_options2(reinterpret_cast<uint8_t*>(**state));
                tb_hset_state(*state, flags);
            }
        }
    } else if (*state) {
        tb_hset_state(*state, flags);
    }
    return 0;
}
