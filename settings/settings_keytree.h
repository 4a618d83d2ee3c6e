// Moving a setting record between memory and its element of a settings document: one child
// element per key-path level, values as attributes, written in ascending byte order of the
// key paths, through the key map built from the field table.
#pragma once

#include "base/kx_string.h"

class settings_record;
class xml_tag;

// Appends to `parent` a new child element named `tag_name` holding the record.
void settings_write_xml(const settings_record& record, xml_tag* parent, const kx_string& tag_name);

// Clears the record's option list and sets its fields from the last child of `document`
// named `tag_name`; fields the element does not hold keep their values. Values that cannot
// be loaded and parts of the element that name no setting are left out and reported once
// through the error report. Does nothing when there is no such child.
void settings_read_xml(settings_record& record, xml_tag* document, const kx_string& tag_name);
