// The table of sound formats the ASF transcoder knows: Windows Media Audio rates with their
// encoder parameters, the speech codecs, and QuickTime sound codes mapped to simple formats.
// The settings model reads it too, to find a row by rate and channels.
#pragma once

#include <cstdint>

struct q2a_audio_format {
    uint32_t identifier;
    uint16_t channels;
    uint32_t samples_per_sec;
    uint32_t bits_per_sec;
    uint16_t block_align;
    uint16_t bits_per_sample;
    uint32_t format_tag;
    uint32_t samples_per_block;
    uint32_t encode_options;
    uint32_t super_block_align;
    uint32_t audio_payload_bytes;
};

int16_t q2aAudioFormatCount();
// Row i (0-based), or none.
const q2a_audio_format* q2aAudioFormatRow(int16_t i);
// The first row with this tag, channels and rate whose bits per second / 8 is the byte rate.
const q2a_audio_format* q2aFindAudioFormat(uint16_t format_tag, uint16_t channels, uint32_t samples_per_sec,
                                           uint32_t avg_bytes_per_sec);
