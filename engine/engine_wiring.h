// The engine's stages installed into the layers beneath it at start-up: the audio chain with
// the job's sound buffer, the video path with its preflight and palette passes, and what the
// event stream's output preparation and the output movie's poster read of the engine.
#pragma once

void engine_audio_chain_install();
void engine_video_path_install();
void engine_event_output_install();
// What a load of the current setting makes the media layer work out again: the output's track
// flags and the sound compressor's cached ratio.
void engine_settings_install();
// The crop rectangle of the current source worked out again from the setting copies (the
// settings window's crop pane changed).
void engine_update_cropping();
