// Gamma, brightness and contrast through one 256-entry level table built at init, applied
// in place to the red, green and blue layers (to the luma layer alone on YUV frames).
#pragma once

#include "framework/space_inplace_filter.h"

#include <array>
#include <cstdint>

class rgb_filter : public space_inplace_filter {
public:
    class rgb_config : public video_config {
    public:
        rgb_config(float gamma = 0.0f, float brightness = 0.0f, float contrast = 0.0f)
            : gamma(gamma), brightness(brightness), contrast(contrast)
        {
        }

        rgb_config* clone() const override { return new rgb_config(*this); }
        // " gamma brightness contrast ".
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        float gamma;
        float brightness;
        float contrast;
    };

    explicit rgb_filter(space_video* upstream) : space_inplace_filter(upstream) {}

    video_config* get_config() override { return new rgb_config; }
    // Refuses a gamma below -200 (-50): the power curve needs a positive exponent.
    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;

    // The output level of every input level for the three values.
    static std::array<uint8_t, 256> make_levels(float gamma, float brightness, float contrast);
    const std::array<uint8_t, 256>& get_levels() const { return level_table; }

private:
    rgb_config* levels_config = nullptr;
    std::array<uint8_t, 256> level_table{};
    bool luma_only = false;
};
