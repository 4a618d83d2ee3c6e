/*
 * Answers what the video tab has to know about the setting being edited and about the encoders
 * that would handle it. Values from the setting are read afresh on each call, from the record that
 * target() selects. Encoder answers go through one shared table of function pointers, filled with
 * the engine's functions on first use and replaceable at run time. The remaining functions convert
 * between stored values and what the controls show.
 */
#include "app/windows/settings/win_set_tab_video_parts.h"

#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_panes.h"
#include "controls/ditem.h"
#include "engine/compress.h"
#include "engine/quicktime/qt_codec_settings.h"
#include "engine/quicktime/qt_vcodec.h"
#include "mpeg/mpeg_dmp.h"
#include "mpeg/mpeg_ptools.h"
#include "settings/settings_option.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool engine_has_dialog(tb_ostype type) { return qt_vcodec_has_settings_dialog(type); }

win_set_video_facts engine_facts()
{
    win_set_video_facts f;
    f.svq1_is_pro = qt_svq1_is_pro;
    f.svq1_major_version = qt_svq1_major_version;
    f.has_settings_dialog = engine_has_dialog;
    f.mpeg_hardware_able = mpeg_dmp_can_encode;
    f.mpeg_software_mode = mpeg_ptools_get_mode;
    f.codec_query = qt_vcodec_query;
    return f;
}

win_set_video_facts& facts()
{
    static win_set_video_facts f = engine_facts();
    return f;
}

}  // namespace

const win_set_video_facts& win_set_video_facts_now()
{
    return facts();
}

// Null members of the replacement fall back to the engine's functions, not to those in force
// before the call, so a table of nulls restores the engine's. The returned copy is the former
// table and can be passed back to reinstate it.
win_set_video_facts win_set_video_facts_replace(const win_set_video_facts& replacement)
{
    const win_set_video_facts previous = facts();
    const win_set_video_facts engine = engine_facts();
    win_set_video_facts& f = facts();
    f.svq1_is_pro = replacement.svq1_is_pro ? replacement.svq1_is_pro : engine.svq1_is_pro;
    f.svq1_major_version = replacement.svq1_major_version ? replacement.svq1_major_version : engine.svq1_major_version;
    f.has_settings_dialog = replacement.has_settings_dialog ? replacement.has_settings_dialog : engine.has_settings_dialog;
    f.mpeg_hardware_able = replacement.mpeg_hardware_able ? replacement.mpeg_hardware_able : engine.mpeg_hardware_able;
    f.mpeg_software_mode = replacement.mpeg_software_mode ? replacement.mpeg_software_mode : engine.mpeg_software_mode;
    f.codec_query = replacement.codec_query ? replacement.codec_query : engine.codec_query;
    return previous;
}

namespace win_set_video {

uint8_t target()
{
    return win_set_panes_host().target == 2 ? settings_sel_item : settings_sel_current;
}

bool batch()
{
    return target() == settings_sel_item;
}

settings_record& edited()
{
    return settings_copy_by_selector(target());
}

settings_record& current()
{
    return settings_copy_by_selector(settings_sel_current);
}

uint8_t format()
{
    return edited().output_format;
}

uint8_t family()
{
    return media_codec_format(format());
}

bool qt_family()
{
    const uint8_t f = family();
    return f == fmt_quicktime || f == fmt_qt_export || f == fmt_jpeg || f == fmt_pict || f == fmt_qtif;
}

bool option_on(uint8_t group, uint8_t item)
{
    return settings_option_is_on(target(), group, item);
}

bool group_on(int16_t item)
{
    // An item number without a group counts as off.
    const win_set_group* g = win_set_group_at(item);
    return g && g->on;
}

int32_t control(int16_t item, int16_t k)
{
    return win_set_find_control(item, k);
}

void show(int16_t item, int16_t from, int16_t to, bool on)
{
    win_set_controls_show(item, from, to, on);
}

void set_entries(int32_t index, const std::vector<std::string>& entries)
{
    if (!index)
        return;
    // Menu items are 33-byte slots, so longer text is cut to 32 bytes plus the terminating zero.
    // The vector keeps the slots contiguous, which the cast to rows of 33 relies on.
    std::vector<std::array<char, 33>> slots(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        std::snprintf(slots[i].data(), slots[i].size(), "%s", entries[i].c_str());
    ditem_set_menu_items(index, int32_t(slots.size()),
                         slots.empty() ? nullptr : reinterpret_cast<const char(*)[33]>(slots.data()));
}

bool video_processed()
{
    return edited().tracks_video_tracks_action == 2;
}

bool hardware_able()
{
    return facts().mpeg_hardware_able(target());
}

bool hardware()
{
    // Ability is tested first, so a stored hardware choice has no effect where the target cannot
    // use it.
    return hardware_able() && edited().output_mpeg_use_mpeg_hardware_value;
}

uint8_t software_mode()
{
    return facts().mpeg_software_mode();
}

bool vcd()
{
    return option_on(1, 22);
}

bool sorenson()
{
    return edited().video_encode_quicktime_codec_type == tb_fourcc("SVQ1");
}

bool pro()
{
    // The engine is asked about the Pro edition only when the edited codec is SVQ1; other codecs
    // give false at once.
    return sorenson() && facts().svq1_is_pro();
}

bool recent()
{
    return facts().svq1_major_version() >= 2;
}

int16_t qt_mode()
{
    return option_on(5, 15) ? edited().video_encode_quicktime_data_rate_mode : int16_t(0);
}

bool is_msmpeg4(uint32_t fourcc)
{
    // Stored in Windows byte order (first character lowest); either order is taken.
    for (uint32_t reading : {tb_fourcc("MP42"), tb_fourcc("MP43")}) {
        // Reverses the four bytes: 0x4D503432 becomes 0x3234504D.
        const uint32_t windows = (reading >> 24) | ((reading >> 8) & 0xFF00) | ((reading << 8) & 0xFF0000) |
                                 (reading << 24);
        if (fourcc == reading || fourcc == windows)
            return true;
    }
    return false;
}

int32_t percent_of(uint32_t quality)
{
    // Rounds to the nearest whole percentage: 340 gives 33.2, plus 0.5 is 33.7, truncated to 33.
    return int32_t(std::trunc(double(quality) * 100.0 / 1024.0 + 0.5));
}

uint32_t quality_of(int32_t percent)
{
    // Rounds the same way, so 33 gives 337.92 and then 338. A percentage survives the trip to
    // quality and back, but a quality may not: 340 shows as 33 and returns as 338.
    return uint32_t(uint16_t(int32_t(double(percent) * 0.01 * 1024.0 + 0.5)));
}

double rate_unit()
{
    return win_set_rate_unit();
}

std::string rate_text(const settings_record& s)
{
    char text[64];
    // Modes 2 and 3 show the stored size as a whole number. Other modes show the rate to one
    // decimal: 153600 bytes per second with a unit of 1024 reads "150.0".
    if (s.video_encode_data_rate_mode == 2 || s.video_encode_data_rate_mode == 3)
        std::snprintf(text, sizeof text, "%d", int(s.video_encode_data_rate_size));
    else
        std::snprintf(text, sizeof text, "%.1f", double(s.video_encode_data_rate_bytes_per_second) / rate_unit());
    return text;
}

// One list shared by all callers through a mutable reference. It starts empty, and its order must
// match the pop-up's for a chosen position to find its depth.
std::vector<int16_t>& depth_codes()
{
    static std::vector<int16_t> codes;
    return codes;
}

}  // namespace win_set_video
