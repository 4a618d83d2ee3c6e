// The windowed-sinc resampler: every output sample is a weighted sum of source samples along
// one axis with the two-lobe kernel sinc(x) sinc(x / 2), widened by the reduction factor when
// the picture shrinks. Weights (16.16 fixed point) are built once per init, per layer; frames
// are scaled in two passes per strip: down the columns into a work frame, then along the rows.
#pragma once

#include "filters/sine_rows.h"
#include "framework/rescale_filter.h"

#include <cstdint>
#include <vector>

class sine_filter : public rescale_filter {
public:
    // The kernel of one output sample: weights in increasing source position, the first
    // reading source index `first` (row first + m x row_step for the vertical kernels).
    struct sine_kernel {
        std::vector<int32_t> weights;
        int16_t first = 0;
    };
    using kernel_list = std::vector<sine_kernel>;

    explicit sine_filter(space_video* upstream) : rescale_filter(upstream) {}
    ~sine_filter() override;

    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;

    // The passes for frames of four equal layers (one kernel serves all four).
    virtual void vpass_quad4_whole(space_frame& dst, space_frame& src, int16_t start, int16_t end);
    virtual void vpass_quad4_top(space_frame& dst, space_frame& src, int16_t start, int16_t end);
    virtual void vpass_quad4_bottom(space_frame& dst, space_frame& src, int16_t start, int16_t end);
    virtual void vpass_quad4_middle(space_frame& dst, space_frame& src, int16_t start, int16_t end);
    virtual void hpass_quad4(space_frame& dst, space_frame& src, int16_t start, int16_t end);
    virtual void vpass_quad(space_frame& dst, space_frame& src, int16_t start, int16_t end);
    virtual void hpass_quad(space_frame& dst, space_frame& src, int16_t start, int16_t end);
    // The layer-by-layer passes, each layer with its own subsampling.
    virtual void vpass_planes(space_frame& dst, space_frame& src, int16_t start, int16_t end);
    virtual void hpass_planes(space_frame& dst, space_frame& src, int16_t start, int16_t end);

    // Fills the first `dst_length` records for scaling `src_length` samples; mode 1 for
    // columns, the row step (2 in field mode) for rows.
    static void build_kernels(kernel_list& records, int16_t dst_length, int16_t src_length, int16_t mode);
    static float kernel_value(float x);
    static float sinc(float u);
    static uint8_t clamp_sum(int32_t sum)
    {
        return sum < 0 ? 0 : sum > 16711680 ? 255 : static_cast<uint8_t>(sum >> 16);
    }
    static void put_clamped(uint8_t*& cursor, int32_t sum) { *cursor++ = clamp_sum(sum); }

    void free_kernels();
    // Whether the passes take the vector loops (on where the processor has them; the row pass
    // follows at the next init); both paths give the same bytes.
    void set_vector_rows(bool on) { vector_rows = on && sine_rows_available(); }

    const std::vector<kernel_list>& get_h_kernels() const { return h_kernels; }
    const std::vector<kernel_list>& get_v_kernels() const { return v_kernels; }
    const std::vector<sine_rows_plan>& get_row_plans() const { return h_plans; }
    int32_t get_uniform_layers() const { return uniform_layers; }
    int32_t get_fast_taps() const { return fast_taps; }

private:
    // One vertical output row of a layer (columns [0, columns)) from the kernel.
    void vertical_row(uint8_t* out, int32_t out_skip, uint8_t** src, int32_t src_skip, const sine_kernel& k,
                      int32_t columns, int32_t taps);
    void vpass_quad_rows(space_frame& dst, space_frame& src, int32_t first, int32_t end, int32_t taps);
    void hpass_rows(space_frame& dst, space_frame& src, int32_t layer, const kernel_list& kernels,
                    const sine_rows_plan& plan, int32_t first, int32_t end, int32_t columns);
    void make_row_plans();
    int32_t input_columns(int32_t layer) const;
    int32_t output_columns(int32_t layer) const;
    bool taps_follow_pattern(const kernel_list& kernels, int32_t length) const;
    // Whether each of a layer's first `rows` output rows is its own source row unchanged (a
    // single weight of one on that row: the height is not scaled).
    bool rows_copy_through(const kernel_list& kernels, int32_t rows) const;

    std::vector<kernel_list> h_kernels;
    std::vector<kernel_list> v_kernels;
    std::vector<sine_rows_plan> h_plans;
    bool vector_rows = sine_rows_available();
    space_frame* work_frame = nullptr;
    // The vertical pass would copy every row as it is: the horizontal pass reads the source.
    bool vertical_copies = false;
    int32_t uniform_layers = -1;
    int32_t fast_taps = -1;
};
