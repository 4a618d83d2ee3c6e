// Codec-specific settings.
#include "engine/quicktime/qt_codec_settings.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/quicktime/qt_vcompress.h"
#include "platform/quicktime/qt_types.h"
#include "settings/settings_option.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// In thousands of bits per second; the position is the index the bit rate functions exchange. The
// ends, 8 and 48, match the limits in qdesign_clamp_bitrate, so a new first or last rate needs a
// change there too.
const int32_t standard_rates[] = {8, 10, 12, 16, 20, 24, 32, 40, 48};

float get_be_float(const uint8_t* p)
{
    // The bytes are put in order as an integer and its bits then copied into the float, with no
    // numeric conversion: 3F 00 00 00 gives 0.5.
    uint32_t bits = get_be32(p);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

float get_le_float(const uint8_t* p)
{
    // The same with the lowest byte first: 00 00 00 3F gives 0.5.
    uint32_t bits = get_le32(p);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

namespace {

bool svq1_installed()
{
    const qt_image_codec_entry* e = qt_find_image_codec(tb_fourcc("SVQ1"));
    return e && e->installed;
}

// Byte offsets of the Sorenson record's fields.
enum : size_t {
    // Bytes between the listed fields, such as 0 to 11 and 24 to 27, are not written here and stay
    // zero because the record starts zeroed.
    svq_flags = 12,
    svq_natural_distance = 16,
    svq_natural_on = 20,
    svq_temporal_scalability = 28,
    svq_media_key_on = 32,
    svq_access_key = 36,
    svq_accuracy = 292,
    svq_watermark_on = 300,
    svq_watermark_where = 304,
    svq_watermark_opacity = 308,
    svq_watermark_offset = 312,
    svq_faster = 588,
    svq_block_refresh_on = 592,
    svq_block_refresh_frames = 596,
    svq_key_frame_size = 600,
    svq_min_quality_on = 604,
    svq_min_quality = 608,
    svq_frame_drop = 612,
    svq_smoothing = 616,
    // One 4-byte field past the last offset: 616 + 4.
    svq_record_size = 620,
};

// The caller keeps at + 4 within the record; there is no bounds check.
void put_native(std::vector<uint8_t>& r, size_t at, uint32_t v) { memcpy(&r[at], &v, 4); }

uint32_t get_native(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void report_missing_feature(const char* feature)
{
    char pattern[256];
    // The resource text is used as a printf pattern, so it must hold one %s and no other
    // conversion. When it comes back empty, the built-in sentence is used.
    text_res_get_into(pattern, 23292, sizeof pattern);
    char text[320];
    snprintf(text, sizeof text, pattern[0] ? pattern : "%s is not installed on this system, so the job was not started.", feature);
    error_report_text(qt_err_no_codec, text);
}

}  // namespace

// The Sorenson Video compressor here is libavcodec's: it takes a quality per frame, so it
// stands as the professional edition, major version 2.
bool qt_svq1_is_pro() { return svq1_installed(); }
bool qt_svq3_is_pro() { return false; }
bool qt_mpg4_is_pro() { return false; }
// The 0 matters to qt_svq_settings_record: any version below 2 leaves the later fields of the
// record zero.
int16_t qt_svq1_major_version() { return svq1_installed() ? 2 : 0; }

int16_t qt_vcomp_cust_codecs()
{
    if (g_qt_vcompress.codec_type == tb_fourcc("SVQ1") && qt_svq1_is_pro())
        return qt_vcomp_custom_setup(settings_sel_process);
    return 0;
}

std::vector<uint8_t> qt_svq_settings_record(const settings_record& s, uint8_t sel, int16_t version)
{
    std::vector<uint8_t> r(svq_record_size, 0);
    const bool media_key = settings_option_is_on(sel, 6, 3) && s.video_encode_quicktime_sorenson_access_key[0] != 0;
    const bool watermark = version >= 2 && settings_option_is_on(sel, 6, 4) && s.handles[settings_h_sorenson_watermark];
    const bool block_refresh = settings_option_is_on(sel, 5, 11);
    // "2-pass VBR" plans every frame's size: a minimum quality would override the plan.
    const bool min_quality = settings_option_is_on(sel, 5, 12) && s.video_encode_quicktime_data_rate_mode != 4;
    // The flag bits for the key, watermark, block refresh and minimum quality come from the same
    // booleans as their separate "on" fields below, so the two must change together. Version 2
    // with none of them gives 0xBC | 0x36C200 = 0x36C2BC; block refresh makes it 0x37C2BC.
    uint32_t flags = 0xBC;
    if (media_key) flags |= 0x40;
    if (version >= 2) {
        flags |= 0x36C200;
        if (watermark) flags |= 0x1D00;
        if (block_refresh) flags |= 0x10000;
        if (min_quality) flags |= 0x80000;
    }
    put_native(r, svq_flags, flags);
    put_native(r, svq_natural_distance, uint32_t(int32_t(s.video_encode_keyframes_natural)));
    put_native(r, svq_natural_on, s.video_encode_keyframes_natural > 0 ? 1 : 0);
    // The record's value is one above the setting's: 1 is stored as 2 and 2 as 3. With the option
    // off, or for another setting, it stays 1.
    uint32_t scalability = 1;
    if (settings_option_is_on(sel, 6, 2)) {
        if (s.video_encode_quicktime_sorenson_temporal_scalability_on == 1) scalability = 2;
        if (s.video_encode_quicktime_sorenson_temporal_scalability_on == 2) scalability = 3;
    }
    put_native(r, svq_temporal_scalability, scalability);
    put_native(r, svq_media_key_on, media_key ? 1 : 0);
    const bool basic = settings_option_is_on(sel, 5, 15) && s.video_encode_quicktime_data_rate_mode == 1;
    // The setting's own accuracy counts only in data-rate mode 1 with its option on; otherwise the
    // fixed 17 is stored.
    put_native(r, svq_accuracy, basic ? s.video_encode_quicktime_sorenson_bit_rate_control_accuracy : 17);
    // An older version still gets the full 620 bytes, with the fields below left at zero.
    if (version < 2) return r;
    put_native(r, svq_watermark_on, watermark ? 1 : 0);
    // The setting counts positions from 1 and the record from 0, so 1 is stored as 0.
    put_native(r, svq_watermark_where, uint32_t(s.video_encode_quicktime_sorenson_watermark_where - 1));
    put_native(r, svq_watermark_opacity, uint32_t(int32_t(s.video_encode_quicktime_sorenson_watermark_opacity)));
    put_native(r, svq_watermark_offset, uint32_t(int32_t(s.video_encode_quicktime_sorenson_watermark_offset)));
    put_native(r, svq_faster, settings_option_is_on(sel, 6, 1) ? 1 : 0);
    put_native(r, svq_block_refresh_on, block_refresh ? 1 : 0);
    uint32_t frames_bits;
    // The four bytes go over unchanged; an assignment could convert the number instead.
    memcpy(&frames_bits, &s.video_encode_quicktime_sorenson_block_refresh_frames, 4);
    put_native(r, svq_block_refresh_frames, frames_bits);
    put_native(r, svq_key_frame_size, s.video_encode_keyframes_size);
    put_native(r, svq_min_quality_on, min_quality ? 1 : 0);
    put_native(r, svq_min_quality, s.video_encode_min_quality_value);
    put_native(r, svq_frame_drop, s.video_encode_quicktime_sorenson_options_frame_drop ? 1 : 0);
    put_native(r, svq_smoothing, settings_option_is_on(sel, 6, 5) ? 1 : 0);
    return r;
}

int16_t qt_svq_settings_apply(qt_image_sequence seq, const uint8_t* record, int32_t size)
{
    // 612 bytes are enough, since nothing after the minimum quality is read here.
    if (!record || size < int32_t(svq_min_quality + 4)) return -50;
    int32_t quality = 0;
    if (get_native(record + svq_min_quality_on) != 0) {
        // Percent becomes a scale of 1024, rounded down: 50 gives 512 and 33 gives 337. The
        // comparison is unsigned, so a negative number stored in the field reads as huge and is
        // held to 100.
        const uint32_t percent = std::min<uint32_t>(get_native(record + svq_min_quality), 100);
        quality = int32_t(percent * 1024 / 100);
    }
    // Called with 0 as well when the field is off, so the sequence is told there is no minimum.
    return qt_set_sequence_minimum_quality(seq, quality);
}

int16_t qt_vcomp_custom_setup(uint8_t selector)
{
    settings_record& s = settings_copy_by_selector(selector);
    const std::vector<uint8_t> record = qt_svq_settings_record(s, selector, qt_svq1_major_version());
    // The new handle is made and filled before the old one is disposed of, so a memory shortage
    // leaves the setting's record intact. From then on the setting holds the handle, and it stays
    // there even if applying the record fails.
    tb_handle kept = tb_new_handle(int32_t(record.size()));
    if (!kept) return -108;
    memcpy(*kept, record.data(), record.size());
    if (s.handles[settings_h_video_codec]) tb_dispose_handle(s.handles[settings_h_video_codec]);
    s.handles[settings_h_video_codec] = kept;
    qt_vcompress_rec& v = g_qt_vcompress;
    if (int16_t rc = qt_svq_settings_apply(v.sequence, record.data(), int32_t(record.size()))) return rc;
    const int16_t mode = s.video_encode_quicktime_data_rate_mode;
    // Reached only once the record has been applied; other modes leave size_source as it stands.
    if (mode >= 2 && mode <= 4) {
        v.size_source = true;
        v.size_data = 0;
    }
    return 0;
}

int16_t qt_svq_preflight()
{
    const settings_record& s = g_settings_process;
    if (s.video_encode_quicktime_codec_type != tb_fourcc("SVQ1")) return 0;
    // The option alone refuses the job, whether or not a watermark picture is held, while the
    // media key below must also be non-empty. The reason goes out through the report, and the
    // caller sees just -999.
    if (settings_option_is_on(settings_sel_process, 6, 4)) {
        report_missing_feature("The Sorenson Video watermark");
        return -999;
    }
    if (settings_option_is_on(settings_sel_process, 6, 3) && s.video_encode_quicktime_sorenson_access_key[0]) {
        report_missing_feature("The Sorenson Video media key");
        return -999;
    }
    return 0;
}

bool qdesign_is_pro(const settings_record&) { return false; }

int32_t qdesign_bitrate_at(const settings_record&, int16_t index)
{
    if (index < 0 || size_t(index) >= std::size(standard_rates)) return 0;
    return standard_rates[index] * 1000;
}

// Only exact rates match: 24000 gives 5, while 22000 gives 0, the same answer as for 8000.
int16_t qdesign_bitrate_index(const settings_record&, int32_t bits_per_second)
{
    for (size_t i = 0; i < std::size(standard_rates); ++i) {
        if (standard_rates[i] * 1000 == bits_per_second) return int16_t(i);
    }
    return 0;
}

void qdesign_clamp_bitrate(settings_record& setting)
{
    int32_t& rate = setting.audio_encode_data_rate_bits_per_second;
    // Limits the rate without moving it to a table entry: 50000 becomes 48000, but 30000 stays and
    // has no index of its own.
    rate = std::clamp<int32_t>(rate, 8000, 48000);
}

int16_t qdmc_set_param(uint8_t, settings_record&, bool) { return qt_err_no_codec; }

int16_t qdmc_get_param(settings_record& setting)
{
    tb_handle h = setting.handles[settings_h_sound_codec];
    if (!h || !*h) return -1;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    // 64 bits, so the sums and differences with 32-bit atom sizes in the walk cannot overflow.
    int64_t size = tb_get_handle_size(h);
    // Assumed until a 'frma' atom says otherwise, so that atom must come before the 'QDCP' atom
    // whose layout it decides.
    tb_ostype codec = tb_fourcc("QDM2");
    int64_t at = 0;
    while (at + 8 <= size) {
        uint32_t atom_size = get_be32(p + at);
        tb_ostype type = get_be32(p + at + 4);
        if (type == 0) return 0;
        // Besides guarding the reads, the lower limit keeps the walk moving: an atom of size 0
        // would be visited for ever.
        if (atom_size < 8 || atom_size > size - at) return -50;
        const uint8_t* d = p + at + 8;
        uint32_t n = atom_size - 8;
        if (type == tb_fourcc("frma") && n >= 4) {
            codec = get_be32(d);
        } else if (type == tb_fourcc("QDCA") && n >= 16) {
            setting.audio_encode_stereo_on = get_be32(d + 4) == 2;
            setting.audio_encode_sample_rate_hz = int32_t(get_be32(d + 8));
            setting.audio_encode_data_rate_bits_per_second = int32_t(get_be32(d + 12));
        } else if (type == tb_fourcc("QDCP") && codec == tb_fourcc("QDMC") && n >= 32) {
            // 'QDMC' parameters are little-endian floats, although the atom headers are
            // big-endian. Fractions are kept as whole percentages, so 0.5 becomes 50. The length
            // test of 32 covers the last read, at bytes 28 to 31.
            setting.audio_encode_quicktime_qdesign_music_attack_sensitivity = int32_t(get_le_float(d + 8) * 100);
            setting.audio_encode_quicktime_qdesign_music_spectral_emphasis = int16_t(get_le_float(d + 12) * 100);
            setting.audio_encode_quicktime_qdesign_music_spectral_spread = int16_t(get_le_float(d + 16) * 100);
            setting.audio_process_high_pass_limit = int32_t(get_le_float(d + 24));
            setting.audio_process_low_pass_limit = int32_t(get_le_float(d + 28));
        } else if (type == tb_fourcc("QDCP") && n >= 20) {
            // The 'QDM2' layout is big-endian and shorter: spread follows sensitivity directly,
            // and the emphasis and pass limits in the setting are left alone.
            setting.audio_encode_quicktime_qdesign_music_attack_sensitivity = int32_t(get_be_float(d + 8) * 100);
            setting.audio_encode_quicktime_qdesign_music_spectral_spread = int16_t(get_be_float(d + 12) * 100);
            setting.audio_encode_quicktime_qdesign_music_optimize_mode = int16_t(get_be32(d + 16) & 0xFFFF);
        }
        at += atom_size;
    }
    return 0;
}

bool qt_scodec_is_voxware(tb_ostype type)
{
    // Dropping the low byte removes the fourth character, so a whole family matches by its first
    // three.
    uint32_t head = type >> 8;
    return head == (tb_fourcc("VOX ") >> 8) || head == (tb_fourcc("VX0 ") >> 8);
}

void qt_voxware_defaults(tb_ostype type, settings_record& setting)
{
    if (!qt_scodec_is_voxware(type)) return;
    // The speech family runs at 8 kHz, the music family at 11.025 kHz; both are mono 16-bit.
    const bool music = (type >> 8) == (tb_fourcc("VX0 ") >> 8);
    setting.audio_encode_sample_rate_hz = music ? 11025 : 8000;
    setting.audio_encode_sample_depth_bits = 16;
    setting.audio_encode_stereo_on = 0;
    setting.audio_encode_data_rate_bits_per_second = music ? 8000 : 2400;
}

int16_t qt_purevoice_settings(const settings_record& setting, tb_handle* out)
{
    if (!out) return -50;
    // Four atoms: 12 + 8 + 12 + 8 bytes. Each put_be32 offset below depends on these sizes.
    constexpr int32_t size = 40;
    tb_handle h = tb_new_handle_clear(size);
    if (!h) return -108;
    uint8_t* p = reinterpret_cast<uint8_t*>(*h);
    const bool half = setting.audio_encode_quicktime_purevoice_mode == 1;
    put_be32(p, 12);
    put_be32(p + 4, tb_fourcc("frma"));
    put_be32(p + 8, tb_fourcc("Qclp"));
    put_be32(p + 12, 8);
    put_be32(p + 16, tb_fourcc("Qclp"));
    put_be32(p + 20, 12);
    put_be32(p + 24, half ? tb_fourcc("Hclp") : tb_fourcc("Fclp"));
    // The stream format applies to half rate only; full rate stores 0 whatever the setting says.
    put_be32(p + 28, half && setting.audio_encode_quicktime_purevoice_stream_format ? 1 : 0);
    // The terminator is a bare header with type 0, the same end mark on which qdmc_get_param
    // stops. The caller then owns the handle.
    put_be32(p + 32, 8);
    put_be32(p + 36, 0);
    *out = h;
    return 0;
}
