// Every time-domain audio track: answers requests for runs of 16-bit samples of one channel.
#pragma once

#include "framework/all_audio.h"

#include <cstdint>

class time_audio : public all_audio {
public:
    // Whether the track hands out transform blocks rather than samples: never, for a
    // time-domain track (the frequency-domain family asks for spectra in its place).
    virtual bool is_frequency_domain() { return false; }
    // A pointer to `count` samples (at most get_limit) of the channel beginning at `start`,
    // which may lie before 0 or past the end. The samples belong to the track and stay valid
    // until its next get_data.
    virtual const int16_t* get_data(int32_t start, int32_t count, int16_t channel) = 0;
    // The most samples one get_data call may ask for.
    virtual int32_t get_limit() = 0;
    // The step in which the track naturally produces its data.
    virtual int32_t get_granularity(int16_t /*channel*/) { return 1; }
    // Rebuilds the track's buffers for its current settings.
    virtual void reset() {}

    // Reads `count` samples of a channel of `upstream` from `start` into `buffer`, asking in
    // pieces of at most the upstream's limit. Upstream exceptions pass through.
    static void read_upstream(time_audio& upstream, int16_t* buffer, int32_t start, int32_t count, int16_t channel);
};
