// The base of every audio track: channels of signed 16-bit samples at a whole number of Hz.
#pragma once

#include "framework/audio_config.h"
#include "framework/kx_track.h"

#include <cstdint>
#include <istream>
#include <ostream>

class all_audio : public kx_track {
public:
    uint8_t get_media_type() override { return kx_track::audio; }
    // The rate and the length of channel 0.
    int32_t get_timescale() override { return get_rate(0); }
    int32_t get_duration() override { return get_num_samples(0); }
    kx_track_config* get_default_config() override { return get_config(); }

    virtual int16_t get_num_channels() = 0;
    // The length of the channel in samples.
    virtual int32_t get_num_samples(int16_t channel) = 0;
    virtual int32_t get_rate(int16_t channel) = 0;
    // Bits per sample of the source (the filters always hand out 16-bit samples).
    virtual int16_t get_sample_size() = 0;
    // A new copy of the track's configuration, owned by the caller.
    virtual audio_config* get_config() = 0;
    // Copies the fields of a configuration of the track's own class and rebuilds the buffers.
    virtual void set_config(const audio_config* /*config*/) {}
    virtual int32_t write_config(std::ostream& stream) = 0;
    virtual int32_t read_config(std::istream& stream) = 0;
};
