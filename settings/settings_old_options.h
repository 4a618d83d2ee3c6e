// The option lists that travel beside the fixed records of earlier versions: packed triples
// (group, item, on) whose numbering changed between the generations, renumbered into the
// current options of a settings_record.
#pragma once

#include <cstdint>

#include "settings/settings_record.h"

// The most triples an old list holds (600 bytes).
inline constexpr int32_t settings_old_option_bytes = 600;

// Renumbers a list of the 3,056-byte generation in place into the numbering of the 5,112-byte
// generation, closing the places of the triples it drops; `version` is the 3,056-byte
// record's version number. The on bytes are kept. Returns how many triples remain.
int32_t settings_upgrade_3056_options(settings_option* list, int32_t count, int32_t version);

// Sets the options of `record` from a list of the 5,112-byte generation; triples that name
// no current option are passed over, and a later triple for the same option wins.
void settings_convert_old_options(settings_record& record, const settings_option* list, int32_t count);
