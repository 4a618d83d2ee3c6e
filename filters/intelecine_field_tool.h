// The measuring and weaving part of the inverse telecine filter. It answers how well the top
// field of frame A (its even rows) fits the bottom field of frame B (its odd rows): a signed
// comb metric, small or negative when the two fields could belong to one progressive picture,
// large when weaving them would show combing. It also weaves strips of an output frame from
// the even rows of one frame and the odd rows of another. The frames carry two margin rows and
// columns on every side, which the comparison reads.
#pragma once

#include "framework/frame_insets.h"

#include <cstdint>
#include <memory>

class space_frame;
class space_frame_info;

class intelecine_field_tool {
public:
    // The unset value of a metric; a measured metric stays below it.
    static constexpr int32_t unset = 2147483646;

    intelecine_field_tool() = default;
    intelecine_field_tool(const intelecine_field_tool&) = delete;
    intelecine_field_tool& operator=(const intelecine_field_tool&) = delete;
    virtual ~intelecine_field_tool() = default;

    // Two margin samples on every side.
    virtual void get_insets(frame_insets& insets) const { insets.set_all(2); }
    virtual void set_steps(int32_t rows, int32_t columns);
    // The comb metric of A's top field against B's bottom field over rows [start, end),
    // sampled every row step and column step. Both frames have the same layout. The frame
    // type and layer count are worked out per call, so strips may run at once.
    virtual int32_t compare(const space_frame& a, const space_frame& b, int16_t start, int16_t end) const;
    // Rows [start, end) of every layer of `d`: even layer rows from `top`, odd from `bottom`.
    virtual void weave(space_frame& d, const space_frame& top, const space_frame& bottom, int16_t start,
                       int16_t end) const;
    // compare for three full-resolution colour layers, without per-sample divisions.
    virtual int32_t compare_full(const space_frame& a, const space_frame& b, int16_t start, int16_t end) const;
    // compare for every layout, each layer at its own subsampling.
    virtual int32_t compare_subsampled(const space_frame& a, const space_frame& b, int16_t start, int16_t end) const;

    // 0 three full-resolution colour layers; 1 luma full and two chroma layers 2 x 2
    // subsampled; -1 anything else. The alpha layer is not counted.
    static int8_t classify(const space_frame_info& info);
    // Integer square roots of 0 ... 510 x 510 - 1; built once, then kept.
    void init_sqrt_table();
    const int16_t* get_sqrt_table() const { return sqrt_table.get(); }
    int32_t get_row_step() const { return row_step; }
    int32_t get_column_step() const { return column_step; }

    static constexpr int32_t table_size = 260100;

private:
    template <bool subsampled>
    int32_t measure(const space_frame& a, const space_frame& b, int16_t start, int16_t end) const;

    int32_t row_step = 0;
    int32_t column_step = 0;
    std::unique_ptr<int16_t[]> sqrt_table;
};
