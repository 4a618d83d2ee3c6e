// Settings documents: the XML text a setting is stored as, with its committed values in the
// section "settings" and, beside them, the values with edits not yet saved in the section
// "settings.modified". Other top-level elements of a document are kept when a record is
// merged into it.
#pragma once

#include <cstdint>

#include "base/kx_string.h"

class settings_record;
class xml_tag;

// Merges the record into `document` (parsed from where it will be stored, or empty) as its
// committed section, or as its pending section when `modified` is set and the document has
// a committed one, and gives the document's text. 0, -50 without a document, -1 when the
// record could not be written (out_text then holds what was made, or stays empty).
int16_t settings_to_document(const settings_record& record, xml_tag* document, bool modified, kx_string& out_text);

// Reads the record from a document's text: the pending section when there is one (modified
// true), else the committed one. 0; -1 for text that is not a well-formed document, for a
// document with neither section, or when reading failed (reported through the error report).
// Fields the section does not hold keep their values; callers set the defaults first.
int16_t settings_from_document(settings_record& record, bool& modified, const char* text);

// Discards the pending edits of a document: every "settings.modified" section is removed,
// its version set to "1.0", and its text given. 0, -50 without a document, -1 when it could
// not be written.
int16_t settings_drop_pending(xml_tag* document, kx_string& out_text);

// Parses `text` into `document`: 0, -50 without a document, -108 when the text cannot be
// copied, -1 when it is not well-formed.
int16_t settings_parse_text(const char* text, xml_tag* document);
