/*
 * Keeps one process-wide record of the sound version, the buffers and the pointers into them.
 * audio_init resets it, the set-up functions size the input and output buffers, and
 * audio_close_buffers empties them. The gain and peak functions work on their arguments alone.
 * Nothing here locks the record.
 */
#include "framework/audio_prep.h"

#include "base/tenk.h"
#include "base/trace.h"

#include <cstddef>
#include <new>
#include "platform/toolbox/tb_byte_order.h"

audio_state_rec audio_state;

namespace {

// The sound system this build stands in for: version 3.3.0.
constexpr int32_t sound_major = 3;
constexpr int32_t sound_revision = 0x30;

// Size of the sound header written before the output samples.
constexpr size_t out_header_size = 42;

// Compares the major byte first and the low byte only when the majors are equal; bits 8-15 are
// ignored. 0x00030030 passes for 3 and 0x03.
bool version_at_least(int32_t version, int32_t major, int32_t revision)
{
    int32_t have_major = (version >> 16) & 0xFF;
    int32_t have_revision = version & 0xFF;
    return have_major > major || (have_major == major && have_revision >= revision);
}


}  // namespace

int16_t audio_init()
{
    // The reset also zeroes the stored version, so audio_qt_version_ok answers false until the
    // check below has passed.
    audio_state = audio_state_rec{};
    int32_t version = (sound_major << 16) | sound_revision;
    if (!version_at_least(version, 3, 0x03)) return -1;
    audio_state.sound_version = version;
    return 0;
}

bool audio_qt_version_ok() { return version_at_least(audio_state.sound_version, 3, 0x30); }
uint32_t audio_in_get_sample_rate() { return audio_state.in_rate; }
const int16_t* audio_in_get_sample_ptr() { return audio_state.in_samples; }

int16_t audio_out_snd_setup(int16_t channels, uint32_t rate)
{
    audio_state.out_format = audio_out_format_rec{};
    audio_state.out_format.format = 0x736F7774;  // 'sowt'
    audio_state.out_format.channels = channels;
    audio_state.out_format.rate = rate;
    int64_t frames = int64_t(fixed_to_rate_hz(rate)) + audio_state.extra_frames;
    // Two bytes a sample, doubled for spare room: 44100 frames in stereo take 352800 bytes.
    int64_t bytes = frames * 2 * channels * 2;
    if (bytes < 0) return -1;
    try {
        audio_state.out_snd.assign(out_header_size + size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The header: channels, rate, 16-bit samples, 'sowt', base note 60, no sample bytes yet.
    uint8_t* h = audio_state.out_snd.data();
    put_be32(h, uint32_t(channels));
    put_be32(h + 4, rate);
    put_be32(h + 8, 16);
    put_be32(h + 12, 0x736F7774);
    put_be32(h + 16, 60);
    put_be32(h + 20, 0);
    // Points into out_snd, so it holds only until that vector is next reassigned. The header
    // fields fill 24 of the 42 bytes; the rest stay zero.
    audio_state.out_samples = reinterpret_cast<int16_t*>(h + out_header_size);
    return 0;
}

int16_t audio_source_snd_setup(int32_t rate_hz, int16_t channels)
{
    int64_t bytes = 10 * int64_t(rate_hz) * channels;
    if (bytes < 0) return -1;
    try {
        // The vector counts 16-bit samples, hence the halving: 44100 Hz stereo gives 882000 bytes,
        // or 441000 samples, five seconds of sound.
        audio_state.source_snd.assign(size_t(bytes / 2), 0);
    } catch (const std::bad_alloc&) {
        trace_printf("audio_read_setup: couldn't alloc source_snd buffer of %lld bytes", static_cast<long long>(bytes));
        return -1;
    }
    audio_state.source_snd_ready = true;
    return 0;
}

int16_t audio_close_buffers()
{
    audio_state.source_snd = {};
    audio_state.source_snd_ready = false;
    audio_state.out_snd = {};
    // The pointers are cleared along with the buffers so that none is left pointing at dropped
    // samples. The version, the peak and the output format are kept.
    audio_state.in_samples = nullptr;
    audio_state.out_samples = nullptr;
    audio_state.in_rate = 0;
    audio_state.in_channels = 0;
    return 0;
}

float audio_get_volume_factor(int16_t type, int16_t volume_percent, uint8_t normalize_percent, uint16_t peak)
{
    if (type == 1) {
        if (volume_percent == 100) return -1.0f;
        return float(volume_percent * 0.01);
    }
    if (type == 2) {
        if (peak == 32767) return -1.0f;
        // A silent run has peak 0, and dividing by 1 instead avoids a division by zero. A peak of
        // 8192 normalised to 50 percent gives a gain of about 2.0.
        return float(32767.0 / (peak ? peak : 1) * (normalize_percent * 0.01));
    }
    return -1.0f;
}

uint16_t audio_peak_of(const int16_t* samples, int32_t count, uint16_t peak)
{
    for (int32_t i = 0; i < count; ++i) {
        // Widened before negating, because 32768 doesn't fit in int16_t. Passing the previous
        // result as the starting peak carries the maximum across runs.
        int32_t v = samples[i] < 0 ? -int32_t(samples[i]) : samples[i];
        if (v > peak) peak = uint16_t(v);
    }
    return peak;
}
