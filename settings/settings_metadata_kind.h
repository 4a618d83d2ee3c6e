// Annotation kinds of a setting's descriptive texts: the five fixed texts (title, author,
// copyright, album, software) and the kinds the twenty free entries name by their type text.
// Output writers look a kind's text up in the job's setting.
#pragma once

#include <cstdint>

// Kinds are 1 to 25; 21 to 25 are the fixed texts.
inline constexpr int16_t settings_annotation_kind_count = 25;

// The kind's name, or an empty text for a kind outside 1 to 25.
const char* settings_annotation_kind_name(int16_t kind);
// The kind whose name equals `name` without regard to ASCII letter case (the name cut to 127
// characters); 0 when none does.
int16_t settings_annotation_kind_from_name(const char* name);
// The text of `kind` in the job's copy: a fixed text when its option is on, else the value
// of the first free entry that is on and whose type names the kind. `out` holds 128 bytes;
// false when the setting has no such text.
bool settings_get_metadata_text(int16_t kind, char* out);
