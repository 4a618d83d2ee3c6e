// Which of a setting's options mean anything to the current setting's export component: an
// exporter takes some values and ignores the rest, and one that exports the source movie by
// itself never sees the video and sound processing.
#include "engine/export/qtx.h"

#include "engine/media_out.h"
#include "engine/process_state.h"
#include "settings/settings_record.h"

#include <cstdio>

namespace {

// The pair the summary's last option check was made for. refresh_for_summary compares the current
// setting with it, so a run of summary questions about one component costs a single check.
uint32_t g_checked_subtype = 0, g_checked_maker = 0;

// Brings g_qtx.options in line with the current setting's component before a summary question is
// answered. An open component is part of the test: once qtx_close has run, the options are checked
// again even for an unchanged pair.
void refresh_for_summary()
{
    const uint32_t subtype = qtx_get_subtype(g_settings_current), maker = qtx_get_maker(g_settings_current);
    // A running job's flags stay as they are.
    if (g_process.state == process_compressing || (subtype == g_checked_subtype && maker == g_checked_maker && g_qtx.instance))
        return;
    g_checked_subtype = subtype;
    g_checked_maker = maker;
    qt_export_check_options();
}

bool procedural() { return g_settings_current.output_quicktime_export_procedural != 0; }
bool image_exporter() { return g_media_out.format_still; }
bool mp3_output() { return media_is_mp3_output(g_settings_current); }

bool video_processing(int16_t item)
{
    const qtx_options& o = g_qtx.options;
    switch (item) {
    case 1: return o.dv_video_format;
    case 2: return procedural();
    // A procedural export offers this item for each subtype except 'dvc!'. Otherwise it is enough
    // that the component takes a width or a height.
    case 3: return procedural() ? qtx_get_subtype(g_settings_current) != tb_fourcc("dvc!") : (o.width || o.height);
    case 4: case 6: case 7: case 8: case 9: case 10: return procedural();
    case 11: return image_exporter() && procedural();
    default: return false;
    }
}

bool video_encoding(int16_t item)
{
    const qtx_options& o = g_qtx.options;
    switch (item) {
    case 1: return o.compressor;
    case 2: return o.depth;
    case 3: return o.spatial_quality;
    case 4: return o.temporal_quality;
    case 8: return o.frame_rate;
    case 17: return o.key_frame_rate;
    case 18: return o.data_rate;
    case 21: case 22: return o.mpeg_buffer;
    default: return false;
    }
}

// Items 20 to 27 have no flag of their own in qtx_options: they pass for a procedural export or
// for MP3 output. Numbers without a case outside that range, such as 6 or 28, give false.
bool sound(int16_t item)
{
    const qtx_options& o = g_qtx.options;
    switch (item) {
    case 1: return o.sound_compressor;
    case 2: return o.sample_rate;
    case 3: return o.sample_size;
    case 4: return o.audio_data_rate;
    case 5: return o.channels;
    case 9: return mp3_output();
    case 18: return o.dv_locked;
    default: return item >= 20 && item <= 27 && (procedural() || mp3_output());
    }
}

}  // namespace

// Reads g_qtx.options as the last check left them and doesn't refresh them; the summary functions
// below do that first. The video or audio flag of a tab is tested before its item, so a component
// without video closes tabs 3, 4 and 5 whatever its other flags say. A still image exporter closes
// tabs 8 and 9.
bool media_option_available(uint8_t tab, int16_t item)
{
    const qtx_options& o = g_qtx.options;
    switch (tab) {
    case 1: case 12: return true;
    case 3: return o.video && video_processing(item);
    case 4: return o.video && item >= 1 && procedural();
    case 5: return o.video && video_encoding(item);
    case 8: return !image_exporter() && o.audio && sound(item);
    case 9: return !image_exporter() && (o.video || o.audio) && procedural();
    default: return false;
    }
}

// A tab counts as available as soon as one of its items is; `last` is the highest item number
// tried. With only video and data_rate set, tab 5 fails for items 1 to 17 and passes at 18.
bool media_category_available(uint8_t tab)
{
    int16_t last = 0;
    switch (tab) {
    case 1: case 12: return true;
    case 3: last = 11; break;
    case 4: last = 8; break;
    case 5: last = 45; break;
    case 8: last = 28; break;
    case 9: last = 7; break;
    default: return false;
    }
    for (int16_t item = 1; item <= last; ++item)
        if (media_option_available(tab, item))
            return true;
    return false;
}

bool qtx_summary_option_available(int tab, int item)
{
    refresh_for_summary();
    // The range is tested before the cast to uint8_t: tab 257 would otherwise turn into tab 1,
    // which is available for any item.
    return tab > 0 && tab < 256 && media_option_available(uint8_t(tab), int16_t(item));
}

bool qtx_summary_component_name(char* out, int32_t size)
{
    refresh_for_summary();
    const qtx_component* entry = qtx_current_entry();
    // The entry must have the setting's subtype, or the name of another component would be shown.
    // On false, `out` is left untouched.
    if (!entry || size <= 0 || qtx_get_subtype(g_settings_current) != entry->subtype)
        return false;
    std::snprintf(out, size_t(size), "%s", entry->name);
    return true;
}

bool qtx_summary_carries(bool video)
{
    refresh_for_summary();
    return video ? g_qtx.options.video : g_qtx.options.audio;
}
