// A brick-wall high-pass in the frequency domain: the bins below the cut-off are cleared, the
// rest pass unchanged.
#pragma once

#include "audio/cutoff_config.h"
#include "audio/spectrum_filter.h"

#include <cstdint>

struct highbp_filter_name {
    static constexpr const char* name = "highbp_filter";
};

class highbp_filter : public spectrum_filter<cutoff_config<highbp_filter_name>> {
public:
    using config = cutoff_config<highbp_filter_name>;

    // `source` is not owned.
    explicit highbp_filter(freq_audio* source) : spectrum_filter(source, highbp_filter_name::name) { init(); }
    ~highbp_filter() override { release(); }

    const double* get_spectrum(int32_t block, int16_t channel) override;
};
