#include "filters/half_height_filter.h"

#include "base/video_exception.h"
#include "filters/layer_rows.h"
#include "framework/frame_format.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"

#include <algorithm>


int32_t half_height_filter::half_height_config::write(std::ostream& stream) const
{
    space_border_config::write(stream);
    stream << ' ' << field;
    return 5;
}

int32_t half_height_filter::half_height_config::read(std::istream& stream)
{
    space_border_config::read(stream);
    kx_config_read(stream, field);
    return 5;
}

void half_height_filter::init(const video_config* configuration)
{
    space_border_filter::init(configuration);
    half_config = dynamic_cast<half_height_config*>(config);
    if (!half_config)
        KX_THROW(video_exception, -50, "half_height_filter",
                 "half_height_filter::init: the configuration is not a half-height configuration");
    // A picture of one row keeps no row: an empty frame would go to the stages after it.
    if (source_info.height < 2)
        throw video_exception(-50, -1,
                              kx_exception_message("half_height_filter::init: a picture of %d row keeps no field",
                                                   source_info.height),
                              "half_height_filter", __LINE__);
    output_info = frame_format::get_info(source_info.type, source_info.width,
                                         static_cast<int16_t>(source_info.height / 2), frame_insets(0));
    output_info.set_flags(0);
}

// Destination row j shows upstream row 2j + 1 (field 0) or 2j (otherwise). The last row of a
// subsampled layer of an odd-sized output can lie past the upstream layer: it repeats the
// field's last row there.
int32_t half_height_filter::source_row(int32_t row, int16_t field, int32_t upstream_rows)
{
    int32_t k = 2 * row + (field == 0 ? 1 : 0);
    while (k >= upstream_rows && k >= 2)
        k -= 2;
    return k < upstream_rows ? k : upstream_rows - 1;
}

namespace {

void mean_of_rows(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t samples)
{
    for (int32_t x = 0; x < samples; ++x)
        out[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
}

}  // namespace

// Strips are counted in destination rows, so every destination sample is written by exactly
// one strip whatever the number of workers.
void half_height_filter::do_task(space_task& task)
{
    const space_frame_info& in = task.src->get_info();
    for (int32_t layer = 0; layer < static_cast<int32_t>(output_info.layers.size()); ++layer) {
        const layer_rows rows = layer_rows::of(output_info, layer, task.start_row, task.end_row);
        const int32_t upstream_rows = space_frame::get_adj_height(in.height, in.layers[static_cast<size_t>(layer)]);
        const int32_t in_skip = in.layers[static_cast<size_t>(layer)].skip;
        uint8_t** out = task.dst->get_rows(layer);
        uint8_t** src = task.src->get_rows(layer);
        const int32_t out_skip = task.dst->get_info().layers[static_cast<size_t>(layer)].skip;
        if (half_config->progressive_chroma && output_info.layers[static_cast<size_t>(layer)].v_sub == 2 &&
            in_skip == 1 && out_skip == 1) {
            // 4:2:0 chroma of a progressive picture: each row covers two picture rows, one of
            // each field. The kept field's rows 2j and 2j + 2 lie under chroma rows j and
            // j + 1 of the upstream layer, so the new row is their mean.
            for (int32_t j = rows.first; j < rows.end; ++j)
                mean_of_rows(out[j], src[std::min(2 * j, upstream_rows - 1)], src[std::min(2 * j + 1, upstream_rows - 1)],
                             rows.samples);
            continue;
        }
        for (int32_t j = rows.first; j < rows.end; ++j) {
            layer_rows::copy(out[j], out_skip, src[source_row(j, half_config->field, upstream_rows)], in_skip,
                             rows.samples);
        }
    }
}
