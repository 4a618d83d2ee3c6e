// The motion-adaptive form of the deinterlacer: inside each frame it looks for combing, the
// sign of motion between the two fields. Where a pixel's 3 x 3 neighbourhood shows combing the
// pixel is rebuilt from the method's tap scheme; elsewhere the input pixel passes unchanged.
#pragma once

#include "filters/deint_filter.h"
#include "framework/space_task.h"

#include <cstdint>
#include <vector>

class adapt_deint_filter : public deint_filter {
public:
    class adapt_deint_config : public deint_filter::deint_config {
    public:
        explicit adapt_deint_config(int32_t threshold = 500, int16_t show_static = 0, int16_t measure_mode = 0)
            : threshold(threshold), show_static(show_static), measure_mode(measure_mode)
        {
        }

        adapt_deint_config* clone() const override { return new adapt_deint_config(*this); }
        // Only the three own fields, each after a blank, and a blank: " 500 0 0 ".
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int32_t threshold;     // a row is combed at a column when its measure reaches this
        int16_t show_static;   // nonzero: every sample not rebuilt is written as 255
        int16_t measure_mode;  // 0 difference measure, else ratio measure
    };

    // A strip's own state, sized by the frame width W: a rolling window of the decisions of
    // three rows (-1 static, +1 combed), their column sums (with a static border column on
    // each side) and the combing flags of the current row.
    class adapt_deint_task : public space_task {
    public:
        void size_for(int32_t width);

        std::vector<int16_t> history;  // 3 x W
        std::vector<int16_t> sums;     // W + 2; sums[x + 1] is column x
        std::vector<uint8_t> flags;    // W
        int32_t width = 0;
    };

    explicit adapt_deint_filter(space_video* upstream) : deint_filter(upstream) {}

    video_config* get_config() override { return new adapt_deint_config(500, 0, 0); }
    kx_task* create_task() override { return new adapt_deint_task; }
    void init(const video_config* configuration) override;
    // The scheme's margins with at least two rows above and below (the comb test reads them).
    void get_insets(frame_insets& insets) override;
    void do_task(space_task& task) override;

private:
    void measure_row(const space_frame& frame, adapt_deint_task& task, int16_t* history, int32_t y,
                     int32_t test_layers) const;
    void rebuild_row(space_task& task, const adapt_deint_task& state, int32_t y, int32_t layers, bool yuv) const;
    void copy_row(space_task& task, int32_t y, int32_t layers) const;
    void keep_row(space_task& task, int32_t k, int32_t r) const;

    adapt_deint_config* adapt = nullptr;
};
