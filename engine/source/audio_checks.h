// The job-level part of audio preparation: whether a job encodes sound, the checks of its
// audio settings against the source with the memory the audio path will need, and the gain
// of the volume stage from the job's setting.
#pragma once

#include "base/hook.h"

#include <cstdint>

class kx_source;

// What the checks read of the source adapter and the media layer. Each hook may be null:
// no adapter, no sound, the output cannot carry sound.
struct audio_check_env {
    hook<bool()> adapter_present;
    hook<int32_t()> adapter_sample_rate;  // Hz
    hook<bool()> adapter_has_audio;
    hook<bool()> adapter_stereo;
    hook<int16_t()> adapter_sample_size;  // bits
    // The media layer's flags: the output format can carry sound; this job encodes sound.
    hook<bool()> format_audio_capable;
    hook<void(bool on)> set_audio_on;
    // Whether this job encodes sound (the media layer's audio-on flag).
    hook<bool()> audio_on;
    // The adapter's source, for the loudness scan.
    hook<kx_source*()> adapter_source;
    // The scan's progress (done of total) and the batch status line (status text 1920).
    hook<void(int64_t done, int64_t total)> scan_progress;
    hook<void()> scan_status;
    // Saves and restores the driver's pass kind and index around the scan.
    hook<void()> enter_scan_pass;
    hook<void()> leave_scan_pass;
};

audio_check_env& audio_check_environment();

// Checks the job's audio settings; -1 without an adapter, -999 after reporting a bad
// setting, else 0 with `estimate` holding the bytes of memory the audio path needs (0 when
// the job has no sound). May rewrite the job's rate, depth, stereo flag and fade durations.
int16_t audio_check_settings(int32_t* estimate);

// Prepares the buffers of a pass: the output sound buffer of one step and the input sound
// buffer; with normalising, scans the source for its loudest sample. 0 also when the job
// has no sound; -1 without an adapter or memory.
int16_t audio_start();
// Finds the loudest absolute sample of every channel of the source's first sound track.
int16_t audio_find_loudest();

// The volume stage's gain for the job's setting and the loudest source sample; -1.0 when no
// volume stage is wanted.
float audio_job_volume_factor();

class settings_record;
// The setting's output sound data rate in bytes per second for its output format; 0 when the
// job has no sound or the format carries none. `selector` names the setting copy (1 the job).
int32_t audio_calc_datarate_out(uint8_t selector, const settings_record& setting);
