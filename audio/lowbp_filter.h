// A brick-wall low-pass in the frequency domain: bins below the cut-off pass unchanged, the
// rest are cleared.
#pragma once

#include "framework/std_freq_audio.h"

#include <cstdint>
#include <vector>

class lowbp_filter : public std_freq_audio {
public:
    class config : public audio_config {
    public:
        config* clone() const override { return new config(*this); }
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        float cutoff = 0.0f;  // Hz
    };

    // `source` is not owned.
    explicit lowbp_filter(freq_audio* source) : std_freq_audio(source) { init(); }
    ~lowbp_filter() override { release(); }

    audio_config* get_config() override;
    void set_config(const audio_config* configuration) override;
    int32_t write_config(std::ostream& stream) override { return settings.write(stream); }
    int32_t read_config(std::istream& stream) override;
    const double* get_spectrum(int32_t block, int16_t channel) override;
    void init() override;
    void release() override { output = {}; }

private:
    config settings;
    std::vector<double> output;
};
