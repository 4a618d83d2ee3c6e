// What the output, tracks, alternates and metadata tabs share: the setting the window edits,
// a group's on flag, and reading and writing the controls of the built tab. Every routine
// takes a control that does not exist (a tab built without a window, a group not built) as
// nothing to do, so the tabs' rules run and are tested without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class settings_record;

namespace win_set_fields {

// The batch item's own setting for target 2, else the current setting.
settings_record& edited();
uint8_t target();
// The group's on flag: the built group's, or the edited setting's option when not built.
bool group_on(int16_t tab, int16_t item);

void set_value(int16_t item, int16_t control, int32_t value);
int32_t value_of(int16_t item, int16_t control);
// A text field's or a static text's text.
void set_text(int16_t item, int16_t control, const char* text);
// The whole text of a text field ("" when the control does not exist).
std::string text_of(int16_t item, int16_t control);

// The longest start of `text` of at most `limit` bytes that ends on a character boundary.
size_t utf8_fit(const std::string& text, size_t limit);

// Stores a text field's text into `field` (size bytes with the NUL) when it fits whole and
// `acceptable` (may be null) takes it; otherwise refuses it: `field` keeps its text, the field
// shows it again and a trace line names the refusal. True when stored.
bool store_text(int16_t item, int16_t control, char* field, size_t size, bool (*acceptable)(const std::string&),
                const char* what);

// The settings window's tab column: recomputed (and redrawn) through the window's host.
void update_tabs();

}  // namespace win_set_fields
