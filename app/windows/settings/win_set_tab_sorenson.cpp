// The Sorenson Video tab: its groups apply only while the edited setting's compressor is the
// professional edition of Sorenson Video; otherwise the tab shows its information group.
#include "app/windows/settings/win_set_tab_sorenson.h"

#include "app/services/app_alerts.h"
#include "app/services/app_web.h"
#include "app/shell/app_cursor.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_video.h"
#include "app/windows/settings/win_set_tab_video_parts.h"
#include "base/fsspec.h"
#include "base/text_res.h"
#include "controls/ditem.h"
#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

using namespace win_set_video;

namespace {

constexpr int16_t sorenson_watermark_prompt = 812;
constexpr int16_t sorenson_options_address = 1517;
constexpr int32_t path_size = 1024;
constexpr const char* watermark_filter =
    "Media Files (*.mov *.avi *.mpg *.mp4 *.qt);;"
    "Image Files (*.bmp *.gif *.jpg *.pct *.pic *.pict *.png *.psd *.qtif *.tif *.tiff);;"
    "All Files (*.*)";

// The file dialog, replaceable by a test: the chosen path into `path`, false when cancelled.
bool (*g_choose_file)(const char* prompt, const char* filter, char* path, int32_t size) = nullptr;

bool choose_file(const char* prompt, const char* filter, char* path, int32_t size)
{
    if (g_choose_file)
        return g_choose_file(prompt, filter, path, size);
    return w32_get_open_file_name(win_set_panes_host().window, prompt, filter, nullptr, nullptr, path, size);
}

// Gate for the whole tab: while it is false, win_set_sorenson_refresh shows group 7 alone, and
// while it is true group 7 is hidden.
bool pro_sorenson_chosen()
{
    return sorenson() && win_set_video_facts_now().svq1_is_pro();
}

// The media key as stored: at most 255 characters, whether or not the field holds a
// terminator.
std::string stored_media_key(const settings_record& s)
{
    // strnlen stops at the last byte of the field, so a key that fills the field without a
    // terminator is still read inside its bounds.
    const char* key = s.video_encode_quicktime_sorenson_access_key;
    return std::string(key, strnlen(key, sizeof s.video_encode_quicktime_sorenson_access_key - 1));
}

// Hiding a group here also hides its controls. Showing it leaves the controls alone, so the caller
// decides which of them appear.
void show_group(int16_t item, bool shown)
{
    win_set_group_show(item, shown);
    if (!shown)
        win_set_group_controls_hide(item, true);
}

// Loads the values only when the group is on, then shows or hides controls 1 to 9 together. The
// group itself stays visible in both cases, so its check box can be used to turn it on again.
void refresh_watermark(int16_t item, bool on)
{
    const settings_record& s = edited();
    if (on) {
        ditem_set_value(control(item, 5), s.video_encode_quicktime_sorenson_watermark_where);
        ditem_edit_set_int(control(item, 6), s.video_encode_quicktime_sorenson_watermark_offset);
        ditem_set_value(control(item, 8), s.video_encode_quicktime_sorenson_watermark_opacity);
        // The file is looked up in the current setting, where choose_watermark stores it, while
        // the position, offset and opacity come from the edited one.
        const bool has_file = current().handles[settings_h_sorenson_watermark] != nullptr;
        if (const int32_t name = control(item, 2))
            ditem_set_text(name, has_file ? "Watermark file chosen" : "No watermark file");
    }
    show(item, 1, 9, on);
    win_set_group_show(item, true);
}

// Replaces the watermark file in three steps: ask for a path, drop the old alias, make the new
// one. Cancelling returns before anything is dropped, so the old file stays; a path that cannot be
// turned into an alias leaves the setting with none, and the note says so.
void choose_watermark(int16_t item)
{
    hi_set_busy_cursor(1);
    char path[path_size] = "";
    const char* prompt = text_res_get(sorenson_watermark_prompt);
    const bool chosen = choose_file(prompt ? prompt : "", watermark_filter, path, path_size);
    hi_set_busy_cursor(1);
    if (!chosen)
        return;
    // The watermark file belongs to the current named setting, whatever the window edits.
    settings_record& s = current();
    // The setting owns this handle, so it is disposed before being replaced. It is set to null at
    // once because the steps below can fail, and a disposed handle must not stay in the record.
    if (s.handles[settings_h_sorenson_watermark]) {
        tb_dispose_handle(s.handles[settings_h_sorenson_watermark]);
        s.handles[settings_h_sorenson_watermark] = nullptr;
    }
    tb_fsspec file{};
    tb_handle alias = nullptr;
    // Each step needs the one before it: the path gives the file specification, and that gives the
    // alias. The handle is stored only when both calls return 0 and the alias is not null.
    if (tb_make_fsspec_path(path, &file) == 0 && fsspec_new_alias(nullptr, &file, &alias) == 0 && alias) {
        s.handles[settings_h_sorenson_watermark] = alias;
    } else {
        const std::string note = std::string("The watermark file could not be used: ") + path +
                                 ". The setting has no watermark file now.";
        hi_note(note.c_str());
    }
    // Runs after success and failure alike, so the name line agrees with the handle now held.
    win_set_sorenson_refresh(item);
}

void watermark_changed(int16_t item, int16_t k, int32_t value)
{
    settings_record& s = edited();
    switch (k) {
    case 1: choose_watermark(item); break;
    case 5: s.video_encode_quicktime_sorenson_watermark_where = int8_t(value); break;
    // The typed number is checked against the int16_t range before it is narrowed: 40000 would
    // otherwise be stored as -25536. Text that gives no number is refused in the same way.
    case 6: {
        int32_t n = 0;
        if (ditem_edit_get_int(control(item, 6), &n) == 0 && n >= std::numeric_limits<int16_t>::min() &&
            n <= std::numeric_limits<int16_t>::max())
            s.video_encode_quicktime_sorenson_watermark_offset = int16_t(n);
        else
            win_set_sorenson_refresh(item);  // refused: the stored offset shows again
        break;
    }
    case 8: s.video_encode_quicktime_sorenson_watermark_opacity = int16_t(value); break;
    default: break;
    }
}

}  // namespace

// For tests: the file dialog's stand-in (null: the real dialog).
void win_set_sorenson_use_file_chooser(bool (*chooser)(const char*, const char*, char*, int32_t))
{
    g_choose_file = chooser;
}

// Sets up one group at a time. Without the professional compressor only group 7 shows, with its
// three controls. With it, groups 1 and 5 depend on the major version, group 6 on an options
// dialog, and groups 2 to 4 always show while their controls follow the on flag.
void win_set_sorenson_refresh(int16_t item)
{
    const settings_record& s = edited();
    const bool on = group_on(item);
    if (!pro_sorenson_chosen()) {
        if (item == 7) {
            show(item, 1, 3, true);
            win_set_group_show(item, true);
        } else {
            show_group(item, false);
        }
        return;
    }
    const int16_t version = win_set_video_facts_now().svq1_major_version();
    const bool dialog = win_set_video_facts_now().has_settings_dialog(s.video_encode_quicktime_codec_type);
    switch (item) {
    case 1:
    case 5: show_group(item, version >= 2); break;
    case 2:
        // Temporal scalability has its own control only below version 2. From version 2 on the
        // group still shows but its control is hidden, whatever the flag says.
        if (on && version < 2)
            ditem_set_value(control(item, 1), s.video_encode_quicktime_sorenson_temporal_scalability_on);
        show(item, 1, 1, on && version < 2);
        win_set_group_show(item, true);
        break;
    case 3:
        if (on)
            ditem_edit_set_text(control(item, 1), stored_media_key(s).c_str());
        show(item, 1, 2, on);
        win_set_group_show(item, true);
        break;
    case 4: refresh_watermark(item, on); break;
    case 6:
        // The control needs both the flag and the dialog. show_group comes after it and hides the
        // controls again when there is no dialog.
        show(item, 1, 1, on && dialog);
        show_group(item, dialog);
        break;
    default: show_group(item, false); break;
    }
}

// Writes one control's new value into the edited setting. The id is split into the group (item)
// and the control within it (k); the tab number is not asked for, since this handler serves one
// tab.
void win_set_sorenson_changed(w32_hwnd, int32_t id, int32_t value)
{
    int16_t item = 0, k = 0;
    win_set_split_item_id(id, nullptr, &item, &k);
    settings_record& s = edited();
    switch (item) {
    case 2: s.video_encode_quicktime_sorenson_temporal_scalability_on = uint8_t(value); break;
    case 3:
        if (k == 1) {
            char text[256] = {};
            // The stored key is overwritten only when the field could be read. snprintf then cuts
            // the text to the field's size and ends it with a NUL.
            if (ditem_edit_get_text(control(item, 1), text) == 0)
                std::snprintf(s.video_encode_quicktime_sorenson_access_key,
                              sizeof s.video_encode_quicktime_sorenson_access_key, "%s", text);
        }
        break;
    case 4: watermark_changed(item, k, value); break;
    case 6:
        // No compressor here has an options dialog of its own; with one, its settings would be
        // read back into groups 1 to 5.
        if (win_set_video_facts_now().has_settings_dialog(s.video_encode_quicktime_codec_type)) {
            // Groups 1 to 5 are reloaded first and the layout is redone after them, because a
            // refresh can change which groups show.
            for (int16_t i = 1; i <= 5; ++i)
                win_set_sorenson_refresh(i);
            group_resize(1);
        }
        break;
    case 7: {
        const char* address = text_res_get(sorenson_options_address);
        // A missing or empty address text makes the button do nothing.
        if (address && *address)
            run_program(address);
        break;
    }
    default: break;
    }
}
