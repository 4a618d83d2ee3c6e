// Packet-level encoding for writers that place the packets themselves (the Windows Media
// writer): frames and sound in, compressed packets out with their times, key flags and the
// encoder's own set-up bytes. Pictures come as 32-bit B, G, R, A pixels, rows bottom-up, or as
// full-range 4:2:0 planes, and go through a kept scaler to the encoder's picture format; sound comes as interleaved
// 16-bit samples, cut into the encoder's frame size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct support_packet {
    std::vector<uint8_t> data;
    int64_t time = 0;  // presentation time: frames for video, sample frames for sound
    bool key = false;
};

struct support_video_encoder;
struct support_audio_encoder;

struct support_video_setup {
    uint32_t fourcc = 0;  // AVI byte order: first character in the lowest byte
    int32_t width = 0;
    int32_t height = 0;
    double fps = 0;
    int32_t bit_rate = 0;      // bits per second
    int32_t key_interval = 0;  // frames between key frames, at least 1
};

// Null, with the reason in `error`, when the codec has no encoder here or refuses the set-up.
support_video_encoder* support_video_encoder_open(const support_video_setup& setup, std::string* error);
// The encoder's set-up bytes (the bitmap header's extra bytes).
const std::vector<uint8_t>& support_video_encoder_extra(const support_video_encoder* e);
// Encodes one picture (width x height, `row_bytes` a row, bottom-up); the packets ready are
// appended to `out`. False when the encoder fails.
bool support_video_encode(support_video_encoder* e, const uint8_t* pixels, int32_t row_bytes,
                          std::vector<support_packet>* out);
// The same from full-range planar 4:2:0 (luma, then the two chroma planes, top row first, of
// the encoder's size), with no RGB between.
bool support_video_encode_planes(support_video_encoder* e, const uint8_t* const planes[3], const int32_t strides[3],
                                 std::vector<support_packet>* out);
// Drains the packets the encoder still holds.
bool support_video_flush(support_video_encoder* e, std::vector<support_packet>* out);
void support_video_encoder_close(support_video_encoder* e);

struct support_audio_format {
    int32_t tag = 0;
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t bit_rate = 0;
    int32_t block_align = 0;      // bytes of one packet, as the encoder makes them
    int32_t frame_samples = 0;    // sample frames one packet holds
    std::vector<uint8_t> extra;   // the wave format's extra bytes
};

// Opens the encoder of a wave format tag for the rate, channels and bit rate; fills `format`
// with what the encoder makes. Null, with the reason, when it cannot.
support_audio_encoder* support_audio_encoder_open(int32_t tag, int32_t rate, int32_t channels, int32_t bit_rate,
                                                  support_audio_format* format, std::string* error);
// Takes `frames` sample frames; the packets ready are appended to `out`.
bool support_audio_encode(support_audio_encoder* e, const int16_t* samples, int32_t frames,
                          std::vector<support_packet>* out);
// Encodes what is held (the last frame padded with silence) and drains the encoder.
bool support_audio_flush(support_audio_encoder* e, std::vector<support_packet>* out);
void support_audio_encoder_close(support_audio_encoder* e);
