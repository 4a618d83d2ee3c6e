// Removes steady background noise by spectral subtraction: each channel learns a profile of
// the bin magnitudes of its quiet blocks, and every block's bins lose that much magnitude,
// keeping their phase. Requests change the profile, so their order and number matter.
#pragma once

#include "audio/spectrum_filter.h"

#include <cstdint>
#include <vector>

class colornoise_filter_config : public audio_config {
public:
    colornoise_filter_config* clone() const override { return new colornoise_filter_config(*this); }
    // Stored as 16 bytes in the order smoothing, threshold (a double), average_profile, all
    // little-endian; stored files rely on that order, which is not the fields'.
    int32_t write(std::ostream& stream) const override;
    int32_t read(std::istream& stream) override;

    int32_t smoothing = 0;        // 1: mean of the block and its neighbours, 2: their least
    int32_t average_profile = 1;  // non-zero: a quiet block is averaged in with weight one half
    double threshold = 1000.0;    // mean bin magnitude below which a block is noise only
};

class colornoise_filter : public spectrum_filter<colornoise_filter_config> {
public:
    using config = colornoise_filter_config;

    // `source` is not owned.
    explicit colornoise_filter(freq_audio* source) : spectrum_filter(source, "colornoise_filter") { init(); }
    ~colornoise_filter() override { release(); }

    const double* get_spectrum(int32_t block, int16_t channel) override;
    // Every set_config runs this again, so every learned profile starts from zero.
    void init() override;
    void release() override;

    // The learned profile of a channel, one magnitude per bin.
    const std::vector<float>& get_profile(int16_t channel) const { return profiles.at(static_cast<size_t>(channel)); }

private:
    // M: the magnitude estimate of each bin over the block (and its neighbours); the current
    // block's spectrum is asked for last and is the answer.
    const double* estimate(int32_t block, int16_t channel, int32_t bins);
    void learn(const double* spectrum, int16_t channel, int32_t bins);

    std::vector<float> magnitudes;
    std::vector<std::vector<float>> profiles;
};
