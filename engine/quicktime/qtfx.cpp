/*
 * Keeps four effect slots in step with the parameter containers held by the job setting, and turns
 * them into effect tracks in an output movie. The table of installed effects has to be built
 * first, because describing a slot needs it. For a wanted slot the type is read from its
 * container, the component is looked up for name, manufacturer and sources, and a track is added
 * whose single sample is the container itself. Preflight reads the containers directly and checks
 * them against the same table without touching the slots.
 */
#include "engine/quicktime/qtfx.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "platform/quicktime/qt_atoms.h"
#include "platform/quicktime/qt_effects.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_types.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

std::array<qtfx_slot, 4> g_qtfx_slots;

namespace {

constexpr tb_ostype apple = tb_fourcc("appl");
// Atom types of input maps: two-character codes held in the low bytes.
constexpr tb_ostype modifier_input = 0x0000696E;  // 'in'
constexpr tb_ostype modifier_type = 0x00007479;   // 'ty'
constexpr tb_ostype data_source_type = tb_fourcc("dtst");

// One row per component, in the order of the component list.
std::vector<qtfx_effect_entry> g_effects;
// Tells a table that was built but has no rows from one not built yet; slots can be described only
// while this is true.
bool g_table_built = false;

// Apple's effects by the number of sources they take.
constexpr tb_ostype apple_generators[] = {tb_fourcc("clou"), tb_fourcc("fire"), tb_fourcc("ripl")};
constexpr tb_ostype apple_filters[] = {tb_fourcc("blur"), tb_fourcc("brco"), tb_fourcc("edge"), tb_fourcc("embs"),
                                       tb_fourcc("fmns"), tb_fourcc("gain"), tb_fourcc("genk"), tb_fourcc("hslb"),
                                       tb_fourcc("lens"), tb_fourcc("rgbb"), tb_fourcc("shrp"), tb_fourcc("solr"),
                                       tb_fourcc("sync"), tb_fourcc("tint")};
constexpr tb_ostype apple_transitions[] = {tb_fourcc("blnd"), tb_fourcc("ckey"), tb_fourcc("dslv"), tb_fourcc("matt"),
                                           tb_fourcc("mplo"), tb_fourcc("push"), tb_fourcc("slid"), tb_fourcc("smp2"),
                                           tb_fourcc("smp3"), tb_fourcc("smp4"), tb_fourcc("smpt"), tb_fourcc("xplo"),
                                           tb_fourcc("zoom")};

template <size_t N>
bool listed(const tb_ostype (&list)[N], tb_ostype type)
{
    return std::find(std::begin(list), std::end(list), type) != std::end(list);
}

// The 4-character code of a type as text: 'blur'.
std::string code_text(uint32_t type)
{
    char text[7] = {'\'', char(type >> 24), char(type >> 16), char(type >> 8), char(type), '\'', 0};
    for (int i = 1; i < 5; ++i)
        if (text[i] < 0x20 || text[i] > 0x7E) text[i] = '?';
    return text;
}

// The last root child of the type whose data holds at least 4 bytes, read big-endian; the
// container is checked first, shorter atoms are passed over.
int16_t last_root_value(tb_handle container, tb_ostype wanted, bool* found, uint32_t* value)
{
    *found = false;
    if (!container || !*container) return -50;
    if (int16_t rc = qt_check_atom_container(container)) return rc;
    qt_atom atom = 0;
    // Atom 0 asks for the first child, and each call then moves on from the atom it returned.
    // There is no break on a match, so a later match replaces an earlier one.
    while (qt_next_child_any_type(container, qt_atom_root, atom, &atom) == 0 && atom != 0) {
        qt_atom_type type = 0;
        if (qt_get_atom_type_and_id(container, atom, &type, nullptr) != 0 || type != wanted) continue;
        int32_t size = 0;
        uint8_t* data = nullptr;
        // The size test keeps the 4-byte read inside the atom. With a 4-byte match followed by a
        // 2-byte one, the value of the first stays.
        if (qt_get_atom_data(container, atom, &size, &data) != 0 || size < 4) continue;
        *value = get_be32(data);
        *found = true;
    }
    return 0;
}

const qt_effect_component* find_component(uint32_t type)
{
    for (const qt_effect_component& c : qt_effect_components())
        if (c.effect_type == type) return &c;
    return nullptr;
}

bool installed(uint32_t type)
{
    // Looks in the table, not the component list: a component whose row stayed {0, 0} counts as
    // not installed, even though find_component would return it.
    return std::any_of(g_effects.begin(), g_effects.end(), [&](const qtfx_effect_entry& e) { return e.effect_type == type; });
}

void show_effects_status(int16_t text_id)
{
    char text[256];
    text_res_get_into(text, text_id, sizeof text);
    if (engine_batch().set_status_line) engine_batch().set_status_line(text);
}

settings_record& effects_job() { return g_settings_process; }

// Has to come before the casts to size_t, which would turn a negative n into a huge index.
bool valid_slot(int16_t n) { return n >= 0 && n < int16_t(g_qtfx_slots.size()); }

// The 4 bytes of a 32-bit code as this program's memory holds it, least significant byte
// first: what the effects read for their source names.
void put_code_in_memory_order(uint8_t out[4], uint32_t code)
{
    put_le32(out, code);
}

}  // namespace

int16_t qtfx_build_effects_table()
{
    g_effects.clear();
    const std::vector<qt_effect_component>& components = qt_effect_components();
    // Sized up front, so a component that matches no case below keeps its {0, 0} row and the row
    // references stay valid through the loop.
    g_effects.resize(components.size());
    g_table_built = true;
    int16_t result = 0;
    for (size_t i = 0; i < components.size(); ++i) {
        const qt_effect_component& c = components[i];
        qtfx_effect_entry& row = g_effects[i];
        // The manufacturer is tested as well as the type: another maker's 'blur' is not assumed to
        // take one source and goes to its own parameter description.
        if (c.manufacturer == apple && listed(apple_generators, c.effect_type)) {
            row = {c.effect_type, 0};
        } else if (c.manufacturer == apple && listed(apple_filters, c.effect_type)) {
            row = {c.effect_type, 1};
        } else if (c.manufacturer == apple && listed(apple_transitions, c.effect_type)) {
            row = {c.effect_type, 2};
        } else if (!c.parameters.empty()) {
            // Any other effect says how many sources it takes in its parameter description.
            tb_handle description = tb_new_handle(int32_t(c.parameters.size()));
            // Rows not reached yet stay {0, 0}, while the table already counts as built.
            if (!description) return -108;
            memcpy(*description, c.parameters.data(), c.parameters.size());
            // Starts at 0 because qtfx_count_sources leaves it alone when there is no 'srcs' atom;
            // such an effect is entered as taking no sources.
            int32_t count = 0;
            result = qtfx_count_sources(description, &count);
            tb_dispose_handle(description);
            if (result == 0) row = {c.effect_type, uint32_t(count)};
        }
    }
    return result;
}

const std::vector<qtfx_effect_entry>& qtfx_effects_table()
{
    return g_effects;
}

int16_t qtfx_init()
{
    for (qtfx_slot& s : g_qtfx_slots) s = qtfx_slot{};
    g_effects.clear();
    g_table_built = false;
    show_effects_status(1956);
    return qtfx_build_effects_table();
}

void qtfx_dispose_slot(int16_t n)
{
    // Only the image description is released here; the type and name are cleared by
    // qtfx_dispose_all.
    if (!valid_slot(n)) return;
    g_qtfx_slots[size_t(n)].image_desc.clear();
}

void qtfx_dispose_all()
{
    for (int16_t n = 0; n < int16_t(g_qtfx_slots.size()); ++n) {
        // A reference into the setting, so that setting it to null below also clears the setting's
        // own handle and a second call finds nothing to dispose of. The four effect handles must
        // stay consecutive for the + n to work.
        tb_handle& container = effects_job().handles[settings_h_effect1 + n];
        if (!container) continue;
        tb_dispose_handle(container);
        container = nullptr;
        qtfx_slot& s = g_qtfx_slots[size_t(n)];
        s.effect_type = 0;
        s.name.clear();
        qtfx_dispose_slot(n);
    }
}

void qtfx_shutdown()
{
    qtfx_dispose_all();
    g_effects.clear();
    g_table_built = false;
}

void qtfx_edit_effect_params(int16_t) {}

int16_t qtfx_get_effect_type(tb_handle container, uint32_t* type)
{
    bool found = false;
    uint32_t value = 0;
    const int16_t rc = last_root_value(container, tb_fourcc("what"), &found, &value);
    // On an error *type is left as the caller set it; a sound container without a usable 'what'
    // gives 0 and success.
    if (rc == 0) *type = found ? value : 0;
    return rc;
}

int16_t qtfx_count_sources(tb_handle description, int32_t* count)
{
    bool found = false;
    uint32_t value = 0;
    const int16_t rc = last_root_value(description, tb_fourcc("srcs"), &found, &value);
    if (rc == 0 && found) *count = int32_t(value);
    return rc;
}

int16_t qtfx_make_effect_description(int16_t n)
{
    // Without the table a lookup could not tell an effect's sources, so the slot is left
    // unchanged.
    if (!g_table_built || !valid_slot(n)) return -1;
    qtfx_slot& s = g_qtfx_slots[size_t(n)];
    s.name.clear();
    if (s.effect_type == 0) {
        s.name = "None";
        s.manufacturer = 0;
        return 0;
    }
    const qt_effect_component* c = find_component(s.effect_type);
    // The name falls back to the quoted code so that the slot can still be shown. Manufacturer 0
    // is what later makes qtfx_add_effect_track refuse it.
    if (!c) {
        s.name = code_text(s.effect_type);
        s.manufacturer = 0;
        s.sources = 0;
        return qt_err_no_codec;
    }
    s.name = c->name;
    s.manufacturer = c->manufacturer;
    s.sources = 0;
    for (const qtfx_effect_entry& e : g_effects) {
        if (e.effect_type == s.effect_type) {
            // Clamped while still unsigned, before narrowing: 5 gives 2, and so does 0xFFFFFFFF,
            // which would otherwise turn into -1.
            s.sources = int16_t(std::min<uint32_t>(e.sources, 2));
            break;
        }
    }
    return 0;
}

int16_t qtfx_make_image_description(uint32_t type, uint32_t manufacturer, int16_t height, int16_t width, int16_t n)
{
    if (type == 0 || !valid_slot(n)) return -1;
    // Fields are written big-endian at fixed offsets; those not set below stay zero.
    std::vector<uint8_t> d(86, 0);
    put_be32(&d[0], 86);
    put_be32(&d[4], type);
    put_be32(&d[20], manufacturer);
    put_be32(&d[24], 0x300);  // temporal quality
    put_be32(&d[28], 0x300);  // spatial quality
    put_be16(&d[32], uint16_t(width));
    put_be16(&d[34], uint16_t(height));
    // Horizontal and vertical resolution, 72 dpi as 16.16 fixed point: 0x00480000.
    put_be32(&d[36], 72u << 16);
    put_be32(&d[40], 72u << 16);
    put_be16(&d[48], 1);  // frame count
    put_be16(&d[82], 32);
    put_be16(&d[84], 0xFFFF);  // no colour table
    g_qtfx_slots[size_t(n)].image_desc = std::move(d);
    return 0;
}

int16_t qtfx_make_input_map(qt_out_track source, qt_out_track effect, tb_handle* map)
{
    *map = nullptr;
    // The reference goes in before the count is taken, so the count is the index of the new
    // reference. For the first source that is 1, and the input atom below gets 1 as its ID, which
    // ties the map entry to that reference.
    if (int16_t rc = qt_add_out_track_reference(effect, source, tb_fourcc("ssrc"))) return rc;
    const int32_t index = qt_out_track_reference_count(effect, tb_fourcc("ssrc"));
    tb_handle container = nullptr;
    if (int16_t rc = qt_new_atom_container(&container)) return rc;
    qt_atom input = 0;
    uint8_t media_type[4], name[4];
    // The two 4-byte values use opposite orders: the media type is big-endian, while the name
    // 'srcA' is stored as 'A', 'c', 'r', 's'.
    put_be32(media_type, qt_video_type);
    put_code_in_memory_order(name, tb_fourcc("srcA"));
    int16_t rc = qt_insert_child(container, qt_atom_root, modifier_input, index, 0, 0, nullptr, &input);
    if (rc == 0) rc = qt_insert_child(container, input, modifier_type, 1, 0, 4, media_type, nullptr);
    if (rc == 0) rc = qt_insert_child(container, input, data_source_type, 1, 0, 4, name, nullptr);
    // The half-built container is released here and *map stays null, so the caller has nothing to
    // dispose of after an error.
    if (rc != 0) {
        qt_dispose_atom_container(container);
        return rc;
    }
    *map = container;
    return 0;
}

namespace {

// Step 3: the effect's track and media beside the source, named, silent, in the source
// media's time scale.
int16_t new_effect_track(qt_out_track source, qt_out_track* out)
{
    qt_fixed width = 0, height = 0;
    qt_out_track_dimensions(source, &width, &height);
    qt_out_track track = qt_new_out_track(qt_out_track_movie(source), width, height, 0);
    if (!track) return -1;
    char name[256];
    text_res_get_into(name, 23126, sizeof name);
    const size_t length = strlen(name);
    // The length + 1 takes the terminating zero into the item.
    std::vector<uint8_t> item(name, name + length + 1);
    if (int16_t rc = qt_add_out_track_user_data(track, tb_fourcc("name"), item)) return rc;
    // Sharing the source's scale lets the effect's duration be expressed in the same units; 600
    // stands in when the source reports no positive scale.
    const int32_t scale = qt_out_media_time_scale(qt_out_track_media(source));
    if (qt_new_out_track_media(track, qt_video_type, scale > 0 ? scale : 600) != 0) return -1;
    *out = track;
    return 0;
}

}  // namespace

int16_t qtfx_add_effect_track(qt_out_track source, int16_t n)
{
    if (!valid_slot(n) || !source) return -1;
    qtfx_slot& slot = g_qtfx_slots[size_t(n)];
    // The slot must already have been described, normally by qtfx_load_job_slot: manufacturer 0
    // means there is no effect or its component was not found.
    if (slot.effect_type == 0 || slot.manufacturer == 0) return -1;
    const tb_handle params = effects_job().handles[settings_h_effect1 + n];
    if (!params || !*params) return -1;
    qt_out_movie movie = qt_out_track_movie(source);
    qt_fixed width = 0, height = 0;
    qt_out_track_dimensions(source, &width, &height);
    qt_out_track track = nullptr;
    if (int16_t rc = new_effect_track(source, &track)) return rc;
    qt_out_media media = qt_out_track_media(track);
    tb_handle map = nullptr;
    // An effect without sources draws by itself, so it gets a graphics mode and no reference, and
    // map stays null.
    if (slot.sources == 0) {
        const int16_t mode = slot.effect_type == tb_fourcc("ripl") ? 0x103 : 0x100;
        qt_set_out_media_graphics_mode(media, mode, 65535, 65535, 65535);
    } else if (int16_t rc = qtfx_make_input_map(source, track, &map)) {
        return rc;
    }
    // Track dimensions are 16.16 fixed point: 0x01400000 becomes 320, and fractions are rounded to
    // the nearest pixel.
    const auto whole = [](qt_fixed v) { return int16_t(std::lround(v / 65536.0)); };
    if (int16_t rc = qtfx_make_image_description(slot.effect_type, slot.manufacturer, whole(height), whole(width), n)) {
        qt_dispose_atom_container(map);
        return rc;
    }
    // The one sample lasts as long as the source track: its duration in movie units is
    // carried into the media's own time scale.
    const int32_t track_duration = qt_out_track_duration(source);
    const int32_t movie_scale = qt_out_movie_time_scale(movie);
    const int32_t media_scale = qt_out_media_time_scale(media);
    // For example, 6000 units at a movie scale of 600 are 10 seconds, which is 300000 at a media
    // scale of 30000. The minimum of 1 keeps the sample from having no duration when the source is
    // empty or the scale is not positive.
    const int64_t duration =
        movie_scale > 0 ? std::max<int64_t>(1, std::llround(double(track_duration) * media_scale / movie_scale)) : 1;
    int64_t sample_time = 0;
    // The sample must be added between the begin and end calls. Each later step runs only while rc
    // is 0, so the first error is the one returned.
    int16_t rc = qt_begin_out_media_edits(media);
    if (rc == 0)
        rc = qt_add_out_media_sample(media, reinterpret_cast<const uint8_t*>(*params), tb_get_handle_size(params),
                                     int32_t(std::min<int64_t>(duration, INT32_MAX)), slot.image_desc, 1, 0,
                                     &sample_time);
    if (rc == 0) rc = qt_end_out_media_edits(media);
    if (rc == 0 && map) rc = qt_set_out_media_input_map(media, reinterpret_cast<const uint8_t*>(*map), tb_get_handle_size(map));
    // Reached after success and failure alike, since qtfx_make_input_map leaves the map's disposal
    // to its caller.
    qt_dispose_atom_container(map);
    if (rc != 0) return rc;
    // Until this call the sample is in the media but not on the track's timeline; it is placed at
    // track time 0.
    return qt_insert_out_media(track, 0, sample_time, qt_out_media_duration(media));
}

void qtfx_effect_read(int32_t n, tb_handle params)
{
    // Checked at 32 bits, before the cast to int16_t further down, where 65536 would turn into
    // slot 0.
    if (n < 0 || n >= int32_t(g_qtfx_slots.size())) return;
    uint32_t type = 0;
    if (qtfx_get_effect_type(params, &type) != 0) return;
    g_qtfx_slots[size_t(n)].effect_type = type;
    // The result is ignored on purpose of the fallback: an effect that is not installed still
    // leaves the slot with its type and its code as the name.
    qtfx_make_effect_description(int16_t(n));
}

bool qtfx_job_wants_track(int16_t n)
{
    const settings_record& s = effects_job();
    // The slot test comes first so that the short-circuit protects the array reads after it.
    return valid_slot(n) && settings_option_is_on(settings_sel_process, 4, 8) &&
           s.video_process_quicktime_effects_enabled[n] && s.video_process_quicktime_effects_type[n] == 2;
}

int16_t qtfx_load_job_slot(int16_t n)
{
    if (!valid_slot(n)) return -1;
    uint32_t type = 0;
    // On a read error the slot keeps its previous type and description.
    if (int16_t rc = qtfx_get_effect_type(effects_job().handles[settings_h_effect1 + n], &type)) return rc;
    g_qtfx_slots[size_t(n)].effect_type = type;
    return qtfx_make_effect_description(n);
}

int16_t qtfx_add_job_effect_tracks(qt_out_movie movie)
{
    qt_out_track visual = qt_out_movie_ind_track_type(movie, 1, qt_video_type);
    if (!visual) return 0;
    int16_t first = 0;
    for (int16_t n = 0; n < int16_t(g_qtfx_slots.size()); ++n) {
        if (!qtfx_job_wants_track(n)) continue;
        // A slot whose container names no effect adds no track.
        uint32_t type = 0;
        // A container that cannot be read is skipped here too, so it does not show up as an error
        // in the result.
        if (qtfx_get_effect_type(effects_job().handles[settings_h_effect1 + n], &type) != 0 || type == 0) continue;
        int16_t rc = qtfx_load_job_slot(n);
        // Each effect takes the same visual track as its source; the effects are not chained onto
        // one another.
        if (rc == 0) rc = qtfx_add_effect_track(visual, n);
        // An error does not stop the loop. If slot 1 gives -1 and slot 2 gives -8961, both have
        // been tried and -1 is returned.
        if (first == 0) first = rc;
    }
    return first;
}

int16_t qtfx_preflight()
{
    const settings_record& s = effects_job();
    if (!settings_option_is_on(settings_sel_process, 4, 8)) return 0;
    for (int16_t n = 0; n < int16_t(g_qtfx_slots.size()); ++n) {
        const uint8_t kind = s.video_process_quicktime_effects_type[n];
        // Kind 1 is checked as well, although only kind 2 gets a track from
        // qtfx_add_job_effect_tracks.
        if (!s.video_process_quicktime_effects_enabled[n] || (kind != 1 && kind != 2)) continue;
        uint32_t type = 0;
        // A container that names no effect (or cannot be read) adds nothing to the job.
        if (qtfx_get_effect_type(s.handles[settings_h_effect1 + n], &type) != 0 || type == 0) continue;
        // Depends on the table from qtfx_init: while it is empty, any effect named by an enabled
        // slot of these kinds is refused.
        if (installed(type)) continue;
        char pattern[256], text[400];
        text_res_get_into(pattern, 23293, sizeof pattern);
        snprintf(text, sizeof text, pattern[0] ? pattern : "The video effect %s (slot %d) is not installed.",
                 code_text(type).c_str(), n + 1);
        error_report_text(qt_err_no_codec, text);
        // Stops at the first effect not found, so one call reports at most one slot, numbered from
        // 1 in the message.
        return -999;
    }
    return 0;
}
