// Every frequency-domain audio track: answers the spectra of overlapping blocks of a channel.
#pragma once

#include "framework/all_audio.h"

#include <cstdint>

class freq_audio : public all_audio {
public:
    // get_num_bins complex values (two doubles each) of block `block` of the channel, valid
    // until the track's next get_spectrum.
    virtual const double* get_spectrum(int32_t block, int16_t channel) = 0;
    virtual int32_t get_num_bins(int16_t channel) = 0;
};
