// The "real" output (format 2): RealMedia files through the build engine. The compress layer
// calls it at start-up and exit, and per pass: preflight, audio format, start, the audio
// seconds and video frames (engine/real/real_feed.h), and the pass close, which ends the
// file, renames it and writes the reference files beside it.
#pragma once

#include <cstdint>

class rm_build_engine;

// Engine set-up at program start with the engine of this build; -1 leaves RealMedia
// unavailable for the run. The second form takes a given engine (tests: the recording
// fake), owned by the module when `owned`.
int16_t comp_RM_init();
int16_t comp_RM_init_with(rm_build_engine* engine, bool owned);
void comp_RM_shutdown();
uint8_t real_is_available();
// Text 23078 when available, else empty (room for `size` bytes).
void real_get_engine_text(char* out, int32_t size);
int16_t real_reset_rates();
int16_t comp_RM_start();
int16_t comp_RM_close();
// The streams the job's output carries (the source's tracks, the setting's compatibility and
// tracks), as the pass set-up decides them.
void real_output_streams(bool* audio, bool* video);
// The latest media time handed to the engine in this pass, in milliseconds.
uint32_t real_last_sent_ms();
// The plug-in folder list handed to the engine: four "category=folder" entries in a block
// of `size` bytes; an entry that does not fit ends the list. Answers how many fit.
int32_t real_dll_paths_block(const char* folder, char* block, int32_t size);
// Registers format 2's operations in the table of output back ends.
void real_backend_install();
