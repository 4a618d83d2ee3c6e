// The MPEG defaults a setting takes when its output becomes MPEG-1 or MPEG-2.
#pragma once

#include <cstdint>

class settings_record;

// Format 51 or 52 (another format changes nothing): an MPEG-1 setting marked for Video CD
// takes the Video CD parameters; otherwise the encoder's rules: audio layer, a sample rate
// and bit rate the encoder takes, and the frame size, rate and aspect of the TV standard.
void mpeg_settings_defaults(settings_record& record, uint8_t format);
