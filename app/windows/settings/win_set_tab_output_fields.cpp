/*
 * Finds controls of the built tab by group and control number and moves values between them and
 * the setting the window edits. Lookups go through win_set_find_control, where index 0 stands for
 * a control that is not there: writers then do nothing, and readers give 0 or an empty string. The
 * target is read again on each call, so a reference taken from edited() goes stale in meaning once
 * the window's target changes.
 */
#include "app/windows/settings/win_set_tab_output_fields.h"

#include "app/windows/settings/win_set_panes.h"
#include "base/trace.h"
#include "controls/ditem.h"
#include "platform/win/controls.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <cstring>
#include <vector>

namespace win_set_fields {

namespace {

const ditem_rec* control_rec(int16_t item, int16_t control)
{
    const int32_t index = win_set_find_control(item, control);
    return index ? ditem_get(index) : nullptr;
}

}  // namespace

uint8_t target()
{
    return win_set_panes_host().target == settings_sel_item ? settings_sel_item : settings_sel_current;
}

settings_record& edited()
{
    return settings_copy_by_selector(target());
}

bool group_on(int16_t tab, int16_t item)
{
    // The built group's flag wins while its tab is the built one; for another tab, or a group
    // beyond the built count, the setting's option answers.
    if (win_set_built_tab() == tab && item <= win_set_group_count())
        if (const win_set_group* g = win_set_group_at(item))
            return g->on != 0;
    return settings_option_is_on(target(), uint8_t(tab), uint8_t(item));
}

void set_value(int16_t item, int16_t control, int32_t value)
{
    if (const int32_t index = win_set_find_control(item, control))
        ditem_set_value(index, value);
}

int32_t value_of(int16_t item, int16_t control)
{
    const int32_t index = win_set_find_control(item, control);
    return index ? ditem_get_value(index) : 0;
}

void set_text(int16_t item, int16_t control, const char* text)
{
    const ditem_rec* r = control_rec(item, control);
    if (!r)
        return;
    const int32_t index = win_set_find_control(item, control);
    // A text field and a static text are set through different calls, so the record's kind
    // decides.
    if (r->kind == ditem_text_field)
        ditem_edit_set_text(index, text);
    else
        ditem_set_text(index, text);
}

std::string text_of(int16_t item, int16_t control)
{
    const ditem_rec* r = control_rec(item, control);
    if (!r || !r->control)
        return {};
    const auto length = w32_send_message(r->control, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0)
        return {};
    // One byte beyond the reported length leaves room for the NUL that WM_GETTEXT writes.
    std::vector<char> buffer(size_t(length) + 1, 0);
    w32_send_message(r->control, WM_GETTEXT, buffer.size(), reinterpret_cast<w32_lparam>(buffer.data()));
    return std::string(buffer.data());
}

size_t utf8_fit(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    size_t n = limit;
    // text[n] is the first byte left out; while it is a UTF-8 continuation byte the cut would
    // split a character, so it moves back. For bytes 61 C3 A9 and limit 2 the cut goes from 2 to
    // 1.
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

bool store_text(int16_t item, int16_t control, char* field, size_t size, bool (*acceptable)(const std::string&),
                const char* what)
{
    const std::string text = text_of(item, control);
    // Strictly less, because the NUL needs a byte too: a field of 32 bytes takes 31 bytes of text.
    const bool fits = text.size() < size && text.find('\0') == std::string::npos;
    if (fits && (!acceptable || acceptable(text))) {
        settings_set_text(field, size, text.c_str());
        return true;
    }
    trace_printf("settings window: %s \"%.*s\" refused (%s); \"%s\" kept", what, int(utf8_fit(text, 64)), text.c_str(),
                 fits ? "not a name a file can take" : "too long", field);
    set_text(item, control, field);
    return false;
}

void update_tabs()
{
    if (win_set_panes_host().update_tabs)
        win_set_panes_host().update_tabs();
}

}  // namespace win_set_fields
