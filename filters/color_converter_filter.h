// Turns the frames of its upstream into frames of another registered type: between the RGB
// types, the planar YUV types and the packed signed-chroma type 'YUVU'. Full-range BT.601 in
// fixed point with 10 fraction bits through per-channel tables built at init. The upstream
// picture is padded on the right and at the bottom up to the output type's alignment.
#pragma once

#include "filters/color_rows.h"
#include "framework/space_border_filter.h"

#include <cstdint>

class color_converter_filter : public space_border_filter {
public:
    class color_converter_config : public space_border_filter::space_border_config {
    public:
        explicit color_converter_config(int32_t output_type) : output_type(output_type) {}

        color_converter_config* clone() const override { return new color_converter_config(*this); }
        // The border text, then a blank, the type as a signed decimal, a blank and a
        // carriage return.
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        int32_t output_type;
    };

    // Converts destination rows [first, end) of the task's frames.
    using routine = void (*)(color_converter_filter& filter, space_frame& src, space_frame& dst, int32_t first,
                             int32_t end);

    struct conversion_matrix {
        double m[3][3];
        double off[3];
        uint8_t signed_input;
        uint8_t signed_output;
    };

    explicit color_converter_filter(space_video* upstream);

    video_config* get_config() override;
    // Throws "Invalid combination of frame types" for a pair it cannot convert.
    void init(const video_config* configuration) override;
    // Also makes the output geometry: the output type at the size rounded up to its alignment.
    void get_insets(frame_insets& insets) override;
    void do_task(space_task& task) override;
    virtual void round_to_alignment(const space_frame_info& info, int16_t& width, int16_t& height);

    // The routine for a pair of types (null when there is none).
    static routine find_routine(uint32_t in, uint32_t out);
    // The matrix between two categories (null when there is none).
    static const conversion_matrix* find_matrix(uint32_t in_category, uint32_t out_category);
    // Each output channel's term tables, bias and clamp limits for a matrix.
    static void fill_tables(const conversion_matrix& matrix, int32_t term[3][3][256], int32_t bias[3], int32_t low[3],
                            int32_t high[3]);

    // One sample of an output channel from the three input bytes: a byte, or a two's-
    // complement value for signed chroma output.
    int32_t convert(int32_t channel, uint8_t c0, uint8_t c1, uint8_t c2) const
    {
        int32_t acc = channel_bias[channel] + term_table[channel][0][c0] + term_table[channel][1][c1] +
                      term_table[channel][2][c2];
        acc = acc < channel_low[channel] ? channel_low[channel] : acc > channel_high[channel] ? channel_high[channel] : acc;
        return acc >> 10;
    }

    int32_t term_table[3][3][256];
    int32_t channel_bias[3];
    int32_t channel_low[3];
    int32_t channel_high[3];
    // Frames whose layers are all planar go through whole-row loops; off, every frame takes
    // the per-sample walk (the same bytes, slower).
    bool planar_rows = true;
    // Each output channel's tables and limits for the row loops (made at init).
    color_rows_channel row_channels[3];
    // The row loops take the vector form where the processor has it (the same bytes).
    bool vector_rows = color_rows_available();
    // Every output channel is its input channel unchanged (YUV to YUV): planar frames then
    // copy luma and average chroma without the tables (made at init).
    bool keeps_samples = false;

private:
    void build_tables(const conversion_matrix& matrix);
    bool maps_each_channel_to_itself() const;

    color_converter_config* converter_config = nullptr;
    routine conversion_routine = nullptr;
    uint32_t pending_type = 0;
};
