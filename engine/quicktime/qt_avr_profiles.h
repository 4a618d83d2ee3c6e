// The profiles of the AVR compressor ('AVRn'): each a frame size and the codec id the
// compressor reads from the two quality fields. No AVR compressor exists here, so the table is
// empty: the menu has no entries, no id is found, and nothing is applied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class settings_record;

// The profile names, as the profile pop-up lists them.
std::vector<std::string> avr_profile_names();
// The 0-based position of the first profile with the codec id; 0 when none.
int16_t avr_profile_index(uint32_t id);
// Copies profile n (0-based) into the setting: both qualities become its id, the display size
// its size shown at that size. A position outside the table changes nothing.
void avr_profile_apply(int16_t n, settings_record& setting);
// A setting whose two qualities differ or hold no profile id takes the first profile's id
// (nothing when the table is empty).
void avr_profile_validate(settings_record& setting);
// The profile's name for the setting's id into `out`; false when the id is no profile's.
bool avr_profile_name(const settings_record& setting, char* out, int32_t size);
