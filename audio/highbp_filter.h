// A brick-wall high-pass in the frequency domain: the bins below the cut-off are cleared, the
// rest pass unchanged.
#pragma once

#include "audio/spectrum_filter.h"

#include <cstdint>

class highbp_filter_config : public audio_config {
public:
    highbp_filter_config* clone() const override { return new highbp_filter_config(*this); }
    // Stored as 4 bytes: the cut-off as a little-endian single-precision number.
    int32_t write(std::ostream& stream) const override;
    int32_t read(std::istream& stream) override;

    float cutoff = 0.0f;  // Hz
};

class highbp_filter : public spectrum_filter<highbp_filter_config> {
public:
    using config = highbp_filter_config;

    // `source` is not owned.
    explicit highbp_filter(freq_audio* source) : spectrum_filter(source, "highbp_filter") { init(); }
    ~highbp_filter() override { release(); }

    const double* get_spectrum(int32_t block, int16_t channel) override;
};
