#include "filters/watermark_filter.h"

#include "base/video_exception.h"
#include "filters/alpha_blend.h"
#include "filters/layer_rows.h"
#include "filters/mask_blend.h"
#include "framework/frame_format.h"
#include "framework/space_task.h"

void watermark_filter::init(const video_config* configuration)
{
    mask_frame.reset();
    space_inplace_filter::init(configuration);
    if (!config)
        config = get_config();
    mark = dynamic_cast<watermark_config*>(config);
    if (!mark)
        KX_THROW(video_exception, -50, "watermark_filter", "watermark_filter::init: the configuration is not a watermark configuration");
    mask_frame = mark->mask_frame;
    if (!mask_frame)
        throw video_exception(-50, -1, "watermark_filter::init: no watermark picture", "watermark_filter", __LINE__);
    const space_frame_info& m = mask_frame->get_info();
    if (frame_format::get_category(m.type) != frame_format::get_category(out_info.type))
        throw video_exception(-50, -1, "Source frame and mask frame be of similar colorspace", "watermark_filter", __LINE__);
    if (!m.has_alpha())
        throw video_exception(-50, -1, "Mask frame must have an alpha channel", "watermark_filter", __LINE__);
    mask_check_size("watermark_filter", *mask_frame, out_info);
}

namespace {

// One packed row laid under a packed picture row by its alpha row. The blend without its
// branches: (bottom x (255 - a) + top x a) / 255 is the bottom at 0 and the top at 255
// exactly, so the result is alpha_blend's, and the loop vectorises.
void blend_packed_row(uint8_t* __restrict bottom, const uint8_t* __restrict top, const uint8_t* __restrict alpha,
                      int32_t samples)
{
    // In 16 bits (the sum is at most 255 x 255), which halves the vector work.
    for (int32_t x = 0; x < samples; ++x) {
        const uint16_t a = alpha[x];
        const uint16_t sum = static_cast<uint16_t>(bottom[x] * static_cast<uint16_t>(255 - a) + top[x] * a);
        bottom[x] = static_cast<uint8_t>(sum / 255);
    }
}

}  // namespace

// The mask is read at full resolution: a subsampled layer's sample (j, x) takes the mask at
// row j x v, column x x h.
void watermark_filter::do_task(space_task& task)
{
    const space_frame_info& info = task.dst->get_info();
    const int32_t layers = out_info.get_layer_count(true);
    const space_frame_info& m = mask_frame->get_info();
    uint8_t** alpha = mask_frame->get_rows(3);
    for (int32_t l = 0; l < layers; ++l) {
        const layer_rows rows = layer_rows::of(info, l, task.start_row, task.end_row);
        const auto& layer = info.layers[static_cast<size_t>(l)];
        uint8_t** dst = task.dst->get_rows(l);
        uint8_t** picture = mask_frame->get_rows(l);
        const int32_t ps = m.layers[static_cast<size_t>(l)].skip;
        const int32_t as = m.layers[3].skip;
        const bool packed = rows.skip == 1 && ps == 1 && as == 1 && layer.h_sub == 1;
        for (int32_t j = rows.first; j < rows.end; ++j) {
            const int32_t mj = j * layer.v_sub;
            if (packed) {
                blend_packed_row(dst[j], picture[mj], alpha[mj], rows.samples);
                continue;
            }
            for (int32_t x = 0; x < rows.samples; ++x) {
                const int32_t mx = x * layer.h_sub;
                alpha_blend(dst[j][x * rows.skip], picture[mj][mx * ps], alpha[mj][mx * as]);
            }
        }
    }
}
