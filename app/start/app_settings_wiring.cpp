#include "app/start/app_settings_wiring.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/services/app_alerts.h"
#include "app/commands/app_window_services.h"
#include "app/services/app_prefs.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/batch/win_process_window.h"
#include "app/windows/settings/win_set.h"
#include "batch/batch_queue.h"
#include "batch/batch_text.h"
#include "engine/avi/avi_codecs.h"
#include "engine/compress.h"
#include "engine/export/qtx.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_avr_profiles.h"
#include "engine/quicktime/qt_codec_settings.h"
#include "engine/quicktime/qt_vcodec.h"
#include "engine/real/real_tables.h"
#include "engine/source/audio_checks.h"
#include "engine/source/media_in.h"
#include "mpeg/mpeg_dmp.h"
#include "mpeg/mpeg_ptools.h"
#include "output/asf_real/asf.h"
#include "settings/settings_commands.h"
#include "settings/settings_current.h"
#include "settings/settings_summary.h"
#include "settings/settings_tabs.h"
#include "video/video_sizes.h"

namespace {

void copy_text(const std::string& text, char* out, int32_t size)
{
    std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

bool format_info(uint8_t selector, settings_format_flags* out)
{
    media_update_format_info(selector);
    *out = settings_format_flags{g_media_out.format_video, g_media_out.format_audio, g_media_out.format_still};
    return true;
}

// The codec tables are looked up without the missing-codec report of the compression code:
// describing a setting uses no codec.
bool video_codec_name(uint32_t type, uint32_t maker, char* out, int32_t size)
{
    for (const qt_vcodec_record& r : g_qt_vcodecs.records)
        if (r.codec_type == type && (maker == 0 || r.codec_maker == 0 || r.codec_maker == maker)) {
            copy_text(r.name, out, size);
            return true;
        }
    return false;
}

bool sound_codec_name(uint32_t type, char* out, int32_t size)
{
    for (const qt_scodec_record& r : g_qt_acompress.codec_table)
        if (r.codec_type == type) {
            copy_text(r.name, out, size);
            return true;
        }
    return false;
}

// A RealMedia stream's codec: its name in the engine's codec lists; a codec this build's
// engine does not list is still named, and said to be missing, as the start checks say it.
template <int16_t (*look_up)(uint32_t, uint32_t, char*), bool video>
bool real_codec_name(uint32_t codec, uint32_t flavor, char* out, int32_t size)
{
    char name[32];
    if (look_up(codec, flavor, name) == 0) {
        copy_text(name, out, size);
        return true;
    }
    // "RealVideo 3.0 (RV30, not installed)".
    std::string text = real_codec_display_name(video, codec, flavor);
    if (!text.empty() && text.back() == ')')
        text.insert(text.size() - 1, ", not installed");
    else
        text += " (not installed)";
    copy_text(text, out, size);
    return true;
}

bool scaled_output_size(settings_record& record, int16_t* width, int16_t* height)
{
    const video_size size = video_get_scaled_output_size(record);
    *width = size.width;
    *height = size.height;
    return true;
}

void prefs_server_url(int32_t which, char* out, int32_t size)
{
    copy_text(g_prefs.text(prefs_server_offset(which)), out, size);
}

// The last-used setting is the preferences' setting name.
bool last_setting_name(char* out)
{
    const char* name = g_prefs.text(prefs_at_setting_name);
    const size_t n = strnlen(name, prefs_setting_name_size - 1);
    std::memcpy(out, name, n);
    out[n] = 0;
    return true;
}

void set_last_setting_name(const char* name)
{
    g_prefs.set_text(prefs_at_setting_name, prefs_setting_name_size, name);
    prefs_update();
}

bool batch_item(int16_t index, char* source, int32_t source_size, char* setting, int32_t setting_size)
{
    batch_entry entry;
    if (batch_get_item(index, &entry) != 0)
        return false;
    copy_text(batch_leaf_name(entry.source_path), source, source_size);
    copy_text(std::string(entry.setting_name, strnlen(entry.setting_name, sizeof entry.setting_name)), setting,
              setting_size);
    return true;
}

w32_hwnd settings_window_native()
{
    return win_native_of(win_set_now().window);
}

bool settings_window_selected(char* out)
{
    std::string name;
    if (!win_set_now().window || !win_set_select_get_name(&name))
        return false;
    copy_text(name, out, 256);
    return true;
}

// After New, Save As, Rename or Delete the list shows the folder again, the current setting
// checked.
void settings_window_rebuild()
{
    if (!win_set_now().window)
        return;
    win_set_fill_list();
    win_set_select_named(win_set_current_name());
    win_set_buttons_enable(win_set_now().window);
    win_set_update_title();
}

}  // namespace

void app_install_settings_services()
{
    static const settings_services last_used = {last_setting_name, set_last_setting_name};
    settings_services_install(&last_used);

    // The commands on named settings show their notes, and ask the settings window for its
    // handle and data word (the dialogs' owner), its selected setting, its title and a rebuild
    // of its list after a setting came or went.
    static const settings_command_services commands = {
        hi_note_res, settings_window_native, [] { return int32_t(win_set_now().target); }, settings_window_selected,
        win_set_update_title, settings_window_rebuild, [] { win_set_buttons_enable(win_set_now().window); },
        win_set_force_update};
    settings_command_services_install(&commands);
    app_window_services().settings_set_target = [](int32_t target) { win_set_set_target(target); };
    app_window_services().settings_select = win_set_select;
    app_window_services().settings_edit = win_set_edit;
    app_window_services().settings_edit_item = win_set_edit_item;
    // The preferred settings editor (1 the settings window, 2 the wizard), as the preferences
    // keep it; the settings window's Wizard button sets it to the wizard.
    app_window_services().settings_method = [] { return int32_t(g_prefs.i16(prefs_at_edit_method)); };

    settings_summary_services s{};
    s.format_info = format_info;
    // The job's own flags stay as they are while it compresses.
    s.set_output_sound = [] {
        if (g_process.state != process_compressing)
            g_media_out.format_audio = true;
    };
    s.audio_data_rate = audio_calc_datarate_out;
    s.codec_format = media_codec_format;
    s.video_codec_name = video_codec_name;
    s.video_codec_spatial_quality = [](uint32_t type, uint32_t) { return qt_vcodec_supports_spatial_quality(type); };
    s.video_codec_temporal_quality = qt_vcodec_supports_temporal_quality;
    s.video_codec_temporal = qt_vcodec_does_temporal;
    s.video_codec_query = qt_vcodec_query;
    s.depth_name = media_depth_name;
    s.sound_codec_name = sound_codec_name;
    s.avi_video_codec_name = [](uint32_t fourcc, char* out) { avi_vcodec_name(fourcc, out); };
    s.avi_audio_codec_name = [](int32_t tag, char* out) { avi_acodec_name(tag, out); };
    s.real_audio_codec_name = real_codec_name<real_lookup_audio_codec_name, false>;
    s.real_video_codec_name = real_codec_name<real_lookup_video_codec_name, true>;
    s.avi_video_codec_data_rate = avi_vcodec_supports_datarate;
    s.avr_profile_name = avr_profile_name;
    s.sorenson_pro = qt_svq1_is_pro;
    s.sorenson_major_version = qt_svq1_major_version;
    s.export_component_name = qtx_summary_component_name;
    s.option_available = qtx_summary_option_available;
    s.export_carries = qtx_summary_carries;
    s.set_mp3_export_answers = [] { qt_export_check_options(); };
    s.mpeg_software_mode = [] { return int16_t(mpeg_ptools_get_mode()); };
    s.mpeg_hardware_can_encode = mpeg_dmp_can_encode;
    s.scaled_output_size = scaled_output_size;
    s.size_units = [] { return g_prefs.u8(prefs_at_rate_units); };
    s.server_url_prefix = prefs_server_url;
    s.item_count = [] { return g_batch.count(); };
    s.item = batch_item;
    s.set_item_status = [](int16_t index, int16_t status, int16_t error) { batch_set_item_status(index, status, error); };
    settings_summary_services_install(&s);

    // The tabs a setting offers, for the copy the settings window edits; a preset of several
    // settings in the batch window shows the alternates' tabs.
    static const settings_tab_services tabs = {
        format_info, [](int n) { return media_category_available(uint8_t(n)); },
        [] { return int(win_process_output_count()); }, win_set_target, asf_max_stream_bitrate};
    settings_tab_services_install(&tabs);
}
