// The job-level part of audio preparation: whether a job encodes sound, the checks of its
// audio settings against the source with the memory the audio path will need, and the gain
// of the volume stage from the job's setting.
#pragma once

#include <cstdint>

// What the checks read of the source adapter and the media layer. Each hook may be null:
// no adapter, no sound, the output cannot carry sound.
struct audio_check_env {
    bool (*adapter_present)() = nullptr;
    int32_t (*adapter_sample_rate)() = nullptr;  // Hz
    bool (*adapter_has_audio)() = nullptr;
    bool (*adapter_stereo)() = nullptr;
    int16_t (*adapter_sample_size)() = nullptr;  // bits
    // The media layer's flags: the output format can carry sound; this job encodes sound.
    bool (*format_audio_capable)() = nullptr;
    void (*set_audio_on)(bool on) = nullptr;
};

audio_check_env& audio_check_environment();

// Checks the job's audio settings; -1 without an adapter, -999 after reporting a bad
// setting, else 0 with `estimate` holding the bytes of memory the audio path needs (0 when
// the job has no sound). May rewrite the job's rate, depth, stereo flag and fade durations.
int16_t audio_check_settings(int32_t* estimate);

// The volume stage's gain for the job's setting and the loudest source sample; -1.0 when no
// volume stage is wanted.
float audio_job_volume_factor();
