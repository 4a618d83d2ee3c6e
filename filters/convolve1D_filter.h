// Blurs planar frames with a separable convolution: every output sample is the weighted sum,
// with the weights of one kernel1D_base, of the vertical weighted sums of its neighbouring
// columns, blended with the source by an amount. Arithmetic in double precision.
#pragma once

#include "filters/kernel1D_base.h"
#include "framework/space_border_filter.h"
#include "framework/space_task.h"

#include <cstdint>
#include <vector>

class convolve1D_filter : public space_border_filter {
public:
    class convolve1D_config : public space_border_filter::space_border_config {
    public:
        convolve1D_config* clone() const override { return new convolve1D_config(*this); }
        // The border text, then a blank, dim, two blanks and amount: " 1  3  1".
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        float amount = 1.0f;  // share of the filtered value; 1 = the filtered value alone
        int16_t dim = 3;      // tap count, read by the Gaussian subclass
    };

    // A strip's vertical sums of one layer row (the window the horizontal pass slides over)
    // and the row's horizontal sums.
    class convolve1D_task : public space_task {
    public:
        std::vector<double> column_sums;
        std::vector<double> row_sums;
    };

    // The kernel is the caller's.
    convolve1D_filter(space_video* upstream, const kernel1D_base* kernel) : space_border_filter(upstream), kernel(kernel) {}

    video_config* get_config() override { return new convolve1D_config; }
    kx_task* create_task() override { return new convolve1D_task; }
    // Refuses a filter without a kernel (-50).
    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;
    // With a kernel of centre c: c columns either side, 2c rows above and below (room for the
    // row step of an interlaced frame).
    void get_insets(frame_insets& insets) override;

protected:
    const kernel1D_base* kernel;
    float keep_weight = 0.0f;
    convolve1D_config* conv_config = nullptr;
};
