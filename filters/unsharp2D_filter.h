// Sharpening: an unsharp-mask kernel pair (twice the identity minus a Gaussian) blended with
// the source by the amount, so the output is source + amount x (source - blurred source).
#pragma once

#include "filters/convolve2D_filter.h"


class unsharp2D_filter : public convolve2D_filter {
public:
    class unsharp2D_config : public convolve2D_filter::convolve2D_config {
    public:
        unsharp2D_config* clone() const override { return new unsharp2D_config(*this); }
        // The convolution text, then a blank, std_dev and a blank.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        double std_dev = 1.0;
    };

    explicit unsharp2D_filter(space_video* upstream) : convolve2D_filter(upstream, nullptr, nullptr) {}

    video_config* get_config() override { return new unsharp2D_config; }
    void init(const video_config* configuration) override;
};
