/*
 * Gives the picture tabs one place to find the edited setting, to reach a control by group and
 * number, and to hold the callbacks of the input window. Every control access looks the control up
 * first and treats index 0 as absent: setters then do nothing and readers answer false, so tabs
 * may call them for controls that are not built. The callbacks live in one shared object, empty
 * until a source is installed, so a caller must test each pointer before using it.
 */
#include "app/windows/settings/win_set_tab_image_source.h"

#include "app/windows/settings/win_set_panes.h"
#include "controls/ditem.h"
#include "settings/settings_record.h"

namespace {

win_set_picture_source& installed_source()
{
    static win_set_picture_source source;
    return source;
}

}  // namespace

void win_set_picture_source_install(const win_set_picture_source* source)
{
    // The struct is copied, so the caller's own may go out of scope; references handed out earlier
    // see the new callbacks.
    installed_source() = source ? *source : win_set_picture_source{};
}

const win_set_picture_source& win_set_picture_source_installed()
{
    return installed_source();
}

bool win_set_tab_edits_item()
{
    return win_set_panes_host().target == 2;
}

settings_record& win_set_tab_edited()
{
    return settings_copy_by_selector(win_set_tab_edits_item() ? settings_sel_item : settings_sel_current);
}

int32_t win_set_tab_control(int16_t item, int16_t control)
{
    return win_set_find_control(item, control);
}

bool win_set_tab_read_int(int16_t item, int16_t control, int32_t* out)
{
    const int32_t index = win_set_tab_control(item, control);
    return index && ditem_edit_get_int(index, out) == 0;
}

bool win_set_tab_read_in_range(int16_t item, int16_t control, int32_t lo, int32_t hi, int32_t restore,
                               int32_t* out)
{
    int32_t n = 0;
    const int32_t index = win_set_tab_control(item, control);
    if (!index)
        return false;
    char text[256] = {};
    ditem_edit_get_text(index, text);
    if (ditem_edit_get_int(index, &n) != 0) {
        // Digits too many for any number are out of range too; anything else is still being typed.
        bool digits = text[0] != '\0';
        // Skips a leading minus, then one non-digit clears the flag: with lo 0 and hi 100, 250 is
        // replaced by `restore` below, while unreadable text such as "12a" stays as typed.
        for (const char* p = text[0] == '-' ? text + 1 : text; *p; ++p)
            digits = digits && *p >= '0' && *p <= '9';
        if (digits)
            ditem_edit_set_int(index, restore);
        return false;
    }
    if (n < lo || n > hi) {
        ditem_edit_set_int(index, restore);
        return false;
    }
    *out = n;
    return true;
}

void win_set_tab_set_int(int16_t item, int16_t control, int32_t n)
{
    if (const int32_t index = win_set_tab_control(item, control))
        ditem_edit_set_int(index, n);
}

void win_set_tab_set_value(int16_t item, int16_t control, int32_t value)
{
    if (const int32_t index = win_set_tab_control(item, control))
        ditem_set_value(index, value);
}

void win_set_tab_set_text(int16_t item, int16_t control, const char* text)
{
    const int32_t index = win_set_tab_control(item, control);
    if (!index)
        return;
    // Editable fields and plain labels take their text through different calls.
    if (ditem_get(index)->kind == ditem_text_field)
        ditem_edit_set_text(index, text);
    else
        ditem_set_text(index, text);
}

bool win_set_tab_group_on(int16_t item)
{
    const win_set_group* g = win_set_group_at(item);
    return g && g->on;
}
