/*
 * Runs the Output tab: it shows the groups that suit the edited setting's format, loads their
 * controls and stores what the user changes. Choosing a format is the central path: it adapts
 * codecs, frame size and suffix in the record, then refreshes groups 2 to 22 from it. Other
 * changes write a field and refresh just the groups that depend on it. Visibility is worked out
 * anew from the record on each refresh, so the record must be updated before a refresh is called.
 * The install function also connects the Tracks, Alternates and Metadata tabs.
 */
#include "app/windows/settings/win_set_tab_output.h"

#include "app/services/app_prefs.h"
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_alternates.h"
#include "app/windows/settings/win_set_tab_metadata.h"
#include "app/windows/settings/win_set_tab_output_fields.h"
#include "app/windows/settings/win_set_tab_tracks.h"
#include "base/text_res.h"
#include "controls/ditem.h"
#include "engine/avi/avi_codecs.h"
#include "engine/export/qtx.h"
#include "engine/export/qtx_format_list.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/real/real_out.h"
#include "engine/real/real_tables.h"
#include "engine/source/media_in.h"
#include "mpeg/mpeg_settings_defaults.h"
#include "mpeg/mpeg_settings_hooks.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_defaults.h"
#include "settings/settings_fixup.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"

#include <cstring>
#include <vector>

namespace fields = win_set_fields;

namespace {

constexpr int16_t output_tab = 1;
constexpr int16_t text_real_g2_single = 23052;
constexpr int16_t text_real_g2 = 23200;
constexpr uint8_t action_process = 2;
constexpr int32_t aspect_square = 10000;

// Null means that the engine itself is asked whether Real output is available.
bool (*g_real_available)() = nullptr;

bool real_available()
{
    return g_real_available ? g_real_available() : real_is_available() != 0;
}

uint8_t format_of(const settings_record& r)
{
    return r.output_format;
}

uint32_t maker_of(const settings_record& r)
{
    // The maker code sits in bytes 4 to 7 of the subformat, low byte first; 0 is treated as no
    // particular maker when the pop-up position is looked up.
    return get_le32(r.output_subformat_value + 4);
}

bool output_option(int16_t group, int16_t item)
{
    // Reads an option of the setting being edited, which may belong to another group than the one
    // being refreshed.
    return settings_option_is_on(fields::target(), uint8_t(group), uint8_t(item));
}

void output_show(int16_t item, int16_t from, int16_t to, bool on)
{
    win_set_controls_show(item, from, to, on);
}

bool is_mp3_output()
{
    return media_is_mp3_output(settings_copy_by_selector(settings_sel_current));
}

void set_default_suffix(settings_record& r)
{
    // The extension is derived from the whole record, so the output format and export component
    // must already be stored when this is called.
    char extension[64] = {};
    media_format_extension(r, extension);
    settings_set_text(r.output_file_suffix_value, extension);
}

// The pop-up of the format list: every entry, Real only while RealMedia output is available.
void fill_format_popup()
{
    const int32_t index = win_set_find_control(1, 1);
    if (!index)
        return;
    const int16_t count = win_set_format_count();
    // Each entry has a slot of 33 bytes: at most 32 of name and a closing zero. The vector starts
    // zeroed and the copy never writes the last byte, so a shortened name is still terminated.
    std::vector<char> slots(size_t(count) * 33, 0);
    auto* entries = reinterpret_cast<char(*)[33]>(slots.data());
    const win_set_format_entry* list = win_set_format_menu();
    for (int16_t i = 0; i < count; ++i) {
        const std::string name = list[i].name;
        const size_t n = fields::utf8_fit(name, 32);
        std::memcpy(entries[i], name.data(), n);
    }
    ditem_set_menu_items(index, count, entries);
    // Only position 2 is switched on or off here, so the Real entry has to stay second in the
    // format list for its availability to show.
    ditem_popup_enable(index, 2, win_set_output_format_entry_enabled(2));
}

// Items 11, 15 and 18: whether the group's reference file overrides the server's default
// URL, the URL typed, or the server path the preferences hold.
void refresh_server_url(int16_t item, bool shown, size_t prefs_at)
{
    const settings_record& r = fields::edited();
    win_set_group_show(item, shown);
    const bool on = shown && fields::group_on(output_tab, item);
    if (!on) {
        output_show(item, 1, 3, false);
        return;
    }
    // The override flag picks which of two texts is visible: the URL field (control 2) when set,
    // the server path from the preferences (control 3) when clear. Both are loaded either way, so
    // toggling the flag only needs another refresh.
    const bool overriding = r.output_set_server_url_override_default != 0;
    fields::set_value(item, 1, overriding ? 1 : 0);
    fields::set_text(item, 2, r.output_set_server_url_value);
    fields::set_text(item, 3, g_prefs.text(prefs_at));
    output_show(item, 1, 1, true);
    output_show(item, 2, 2, overriding);
    output_show(item, 3, 3, !overriding);
}

bool multiplexing_offered(const settings_record& r)
{
    // Multiplexing needs both a video and an audio stream made by this output: both track actions
    // must be "process" and options 2 and 3 of group 2 on. Audio layer 1 rules it out, and so does
    // option 22 of group 1, though that one only for MPEG-1; an MPEG-2 output with option 22 on is
    // still offered it.
    const uint8_t f = format_of(r);
    return (f == ::format_mpeg1 || f == format_mpeg2) && r.tracks_video_tracks_action == action_process &&
           r.tracks_audio_tracks_action == action_process && output_option(2, 2) && output_option(2, 3) &&
           r.audio_encode_mpeg_layer != 1 && !(f == ::format_mpeg1 && output_option(1, 22));
}

void refresh_html(bool shown)
{
    const settings_record& r = fields::edited();
    const uint8_t f = format_of(r);
    win_set_group_show(14, shown);
    const bool on = shown && fields::group_on(output_tab, 14);
    // All eight controls are hidden first, so nothing from the previous format stays visible.
    // QuickTime then shows the three check boxes 2 to 4, and the other formats only the label
    // field.
    output_show(14, 1, 8, false);
    if (!on)
        return;
    if (f == format_quicktime) {
        fields::set_value(14, 2, r.output_create_html_add_controller);
        fields::set_value(14, 3, r.output_create_html_autoplay);
        fields::set_value(14, 4, r.output_create_html_loop);
        output_show(14, 2, 4, true);
    } else {
        fields::set_text(14, 1, r.output_create_html_label_text);
        output_show(14, 1, 1, true);
    }
}

// An export component's options: its subtype and maker stored, and its settings dropped when
// the component changes.
void take_export_component(settings_record& r, const win_set_format_entry& e)
{
    // The comparison must come before the new component is stored, otherwise it would always find
    // them equal and the old component's settings would be kept for the new one. Choosing the same
    // subtype and maker again keeps the settings.
    const bool other = settings_export_subtype(r) != e.subtype || maker_of(r) != e.maker;
    if (other && r.handles[settings_h_export])
        qtx_dispose_settings();
    settings_set_export_component(r, e.subtype, e.maker);
}

// AVI and ASF keep the codecs they can carry; the others give way to the defaults.
void make_codecs_fit(settings_record& r, uint8_t f)
{
    const uint32_t video = r.video_encode_avi_codec;
    // A negative index means an unknown codec. ASF accepts any video codec that is found, while
    // AVI also requires that it be usable in AVI.
    const bool video_kept = avi_vcodec_find(video) >= 0 && (f != format_avi || avi_vcodec_usable_in_avi(video));
    if (!video_kept)
        r.video_encode_avi_codec = avi_default_vcodec();
    const int32_t audio = r.audio_encode_windows_media_codec;
    const bool usable = f == format_avi ? avi_acodec_usable_in_avi(audio) : avi_acodec_usable_in_asf(audio);
    // A codec that stays has its other audio settings adjusted to it. One that is replaced takes
    // rate, depth and channels from the defaults as well, since the old values were chosen for
    // another codec.
    if (avi_acodec_find(audio) >= 0 && usable) {
        avi_audio_fix_settings(r);
    } else {
        r.audio_encode_windows_media_codec = avi_default_acodec();
        r.audio_encode_sample_rate_hz = avi_default_audio_rate();
        r.audio_encode_sample_depth_bits = avi_default_audio_bits();
        r.audio_encode_stereo_on = avi_pcm_available() ? 1 : 0;
    }
}

void dv_frame(settings_record& r)
{
    // PAL gives 720 by 576 and anything else 720 by 480, for both image and display size. The
    // aspect is on the scale where 10000 is square: 720/576 is 1.25, and 1.25 divided by 4/3 is
    // 0.9375, hence 9375; 720/480 is 1.5, which gives 11250.
    const bool pal = r.video_encode_ntsc_or_pal_format == 2;
    const int16_t height = pal ? 576 : 480;
    r.video_encode_image_size_width = r.video_encode_display_size_width = 720;
    r.video_encode_image_size_height = r.video_encode_display_size_height = height;
    r.video_encode_mpeg_mpeg1_aspect_ratio = pal ? 9375 : 11250;
}

void format_specifics(settings_record& r, const win_set_format_entry& e)
{
    // Sets only what the chosen format dictates; formats without a case keep their codecs. It runs
    // after the aspect has been reset to square, so that a frame set here, such as the DV one,
    // keeps its own aspect.
    switch (e.format) {
    case format_jpeg:
        r.video_encode_quicktime_codec_type = tb_fourcc("jpeg");
        r.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
        break;
    case format_png:
        r.video_encode_quicktime_codec_type = tb_fourcc("raw ");
        r.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
        break;
    case format_asf: settings_make_stock_windows_media(r, false); break;
    case format_qt_export:
        if (e.subtype == tb_fourcc("BMPf")) {
            r.video_encode_quicktime_codec_type = tb_fourcc("WRLE");
            r.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
        } else if (e.subtype == tb_fourcc("ULAW")) {
            r.audio_encode_quicktime_codec = tb_fourcc("ulaw");
        } else if (e.subtype == tb_fourcc("dvc!")) {
            dv_frame(r);
        }
        // Runs for every export component, after any codec or frame set for its subtype above, so
        // the check sees the final values.
        qt_export_check_options();
        break;
    case ::format_mpeg1:
    case format_mpeg2: mpeg_apply_frame_size(r, uint8_t(e.format)); break;
    default: break;
    }
}

void restack_after_format_change()
{
    // Group 1 is left out because it holds the pop-up that made the choice. The groups are laid
    // out again only after all of them have settled their visibility, and only if this tab is the
    // one built.
    for (int16_t item = 2; item <= 22; ++item)
        win_set_output_refresh(item);
    if (win_set_built_tab() == output_tab && win_set_group_count() > 0)
        group_resize(1);
}

}  // namespace

bool win_set_output_suffix_acceptable(const std::string& suffix)
{
    // The limit counts bytes, not characters: 16 two-byte letters make 32 and are refused. A slash
    // or a name of dots would change the path the suffix ends up in, and an embedded zero would
    // cut the stored text short. An empty suffix is accepted.
    return suffix.size() <= 31 && suffix.find('/') == std::string::npos && suffix.find('\0') == std::string::npos &&
           suffix != "." && suffix != "..";
}

bool win_set_output_format_entry_enabled(int16_t position)
{
    // Positions count from 1, as in the pop-up, so the entry is at position - 1. An entry with
    // format 0 can never be chosen.
    if (position < 1 || position > win_set_format_count())
        return false;
    const win_set_format_entry& e = win_set_format_menu()[position - 1];
    return e.format != 0 && (e.format != format_real || real_available());
}

void win_set_output_real_available_hook(bool (*available)())
{
    g_real_available = available;
}

int16_t win_set_output_format_position()
{
    const settings_record& r = fields::edited();
    const settings_record& current = settings_copy_by_selector(settings_sel_current);
    const uint8_t f = format_of(r);
    const win_set_format_entry* list = win_set_format_menu();
    int16_t position = 0;
    for (int16_t i = 0; i < win_set_format_count(); ++i) {
        const win_set_format_entry& e = list[i];
        // Format 0 marks both an unset record and an entry that cannot be chosen, so the two must
        // not match each other.
        if (e.format != f || f == 0)
            continue;
        // All export components share one format number, so subtype and maker tell them apart.
        // With a stored maker of 0 the subtype alone decides, and the search does not stop at a
        // hit: if entries 9 and 12 both match, 12 is returned. No match gives 0.
        if (f == format_qt_export &&
            (e.subtype != settings_export_subtype(current) || (maker_of(current) != 0 && e.maker != maker_of(current))))
            continue;
        position = int16_t(i + 1);
    }
    return position;
}

void win_set_output_refresh(int16_t item)
{
    settings_record& r = fields::edited();
    const uint8_t f = format_of(r);
    const bool on = fields::group_on(output_tab, item);
    switch (item) {
    case 1:
        win_set_group_show(1, true);
        // The entries are filled in before the value is set, since the value is a position among
        // them.
        fill_format_popup();
        fields::set_value(1, 1, win_set_output_format_position());
        output_show(1, 1, 1, true);
        break;
    case 2: {
        const bool shown = f == format_real;
        win_set_group_show(2, shown);
        if (shown && on) {
            // Only the wording of the second entry depends on whether an audience is set; the
            // version stored for it is the same.
            const bool single = real_first_audience(settings_copy_by_selector(settings_sel_current)) != 0;
            if (const int32_t index = win_set_find_control(2, 1))
                ditem_popup_set_item_text(index, 2, text_res_get(single ? text_real_g2_single : text_real_g2));
            // Entry 1 stands for version 4 and entry 2 for version 5; the change handler adds the
            // 3 back.
            fields::set_value(2, 1, r.output_real_compatibility_version - 3);
        }
        output_show(2, 1, 1, shown && on);
        break;
    }
    case 3: {
        // Depends on the version chosen in group 2, as groups 4 and 10 are also refreshed after it
        // changes.
        const bool shown = f == format_real && r.output_real_compatibility_version > 4;
        win_set_group_show(3, shown);
        if (shown)
            fields::set_value(3, 1, r.output_real_stream_media_tracks);
        output_show(3, 1, 1, shown);
        break;
    }
    case 4: {
        set_default_suffix(r);
        const bool shown = f != format_windows_media && f != format_ps_export &&
                           !(f == format_qt_export && settings_export_subtype(r) == tb_fourcc("grex"));
        win_set_group_show(4, shown);
        fields::set_text(4, 1, r.output_file_suffix_value);
        output_show(4, 1, 1, shown && on);
        break;
    }
    case 5: win_set_group_show(5, false); break;
    case 6: {
        // Every QuickTime here is 4.0 or later.
        const bool shown = f == format_quicktime;
        win_set_group_show(6, shown);
        output_show(6, 1, 1, shown && on);
        break;
    }
    case 7:
        win_set_group_show(7, f == format_quicktime);
        output_show(7, 1, 1, f == format_quicktime && on);
        break;
    case 8:
    case 9: win_set_group_show(item, f == format_real); break;
    case 10: win_set_group_show(10, f == format_real && r.output_real_compatibility_version > 3); break;
    case 11: refresh_server_url(11, f == format_real, prefs_at_real_server); break;
    case 12: {
        const uint32_t subtype = settings_export_subtype(r);
        // The button opens the component's settings dialog; it is withheld for MP3, which has
        // group 17 instead, and for WAVE and AIFF.
        const bool shown = f == format_qt_export && !is_mp3_output() && subtype != tb_fourcc("WAVE") &&
                           subtype != tb_fourcc("AIFF");
        win_set_group_show(12, shown);
        output_show(12, 1, 1, shown && on);
        break;
    }
    case 13:
        win_set_group_show(13, false);
        output_show(13, 1, 1, false);
        break;
    case 14:
        refresh_html(f == format_quicktime || f == format_real || f == format_asf || f == format_windows_media);
        break;
    case 15: refresh_server_url(15, f == format_quicktime, prefs_at_qt_server); break;
    case 16:
        win_set_group_show(16, f == format_avi);
        if (f == format_avi)
            fields::set_value(16, 1, r.output_avi_interleave_type);
        output_show(16, 1, 1, f == format_avi);
        break;
    case 17: {
        const bool mp3 = is_mp3_output();
        win_set_group_show(17, mp3);
        if (mp3) {
            fields::set_value(17, 1, r.output_mp3_copyrighted);
            fields::set_value(17, 2, r.output_mp3_original_copy);
            fields::set_value(17, 3, r.output_mp3_private_use);
        }
        output_show(17, 1, 3, mp3);
        break;
    }
    case 18: refresh_server_url(18, f == format_windows_media, prefs_at_wm_server); break;
    // Depends on option 6 of group 1 being off as well as on the format.
    case 19: win_set_group_show(19, f == format_quicktime && !output_option(1, 6)); break;
    case 20:
        win_set_group_show(20, f == format_quicktime);
        if (f == format_quicktime && on)
            fields::set_value(20, 1, r.output_quicktime_autoplay_mode);
        output_show(20, 1, 1, f == format_quicktime && on);
        break;
    case 21: {
        const bool shown = multiplexing_offered(r);
        win_set_group_show(21, shown);
        // Controls 1 and 2 show the same flag, one for MPEG-1 and one for MPEG-2. Both are loaded
        // and at most one is visible, so either may report the change.
        const int32_t value = mpeg_multiplexed_flag_to_item(r.output_mpeg_multiplexed_value != 0);
        fields::set_value(21, 1, value);
        fields::set_value(21, 2, value);
        output_show(21, 1, 1, shown && f == ::format_mpeg1);
        output_show(21, 2, 2, shown && f == format_mpeg2);
        break;
    }
    case 22:
        win_set_group_show(22, f == ::format_mpeg1);
        output_show(22, 1, 1, false);
        break;
    default: break;
    }
}

void win_set_output_choose_format(int16_t position)
{
    if (position < 1 || position > win_set_format_count())
        return;
    const win_set_format_entry e = win_set_format_menu()[position - 1];
    settings_record& r = fields::edited();
    // Choosing the format already in use does nothing, which protects codecs and sizes the user
    // has set. Export is the exception, because another component may be meant under the same
    // format number.
    if (e.format == 0 || (e.format == format_of(r) && e.format != format_qt_export))
        return;
    if (e.format == format_qt_export)
        take_export_component(r, e);
    // Only these two formats restrict the codecs kept in the record, so the check is made before
    // the format is switched.
    if (e.format == format_asf || e.format == format_avi)
        make_codecs_fit(r, uint8_t(e.format));
    if (e.format == ::format_mpeg1 || e.format == format_mpeg2) {
        settings_set_mpeg1_vcd(settings_copy_by_selector(settings_sel_current));
        mpeg_settings_defaults(r, uint8_t(e.format));
    }
    // From here the order matters: the format information and the suffix are both worked out from
    // the format stored here.
    r.output_format = uint8_t(e.format);
    media_update_format_info(fields::target());
    set_default_suffix(r);
    // Clears an aspect left by the previous format; it must come before format_specifics, which
    // may set another one.
    r.video_encode_mpeg_mpeg1_aspect_ratio = aspect_square;
    format_specifics(r, e);
    restack_after_format_change();
    fields::update_tabs();
}

void win_set_output_changed(w32_hwnd, int32_t id, int32_t value)
{
    int16_t item = 0, control = 0;
    win_set_split_item_id(id, nullptr, &item, &control);
    settings_record& r = fields::edited();
    const uint8_t f = format_of(r);
    switch (item) {
    case 1:
        if (control == 1)
            win_set_output_choose_format(int16_t(value));
        break;
    case 2:
        if (control != 1)
            break;
        // Entry 1 becomes 4 and entry 2 becomes 5. The version affects the format information, the
        // suffix and whether groups 3 and 10 appear, so these are brought up to date before the
        // layout is redone from group 2.
        r.output_real_compatibility_version = int8_t(value + 3);
        media_update_format_info(fields::target());
        set_default_suffix(r);
        fields::update_tabs();
        for (int16_t refreshed : {3, 4, 10})
            win_set_output_refresh(refreshed);
        group_resize(2);
        break;
    case 3:
        if (control != 1)
            break;
        r.output_real_stream_media_tracks = int8_t(value);
        media_update_format_info(fields::target());
        break;
    case 4:
        if (control == 1)
            fields::store_text(4, 1, r.output_file_suffix_value, sizeof r.output_file_suffix_value,
                       win_set_output_suffix_acceptable, "file suffix");
        break;
    case 6:
        if (control == 1) {
            qt_atom_container retained = nullptr;
            qtx_hint_settings_dialog(&retained);
        }
        break;
    case 11:
    case 15:
    case 18:
        if (control == 1) {
            r.output_set_server_url_override_default = value ? 1 : 0;
            // The refresh swaps the URL field and the preferences path; the group is resized
            // afterwards, when its visible controls are known.
            win_set_output_refresh(item);
            group_resize(item);
        } else if (control == 2) {
            fields::store_text(item, 2, r.output_set_server_url_value, sizeof r.output_set_server_url_value, nullptr,
                       "server URL");
        }
        break;
    case 12:
        qtx_settings_dialog();
        // The dialog may have changed the component's options, so the information derived from
        // them is renewed.
        media_update_format_info(fields::target());
        win_set_output_refresh(13);
        break;
    case 13:
        win_set_output_refresh(13);
        group_resize(13);
        break;
    case 14:
        // The range check keeps the index within the three flags: control 2 is the controller, 3
        // autoplay and 4 loop. The same controls are ignored for other formats, where only the
        // label is stored.
        if (f == format_quicktime && control >= 2 && control <= 4) {
            uint8_t* flags[] = {&r.output_create_html_add_controller, &r.output_create_html_autoplay,
                                &r.output_create_html_loop};
            *flags[control - 2] = value ? 1 : 0;
        } else if (control == 1 && (f == format_real || f == format_asf || f == format_windows_media)) {
            fields::store_text(14, 1, r.output_create_html_label_text, sizeof r.output_create_html_label_text, nullptr,
                       "reference page label");
        }
        break;
    case 16: r.output_avi_interleave_type = value; break;
    case 17:
        if (control == 1)
            r.output_mp3_copyrighted = value ? 1 : 0;
        else if (control == 2)
            r.output_mp3_original_copy = value ? 1 : 0;
        else if (control == 3)
            r.output_mp3_private_use = value ? 1 : 0;
        break;
    case 20: r.output_quicktime_autoplay_mode = uint8_t(value); break;
    // The inverse of the mapping used when group 21 is loaded; the two must be kept in step.
    case 21: r.output_mpeg_multiplexed_value = mpeg_item_to_multiplexed_flag(int16_t(value)) ? 1 : 0; break;
    default: break;
    }
    // Reached from every case, since any stored change can alter what the other tabs offer.
    fields::update_tabs();
}

void win_set_tab_output_install()
{
    // The format list is counted first, because the handlers installed next check positions
    // against that count.
    win_set_format_count_init();
    win_set_tab_handlers_replace(1, {win_set_output_refresh, win_set_output_changed});
    win_set_tab_handlers_replace(2, {win_set_tracks_refresh, win_set_tracks_changed});
    win_set_tab_handlers_replace(10, {win_set_alternates_refresh, win_set_alternates_changed});
    win_set_tab_handlers_replace(11, {win_set_metadata_refresh, win_set_metadata_changed});
}
