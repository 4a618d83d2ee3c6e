// A brick-wall low-pass in the frequency domain: bins below the cut-off pass unchanged, the
// rest are cleared.
#pragma once

#include "audio/cutoff_config.h"
#include "audio/spectrum_filter.h"

#include <cstdint>

struct lowbp_filter_name {
    static constexpr const char* name = "lowbp_filter";
};

class lowbp_filter : public spectrum_filter<cutoff_config<lowbp_filter_name>> {
public:
    using config = cutoff_config<lowbp_filter_name>;

    // `source` is not owned.
    explicit lowbp_filter(freq_audio* source) : spectrum_filter(source, lowbp_filter_name::name) { init(); }
    ~lowbp_filter() override { release(); }

    const double* get_spectrum(int32_t block, int16_t channel) override;
};
