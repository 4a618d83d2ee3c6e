// Audio preparation: the process-wide audio state the QuickTime sound input, the audio
// reader and the sound compressors share, the Sound Manager version checks, the sample
// buffers of a pass and the gain of the volume stage.
#pragma once

#include <cstdint>
#include <vector>

// Sound handed to the compressors: 16-bit signed little-endian samples, interleaved.
struct audio_out_format_rec {
    uint32_t flags = 0;
    uint32_t format = 0;  // 'sowt'
    int16_t channels = 0;
    int16_t sample_size = 16;
    uint32_t rate = 0;    // 16.16
    int32_t sample_count = 0;
    int32_t reserved = 0;
};

struct audio_state_rec {
    int16_t started = 0;
    int32_t sound_version = 0;   // major revision in bits 16-23, revision byte in 0-7
    int32_t second = 0;
    // The input sound description: the converted sound's rate (16.16) and channels.
    uint32_t in_rate = 0;
    int16_t in_channels = 0;
    // Receives the input movie's sound; `in_samples` points at its first sample.
    std::vector<int16_t> source_snd;
    bool source_snd_ready = false;
    const int16_t* in_samples = nullptr;
    uint16_t peak = 0;
    // One step's output sound: a header and the filtered samples after it.
    std::vector<uint8_t> out_snd;
    int16_t* out_samples = nullptr;
    audio_out_format_rec out_format;
    int32_t extra_frames = 0;
};

extern audio_state_rec audio_state;

// Clears the state and checks the sound system's version; -1 when older than 3.0.3.
int16_t audio_init();
// The stored version is 3.3 or later.
bool audio_qt_version_ok();
// The converted input sound's rate (16.16) and the samples of the last read.
uint32_t audio_in_get_sample_rate();
const int16_t* audio_in_get_sample_ptr();

// Prepares the output sound buffer of one step for `channels` at `rate` (16.16): room for
// (rate + extra frames) x 2 x channels x 2 bytes after a 'sowt' header. -1 out of memory.
int16_t audio_out_snd_setup(int16_t channels, uint32_t rate);
// Allocates the input sound buffer: 10 x rate x channels bytes (it grows to what a read
// brings). -1 out of memory.
int16_t audio_source_snd_setup(int32_t rate_hz, int16_t channels);
int16_t audio_close_buffers();

// The gain of the volume stage: type 1 adjusts by `volume_percent`, type 2 normalises the
// loudest sample `peak` to `normalize_percent`; -1.0 when no volume stage is wanted.
float audio_get_volume_factor(int16_t type, int16_t volume_percent, uint8_t normalize_percent, uint16_t peak);
// The loudest absolute sample of a run (-32768 counts as 32768).
uint16_t audio_peak_of(const int16_t* samples, int32_t count, uint16_t peak);
