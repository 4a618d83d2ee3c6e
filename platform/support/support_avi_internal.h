// What the AVI services' codec table and their compression and file side share.
#pragma once

#include <cstdint>
#include <vector>

struct AVCodecContext;

struct avi_video_codec {
    uint32_t fourcc;  // first character in the lowest byte
    const char* encoder;
    const char* name;
    bool data_rate;
    bool quality;
    int32_t multiple;  // the sides must be multiples of this
    bool dv;           // fixed frame sizes only
};

struct avi_audio_codec {
    int32_t tag;
    const char* encoder;
    const char* name;
    uint32_t rate_flags[5];
    bool stereo;
    bool depth8;
    bool depth16;
};

struct avi_audio_layout {
    int32_t block_align;
    int32_t frame_samples;
    uint32_t avg_bytes_per_sec;
};

// Installed codecs only: null when the code is unknown or has no encoder here.
const avi_video_codec* avi_find_video_codec(uint32_t fourcc);
const avi_audio_codec* avi_find_audio_codec(int32_t tag);
const char* avi_audio_encoder_name(const avi_audio_codec& codec, int32_t bits);
bool avi_audio_codec_has_rate(const avi_audio_codec& codec);
// The data rates (bits per second) the codec makes from that sound, smallest first.
std::vector<int32_t> avi_audio_codec_rates(const avi_audio_codec& codec, int32_t bits, int32_t rate,
                                           int32_t channels);
bool avi_audio_codec_layout(const avi_audio_codec& codec, int32_t bits, int32_t rate, int32_t channels,
                            avi_audio_layout* out);
// Opens the encoder of an audio codec for 16-bit input; `bit_rate` 0 takes the largest rate.
bool avi_open_audio_encoder(const avi_audio_codec& codec, int32_t bits, int32_t rate, int32_t channels,
                            int32_t bit_rate, AVCodecContext** out);
// Closes every file and encoder (program end).
void avi_close_all();
