// The process-wide bounds on the samples of one audio request, from which every audio stage
// sizes its buffers: 1024 and 44100 at start; the audio chain sets them to one and three
// seconds of output samples.
#pragma once

#include <cstdint>

// The smallest per-call limit a stage accepts from its upstream.
extern int32_t audio_min_request;
// The limit a stage uses instead of one that is too small, and the largest a resampler or
// inverse transform uses.
extern int32_t audio_max_request;
