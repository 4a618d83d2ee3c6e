// What the MPEG output asks of the encoding engine above it: the job's source and output, its
// flags and times. The engine's MPEG back end installs the table at start-up; the MPEG steps
// answer as if no source were open while it is empty.
#pragma once

#include "base/hook.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct mpeg_engine_env {
    // A source is open for the job (the engine's current source adapter).
    hook<bool()> source_open;
    hook<bool()> source_has_video;
    hook<bool()> source_has_audio;
    // The full path of the job's output file as the media layer named it.
    hook<std::string()> output_path;
    // The media layer's video-on and audio-on flags.
    hook<bool()> video_on;
    hook<void(bool on)> set_video_on;
    hook<bool()> audio_on;
    hook<void(bool on)> set_audio_on;
    // The kind of the running pass (2 palette, 3 analysis, 4 final).
    hook<int16_t()> pass_kind;
    // The job's processing duration and its time scale.
    hook<int32_t()> process_duration;
    hook<int32_t()> process_time_scale;
    // The output's time scale (2997, 23976 or 600).
    hook<int32_t()> out_time_scale;
    // Ends the one-second audio steps of the pass.
    hook<void()> set_audio_done;
    // The program is quitting (the multiplexer stops).
    hook<bool()> quit_requested;
    // This run's folder for temporary files, inside the user's private temporary folder (the
    // preview's timeline movie goes there); empty when there is none.
    hook<std::string()> temp_folder;
    // The window in front (the media view routes clicks to its window only when it is in
    // front); null when no window is.
    hook<void*()> front_window;
};

void mpeg_install_engine_env(const mpeg_engine_env& env);
const mpeg_engine_env& mpeg_env();
