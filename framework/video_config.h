// The base of every video track's settings. With `bypass` set, in-place and border filters
// hand their upstream's picture on unchanged; the flag is copied by clone and never written.
#pragma once

#include "framework/kx_track_config.h"

#include <cstdint>

class video_config : public kx_track_config {
public:
    video_config* clone() const override = 0;

    uint8_t bypass = 0;
};
