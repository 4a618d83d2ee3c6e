// The preset blurs: a fixed mild, moderate or extreme kernel pair, or a Gaussian pair built
// from a dimension and a standard deviation.
#pragma once

#include "filters/convolve2D_filter.h"


class gauss2D_filter : public convolve2D_filter {
public:
    class gauss2D_config : public convolve2D_filter::convolve2D_config {
    public:
        gauss2D_config* clone() const override { return new gauss2D_config(*this); }
        // The convolution text, then a blank, std_dev and a blank; the style is not written.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int8_t style = 3;  // 0 mild, 1 moderate, 2 extreme, 3 Gaussian
        double std_dev = 1.0;
    };

    explicit gauss2D_filter(space_video* upstream) : convolve2D_filter(upstream, nullptr, nullptr) {}

    video_config* get_config() override { return new gauss2D_config; }
    // Refuses a style outside 0 ... 3 (-50).
    void init(const video_config* configuration) override;
};
