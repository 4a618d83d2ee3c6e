// The custom blur: a separable Gaussian of the configured tap count and deviation.
#pragma once

#include "filters/convolve1D_filter.h"

#include <memory>

class gauss1D_filter : public convolve1D_filter {
public:
    class gauss1D_config : public convolve1D_filter::convolve1D_config {
    public:
        gauss1D_config* clone() const override { return new gauss1D_config(*this); }
        // The convolution text, then a blank, std_dev and a blank.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        double std_dev = 1.0;
    };

    explicit gauss1D_filter(space_video* upstream) : convolve1D_filter(upstream, nullptr) {}

    video_config* get_config() override { return new gauss1D_config; }
    // Builds the kernel from the settings being installed, then the margins it needs.
    void get_insets(frame_insets& insets) override;

private:
    std::unique_ptr<kernel1D_base> own_kernel;
};
