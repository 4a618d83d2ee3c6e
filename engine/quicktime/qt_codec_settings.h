// Settings of particular codecs: the Sorenson Video edition tests and private settings
// record, the QDesign Music bit rates and parameter list, and the Voxware and PureVoice
// configurations. The Sorenson Video compressor here ('SVQ1') answers as the professional
// edition of major version 2: it takes per-frame size targets. The others answer "not
// installed".
#pragma once

#include "platform/quicktime/qt_compress.h"
#include "settings/settings_record.h"

#include <cstdint>
#include <vector>

bool qt_svq1_is_pro();
bool qt_svq3_is_pro();
bool qt_mpg4_is_pro();
int16_t qt_svq1_major_version();
// After each sequence start: the professional 'SVQ1' compressor gets the job's private
// record (`qt_vcomp_custom_setup` on the job's copy).
int16_t qt_vcomp_cust_codecs();
// Writes the setting's Sorenson record into the setting's codec settings handle and applies
// it to the job's sequence; for data-rate modes 2 to 4 it opens the per-frame size channel.
int16_t qt_vcomp_custom_setup(uint8_t selector);

// The Sorenson Video private settings record (620 bytes, 32-bit fields in this machine's byte
// order) made from a setting, its options tested on the copy `selector` names. The access key
// is never copied into it: the record is stored with the setting and the key would lie there
// in the clear (media keys are refused at preflight anyway).
std::vector<uint8_t> qt_svq_settings_record(const settings_record& setting, uint8_t selector, int16_t version);
// Applies what the compressor here can take from a record: the minimum quality (percent of
// the quality scale), as the highest quantiser any frame may use. A record shorter than its
// fields applies nothing (-50).
int16_t qt_svq_settings_apply(qt_image_sequence seq, const uint8_t* record, int32_t size);
// The job's Sorenson features that no compressor here provides (the watermark, the media
// key) refuse the job before its output is made: -8961, reported naming the feature.
int16_t qt_svq_preflight();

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
// A Voxware compressor's fixed sound: its rate (8000 or 11025 Hz), 16 bits, mono and its bit
// rate, written into the setting. Other types change nothing.
void qt_voxware_defaults(tb_ostype type, settings_record& setting);
// The speech compressor's settings atoms for the setting's mode ('Hclp' half rate with the
// stream format, 'Fclp' full rate) in a new handle: a 'frma' atom naming 'Qclp', an empty
// 'Qclp' atom, the mode atom (type at byte 24, the 32-bit stream format after it) and a
// terminator. -108 when memory is short (nothing made).
int16_t qt_purevoice_settings(const settings_record& setting, tb_handle* out);
