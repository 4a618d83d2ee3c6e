// Settings of particular codecs: the Sorenson Video edition tests, the QDesign Music bit
// rates and parameter list, and the Voxware and PureVoice configurations. Of these only the
// standard Sorenson Video compressor is installed here; the others answer "not installed".
#pragma once

#include "settings/settings_record.h"

#include <cstdint>

bool qt_svq1_is_pro();
bool qt_svq3_is_pro();
bool qt_mpg4_is_pro();
int16_t qt_svq1_major_version();
int16_t qt_vcomp_cust_codecs();

// QDesign Music: the edition's bit rates (bits per second); the standard edition's table
// when the version cannot be read, as here.
bool qdesign_is_pro(const settings_record& setting);
int32_t qdesign_bitrate_at(const settings_record& setting, int16_t index);
int16_t qdesign_bitrate_index(const settings_record& setting, int32_t bits_per_second);
void qdesign_clamp_bitrate(settings_record& setting);
// Builds the parameter list: the compressor is not installed (-8961), nothing is written.
int16_t qdmc_set_param(uint8_t selector, settings_record& setting, bool current_only);
// Reads a stored parameter list back into the setting. The walk stops at a zero type; an
// atom whose size is below 8 or runs past the block ends it with -50 (the setting keeps
// what was read before).
int16_t qdmc_get_param(settings_record& setting);

bool qt_scodec_is_voxware(tb_ostype type);
