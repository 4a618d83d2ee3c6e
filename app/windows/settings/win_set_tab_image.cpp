/*
 * Applies control changes in the picture groups of the settings window to the edited setting, and
 * shows, hides and loads those groups from it. win_set_picture_tabs_install registers the entry
 * points: a change goes through win_set_image_changed to a handler for its group, and a refresh
 * goes through win_set_image_refresh to a loader for its group. Handlers store the value first and
 * then refresh, because loaders read only what is stored. Writes go mainly to the record from
 * win_set_tab_edited, but the watermark, the MPEG TV standard and the scaled output size use the
 * current setting, which can be a different record while an item is edited.
 */
#include "app/windows/settings/win_set_tab_image.h"

#include "app/services/app_alerts.h"
#include "app/shell/app_dialogs.h"
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_adjust.h"
#include "app/windows/settings/win_set_tab_ends.h"
#include "app/windows/settings/win_set_tab_image_source.h"
#include "base/format.h"
#include "base/text_res.h"
#include "controls/ditem.h"
#include "controls/shell_dialogs.h"
#include "engine/avi/avi_codecs.h"
#include "engine/compress.h"
#include "engine/export/qtx.h"
#include "engine/media_out.h"
#include "mpeg/mpeg_dmp.h"
#include "mpeg/mpeg_ptools.h"
#include "mpeg/mpeg_settings_hooks.h"
#include "platform/toolbox/tb_alias.h"
#include "platform/toolbox/tb_memory.h"
#include "settings/settings_formats.h"
#include "settings/settings_option.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

// Used both for switching the telecine option off and for asking which options an export component
// offers. It must equal the tab number that win_set_picture_tabs_install registers for this tab's
// handlers.
constexpr int16_t image_tab = 3;
// Largest side a size field accepts. It fits in int16_t, so a side that passed the range check can
// be cast to the stored field without loss.
constexpr int32_t size_max = 9999;
// In menu order: entry n of control 16 stands for element n - 1. The handler and the loader both
// rely on this order, and the loader falls back to the last entry.
constexpr int16_t hardware_widths[6] = {352, 480, 544, 640, 704, 720};

// These values are the group numbers carried in control ids, so their order is fixed. The refresh
// lists in the handlers write them as plain numbers, for example 5 for telecine and 11 for still,
// and must be changed together with this list.
enum : int16_t {
    pane_tv = 1,
    pane_crop,
    pane_size,
    pane_deinterlace,
    pane_telecine,
    pane_blur,
    pane_sharpen,
    pane_noise,
    pane_mask,
    pane_watermark,
    pane_still,
};

// Range check to make before narrowing a control value: 300 fails for uint8_t and is ignored
// instead of being stored as 44. T has to be narrower than int32_t, so that both limits are
// compared as signed ints.
template <typename T>
bool fits(int32_t v)
{
    return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
}

settings_record& current_named()
{
    return settings_copy_by_selector(settings_sel_current);
}

// Selector matching the record under edit, for calls that take a selector instead of a record.
uint8_t edited_selector()
{
    return win_set_tab_edits_item() ? settings_sel_item : settings_sel_current;
}

bool is_mpeg(uint8_t format)
{
    return format == settings_fmt::mpeg1 || format == settings_fmt::mpeg2;
}

// Needs all three: MPEG-2 output, an encoder that can take the edited setting, and the setting's
// own switch. It decides whether width is picked from the fixed list or typed.
bool hardware_mpeg(const settings_record& s)
{
    return s.output_format == settings_fmt::mpeg2 && mpeg_dmp_can_encode(edited_selector()) &&
           s.output_mpeg_use_mpeg_hardware_value != 0;
}

void show(int16_t item, std::initializer_list<int16_t> controls, bool on = true)
{
    for (int16_t k : controls)
        win_set_controls_show(item, k, k, on);
}

void image_refresh(std::initializer_list<int16_t> items)
{
    for (int16_t item : items)
        win_set_image_refresh(item);
}

// The ratio (height / width) the setting's aspect mode gives; false when it gives none.
bool aspect_ratio_of(const settings_record& s, float* ratio)
{
    // Code 0 is the unconstrained mode: width and height are then independent of each other.
    if (s.video_encode_image_size_ratio_code == 0)
        return false;
    const aspect_choice choice{s.video_encode_image_size_ratio_code, s.video_encode_image_size_ratio_width,
                               s.video_encode_image_size_ratio_height};
    // Zero and non-finite ratios count as no ratio, because size_typed divides by the result when
    // a height was typed.
    return aspect_ratio_value(&choice, ratio) == 0 && *ratio != 0.0f && std::isfinite(*ratio);
}

// Rounds to the nearest whole number, halves upward: 853 at 0.5625 is 479.8 and gives 480. A
// result too large for the cast becomes -1, which in_size then refuses like any other bad side.
int32_t derive(int32_t from, double factor)
{
    const double v = std::floor(from * factor + 0.5);
    return v < -1.0e9 || v > 1.0e9 ? -1 : static_cast<int32_t>(v);
}

bool in_size(int32_t n)
{
    return n >= 0 && n <= size_max;
}

// A typed width (height) and the side the constraint derives from it. A derived side outside
// 0..9999 takes the stored side back and derives again from it.
void size_typed(bool width_typed)
{
    settings_record& s = win_set_tab_edited();
    int16_t& typed_field = width_typed ? s.video_encode_image_size_width : s.video_encode_image_size_height;
    int16_t& other_field = width_typed ? s.video_encode_image_size_height : s.video_encode_image_size_width;
    const int16_t typed_control = width_typed ? 1 : 2;
    const int16_t other_control = width_typed ? 2 : 1;
    int32_t n = 0;
    // When the read reports no usable number, neither side of the setting is changed.
    if (!win_set_tab_read_in_range(pane_size, typed_control, 0, size_max, typed_field, &n))
        return;
    float r = 0.0f;
    if (aspect_ratio_of(s, &r)) {
        // The ratio is height over width, so a typed width is multiplied by it and a typed height
        // divided by it. With 0.75, width 640 gives height 480, and height 480 gives width 640.
        const double factor = width_typed ? r : 1.0 / r;
        int32_t other = derive(n, factor);
        if (!in_size(other)) {
            // The field still holds the old side here, since it is written only at the end. With a
            // ratio of 2, a typed width of 6000 would need height 12000; if 1000 was stored, the
            // width goes back to 1000 and the height becomes 2000.
            n = typed_field;
            other = derive(n, factor);
            win_set_tab_set_int(pane_size, typed_control, n);
        }
        // If even the stored side gives nothing usable, the other side stays as it was.
        if (in_size(other)) {
            other_field = static_cast<int16_t>(other);
            int32_t shown = 0;
            // The other control is rewritten only when it does not already read as the derived
            // number.
            if (!win_set_tab_read_int(pane_size, other_control, &shown) || shown != other)
                win_set_tab_set_int(pane_size, other_control, other);
        }
    }
    // Must stay last: the fallback above takes the previous side from this field.
    typed_field = static_cast<int16_t>(n);
}

void set_ratio(settings_record& s, int32_t mode, int32_t width, int32_t height)
{
    s.video_encode_image_size_ratio_code = mode;
    s.video_encode_image_size_ratio_width = width;
    s.video_encode_image_size_ratio_height = height;
}

void aspect_chosen(w32_hwnd window, int32_t entry)
{
    settings_record& s = win_set_tab_edited();
    // Menu entries and stored modes are numbered differently: entry 3 stores mode 4, entry 4 mode
    // 5 and entry 5 mode 3. win_set_aspect_entry_of_mode is the inverse and must be kept in step.
    // The sides share a factor of 10000, so 160000 by 90000 is 16:9.
    switch (entry) {
    case 1: set_ratio(s, 1, 10000, 10000); break;
    case 2: set_ratio(s, 2, 10000, 10000); break;
    case 3: set_ratio(s, 4, 40000, 30000); break;
    case 4: set_ratio(s, 5, 160000, 90000); break;
    case 6: set_ratio(s, 0, 10000, 10000); break;
    case 5: {
        // The dialog starts from the stored ratio and works on a copy, so the setting changes only
        // when it returns 1. Otherwise the refresh puts the menu back on the entry of the mode
        // still stored.
        aspect_ratio_rec ratio{s.video_encode_image_size_ratio_code, s.video_encode_image_size_ratio_width,
                               s.video_encode_image_size_ratio_height};
        char prompt[text_res_buffer_size];
        text_res_get_into(prompt, 23237);
        if (aspect_dialog_run(window, prompt, &ratio) == 1)
            set_ratio(s, 3, ratio.width, ratio.height);
        else
            win_set_image_refresh(pane_size);
        break;
    }
    default: return;
    }
    // Fits the height to the new ratio, taking the width in the control as given. Mode 0 leaves
    // both sides alone.
    if (s.video_encode_image_size_ratio_code != 0)
        size_typed(true);
}

void tv_standard_chosen(int32_t value)
{
    if (!fits<uint8_t>(value))
        return;
    settings_record& s = win_set_tab_edited();
    s.video_encode_ntsc_or_pal_format = static_cast<uint8_t>(value);
    // MPEG formats leave the dependent values to the MPEG settings code, which works on the
    // current setting. Other formats get a full frame here, 720 by 576 for value 2 and 720 by 480
    // for any other, with display size and image size kept equal.
    if (is_mpeg(s.output_format)) {
        mpeg_apply_tv_standard(current_named(), static_cast<uint8_t>(value));
    } else {
        const bool pal = value == 2;
        const int16_t height = pal ? 576 : 480;
        s.video_encode_display_size_width = s.video_encode_image_size_width = 720;
        s.video_encode_display_size_height = s.video_encode_image_size_height = height;
        s.video_encode_frame_rate_value = pal ? 250000 : 300000;
        s.video_encode_mpeg_mpeg1_aspect_ratio = pal ? 9375 : 11250;
    }
    win_set_image_refresh(pane_size);
}

void crop_changed(int16_t control, int32_t value)
{
    settings_record& s = win_set_tab_edited();
    if (control == 1) {
        if (!fits<uint8_t>(value))
            return;
        // The type is stored before the refresh, since refresh_crop decides from it whether the
        // four inset fields appear.
        s.video_process_crop_type = static_cast<uint8_t>(value);
        win_set_image_refresh(pane_crop);
        group_resize(pane_crop);
        const win_set_picture_source& source = win_set_picture_source_installed();
        int16_t height = 0, width = 0;
        qt_rect manual{};
        // Without an installed picture source, or when it reports no picture, the new crop type is
        // kept and only the marquee is left as it is.
        if (!source.picture || !source.set_marquee || !source.picture(&height, &width, &manual))
            return;
        // Type 1 puts back the rectangle the source reported, and type 2 builds one from the
        // stored insets. Other types do not touch the marquee.
        if (value == 1)
            source.set_marquee(manual);
        else if (value == 2)
            source.set_marquee(win_set_numeric_crop_rect(
                s.video_process_crop_coordinates_top, s.video_process_crop_coordinates_left,
                s.video_process_crop_coordinates_bottom, s.video_process_crop_coordinates_right, height, width));
        return;
    }
    // Controls 2 to 5 run left, top, right, bottom, the order refresh_crop loads them in. Any
    // other control gives a null pointer and is ignored. The whole int16_t range is stored;
    // win_set_numeric_crop_rect does the limiting to the picture.
    int16_t* inset = control == 2   ? &s.video_process_crop_coordinates_left
                     : control == 3 ? &s.video_process_crop_coordinates_top
                     : control == 4 ? &s.video_process_crop_coordinates_right
                     : control == 5 ? &s.video_process_crop_coordinates_bottom
                                    : nullptr;
    int32_t n = 0;
    if (inset && win_set_tab_read_in_range(pane_crop, control, std::numeric_limits<int16_t>::min(),
                                           std::numeric_limits<int16_t>::max(), *inset, &n))
        *inset = static_cast<int16_t>(n);
}

void display_chosen(int32_t value)
{
    if (!fits<int8_t>(value))
        return;
    settings_record& s = win_set_tab_edited();
    // Choice 4 is the custom display size. It starts from the scaled output size, worked out while
    // the previous choice is still stored, so that fields 18 and 19 open with a real size.
    if (value == 4) {
        const video_size size = video_get_scaled_output_size(current_named());
        s.video_encode_display_size_width = size.width;
        s.video_encode_display_size_height = size.height;
    }
    s.video_encode_display_size_display_at = static_cast<int8_t>(value);
    win_set_image_refresh(pane_size);
    group_resize(pane_size);
}

void size_changed(w32_hwnd window, int16_t control, int32_t value)
{
    settings_record& s = win_set_tab_edited();
    int32_t n = 0;
    switch (control) {
    case 1: size_typed(true); break;
    case 2: size_typed(false); break;
    case 5: aspect_chosen(window, value); break;
    case 8:
        if (!fits<int16_t>(value))
            return;
        s.video_encode_image_size_scale_quality = static_cast<int16_t>(value);
        win_set_image_refresh(pane_size);
        group_resize(pane_size);
        break;
    case 10: display_chosen(value); break;
    // Controls 11 and 12 are the MPEG size fields. They write image and display size together and
    // apply no aspect ratio, unlike controls 1 and 2.
    case 11:
        if (win_set_tab_read_in_range(pane_size, 11, 0, size_max, s.video_encode_image_size_width, &n))
            s.video_encode_image_size_width = s.video_encode_display_size_width = static_cast<int16_t>(n);
        break;
    case 12:
        if (win_set_tab_read_in_range(pane_size, 12, 0, size_max, s.video_encode_image_size_height, &n))
            s.video_encode_image_size_height = s.video_encode_display_size_height = static_cast<int16_t>(n);
        break;
    case 13: {
        const bool ntsc = value == 1;
        s.video_encode_display_size_width = s.video_encode_image_size_width = 720;
        s.video_encode_display_size_height = s.video_encode_image_size_height = ntsc ? 480 : 576;
        s.video_encode_mpeg_mpeg1_aspect_ratio = ntsc ? 11250 : 9375;
        break;
    }
    case 15:
        if (is_mpeg(s.output_format) && fits<int16_t>(value))
            mpeg_set_aspect_from_menu(static_cast<int16_t>(value));
        break;
    // The bounds keep the table index valid: entry 1 reads element 0 (352) and entry 6 reads
    // element 5 (720). The menu counts only while hardware encoding applies.
    case 16:
        if (hardware_mpeg(s) && value >= 1 && value <= 6)
            s.video_encode_image_size_width = s.video_encode_display_size_width = hardware_widths[value - 1];
        break;
    case 18:
    case 19: {
        // The display size can be typed only under choice 4, the same condition under which the
        // loader shows these two fields.
        if (s.video_encode_display_size_display_at != 4)
            return;
        int16_t& field = control == 18 ? s.video_encode_display_size_width : s.video_encode_display_size_height;
        if (win_set_tab_read_in_range(pane_size, control, 0, size_max, field, &n))
            field = static_cast<int16_t>(n);
        break;
    }
    default: break;
    }
}

// Switching the telecine option off in the current setting shows at once when the window
// edits that setting: the telecine group's check box goes off with it.
void telecine_off()
{
    // The option is cleared in the current setting even if an item is being edited; the window is
    // then showing another record, so its check box is left alone.
    settings_option_set(settings_sel_current, image_tab, pane_telecine, 0);
    if (win_set_tab_edits_item())
        return;
    // The group's flag and its check box are separate copies of the state, and both have to follow
    // the option. A zero index means there is no check box to set.
    if (win_set_group* g = win_set_group_at(pane_telecine)) {
        g->on = 0;
        if (g->index[0])
            ditem_set_value(g->index[0], 0);
    }
}

void deinterlace_changed(int16_t control, int32_t value)
{
    settings_record& s = win_set_tab_edited();
    if (!fits<uint8_t>(value))
        return;
    if (control == 1) {
        s.video_process_deinterlace_type = static_cast<uint8_t>(value);
        // Type 4 brings its own inverse telecine choice in control 4, so the separate telecine
        // option is switched off before the groups are refreshed.
        if (value == 4)
            telecine_off();
        image_refresh({1, 4, 6, 8, 7, 9, 10, 11, 5});
        group_resize(pane_deinterlace);
    } else if (control == 2) {
        s.video_process_deinterlace_adaptive = static_cast<uint8_t>(value);
    } else if (control == 4) {
        s.video_process_deinterlace_intelecine = static_cast<uint8_t>(value);
    }
}

void filters_changed(int16_t item, int16_t control, int32_t value)
{
    settings_record& s = win_set_tab_edited();
    if (item == pane_blur) {
        if (control == 1 && fits<int16_t>(value)) {
            s.video_process_blur_type = static_cast<int16_t>(value);
            image_refresh({1, 6, 8, 7, 9, 10, 11, 5});
            group_resize(pane_blur);
        } else if (control == 2) {
            // The radius control counts in tenths: 7 is stored as 0.7f, and tenths() turns it back
            // into 7 on refresh. The sharpen radius works the same way, while the amounts are
            // stored as whole numbers.
            s.video_process_blur_radius = static_cast<float>(value * 0.1);
        } else if (control == 4) {
            s.video_process_blur_amount = static_cast<float>(value);
        }
    } else if (item == pane_sharpen) {
        if (control == 1)
            s.video_process_sharpen_radius = static_cast<float>(value * 0.1);
        else if (control == 3)
            s.video_process_sharpen_amount = static_cast<float>(value);
    } else if (item == pane_noise) {
        if (control == 1 && fits<uint8_t>(value)) {
            s.video_process_noise_reduction_type = static_cast<uint8_t>(value);
            image_refresh({1, 8, 7, 9, 10, 11, 5});
            group_resize(pane_noise);
        } else if (control == 3) {
            s.video_process_noise_reduction_threshold = value;
        } else if (control == 5) {
            s.video_process_noise_reduction_amount = value;
        } else if (control == 6 && fits<uint8_t>(value)) {
            s.video_process_noise_reduction_temporal = static_cast<uint8_t>(value);
        }
    }
}

// The image files the mask and watermark panes offer (folders are always offered).
bool hide_non_image(const tb_cat_info* info)
{
    // True means the file is hidden, so an entry without information is not offered.
    if (!info)
        return true;
    // Tested before the extension, so that a folder such as "photos.old" can still be opened.
    if (info->attributes & tb_attr_folder)
        return false;
    // The name is length-prefixed: byte 0 holds the count and the text starts at byte 1, with no
    // terminator to rely on.
    const std::string path(reinterpret_cast<const char*>(info->name + 1), info->name[0]);
    const size_t dot = path.find_last_of('.');
    // A dot followed by a slash belongs to a folder, so "/scans.tif/readme" has no extension and
    // is hidden.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return true;
    std::string ext = path.substr(dot + 1);
    // Lower case lets "PNG" match "png". The cast to unsigned char is needed because tolower is
    // undefined for negative char values.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {"bmp", "gif", "jpg", "jpeg", "pct", "pic", "pict", "png", "psd", "qtif", "tif", "tiff"})
        if (ext == known)
            return false;
    return true;
}

std::string path_of(const tb_fsspec& spec)
{
    return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

void file_chosen(int16_t item)
{
    std_file_reply reply{};
    char prompt[text_res_buffer_size];
    text_res_get_into(prompt, 811);
    hi_get_file(prompt, hide_non_image, 0, nullptr, &reply);
    if (reply.good)
        win_set_image_store_file(item, reply.file_spec);
    // Runs after a cancel or a failed store as well, so the name shown is the one the setting
    // really holds.
    win_set_image_refresh(item);
}

void still_changed(int16_t control, int32_t value)
{
    settings_record& s = win_set_tab_edited();
    if (control == 1) {
        // The menu counts from 1 while the setting keeps 0 or 1; refresh_still maps it back. Only
        // entry 2 gives 1, the case in which the count field is shown.
        s.video_process_still_source_type = value == 2 ? 1 : 0;
        win_set_image_refresh(pane_still);
        group_resize(pane_still);
    } else if (control == 3) {
        int32_t n = 0;
        if (win_set_tab_read_in_range(pane_still, 3, 0, 255, s.video_process_still_source_count, &n))
            s.video_process_still_source_count = static_cast<uint8_t>(n);
    }
}

// ---- Refresh ----

uint8_t codec_format(const settings_record& s)
{
    return media_codec_format(s.output_format);
}

// Shows the group when available; hides its controls unless it is on and available. True
// when its controls are to be loaded.
bool begin_group(int16_t item, bool available)
{
    win_set_group_show(item, available);
    // Hiding the whole range first means each loader only has to show what applies now; controls
    // left from an earlier type or format cannot stay behind. The range must cover the highest
    // control number in use, 19 in the size group.
    win_set_controls_show(item, 1, 20, false);
    return available && win_set_tab_group_on(item);
}

bool option_offered(const settings_record& s, int16_t item)
{
    // Only export components are asked whether they support an option; for other formats the group
    // is offered.
    return codec_format(s) != settings_fmt::quicktime_export || media_option_available(image_tab, item);
}

void focus(int16_t item, int16_t control)
{
    // Index 0 means the control does not exist, and the selection is then left where it is.
    if (const int32_t index = win_set_tab_control(item, control))
        ditem_edit_select(index);
}

void refresh_tv(const settings_record& s)
{
    const uint8_t codec = codec_format(s);
    // Stricter than option_offered: a format that is neither MPEG nor an export component does not
    // get this group.
    const bool available = is_mpeg(codec) || (codec == settings_fmt::quicktime_export &&
                                               media_option_available(image_tab, pane_tv));
    if (!begin_group(pane_tv, available))
        return;
    win_set_tab_set_value(pane_tv, 1, s.video_encode_ntsc_or_pal_format);
    show(pane_tv, {1});
}

void refresh_crop(const settings_record& s)
{
    if (!begin_group(pane_crop, option_offered(s, pane_crop)))
        return;
    win_set_tab_set_value(pane_crop, 1, s.video_process_crop_type);
    show(pane_crop, {1});
    // Only type 2 works from typed insets; for the others the fields stay hidden by begin_group.
    if (s.video_process_crop_type != 2)
        return;
    win_set_tab_set_int(pane_crop, 2, s.video_process_crop_coordinates_left);
    win_set_tab_set_int(pane_crop, 3, s.video_process_crop_coordinates_top);
    win_set_tab_set_int(pane_crop, 4, s.video_process_crop_coordinates_right);
    win_set_tab_set_int(pane_crop, 5, s.video_process_crop_coordinates_bottom);
    show(pane_crop, {2, 3, 4, 5});
    focus(pane_crop, 2);
}

void fill_mpeg_aspect()
{
    const int32_t index = win_set_tab_control(pane_size, 15);
    if (!index)
        return;
    const mpeg_popup popup = mpeg_fill_aspect_menu();
    std::vector<std::array<char, 33>> entries(popup.entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // Rows are 33 bytes and at most 32 are copied, so the zero fill guarantees a terminator
        // even for a longer entry, which is cut.
        std::memset(entries[i].data(), 0, 33);
        std::strncpy(entries[i].data(), popup.entries[i].c_str(), 32);
    }
    // The vector keeps its rows back to back, which is what the cast to an array of 33-byte rows
    // depends on. An empty list passes a null pointer with a count of 0.
    ditem_set_menu_items(index, static_cast<int32_t>(entries.size()),
                         reinterpret_cast<const char (*)[33]>(entries.empty() ? nullptr : entries.data()));
    // The value is set after the items, as it refers to the new list. Zero or less means no
    // selection to apply.
    if (popup.selected > 0)
        ditem_set_value(index, popup.selected);
}

void refresh_size_by_format(const settings_record& s, bool hardware, uint8_t mode)
{
    switch (s.output_format) {
    case settings_fmt::quicktime:
        win_set_tab_set_value(pane_size, 10, s.video_encode_display_size_display_at);
        show(pane_size, {9, 10});
        if (s.video_encode_display_size_display_at == 4) {
            win_set_tab_set_int(pane_size, 18, s.video_encode_display_size_width);
            win_set_tab_set_int(pane_size, 19, s.video_encode_display_size_height);
            show(pane_size, {18, 19});
        }
        break;
    case settings_fmt::mpeg1:
        // The ratio-bound fields 1 and 2, shown by refresh_size just before, give way to 11 and
        // 12, which set image and display size together.
        show(pane_size, {1, 2}, false);
        win_set_tab_set_int(pane_size, 11, s.video_encode_image_size_width);
        win_set_tab_set_int(pane_size, 12, s.video_encode_image_size_height);
        show(pane_size, {11, 12});
        break;
    case settings_fmt::mpeg2:
        show(pane_size, {1, 2}, false);
        if (hardware) {
            const auto* at = std::find(std::begin(hardware_widths), std::end(hardware_widths),
                                       s.video_encode_image_size_width);
            // A stored 704 is element 4 and selects entry 5. A width outside the list shows as
            // entry 6, but the setting itself is not changed by the refresh.
            const int32_t entry = at == std::end(hardware_widths) ? 6 : int32_t(at - std::begin(hardware_widths)) + 1;
            win_set_tab_set_value(pane_size, 16, entry);
            // Height is not a choice with hardware encoding, so it appears as text following the
            // TV standard.
            win_set_tab_set_text(pane_size, 17, s.video_encode_ntsc_or_pal_format == 2 ? "x 576" : "x 480");
            show(pane_size, {16, 17});
        } else if (mode == 2) {
            win_set_controls_show(pane_size, 1, 17, false);
        } else if (mode == 3) {
            win_set_tab_set_int(pane_size, 11, s.video_encode_image_size_width);
            win_set_tab_set_int(pane_size, 12, s.video_encode_image_size_height);
            show(pane_size, {11, 12});
        }
        break;
    default: break;
    }
}

void refresh_size(const settings_record& s)
{
    const uint8_t codec = codec_format(s);
    // With this option on, an MPEG-1 setting offers no size group at all.
    const bool vcd = codec == settings_fmt::mpeg1 && s.option_is_on(1, 22);
    if (!begin_group(pane_size, !vcd && option_offered(s, pane_size)))
        return;
    if (codec == settings_fmt::avi && avi_vcodec_is_dv(s.video_encode_avi_codec)) {
        // A DV codec's frame size is fixed: only the height it gives is shown.
        win_set_tab_set_int(pane_size, 12, s.video_encode_image_size_height);
        show(pane_size, {12});
        return;
    }
    win_set_tab_set_int(pane_size, 1, s.video_encode_image_size_width);
    win_set_tab_set_int(pane_size, 2, s.video_encode_image_size_height);
    win_set_tab_set_value(pane_size, 8, s.video_encode_image_size_scale_quality);
    win_set_tab_set_value(pane_size, 5, win_set_aspect_entry_of_mode(s.video_encode_image_size_ratio_code));
    // The common controls are loaded and shown first; refresh_size_by_format then hides or adds to
    // them. Swapping the two steps would bring back the fields that MPEG formats hide.
    show(pane_size, {1, 2, 4, 5, 7, 8});
    const bool hardware = hardware_mpeg(s);
    const uint8_t mode = mpeg_ptools_get_mode();
    refresh_size_by_format(s, hardware, mode);
    if (is_mpeg(s.output_format)) {
        fill_mpeg_aspect();
        const bool software_mode_2 = s.output_format == settings_fmt::mpeg2 && !hardware && mode == 2;
        show(pane_size, {14, 15}, !software_mode_2);
        show(pane_size, {4, 5}, !hardware);
        win_set_group_show(pane_size, true);
    }
    // Control 1 is hidden for the MPEG formats, so the width field is selected only for the
    // others.
    if (s.output_format != settings_fmt::mpeg1 && s.output_format != settings_fmt::mpeg2)
        focus(pane_size, 1);
}

void refresh_deinterlace(const settings_record& s)
{
    if (!begin_group(pane_deinterlace, option_offered(s, pane_deinterlace)))
        return;
    win_set_tab_set_value(pane_deinterlace, 1, s.video_process_deinterlace_type);
    show(pane_deinterlace, {1});
    // Type 4 replaces the adaptive choice (2) with the inverse telecine pair (3 and 4); the two
    // sets are never shown together.
    if (s.video_process_deinterlace_type == 4) {
        win_set_tab_set_value(pane_deinterlace, 4, s.video_process_deinterlace_intelecine);
        show(pane_deinterlace, {3, 4});
    } else {
        win_set_tab_set_value(pane_deinterlace, 2, s.video_process_deinterlace_adaptive);
        show(pane_deinterlace, {2});
    }
}

// Integer part of a stored float, in float arithmetic as the value was stored: a radius kept
// as 0.7f shows as 7 tenths again.
int32_t integer_part(float v)
{
    // NaN and infinity have no integer value, and casting them would be undefined, so they show as
    // 0. The clamp below keeps large finite values inside int32_t for the same reason.
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2.0e9f, 2.0e9f));
}

int32_t tenths(float v)
{
    // The product has to stay in float: 0.7f is slightly below 0.7, but times 10.0f it rounds to
    // exactly 7. In double it would be 6.9999998 and truncate to 6, so the control would drop a
    // step on each refresh and store.
    return integer_part(v * 10.0f);
}

int32_t whole(float v)
{
    return integer_part(v);
}

void refresh_filters(const settings_record& s, int16_t item)
{
    if (!begin_group(item, option_offered(s, item)))
        return;
    if (item == pane_blur) {
        win_set_tab_set_value(pane_blur, 1, s.video_process_blur_type);
        win_set_tab_set_value(pane_blur, 2, tenths(s.video_process_blur_radius));
        win_set_tab_set_value(pane_blur, 4, whole(s.video_process_blur_amount));
        show(pane_blur, {1});
        // Only type 4 uses the radius and amount. They are loaded for the other types too, but
        // stay hidden.
        if (s.video_process_blur_type == 4)
            win_set_controls_show(pane_blur, 2, 5, true);
    } else if (item == pane_sharpen) {
        win_set_tab_set_value(pane_sharpen, 1, tenths(s.video_process_sharpen_radius));
        win_set_tab_set_value(pane_sharpen, 3, whole(s.video_process_sharpen_amount));
        win_set_controls_show(pane_sharpen, 1, 4, true);
    } else {
        win_set_tab_set_value(pane_noise, 1, s.video_process_noise_reduction_type);
        show(pane_noise, {1});
        if (s.video_process_noise_reduction_type == 4) {
            win_set_tab_set_value(pane_noise, 3, s.video_process_noise_reduction_threshold);
            win_set_tab_set_value(pane_noise, 5, s.video_process_noise_reduction_amount);
            win_set_tab_set_value(pane_noise, 6, s.video_process_noise_reduction_temporal);
            win_set_controls_show(pane_noise, 2, 6, true);
        }
    }
}

void refresh_file(const settings_record& s, int16_t item)
{
    const bool export_component = codec_format(s) == settings_fmt::quicktime_export;
    // Outside export components the watermark is always offered, while the mask is withheld when
    // the output is a still format.
    const bool available = export_component ? media_option_available(image_tab, item)
                                            : item == pane_watermark || !g_media_out.format_still;
    if (!begin_group(item, available))
        return;
    // Must name the same record and handle slot that win_set_image_store_file writes, or the pane
    // would show a different file from the one stored.
    const settings_record& owner = item == pane_mask ? s : current_named();
    const tb_handle alias = owner.handles[item == pane_mask ? settings_h_static_mask : settings_h_watermark];
    std::string name;
    tb_fsspec file{};
    // An empty slot or an alias that no longer resolves leaves the name blank; the stored alias is
    // not removed.
    if (alias && tb_resolve_alias(nullptr, alias, &file) == 0) {
        const std::string path = path_of(file);
        // Shows the part after the last slash. Without a slash, find_last_of gives npos, and
        // adding 1 wraps to 0, so the whole name is used.
        name = path.substr(path.find_last_of('/') + 1);
    }
    win_set_tab_set_text(item, 2, name.c_str());
    win_set_controls_show(item, 1, 3, true);
}

void refresh_still(const settings_record& s)
{
    // The group depends on the chosen output being a still format, and an export component must
    // also support the option.
    const bool still = g_media_out.format_still &&
                       (codec_format(s) != settings_fmt::quicktime_export ||
                        media_option_available(image_tab, pane_still));
    if (!begin_group(pane_still, still))
        return;
    win_set_tab_set_value(pane_still, 1, s.video_process_still_source_type ? 2 : 1);
    win_set_tab_set_int(pane_still, 3, s.video_process_still_source_count);
    show(pane_still, {1});
    if (s.video_process_still_source_type)
        show(pane_still, {2, 3});
}

}  // namespace

bool win_set_image_store_file(int16_t item, const tb_fsspec& file)
{
    if (item != pane_mask && item != pane_watermark)
        return false;
    // The mask belongs to the edited setting; the watermark always to the current one.
    settings_record& s = item == pane_mask ? win_set_tab_edited() : current_named();
    tb_handle& stored = s.handles[item == pane_mask ? settings_h_static_mask : settings_h_watermark];
    // The setting owns its alias handle, so the old one is released before it is replaced.
    // Clearing the slot at once keeps a failure below from leaving a disposed handle in the
    // setting; the previous file is then gone as well.
    if (stored)
        tb_dispose_handle(stored);
    stored = nullptr;
    tb_handle alias = nullptr;
    if (tb_new_alias(nullptr, &file, &alias) == 0 && alias) {
        stored = alias;
        return true;
    }
    // The group then shows no file; the note says which one could not be kept.
    char pattern[text_res_buffer_size];
    text_res_get_into(pattern, 23241);
    std::string note = pattern;
    // The marker is replaced by hand instead of using the text as a format string, so a percent
    // sign in the path is plain text. A pattern without the marker is shown unchanged.
    const size_t at = note.find("%s");
    if (at != std::string::npos)
        note.replace(at, 2, path_of(file));
    hi_note(note.c_str());
    return false;
}

// Turns insets from the four edges into a rectangle within the picture. For a picture 480 high and
// 640 wide, insets of top 10, left 20, bottom 30 and right 40 give top 10, left 20, bottom 450 and
// right 600.
qt_rect win_set_numeric_crop_rect(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t picture_height,
                                  int16_t picture_width)
{
    // The arithmetic is done in 32 bits because subtracting a negative inset from the height can
    // exceed int16_t. A negative picture size counts as 0.
    const int32_t h = std::max<int32_t>(picture_height, 0);
    const int32_t w = std::max<int32_t>(picture_width, 0);
    const int32_t t = std::clamp<int32_t>(top, 0, h);
    const int32_t l = std::clamp<int32_t>(left, 0, w);
    // The lower limit is the top already found, so the rectangle can be empty but never inverted:
    // insets of 300 from both top and bottom of a 480-high picture give 300 for both edges. The
    // right edge is held to the left one in the same way.
    const int32_t b = std::clamp<int32_t>(h - bottom, t, h);
    const int32_t r = std::clamp<int32_t>(w - right, l, w);
    return qt_rect{static_cast<int16_t>(t), static_cast<int16_t>(l), static_cast<int16_t>(b), static_cast<int16_t>(r)};
}

int16_t win_set_aspect_entry_of_mode(int32_t mode)
{
    switch (mode) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 5: return 4;
    case 3: return 5;
    // Mode 0 and any unknown mode show as entry 6, the unconstrained one.
    default: return 6;
    }
}

void win_set_image_changed(w32_hwnd window, int32_t id, int32_t value)
{
    int16_t item = 0, control = 0;
    win_set_split_item_id(id, nullptr, &item, &control);
    // Telecine has no case because none of its controls are handled here. Ids of other groups and
    // controls fall through without changing the setting.
    switch (item) {
    case pane_tv:
        if (control == 1)
            tv_standard_chosen(value);
        break;
    case pane_crop: crop_changed(control, value); break;
    case pane_size: size_changed(window, control, value); break;
    case pane_deinterlace: deinterlace_changed(control, value); break;
    case pane_blur:
    case pane_sharpen:
    case pane_noise: filters_changed(item, control, value); break;
    case pane_mask:
    case pane_watermark:
        if (control == 1)
            file_chosen(item);
        break;
    case pane_still: still_changed(control, value); break;
    default: break;
    }
}

void win_set_image_refresh(int16_t item)
{
    // Handlers refresh fixed lists of groups without checking that each exists, so a number out of
    // range or a group the window does not have is ignored here.
    if (item < pane_tv || item > pane_still || !win_set_group_at(item))
        return;
    const settings_record& s = win_set_tab_edited();
    switch (item) {
    case pane_tv: refresh_tv(s); break;
    case pane_crop: refresh_crop(s); break;
    case pane_size: refresh_size(s); break;
    case pane_deinterlace: refresh_deinterlace(s); break;
    // Telecine has no values to load, so only the visibility of the group and its controls is
    // settled.
    case pane_telecine: begin_group(pane_telecine, true); break;
    case pane_blur:
    case pane_sharpen:
    case pane_noise: refresh_filters(s, item); break;
    case pane_mask:
    case pane_watermark: refresh_file(s, item); break;
    case pane_still: refresh_still(s); break;
    default: break;
    }
}

void win_set_picture_tabs_install()
{
    // Each pair is the refresh function followed by the change function. The tabs' controls reach
    // the code above only through these entries, so this has to run before the tabs are used.
    win_set_tab_handlers_replace(3, {win_set_image_refresh, win_set_image_changed});
    win_set_tab_handlers_replace(4, {win_set_adjust_refresh, win_set_adjust_changed});
    win_set_tab_handlers_replace(9, {win_set_begin_end_refresh, win_set_begin_end_changed});
}
