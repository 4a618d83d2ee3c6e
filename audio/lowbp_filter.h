// A brick-wall low-pass in the frequency domain: bins below the cut-off pass unchanged, the
// rest are cleared.
#pragma once

#include "audio/spectrum_filter.h"

#include <cstdint>

class lowbp_filter_config : public audio_config {
public:
    lowbp_filter_config* clone() const override { return new lowbp_filter_config(*this); }
    // Stored as 4 bytes: the cut-off as a little-endian single-precision number.
    int32_t write(std::ostream& stream) const override;
    int32_t read(std::istream& stream) override;

    float cutoff = 0.0f;  // Hz
};

class lowbp_filter : public spectrum_filter<lowbp_filter_config> {
public:
    using config = lowbp_filter_config;

    // `source` is not owned.
    explicit lowbp_filter(freq_audio* source) : spectrum_filter(source, "lowbp_filter") { init(); }
    ~lowbp_filter() override { release(); }

    const double* get_spectrum(int32_t block, int16_t channel) override;
};
