/*
 * Resamples a strip by mapping each output sample back to a source position and blending the four
 * samples around it with 15-bit weights. init decides whether all output layers share one size;
 * do_task then handles three or four such layers together, so that the weights are computed once
 * per position, or else goes layer by layer. Each path derives its steps with steps_for and passes
 * them to resample.
 */
#include "filters/tent_filter.h"

#include "framework/space_frame.h"
#include "framework/space_task.h"

namespace {

// Positions are in units of 1/32768 source sample: the steps are the distance between outputs, x0
// and y0 the position of output 0.
struct tent_steps {
    int32_t xstep;
    int32_t ystep;
    int32_t x0;
    int32_t y0;
    bool field_mode;
    int32_t row_step;
};

tent_steps steps_for(const space_frame& src, const space_frame& dst, int16_t interlace, int32_t row_step)
{
    const int32_t ws = src.get_info().width;
    const int32_t hs = src.get_info().height;
    const int32_t wd = dst.get_info().width;
    const int32_t hd = dst.get_info().height;
    tent_steps s{};
    // Rounded to nearest; the target size must not be 0, and the source size must stay below 65536
    // for the product to fit in 32 bits.
    s.xstep = (ws * 32768 + wd / 2) / wd;
    s.ystep = (hs * 32768 + hd / 2) / hd;
    // Aligns sample centres. Halving 640 to 320 gives step 65536 and start 16384, midway between
    // samples 0 and 1; doubling gives step 16384 and start -8192, so column -1 is read from the
    // border.
    s.x0 = (s.xstep - 32768) / 2;
    s.y0 = (s.ystep - 32768) / 2;
    s.field_mode = interlace != 0;
    s.row_step = row_step;
    return s;
}

// Rows [first, end) of `count` layers starting at `layer`, all with the geometry of `layer`.
void resample(const tent_steps& s, space_frame& src, space_frame& dst, int32_t layer, int32_t count, int32_t first,
              int32_t end, int32_t samples)
{
    for (int32_t i = first; i < end; ++i) {
        int32_t Y = i * s.ystep + s.y0;
        int32_t yi = Y >> 15;
        int32_t fy = Y & 32767;
        int32_t b = fy;
        int32_t lower_step = 1;
        if (s.field_mode) {
            // The upper row must have the parity of the output row. Halving the height, row 1 maps
            // to 2.5; yi goes from 2 to 1 and fy becomes 49152, so b is 24576, three quarters of
            // the way from row 1 to row 3.
            if ((yi & 1) != (i & 1)) {
                yi -= 1;
                fy += 32768;
            }
            b = fy / 2;
            lower_step = s.row_step;
        }
        for (int32_t x = 0; x < samples; ++x) {
            int32_t X = x * s.xstep + s.x0;
            int32_t xi = X >> 15;
            int32_t fx = X & 32767;
            // The other weights are derived from F by subtraction, so the four add up to exactly
            // 32768 despite the truncation here.
            int32_t F = (b * fx) >> 15;
            int32_t ul = (32768 - b) - (fx - F);
            int32_t ur = fx - F;
            int32_t ll = b - F;
            int32_t lr = F;
            for (int32_t l = layer; l < layer + count; ++l) {
                const int32_t in_skip = src.get_info().layers[static_cast<size_t>(l)].skip;
                const int32_t out_skip = dst.get_info().layers[static_cast<size_t>(l)].skip;
                const uint8_t* upper = src.get_rows(l)[yi];
                const uint8_t* lower = src.get_rows(l)[yi + lower_step];
                // The sum cannot exceed 255 x 32768 + 16383, so the shifted result fits a byte
                // without clamping. Adding 16383 rounds to nearest, with exact halves going down.
                int32_t sum = upper[xi * in_skip] * ul + upper[(xi + 1) * in_skip] * ur + lower[xi * in_skip] * ll +
                              lower[(xi + 1) * in_skip] * lr + 16383;
                dst.get_rows(l)[i][x * out_skip] = static_cast<uint8_t>(sum >> 15);
            }
        }
    }
}

}  // namespace

void tent_filter::init(const video_config* configuration)
{
    rescale_filter::init(configuration);
    uniform_layers = source_info.get_layer_count(false);
    const auto& l0 = output_info.layers.empty() ? space_frame_info::space_layer_info() : output_info.layers[0];
    for (size_t i = 1; i < output_info.layers.size(); ++i) {
        const auto& li = output_info.layers[i];
        if (output_info.height / li.v_sub != output_info.height / l0.v_sub ||
            output_info.width / li.h_sub != output_info.width / l0.h_sub) {
            uniform_layers = -1;
            break;
        }
    }
}

void tent_filter::do_task(space_task& task)
{
    if (uniform_layers == 4)
        resample_quad(task);
    else if (uniform_layers == 3)
        resample_triple(task);
    else
        resample_planes(task);
}

void tent_filter::resample_quad(space_task& task)
{
    tent_steps s = steps_for(*task.src, *task.dst, source_info.get_flags(), row_step);
    const auto& l0 = output_info.layers[0];
    resample(s, *task.src, *task.dst, 0, 4, task.start_row / l0.v_sub, task.end_row / l0.v_sub,
             task.dst->get_info().width / l0.h_sub);
}

void tent_filter::resample_triple(space_task& task)
{
    tent_steps s = steps_for(*task.src, *task.dst, source_info.get_flags(), row_step);
    const auto& l0 = output_info.layers[0];
    resample(s, *task.src, *task.dst, 0, 3, task.start_row / l0.v_sub, task.end_row / l0.v_sub,
             task.dst->get_info().width / l0.h_sub);
}

void tent_filter::resample_planes(space_task& task)
{
    tent_steps s = steps_for(*task.src, *task.dst, source_info.get_flags(), row_step);
    for (size_t l = 0; l < output_info.layers.size(); ++l) {
        const auto& layer = output_info.layers[l];
        resample(s, *task.src, *task.dst, static_cast<int32_t>(l), 1, task.start_row / layer.v_sub,
                 task.end_row / layer.v_sub, task.dst->get_info().width / layer.h_sub);
    }
}
