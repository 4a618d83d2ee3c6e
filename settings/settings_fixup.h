// Values a loaded setting may hold from older versions, other tools or hand edits, brought
// into the range this version accepts; and the export component a setting names.
#pragma once

#include <cstdint>

#include "settings/settings_record.h"

// Brings g_settings_current's values into range; a setting that changed is marked modified.
void settings_fixup();

// The export component's subtype and maker: the first two codes of "output>subformat>value<",
// stored as in memory of the stored layout (first character in the highest byte of a
// little-endian word).
uint32_t settings_export_subtype(const settings_record& record);
void settings_set_export_component(settings_record& record, uint32_t subtype, uint32_t maker);
