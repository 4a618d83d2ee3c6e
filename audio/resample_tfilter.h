// Changes the sample rate: decimation when the input rate is a whole multiple of the output
// rate, else a polyphase sinc interpolator over `taps` input samples on each side (the phase
// weights computed once per init). It does not band-limit: the chain puts a low-pass in front
// when the rate drops.
#pragma once

#include "audio/buf_time_audio.h"

#include <cstdint>
#include <vector>

class resample_tfilter : public buf_time_audio {
public:
    class config : public audio_config {
    public:
        config* clone() const override { return new config(*this); }
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int32_t taps = 15;
        double ratio = 1.0;  // output rate / input rate
        int32_t linear_mode = 0;
        int32_t table_mode = 1;
    };

    explicit resample_tfilter(time_audio* upstream);
    ~resample_tfilter() override { release(); }

    int32_t get_num_samples(int16_t channel) override;
    int32_t get_rate(int16_t channel) override;
    audio_config* get_config() override;
    void set_config(const audio_config* configuration) override;
    int32_t write_config(std::ostream& stream) override { return settings.write(stream); }
    int32_t read_config(std::istream& stream) override;
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    void init() override;
    void release() override;

    int32_t get_decimation() const { return decimation; }
    int32_t get_up_factor() const { return up_factor; }
    int32_t get_down_factor() const { return down_factor; }

private:
    // n x M / L without overflow; `round` adds L / 2 before the last division.
    int64_t scaled_position(int64_t n, bool round) const;
    void decimate(int32_t start, int32_t count, int16_t channel);
    void table_interpolate(int32_t start, int32_t count, int16_t channel);
    void direct_interpolate(int32_t start, int32_t count, int16_t channel);
    void linear_interpolate(int32_t start, int32_t count, int16_t channel);
    const int16_t* fetch(int64_t first, int64_t count, int16_t channel);
    void build_phase_table();

    config settings;
    int32_t decimation = 0;
    std::vector<int16_t> output;
    const int16_t* input = nullptr;
    int32_t input_count = 0;
    std::vector<std::vector<double>> phase_table;
    int32_t phase_count = 0;
    int32_t up_factor = 0;
    int32_t down_factor = 0;
};
