// The list of installed export components, and the one open component of the process.
#include "engine/export/qtx.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/export/qtx_format_list.h"
#include "engine/process_state.h"
#include "platform/quicktime/qt_export.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_fixup.h"
#include "settings/settings_record.h"

#include <cstdio>
#include <cstring>
#include <string>

qtx_state_rec g_qtx;

namespace {

// Null until a hook is set; qtx_quicktime_version then answers 0x0600, which passes each version
// test in this file.
qtx_version_fn g_version = nullptr;

void set_component_name(qtx_component& entry, const std::string& name)
{
    // Names are cut to 31 bytes, never inside a UTF-8 sequence.
    size_t n = std::min<size_t>(name.size(), sizeof entry.name - 1);
    // name[n] is the first byte dropped; while it is a continuation byte, the cut steps back to
    // the start of its character.
    while (n > 0 && n < name.size() && (uint8_t(name[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(entry.name, name.data(), n);
    entry.name[n] = 0;
}

// Two MPEG exporters of one maker: the professional one replaces the plain one's entry, the
// plain one never adds a second.
bool merge_mpeg_exporter(const qt_component_description& d, const std::string& name)
{
    // True means the component is dealt with and qtx_list_build must not add it. The first of the
    // two to be found gets false here, as no entry exists yet, and is added in the usual way.
    if (d.subtype != tb_fourcc("MPEG") || d.manufacturer != tb_fourcc("MPRt"))
        return false;
    for (int32_t i = 0; i < g_qtx.count; ++i) {
        qtx_component& e = g_qtx.list[i];
        if (e.subtype != d.subtype || e.maker != d.manufacturer)
            continue;
        if (name == "HEURIS MPEG")
            return true;
        if (name == "HEURIS MPEG PRO") {
            e.flags = d.flags;
            set_component_name(e, name);
            return true;
        }
        // Another name under the same subtype and maker is a component of its own and gets a
        // separate entry.
        return false;
    }
    return false;
}

}  // namespace

void qtx_set_version_hook(qtx_version_fn version)
{
    g_version = version;
}

int32_t qtx_quicktime_version()
{
    return g_version ? g_version() : 0x0600;
}

// 'MooV' passes only with the maker 'hint'. The last test refuses two makers whatever their
// subtype.
bool qtx_component_accepted(uint32_t subtype, uint32_t maker)
{
    if (subtype == tb_fourcc("PICT") || subtype == tb_fourcc("VfW ") || subtype == tb_fourcc("musi"))
        return false;
    if (subtype == tb_fourcc("MooV") && maker != tb_fourcc("hint"))
        return false;
    return maker != tb_fourcc("musi") && maker != tb_fourcc("text");
}

int16_t qtx_list_build()
{
    // The close must come before the reset: clearing g_qtx drops the instance pointer, and the
    // component could then no longer be closed.
    qtx_close();
    g_qtx = {};
    win_set_format_count_init();
    process_set_status_text(1948);
    // Zero subtype and maker match any component; the flag given as both value and mask limits the
    // search to exporters that can write a file.
    const qt_component_description files{qt_movie_export_type, 0, 0, qt_export_can_export_to_file,
                                         qt_export_can_export_to_file};
    const int32_t installed = qt_count_components(files);
    qt_component_id id = 0;
    for (int32_t i = 0; i < installed; ++i) {
        // Each search goes on from the component found last, and 0 starts at the beginning. If the
        // search ends before the count is reached, the scan fails with -1 and the entries added so
        // far remain.
        id = qt_find_next_component(id, files);
        if (!id)
            return -1;
        qt_component_description d;
        std::string name, info;
        if (qt_get_component_info(id, &d, &name, &info) != 0 || name.empty())
            continue;
        // This has to come before the component is added, or the second MPEG exporter would get an
        // entry of its own.
        if (merge_mpeg_exporter(d, name))
            continue;
        if (d.subtype == tb_fourcc("dvc!") && d.manufacturer == tb_fourcc("appl") && qtx_quicktime_version() < 0x0400)
            continue;
        if (!qtx_component_accepted(d.subtype, d.manufacturer))
            continue;
        // The format menu is filled before the limit of 30 is tested, as it has its own, higher
        // limit: a 31st accepted component still appears there.
        win_set_format_add_export(d.subtype, d.manufacturer, name.c_str());
        // The list holds 30; more installed components are left out of it.
        if (g_qtx.count >= qtx_max_components)
            continue;
        qtx_component& e = g_qtx.list[g_qtx.count++];
        e.subtype = d.subtype;
        e.maker = d.manufacturer;
        e.flags = d.flags;
        set_component_name(e, name);
    }
    return 0;
}

uint32_t qtx_get_subtype(const settings_record& setting)
{
    return settings_export_subtype(setting);
}

uint32_t qtx_get_maker(const settings_record& setting)
{
    return get_le32(setting.output_subformat_value + 4);
}

// Looks up the job's setting, g_settings_process, by subtype alone; the first match wins. The
// whole 32-byte field is copied, so `out` must hold that much. It is an empty string when -1 is
// returned.
int16_t qtx_component_name(char* out)
{
    out[0] = 0;
    const uint32_t subtype = qtx_get_subtype(g_settings_process);
    for (int32_t i = 0; i < g_qtx.count; ++i) {
        if (g_qtx.list[i].subtype == subtype) {
            std::memcpy(out, g_qtx.list[i].name, sizeof g_qtx.list[i].name);
            return 0;
        }
    }
    return -1;
}

const qtx_component* qtx_current_entry()
{
    return g_qtx.count > 0 && g_qtx.current >= 0 && g_qtx.current < g_qtx.count ? &g_qtx.list[g_qtx.current] : nullptr;
}

int16_t qtx_update_extension(qt_component_instance instance)
{
    if (!instance)
        return -1;
    // Cleared first, so a component that reports no extension leaves an empty one. That still
    // returns 0; only a null instance is an error.
    g_qtx.extension[0] = 0;
    tb_ostype code = 0;
    if (qt_export_get_file_name_extension(instance, &code) != 0)
        return 0;
    const qtx_component* entry = qtx_current_entry();
    // A current 'snd ' exporter that gives no code gets its subtype instead, which makes the
    // extension ".snd".
    if (code == 0 && entry && entry->subtype == tb_fourcc("snd "))
        code = tb_fourcc("snd ");
    if (code == 0)
        return 0;
    char* e = g_qtx.extension;
    e[0] = '.';
    int n = 1;
    // Takes the code's characters from the high byte down and stops at the first space: 'mp3 '
    // gives ".mp3". Four characters with the dot and the end byte fill the six bytes of
    // g_qtx.extension exactly.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        if (c == ' ')
            break;
        e[n++] = c;
    }
    e[n] = 0;
    return 0;
}

// Hands out the one open component, opening it when the pair differs from the open one. The
// instance stays owned by g_qtx: callers don't close it, and it is valid only until another pair
// is opened or qtx_close runs. A component that can't be opened gives -999 silently without
// `report`, and -1 after an error message with it.
int16_t qtx_open_cd(uint32_t subtype, uint32_t maker, qt_component_instance* out, bool report)
{
    *out = nullptr;
    if (qtx_quicktime_version() < 0x0300)
        return -1;
    if (g_qtx.instance && g_qtx.open_subtype == subtype && g_qtx.open_maker == maker) {
        *out = g_qtx.instance;
        return 0;
    }
    // The old component goes first, as g_qtx has room for one. A failed open therefore leaves none
    // open.
    qtx_close();
    const qt_component_id id = qt_find_next_component(0, {qt_movie_export_type, subtype, maker, 0, 0});
    qt_component_instance instance = nullptr;
    if (id && qt_open_component_id(id, &instance) == 0) {
        g_qtx.instance = instance;
        g_qtx.open_subtype = subtype;
        g_qtx.open_maker = maker;
        // An MP3 exporter gets its default settings when newly opened; the reuse path above skips
        // this and keeps the settings it has.
        if (subtype == tb_fourcc("Mp3 ") && maker == tb_fourcc("soun"))
            if (int16_t error = qtx_mp3_default_settings(instance))
                return error;
        *out = instance;
        return 0;
    }
    if (!report)
        return -999;
    char name[32];
    qtx_component_name(name);
    char text[128];
    std::snprintf(text, sizeof text, "Unable to access the '%s' QuickTime export component", name);
    error_report_text(-1, text);
    return -1;
}

int16_t qtx_open_for_setting(const settings_record& setting, qt_component_instance* out)
{
    return qtx_open_cd(qtx_get_subtype(setting), qtx_get_maker(setting), out, true);
}

void qtx_close()
{
    // With nothing open, this only clears the fields, so repeated calls do no harm.
    if (g_qtx.instance)
        qt_close_component(g_qtx.instance);
    g_qtx.instance = nullptr;
    g_qtx.open_subtype = g_qtx.open_maker = 0;
}

void qtx_shutdown()
{
    qtx_close();
}

// The setting's own component names it, whether or not its options were checked since the
// setting changed.
const char* qtx_extension(const settings_record& setting)
{
    qt_component_instance instance = nullptr;
    // Opened without a report, since a question about a name should raise no error message; a
    // failure gives an empty extension. The result points to the shared buffer, which the next
    // call overwrites.
    if (qtx_open_cd(qtx_get_subtype(setting), qtx_get_maker(setting), &instance, false) == 0)
        qtx_update_extension(instance);
    else
        g_qtx.extension[0] = 0;
    return g_qtx.extension;
}
