#include "filters/watermark_filter.h"

#include "base/video_exception.h"
#include "filters/alpha_blend.h"
#include "filters/layer_rows.h"
#include "filters/mask_blend.h"
#include "framework/frame_format.h"
#include "framework/space_task.h"

#include <algorithm>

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

// The mask over the full-resolution samples one sample of a subsampled layer covers (h x v
// of them, fewer at the mask's right and bottom edges): the alpha averaged, and the picture
// averaged by its alpha, so that laying the one sample blends as laying the samples it
// covers and then subsampling would (where no sample shows, the plain average).
void average_covered(uint8_t* const* picture, int32_t ps, uint8_t* const* alpha, int32_t as, int32_t row,
                     int32_t column, const space_frame_info::space_layer_info& layer, const space_frame_info& m,
                     uint8_t* picture_out, uint8_t* alpha_out)
{
    int32_t alpha_sum = 0, weighted_sum = 0, plain_sum = 0, n = 0;
    for (int32_t r = row; r < row + layer.v_sub && r < m.height; ++r)
        for (int32_t c = column; c < column + layer.h_sub && c < m.width; ++c) {
            const int32_t a = alpha[r][c * as], p = picture[r][c * ps];
            alpha_sum += a;
            weighted_sum += a * p;
            plain_sum += p;
            ++n;
        }
    *alpha_out = static_cast<uint8_t>((alpha_sum + n / 2) / n);
    *picture_out = static_cast<uint8_t>(alpha_sum > 0 ? (weighted_sum + alpha_sum / 2) / alpha_sum : (plain_sum + n / 2) / n);
}

}  // namespace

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
    subsample_mask();
}

void watermark_filter::subsample_mask()
{
    const space_frame_info& m = mask_frame->get_info();
    uint8_t* const* alpha = mask_frame->get_rows(3);
    const int32_t as = m.layers[3].skip;
    for (int32_t l = 0; l < 4; ++l)
        subsampled[l] = subsampled_mask{};
    const int32_t layers = std::min<int32_t>(out_info.get_layer_count(true), 4);
    for (int32_t l = 0; l < layers; ++l) {
        const auto& layer = out_info.layers[static_cast<size_t>(l)];
        if (layer.h_sub == 1 && layer.v_sub == 1)
            continue;
        const layer_rows rows = layer_rows::of(out_info, l, 0, out_info.height);
        subsampled_mask& sub = subsampled[l];
        sub.stride = rows.samples;
        sub.picture.resize(static_cast<size_t>(rows.samples) * static_cast<size_t>(rows.end));
        sub.alpha.resize(sub.picture.size());
        uint8_t* const* picture = mask_frame->get_rows(l);
        const int32_t ps = m.layers[static_cast<size_t>(l)].skip;
        for (int32_t j = 0; j < rows.end; ++j)
            for (int32_t x = 0; x < rows.samples; ++x) {
                const size_t at = static_cast<size_t>(j) * static_cast<size_t>(sub.stride) + static_cast<size_t>(x);
                average_covered(picture, ps, alpha, as, j * layer.v_sub, x * layer.h_sub, layer, m, &sub.picture[at],
                                &sub.alpha[at]);
            }
    }
}


// A layer at full resolution reads the mask as it is; a subsampled layer reads the mask
// averaged over each of its samples (made once, at init, in rows of the layer's own size).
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
        const bool packed = rows.skip == 1 && ps == 1 && as == 1 && layer.h_sub == 1 && layer.v_sub == 1;
        for (int32_t j = rows.first; j < rows.end; ++j) {
            if (packed) {
                blend_packed_row(dst[j], picture[j], alpha[j], rows.samples);
                continue;
            }
            if (layer.h_sub == 1 && layer.v_sub == 1) {
                for (int32_t x = 0; x < rows.samples; ++x)
                    alpha_blend(dst[j][x * rows.skip], picture[j][x * ps], alpha[j][x * as]);
                continue;
            }
            const subsampled_mask& sub = subsampled[l];
            const size_t at = static_cast<size_t>(j) * static_cast<size_t>(sub.stride);
            if (rows.skip == 1) {
                blend_packed_row(dst[j], &sub.picture[at], &sub.alpha[at], rows.samples);
                continue;
            }
            for (int32_t x = 0; x < rows.samples; ++x) {
                const size_t s = at + static_cast<size_t>(x);
                alpha_blend(dst[j][x * rows.skip], sub.picture[s], sub.alpha[s]);
            }
        }
    }
}
