/*
 * Defines both shared bounds once, with their starting values.
 */
#include "framework/audio_request.h"

int32_t audio_min_request = 1024;
int32_t audio_max_request = 44100;
