/*
 * Holds the list of codecs the engine offers and answers questions about it, from popup names to
 * the preflight of a job. real_fill_codec_tables reads the list once at init, and the lookups
 * search it by code and flavor, finding nothing while the module is unavailable.
 * real_calc_datarate refuses a job the engine cannot write, then calls comp_RM_audio_format, which
 * sets the job's sound format from the chosen codecs. The index lookups answer 0 for an unknown
 * codec as well as for the first entry, so callers that must tell them apart ask the "listed"
 * functions first.
 */
#include "engine/real/real_tables.h"

#include "base/error_hook.h"
#include "engine/process_state.h"
#include "engine/real/real_out.h"
#include "platform/realmedia/rm_engine.h"
#include "settings/settings_record.h"
#include "video/video_sizes.h"

#include <cstdio>
#include <cstring>

real_codec_tables g_real_tables;

namespace {

// The first match wins; -1 means none.
template <typename Entry>
int16_t find_in(const std::vector<Entry>& table, uint32_t code, uint32_t flavor)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (real_codec_id_equal(table[i].id, real_codec_id{code, flavor}))
            return int16_t(i);
    return -1;
}

// out needs room for 32 bytes and is left empty when the codec is not found.
template <typename Entry>
int16_t name_of(const std::vector<Entry>& table, uint32_t code, uint32_t flavor, char* out)
{
    out[0] = '\0';
    const int16_t at = real_is_available() ? find_in(table, code, flavor) : int16_t(-1);
    if (at < 0)
        return -1;
    std::snprintf(out, 32, "%s", table[size_t(at)].name);
    return 0;
}

bool video_stream_on(const settings_record& s, int n) { return s.option_is_on(5, uint8_t(22 + n)); }
// Streams 1 to 8 sit at items 10 to 17 of group 8, apart from the video options in group 5.
bool audio_stream_on(const settings_record& s, int n) { return s.option_is_on(8, uint8_t(9 + n)); }

// Reads the highest byte first: 0x52563130 gives "RV10". A byte outside printable ASCII becomes a
// question mark.
std::string fourcc_text(uint32_t code)
{
    std::string t;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        t += c >= 32 && c < 127 ? c : '?';
    }
    return t;
}

int16_t refuse(const std::string& text)
{
    error_report_text(-1, text.c_str());
    return error_code_silent;
}

// The chosen audiences (streams whose video option is on), as stream numbers 1-8.
std::vector<int> chosen_streams(const settings_record& s)
{
    std::vector<int> out;
    for (int n = 1; n <= 8; ++n)
        if (video_stream_on(s, n))
            out.push_back(n);
    return out;
}

}  // namespace

// Asks for codecs by rising index until the engine refuses one or the table is full, so table
// positions equal engine indexes.
int16_t real_fill_codec_tables(rm_build_engine& engine)
{
    real_free_codec_tables();
    rm_codec_info info;
    for (int32_t i = 0; int32_t(g_real_tables.audio.size()) < real_audio_table_capacity; ++i) {
        if (engine.audio_codec(i, &info) != rm_ok)
            break;
        real_audio_codec_entry e;
        // Audio codes are stored as rm_engine_order returns them, video codes unchanged. Lookups
        // must use the stored form.
        e.id = {rm_engine_order(info.code), info.flavor};
        std::memcpy(e.name, info.name, sizeof e.name);
        e.name[sizeof e.name - 1] = '\0';
        e.min_compatibility = info.min_compatibility;
        e.bit_rate = info.bit_rate;
        e.channels = info.channels;
        e.sample_rate = info.sample_rate;
        g_real_tables.audio.push_back(e);
    }
    for (int32_t i = 0; int32_t(g_real_tables.video.size()) < real_video_table_capacity; ++i) {
        if (engine.video_codec(i, &info) != rm_ok)
            break;
        real_video_codec_entry e;
        e.id = {info.code, info.flavor};
        std::memcpy(e.name, info.name, sizeof e.name);
        e.name[sizeof e.name - 1] = '\0';
        // At least 1, because real_calc_datarate takes the picture size modulo this value.
        e.size_multiple = info.size_multiple > 0 ? info.size_multiple : 1;
        g_real_tables.video.push_back(e);
        // Added in step with the table, so a position in the popup is also a table index.
        g_real_tables.video_names.emplace_back(e.name);
    }
    return 0;
}

void real_free_codec_tables()
{
    g_real_tables = real_codec_tables{};
}

// 0 is also the answer for an unknown codec or an empty table, so the result alone does not prove
// an entry exists.
int16_t real_find_audio_codec(uint32_t code, uint32_t flavor)
{
    const int16_t at = real_is_available() ? find_in(g_real_tables.audio, code, flavor) : int16_t(-1);
    return at < 0 ? 0 : at;
}

int16_t real_codec_list_index(uint32_t code, uint32_t flavor)
{
    const int16_t at = real_is_available() ? find_in(g_real_tables.video, code, flavor) : int16_t(-1);
    return at < 0 ? 0 : at;
}

bool real_audio_codec_listed(uint32_t code, uint32_t flavor)
{
    return real_is_available() && find_in(g_real_tables.audio, code, flavor) >= 0;
}

bool real_video_codec_listed(uint32_t code, uint32_t flavor)
{
    return real_is_available() && find_in(g_real_tables.video, code, flavor) >= 0;
}

int16_t real_lookup_audio_codec_name(uint32_t code, uint32_t flavor, char* out)
{
    return name_of(g_real_tables.audio, code, flavor, out);
}

int16_t real_lookup_video_codec_name(uint32_t code, uint32_t flavor, char* out)
{
    return name_of(g_real_tables.video, code, flavor, out);
}

// Searches audio codecs only, by exact name. On a miss out is left untouched.
int16_t real_codec_id_by_name(const char* name, real_codec_id* out)
{
    for (const real_audio_codec_entry& e : g_real_tables.audio)
        if (std::strcmp(e.name, name) == 0) {
            *out = e.id;
            return 0;
        }
    return -1;
}

// An unknown codec takes the format of the first entry, through the fallback of
// real_find_audio_codec; -1 comes only when the module is unavailable or the table is empty. The
// rate keeps its low 16 bits, so 44100 comes back as -21436 and the caller must read it as
// unsigned.
int16_t real_audio_codec_format(uint32_t code, uint32_t flavor, int16_t* bits, uint8_t* stereo, int16_t* rate)
{
    const size_t at = size_t(real_find_audio_codec(code, flavor));
    if (!real_is_available() || at >= g_real_tables.audio.size())
        return -1;
    const real_audio_codec_entry& e = g_real_tables.audio[at];
    *bits = 16;
    *stereo = e.channels == 2;
    *rate = int16_t(e.sample_rate & 0xFFFF);
    return 0;
}

// A limit of -1 means no limit. With a compatibility limit of 5, a codec that needs 6 is left out.
std::vector<std::string> real_list_codecs(int32_t compatibility_limit, int32_t bit_rate_limit)
{
    std::vector<std::string> names;
    for (const real_audio_codec_entry& e : g_real_tables.audio) {
        const bool compatible = compatibility_limit == -1 || e.min_compatibility <= uint32_t(compatibility_limit);
        const bool rate_fits = bit_rate_limit == -1 || e.bit_rate <= uint32_t(bit_rate_limit);
        if (compatible && rate_fits)
            names.emplace_back(e.name);
    }
    return names;
}

std::vector<std::string> real_fill_video_codec_popup()
{
    return real_is_available() ? g_real_tables.video_names : std::vector<std::string>{};
}

int16_t real_codec_list_count()
{
    return int16_t(real_fill_video_codec_popup().size());
}

// Index 0 to 7 gives items 23 to 30, the video stream options; an index out of range gives 24, the
// item of index 1.
int16_t real_audience_item_a(int16_t index)
{
    return index >= 0 && index < 8 ? int16_t(23 + index) : 24;
}

// The same for the audio stream options: items 10 to 17, or 11 when out of range.
int16_t real_audience_item_b(int16_t index)
{
    return index >= 0 && index < 8 ? int16_t(10 + index) : 11;
}

// number counts from 1, so 3 gives 34; a number out of range gives 20.
int32_t real_connection_video_kbps(int16_t number)
{
    static constexpr int32_t kbps[8] = {12, 31, 34, 58, 68, 236, 404, 904};
    return number >= 1 && number <= 8 ? kbps[number - 1] : 20;
}

// The answer counts from 0, and 0 also comes back when no audio stream is on.
int16_t real_first_audience(const settings_record& setting)
{
    for (int16_t i = 0; i < 8; ++i)
        if (audio_stream_on(setting, i + 1))
            return i;
    return 0;
}

bool real_is_multi_rate(uint8_t selector)
{
    const settings_record& s = settings_copy_by_selector(selector);
    if (s.output_real_compatibility_version < 5)
        return false;
    int audio = 0, video = 0;
    for (int n = 1; n <= 8; ++n) {
        audio += audio_stream_on(s, n);
        video += video_stream_on(s, n);
    }
    // Sound and pictures are counted apart: one stream of each is still a single rate, while two
    // of either kind make it multi-rate.
    return audio >= 2 || video >= 2;
}

// Makes the start of a refusal sentence. A known code reads "RealVideo 4.0 (RV40)", an unknown one
// is quoted by its four characters. The flavor is added only when the engine lists the code, as
// then the flavor is what does not match.
std::string real_codec_display_name(bool video, uint32_t code, uint32_t flavor)
{
    struct known {
        const char* code;
        const char* name;
    };
    static constexpr known names[] = {
        {"RV10", "RealVideo 1.0"}, {"RV20", "RealVideo 2.0"}, {"RV30", "RealVideo 3.0"},
        {"RV40", "RealVideo 4.0"}, {"lpcJ", "RealAudio 1.0 14.4"}, {"28_8", "RealAudio 2.0 28.8"},
        {"cook", "RealAudio G2"}, {"sipr", "RealAudio Voice"}, {"atrc", "ATRAC3"},
        {"dnet", "AC-3"}, {"raac", "RealAudio AAC"},
    };
    const std::string four = fourcc_text(code);
    std::string text = std::string(video ? "The video codec '" : "The audio codec '") + four + "'";
    for (const known& k : names)
        if (four == k.code)
            text = std::string(k.name) + " (" + four + ")";
    // A codec the engine lists under other flavors is refused for its flavor.
    bool code_listed = false;
    if (video)
        for (const real_video_codec_entry& e : g_real_tables.video)
            code_listed = code_listed || e.id.code == code;
    else
        for (const real_audio_codec_entry& e : g_real_tables.audio)
            code_listed = code_listed || e.id.code == code;
    if (code_listed)
        text += " flavor " + std::to_string(flavor);
    return text;
}

int16_t real_video_datarate(int32_t* rate)
{
    *rate = 0;
    return real_is_available() ? 0 : -1;
}

// Writes one sound format into the job that covers all its audio streams: the highest sample rate
// among them, and stereo if one of them is stereo. A 22050 Hz mono codec and a 44100 Hz stereo one
// give 44100 Hz stereo. With no usable stream it stays at 6000 Hz mono.
int16_t comp_RM_audio_format(int32_t* rate)
{
    *rate = 0;
    if (!real_is_available())
        return -1;
    settings_record& job = g_settings_process;
    job.audio_encode_sample_depth_bits = 16;
    job.audio_encode_stereo_on = 0;
    job.audio_encode_sample_rate_hz = 6000;
    for (int n = 1; n <= 8; ++n) {
        if (!audio_stream_on(job, n))
            continue;
        const settings_real_stream& s = job.audio_encode_real_surestream[n - 1];
        int16_t bits = 0, codec_rate = 0;
        uint8_t stereo = 0;
        if (real_audio_codec_format(s.codec, s.flavor, &bits, &stereo, &codec_rate) != 0)
            continue;
        if (stereo)
            job.audio_encode_stereo_on = 1;
        // The cast to unsigned brings back rates above 32767, which are negative in codec_rate.
        if (uint16_t(codec_rate) > uint32_t(job.audio_encode_sample_rate_hz))
            job.audio_encode_sample_rate_hz = uint16_t(codec_rate);
    }
    return 0;
}

// Gives a figure only when exactly one audience is chosen and its sound codec is listed; otherwise
// 0. A codec of 32041 bits per second gives 4005 bytes.
int32_t real_audio_bytes_per_second(const settings_record& s)
{
    if (!real_is_available())
        return 0;
    const std::vector<int> streams = chosen_streams(s);
    if (streams.size() != 1)
        return 0;
    const settings_real_stream& a = s.audio_encode_real_surestream[streams[0] - 1];
    if (!real_audio_codec_listed(a.codec, a.flavor))
        return 0;
    return int32_t(g_real_tables.audio[size_t(real_find_audio_codec(a.codec, a.flavor))].bit_rate / 8);
}

// Each refusal is reported here and returns the silent code. The checks follow their needs: one
// audience first, since its number picks the codecs, then the codecs, since the picture codec sets
// the size rule. Both parts added at the end are 0, so the rate stays 0; comp_RM_audio_format is
// needed for the format it writes into the job.
int16_t real_calc_datarate(int32_t* rate)
{
    *rate = 0;
    if (!real_is_available()) {
        error_report(-1, 1803);
        return error_code_silent;
    }
    settings_record& job = g_settings_process;
    job.video_encode_depth_value = 32;
    // What this build's engine cannot write is refused here, before any file is made: it
    // writes one target audience with the codecs it lists, at the sizes they take.
    const std::vector<int> streams = chosen_streams(job);
    if (streams.empty())
        return refuse("The RealMedia setting chooses no target audience.");
    if (streams.size() > 1)
        return refuse("The RealMedia engine of this build writes one target audience; the setting chooses " +
                      std::to_string(streams.size()) + ".");
    // Exactly one stream is left at this point. It is chosen by its video option, even for a job
    // with sound alone.
    const int n = streams[0];
    bool audio = false, video = false;
    real_output_streams(&audio, &video);
    if (audio) {
        const settings_real_stream& a = job.audio_encode_real_surestream[n - 1];
        if (!real_audio_codec_listed(a.codec, a.flavor))
            return refuse(real_codec_display_name(false, a.codec, a.flavor) + " is not installed.");
    }
    if (video) {
        const settings_real_stream& v = job.video_encode_real_surestream[n - 1];
        if (!real_video_codec_listed(v.codec, v.flavor))
            return refuse(real_codec_display_name(true, v.codec, v.flavor) + " is not installed.");
        // The index is reliable here because the codec was found listed just above.
        const real_video_codec_entry& e = g_real_tables.video[size_t(real_codec_list_index(v.codec, v.flavor))];
        const video_size size = video_get_output_size(job);
        // With a multiple of 16, 320 x 240 passes, while 320 x 180 is refused because 180 leaves
        // 4.
        if (size.width <= 0 || size.height <= 0 || size.width % e.size_multiple != 0 ||
            size.height % e.size_multiple != 0) {
            char text[200];
            std::snprintf(text, sizeof text, "%s takes a picture whose width and height are multiples of %d; %d x %d is not.",
                          e.name, int(e.size_multiple), int(size.width), int(size.height));
            return refuse(text);
        }
        if (job.video_encode_real_surestream_max_fps[n - 1] == 0)
            return refuse("The RealMedia target audience has no frame rate.");
    }
    int32_t part = 0;
    if (int16_t e = real_video_datarate(&part))
        return e;
    *rate += part;
    if (int16_t e = comp_RM_audio_format(&part))
        return e;
    *rate += part;
    return 0;
}
