// Removes mains hum: a band of `width` Hz around the fundamental and around each of its next
// `overtones` multiples (or only the odd ones) is cleared, or scaled to the level beside it.
#pragma once

#include "audio/spectrum_filter.h"

#include <cstdint>

class notch_filter_config : public audio_config {
public:
    notch_filter_config* clone() const override { return new notch_filter_config(*this); }
    // Stored as 20 bytes: the five fields in order, 4 little-endian bytes each.
    int32_t write(std::ostream& stream) const override;
    int32_t read(std::istream& stream) override;

    float center = 60.0f;     // Hz, the fundamental
    float width = 3.0f;       // Hz, the same for every band
    int32_t overtones = 3;    // multiples notched besides the fundamental
    int32_t zero_band = 0;    // non-zero: clear the band; zero: scale it to its neighbours
    int32_t odd_only = 1;     // non-zero: f, 3f, 5f ...; zero: f, 2f, 3f ...
};

class notch_filter : public spectrum_filter<notch_filter_config> {
public:
    using config = notch_filter_config;

    // `source` is not owned.
    explicit notch_filter(freq_audio* source) : spectrum_filter(source, "notch_filter") { init(); }
    ~notch_filter() override { release(); }

    const double* get_spectrum(int32_t block, int16_t channel) override;

private:
    // Gives bins lo .. hi the mean magnitude of the bins just outside them, phases kept.
    void scale_band(int32_t lo, int32_t hi, int32_t bins);
};
