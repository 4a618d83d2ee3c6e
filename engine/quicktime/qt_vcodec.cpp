// The QuickTime video codec table over the layer's image compressors.
#include "engine/quicktime/qt_vcodec.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/quicktime/qt_codec_settings.h"
#include "engine/media_time.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/toolbox/tb_memory.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <cstring>

// Keeps a table of the installed image compressors, sorted by name, and answers questions about
// codecs from it. Start-up resets the shared state, fills the table, then builds the menu and the
// depth list, in that order because the later two read the table. A menu position is not a table
// index: `menu_index` maps the one to the other, so the menu has to be rebuilt after the table is.
// Lookups match on type and manufacturer through one rule, while the existence check before a job
// asks the platform layer directly. Label and refusal functions turn a codec type into text for
// error reports.
qt_vcodec_table_state g_qt_vcodecs;

namespace {

constexpr int16_t err_video_codec_missing = 2254;
constexpr int16_t err_preflight_codec = 2244;
constexpr tb_ostype maker_apple = tb_fourcc("appl");

bool g_open = false;

// A setting names a codec by type and manufacturer. Each type has one encoder here, so the
// codec's own manufacturer, Apple's (the usual one in settings) and none all name it.
bool maker_accepted(tb_ostype codec_maker, tb_ostype asked)
{
    // A manufacturer that is neither none, Apple's nor the codec's own is refused, unless the
    // codec itself names no manufacturer.
    return asked == 0 || codec_maker == 0 || asked == codec_maker || asked == maker_apple;
}

// Starts from QuickTime only and adjusts by type: 'cvid' ends with all three flags, 'MP42' and
// 'MP43' with ASF alone. 'SICE', and 'G723' made by 'VIVO', end with none, so they stay in the
// table but drop out of the menus filtered by format.
void availability(qt_vcodec_record& r)
{
    r.for_avi = false;
    r.for_asf = false;
    r.for_quicktime = true;
    tb_ostype t = r.codec_type;
    if (t == tb_fourcc("cvid")) {
        r.for_avi = r.for_asf = true;
    } else if (t == tb_fourcc("MP42") || t == tb_fourcc("MP43")) {
        r.for_asf = true;
        r.for_quicktime = false;
    } else if (t == tb_fourcc("IV32") || t == tb_fourcc("IV41") || t == tb_fourcc("IV50") || t == tb_fourcc("IV51") ||
               t == tb_fourcc("TM20") || t == tb_fourcc("TM2X") || t == tb_fourcc("raw ")) {
        r.for_avi = true;
    } else if (t == tb_fourcc("SICE") || (t == tb_fourcc("G723") && r.codec_maker == tb_fourcc("VIVO"))) {
        r.for_quicktime = false;
    }
}

// Reports a codec missing from the table once per setting name.
void report_missing()
{
    // Only the last reported name is kept, so misses that alternate between two settings are
    // reported again at each change.
    std::string name = settings_current_name;
    if (name != g_qt_vcodecs.reported_setting) {
        g_qt_vcodecs.reported_setting = name;
        error_report(-1, err_video_codec_missing);
    }
}

// Codes above 32 are grey depths, 32 plus the bits: 34 is 2 bits, 4 greys, and 40 is 8 bits, 256
// greys.
const char* depth_name(int16_t code)
{
    switch (code) {
    case 1: return "Black & White";
    case 2: return "4 Colors";
    case 4: return "16 Colors";
    case 8: return "256 Colors";
    case 16: return "Thousands of Colors";
    case 24: return "Millions of Colors";
    case 32: return "Millions of Colors+";
    case 33: return "Black & White";
    case 34: return "4 Grays";
    case 36: return "16 Grays";
    case 40: return "256 Grays";
    default: return "-";
    }
}

}  // namespace

int16_t qt_vcodec_build_table()
{
    // Clearing the records makes the indices held in `menu_index` stale until the menu is built
    // again.
    g_qt_vcodecs.records.clear();
    for (const qt_image_codec_entry& e : qt_image_codec_table()) {
        if (!e.installed) continue;
        // The last three flags are placeholders; `availability` sets them from the type and maker,
        // so those two fields must be filled first.
        qt_vcodec_record r{e.type, e.maker, e.name, e.temporal, e.depths, false, false, true};
        availability(r);
        g_qt_vcodecs.records.push_back(r);
    }
    if (g_qt_vcodecs.records.empty()) return -1;
    // Stable, so codecs with equal names keep the layer's order and a search from the front finds
    // the same one each time.
    std::stable_sort(g_qt_vcodecs.records.begin(), g_qt_vcodecs.records.end(),
                     [](const qt_vcodec_record& a, const qt_vcodec_record& b) { return a.name < b.name; });
    return 0;
}

int16_t qt_codecs_init()
{
    // A fresh state also forgets the last reported setting, so a codec still missing is reported
    // again.
    g_qt_vcodecs = qt_vcodec_table_state{};
    qt_vcodec_build_table();
    qt_vcodec_build_menu(0, nullptr, nullptr);
    qt_vcodec_depth_list(tb_fourcc("NONE"), 0, 0);
    return 0;
}

void qt_codecs_dispose() { g_qt_vcodecs = qt_vcodec_table_state{}; }

int16_t qt_codec_exists(tb_ostype component_type, tb_ostype subtype, tb_ostype maker)
{
    // Asks the layer's own list instead of the table, so the answer does not depend on
    // `qt_codecs_init` having run.
    if (component_type != tb_fourcc("imco")) return -1;
    const qt_image_codec_entry* e = qt_find_image_codec(subtype);
    return e && e->installed && maker_accepted(e->maker, maker) ? int16_t(0) : int16_t(-1);
}

int16_t qt_vcodec_open(tb_ostype component_type, tb_ostype subtype, tb_ostype maker)
{
    if (qt_codec_exists(component_type, subtype, maker) != 0) return -1;
    g_open = true;
    return 0;
}

void qt_vcodec_close() { g_open = false; }

int16_t qt_codecs_video_get_info(int16_t index)
{
    return index >= 0 && size_t(index) < g_qt_vcodecs.records.size() ? int16_t(0) : int16_t(-1);
}

int16_t qt_vcodec_find(tb_ostype type, tb_ostype maker)
{
    // The result is a table index; `qt_vcodec_menu_index` gives the position in the menu instead.
    // The first match wins, and a miss is reported before -1 is returned.
    const auto& r = g_qt_vcodecs.records;
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i].codec_type == type && maker_accepted(r[i].codec_maker, maker)) {
            return int16_t(i);
        }
    }
    report_missing();
    return -1;
}

int16_t qt_vcodec_build_menu(int16_t item, const char* wanted, int16_t* wanted_position)
{
    (void)item;
    g_qt_vcodecs.menu_index.clear();
    g_qt_vcodecs.menu_names.clear();
    uint8_t format = g_settings_current.output_format;
    const auto& r = g_qt_vcodecs.records;
    for (size_t i = 0; i < r.size(); ++i) {
        // Format 1 keeps the QuickTime codecs, 8 the ASF ones and 9 the AVI ones; other formats
        // keep the whole table. With format 9 and a table whose middle record of three is not for
        // AVI, `menu_index` becomes {0, 2} and the third record sits at position 1.
        bool keep = format == 1 ? r[i].for_quicktime : format == 8 ? r[i].for_asf : format == 9 ? r[i].for_avi : true;
        if (!keep) continue;
        // The match is on the full name, since the menu's copy is cut to 32 characters. Without a
        // match `wanted_position` is left untouched, so the caller must give it a starting value.
        if (wanted && wanted_position && r[i].name == wanted) {
            *wanted_position = int16_t(g_qt_vcodecs.menu_names.size());
        }
        g_qt_vcodecs.menu_names.push_back(r[i].name.substr(0, 32));
        g_qt_vcodecs.menu_index.push_back(int16_t(i));
    }
    return 0;
}

// Searches the menu only: a codec that is in the table but filtered out for the output format
// counts as missing and is reported too.
int16_t qt_vcodec_menu_index(tb_ostype type, tb_ostype maker)
{
    for (size_t p = 0; p < g_qt_vcodecs.menu_index.size(); ++p) {
        const qt_vcodec_record& r = g_qt_vcodecs.records[size_t(g_qt_vcodecs.menu_index[p])];
        if (r.codec_type == type && maker_accepted(r.codec_maker, maker)) return int16_t(p);
    }
    report_missing();
    return -1;
}

int16_t qt_vcodec_index_at(int16_t position)
{
    if (position < 0 || size_t(position) >= g_qt_vcodecs.menu_index.size()) return -1;
    return g_qt_vcodecs.menu_index[size_t(position)];
}

tb_ostype qt_vcodec_type_at(int16_t position)
{
    int16_t i = qt_vcodec_index_at(position);
    // A position outside the menu gives -1 converted to the code type, not 0, because 0 as a
    // manufacturer means any.
    return i < 0 ? tb_ostype(-1) : g_qt_vcodecs.records[size_t(i)].codec_type;
}

tb_ostype qt_vcodec_maker_at(int16_t position)
{
    int16_t i = qt_vcodec_index_at(position);
    return i < 0 ? tb_ostype(-1) : g_qt_vcodecs.records[size_t(i)].codec_maker;
}

int16_t qt_vcodec_depth_list(tb_ostype type, tb_ostype maker, int16_t item)
{
    (void)item;
    // Cleared before the search, so an unknown codec leaves both lists empty and the current depth
    // as it was.
    g_qt_vcodecs.depth_codes.clear();
    g_qt_vcodecs.depth_names.clear();
    const auto& r = g_qt_vcodecs.records;
    auto found = std::find_if(r.begin(), r.end(), [&](const qt_vcodec_record& c) {
        return c.codec_type == type && maker_accepted(c.codec_maker, maker);
    });
    if (found == r.end()) return 0;
    // Colour depths only: none of the compressors here stores grey pictures of its own.
    for (int16_t depth : {1, 2, 4, 8, 16, 24, 32}) {
        // Depth 1 is bit 0 and depth 32 is bit 31, hence the unsigned shift.
        if (found->depths & (uint32_t(1) << (depth - 1))) {
            g_qt_vcodecs.depth_codes.push_back(depth);
            g_qt_vcodecs.depth_names.push_back(depth_name(depth));
        }
    }
    const auto& codes = g_qt_vcodecs.depth_codes;
    int16_t& current = g_settings_current.video_encode_depth_value;
    // Building the list can change the current setting: a depth the codec lacks becomes its
    // deepest one, as the codes run upwards. With 8 and 24 on offer, 16 becomes 24.
    if (!codes.empty() && std::find(codes.begin(), codes.end(), current) == codes.end()) current = codes.back();
    return 0;
}

bool qt_vcodec_does_temporal(tb_ostype type, tb_ostype maker)
{
    if (type == tb_fourcc("UCOD")) return true;
    for (const qt_vcodec_record& r : g_qt_vcodecs.records) {
        if (r.codec_type == type && maker_accepted(r.codec_maker, maker)) return r.temporal;
    }
    // A codec outside the table is still answered from the layer's entry, whether or not it is
    // installed.
    const qt_image_codec_entry* e = qt_find_image_codec(type);
    return e && e->temporal;
}

// None of the compressors here limits its own data rate.
bool qt_vcodec_rate_constrains(tb_ostype type, tb_ostype) { return type == tb_fourcc("UCOD"); }

// Quality reaches the quantiser of the JPEG, H.26x and Sorenson compressors only.
bool qt_vcodec_supports_spatial_quality(tb_ostype type)
{
    return type == tb_fourcc("jpeg") || type == tb_fourcc("h261") || type == tb_fourcc("h263") ||
           type == tb_fourcc("SVQ1");
}

bool qt_vcodec_supports_temporal_quality(tb_ostype type, tb_ostype maker)
{
    // These types are refused before the general test, which would otherwise answer true for
    // 'UCOD'.
    if (type == tb_fourcc("AVRn") || type == tb_fourcc("IV32") || type == tb_fourcc("MP42") || type == tb_fourcc("UCOD")) {
        return false;
    }
    return qt_vcodec_does_temporal(type, maker);
}

bool qt_vcodec_query(tb_ostype type, tb_ostype maker, int16_t question)
{
    // Questions 2 to 4 ask for the editions that take per-frame size targets.
    const bool edition = (type == tb_fourcc("SVQ1") && qt_svq1_is_pro()) ||
                         (type == tb_fourcc("SVQ3") && qt_svq3_is_pro()) ||
                         (type == tb_fourcc("MPG4") && qt_mpg4_is_pro());
    // The question numbers double as data-rate modes: the preflight passes the job's mode here to
    // learn whether the codec can run it.
    switch (question) {
    case 1: return qt_vcodec_rate_constrains(type, maker);
    case 2:
    case 3:
    case 4: return edition;
    case 5: return qt_vcodec_rate_constrains(type, maker) || edition;
    default: return false;
    }
}

bool qt_vcodec_has_settings_dialog(tb_ostype) { return false; }

int16_t qt_vcodec_get_compression_time(settings_record& setting)
{
    const auto& r = g_qt_vcodecs.records;
    const tb_ostype type = setting.video_encode_quicktime_codec_type;
    const tb_ostype maker = setting.video_encode_quicktime_codec_manufacturer;
    const bool found = std::any_of(r.begin(), r.end(), [&](const qt_vcodec_record& c) {
        return c.codec_type == type && maker_accepted(c.codec_maker, maker);
    });
    return found ? 0 : -1;
}

bool qt_vcodec_map_msmpeg4(settings_record& setting, int16_t kind)
{
    // Reverses the four bytes: 'MP42', 0x4D503432, becomes 0x3234504D.
    auto swapped = [](tb_ostype t) { return (t >> 24) | ((t >> 8) & 0xFF00) | ((t << 8) & 0xFF0000) | (t << 24); };
    const tb_ostype type = setting.video_encode_quicktime_codec_type;
    bool msmpeg4 = false;
    for (tb_ostype code : {tb_fourcc("MP42"), tb_fourcc("MP43")})
        msmpeg4 = msmpeg4 || type == code || type == swapped(code);
    if (kind != 1 || !msmpeg4)
        return false;
    const tb_ostype svq1 = tb_fourcc("SVQ1");
    // Looks in the menu, not the table, so the menu must already be built for the output format in
    // question.
    const bool offered = std::any_of(g_qt_vcodecs.menu_index.begin(), g_qt_vcodecs.menu_index.end(), [&](int16_t i) {
        return g_qt_vcodecs.records[size_t(i)].codec_type == svq1;
    });
    if (!offered)
        return false;
    setting.video_encode_quicktime_codec_type = svq1;
    setting.video_encode_quicktime_codec_manufacturer = tb_fourcc("SVis");
    // The handle holds options of the old compressor. The sequence start hands this handle to the
    // Sorenson compressor for 'SVQ1', so it must not survive the switch.
    if (setting.handles[settings_h_video_codec]) {
        tb_dispose_handle(setting.handles[settings_h_video_codec]);
        setting.handles[settings_h_video_codec] = nullptr;
    }
    qt_vcodec_get_compression_time(setting);
    return true;
}

std::string qt_codec_label(tb_ostype kind, tb_ostype type)
{
    // The first character is the highest byte; the final 0 ends the string.
    const char code[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
    const char* name = nullptr;
    if (kind == tb_fourcc("imco")) {
        // Kinds other than 'imco' are looked up as sound codecs. An unknown type leaves `name`
        // null and the label is the quoted code alone.
        if (const qt_image_codec_entry* e = qt_find_image_codec(type)) name = e->name;
    } else if (const qt_sound_codec_entry* e = qt_find_sound_codec(type)) {
        name = e->name;
    }
    std::string quoted = std::string("'") + code + "'";
    return name ? std::string(name) + " (" + quoted + ")" : quoted;
}

std::string qt_codec_refusal(const std::string& text, tb_ostype kind, tb_ostype type)
{
    std::string out = text;
    // Drops one full stop so that the codec follows inside the sentence; the empty test must come
    // first, as `back()` needs a character.
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out + ": " + qt_codec_label(kind, type) + ".";
}

void qt_report_codec_refusal(int16_t code, int16_t text_id, tb_ostype kind, tb_ostype type)
{
    char text[256];
    text_res_load_kind(tb_fourcc("ERRs"), text_id, text, sizeof text);
    error_report_text(code, qt_codec_refusal(text, kind, type).c_str());
}

int16_t qt_cdcs_vid_preflight(int32_t* memory)
{
    *memory = 0;
    // The source duration is divided by this scale below.
    if (g_time.src_scale <= 0) return -1;
    settings_record& s = g_settings_process;
    const settings_record& cur = g_settings_current;
    int32_t w = cur.video_encode_image_size_width;
    int32_t h = cur.video_encode_image_size_height;
    double fps = cur.video_encode_frame_rate_value / 10000.0;
    // Whole seconds, the fraction dropped. The estimate is 16 bytes a frame with five spare
    // frames, plus 20 bytes a pixel: 10 s at 15 frames a second and 320 x 240 give 2480 + 1536000
    // = 1538480.
    int32_t seconds = g_time.src_duration / g_time.src_scale;
    *memory = int32_t((5 + seconds * fps) * 16) + 12 * w * h + 8 * w * h;
    tb_ostype type = s.video_encode_quicktime_codec_type;
    if (qt_codec_exists(tb_fourcc("imco"), type, s.video_encode_quicktime_codec_manufacturer) != 0) {
        qt_report_codec_refusal(qt_err_no_codec, err_preflight_codec, tb_fourcc("imco"), type);
        // The refusal has been reported already; the memory estimate stays filled in.
        return -999;
    }
    // These three have editions with and without size targets, so modes 2 to 4 fall back to 1 when
    // the installed edition lacks them.
    if ((type == tb_fourcc("SVQ1") || type == tb_fourcc("SVQ3") || type == tb_fourcc("MPG4")) &&
        !qt_vcodec_query(type, s.video_encode_quicktime_codec_manufacturer, s.video_encode_quicktime_data_rate_mode)) {
        s.video_encode_quicktime_data_rate_mode = 1;
    }
    return 0;
}
