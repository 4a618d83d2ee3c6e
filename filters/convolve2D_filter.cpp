/*
 * Convolves a strip of a frame layer by layer, choosing between two kernels by the frame's flags.
 * init checks that the settings and both kernels are present, and do_task then relies on them
 * without testing again; get_insets sizes the border that gives the kernels their neighbouring
 * samples.
 */
#include "filters/convolve2D_filter.h"

#include "base/video_exception.h"
#include "filters/kernel2D_rows.h"
#include "filters/layer_rows.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"

#include <algorithm>
#include <vector>

int32_t convolve2D_filter::convolve2D_config::write(std::ostream& stream) const
{
    space_border_config::write(stream);
    // read takes the fields back in this order, so the two must change together.
    stream << ' ' << dim << ' ' << amount;
    return 5;
}

int32_t convolve2D_filter::convolve2D_config::read(std::istream& stream)
{
    space_border_config::read(stream);
    kx_config_read(stream, dim);
    kx_config_read(stream, amount);
    return 5;
}

void convolve2D_filter::get_insets(frame_insets& insets)
{
    if (!kernel || !field_kernel) {
        insets.set_all(0);
        return;
    }
    // Field rows lie two lines apart, hence the doubling. With 5 progressive rows and 3 field rows
    // this is max(5, 6) / 2 = 3, enough for reaches of 2 either way.
    const int16_t v = static_cast<int16_t>(std::max<int32_t>(kernel->rows, 2 * field_kernel->rows) / 2);
    const int16_t h = static_cast<int16_t>(std::max(kernel->cols, field_kernel->cols) / 2);
    insets.set(v, v, h, h);
}

void convolve2D_filter::init(const video_config* configuration)
{
    space_border_filter::init(configuration);
    conv_config = dynamic_cast<convolve2D_config*>(config);
    if (!conv_config)
        KX_THROW(video_exception, -50, "convolve2D_filter",
                 "convolve2D_filter::init: the configuration is not a convolution configuration");
    // Both kernels are required whichever one the frames will use, because do_task dereferences
    // its choice directly.
    if (!kernel || !field_kernel)
        KX_THROW(video_exception, -50, "convolve2D_filter", "convolve2D_filter::init: no kernel to convolve with");
}

void convolve2D_filter::do_task(space_task& task)
{
    const bool interlaced = get_frame_info().get_flags() != 0;
    const kernel2D_base& k = interlaced ? *field_kernel : *kernel;
    const int32_t step = interlaced ? 2 : 1;
    const int32_t layers = prepare_strip_alpha(task);
    const space_frame_info& out = task.dst->get_info();
    const space_frame_info& in = task.src->get_info();
    // Holds one row pointer per kernel row and is refilled for every output row.
    std::vector<const uint8_t*> taps(static_cast<size_t>(k.rows));
    kernel2D_row_sums sums;
    for (int32_t l = 0; l < layers; ++l) {
        const layer_rows rows = layer_rows::of(out, l, task.start_row, task.end_row);
        // Layers may differ in width, so the working sums are sized again for each.
        sums.resize(rows.samples);
        const int32_t src_skip = in.layers[static_cast<size_t>(l)].skip;
        uint8_t** src = task.src->get_rows(l);
        uint8_t** dst = task.dst->get_rows(l);
        for (int32_t j = rows.first; j < rows.end; ++j) {
            kernel2D_rows::rows_for(k, src, j, step, taps.data());
            // Source and destination sample spacing are passed separately, as the two frames'
            // layers may differ in it.
            kernel2D_row(k, taps.data(), src[j], dst[j], rows.samples, src_skip, rows.skip, conv_config->amount, sums);
        }
    }
}
