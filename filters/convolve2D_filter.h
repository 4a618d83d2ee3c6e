// Convolves planar frames with a fixed-point kernel (one for progressive frames, one whose
// rows lie two lines apart for interlaced frames) and blends the result with the source by
// an amount. The kernels belong to the subclass that chooses them.
#pragma once

#include "filters/kernel2D_base.h"
#include "framework/space_border_filter.h"

#include <cstdint>

class convolve2D_filter : public space_border_filter {
public:
    class convolve2D_config : public space_border_filter::space_border_config {
    public:
        convolve2D_config* clone() const override { return new convolve2D_config(*this); }
        // The border text, then a blank, dim, a blank and amount: " 1  3 1".
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        float amount = 1.0f;  // share of the convolved value; 1 = the convolved value alone
        int16_t dim = 3;      // kernel dimension for the Gaussian and unsharp kernels
    };

    convolve2D_filter(space_video* upstream, const kernel2D_base* kernel, const kernel2D_base* field_kernel)
        : space_border_filter(upstream), kernel(kernel), field_kernel(field_kernel)
    {
    }

    video_config* get_config() override { return new convolve2D_config; }
    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;
    // Vertical: half the larger of the progressive rows and twice the field rows;
    // horizontal: half the wider kernel. None without both kernels.
    void get_insets(frame_insets& insets) override;

protected:
    const kernel2D_base* kernel;
    const kernel2D_base* field_kernel;
    convolve2D_config* conv_config = nullptr;
};
