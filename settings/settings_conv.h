// The converters of a setting's fields: one xom_conv for each row of the field table, and
// the check a settings document's value text must pass before it may set a field.
#pragma once

#include <string>

#include "base/kx_string.h"
#include "settings/settings_fields.h"
#include "xml/xom_conv.h"

// A new converter for one value of the row (one element of an array row), at the row's
// offset; the caller owns it. Named rows get their own copy of the name table, flags the
// texts "True" and "False", text rows their size, the block row its length.
xom_conv* settings_conv_make(const settings_field& row);

enum class settings_check : uint8_t {
    ok,        // the text sets the field as written
    cut,       // a text longer than its field: the field keeps as much as fits
    rejected,  // the text is not a value of the field: the field keeps its value
};

// Whether `text` is a value that the row's field can hold, in the form a settings document
// writes it; for anything but ok, `problem` says what is wrong, naming the bad text.
settings_check settings_conv_check(const settings_field& row, const kx_string& text, std::string& problem);

// A whole decimal number with an optional sign and blanks around it, as a document writes
// integers ("%ld"); false for anything else or for more digits than any field holds.
bool settings_read_integer(const kx_string& text, int64_t& value);
