// The compressed-sound queries of the support library: what the intermediate WAVE file of a
// sound converter holds (its wave format, where its data lies and how long it plays).
// Converter indices 0 to 7; the converter's file is attached when it is written.
#pragma once

#include <cstdint>
#include <vector>

struct avi_wave_format {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t samples_per_sec = 0;
    uint32_t avg_bytes_per_sec = 0;
    uint16_t block_align = 0;
    uint16_t bits_per_sample = 0;
    // The bytes behind the 18-byte format (the encoder's own set-up data).
    std::vector<uint8_t> extra;
};

// Reads the WAVE file's format and data chunk; 0, or -1 when it is not a WAVE file whose
// chunks lie within it (nothing is attached then).
int16_t AVI_acompress_attach_wav(int16_t index, const char* path);
void AVI_acompress_detach(int16_t index);

// Bytes of compressed sound in the data chunk, and where they start in the file (0 when no
// file is attached).
uint32_t AVI_acompress_get_wav_data_total(int16_t index);
uint32_t AVI_acompress_get_wav_data_offset(int16_t index);
// False when no file is attached.
bool AVI_acompress_get_wav_formatex(int16_t index, avi_wave_format* out);
// The sound's duration as duration / scale seconds; 0 in either means there is no value.
uint32_t AVI_acompress_get_wav_scale(int16_t index);
uint32_t AVI_acompress_get_wav_duration(int16_t index);
