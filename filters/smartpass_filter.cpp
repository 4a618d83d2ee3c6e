/*
 * Reduces noise strip by strip, giving each sample a blurred, unchanged or sharpened value
 * according to the gradient around it. init builds a frame and a field version of both kernels,
 * and do_task picks one pair from the frame flags, so init must have succeeded first. get_insets
 * turns the kernel sizes into the border that lets the row loops read past the picture edge
 * without bounds tests. Tightly packed layers go through the row helpers, which compute both
 * replacements for a whole row before choosing; other layouts run only the kernel a sample needs.
 */
#include "filters/smartpass_filter.h"

#include "base/video_exception.h"
#include "filters/kernel2D_rows.h"
#include "filters/kernel_dim.h"
#include "filters/layer_rows.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The order of the fields is the format: read takes them back by position, so both methods must
// change together. The two modes go out as raw bytes, so style 3 is the byte 3 and not a digit.
int32_t smartpass_filter::smartpass_config::write(std::ostream& stream) const
{
    space_border_config::write(stream);
    stream << ' ' << static_cast<char>(reserved_mode) << ' ' << static_cast<char>(blur_style) << ' ' << blur_dim << ' '
           << sharp_dim << ' ' << blur_amount << ' ' << sharp_amount << ' ' << blur_limit << ' ' << sharp_limit << '\t'
           << blur_std_dev << ' ' << sharp_std_dev << ' ' << sharp_boost << ' ' << sharp_spread << ' ';
    return 14;
}

// The two character reads skip the separating spaces and take one byte each; styles 0 to 3 are not
// whitespace, so they come through. If such a read fails, the member keeps its earlier value.
int32_t smartpass_filter::smartpass_config::read(std::istream& stream)
{
    space_border_config::read(stream);
    char c = 0;
    if (stream >> c)
        reserved_mode = static_cast<uint8_t>(c);
    if (stream >> c)
        blur_style = static_cast<int8_t>(c);
    kx_config_read(stream, blur_dim);
    kx_config_read(stream, sharp_dim);
    kx_config_read(stream, blur_amount);
    kx_config_read(stream, sharp_amount);
    kx_config_read(stream, blur_limit);
    kx_config_read(stream, sharp_limit);
    kx_config_read(stream, blur_std_dev);
    kx_config_read(stream, sharp_std_dev);
    kx_config_read(stream, sharp_boost);
    kx_config_read(stream, sharp_spread);
    return 14;
}

void smartpass_filter::get_insets(frame_insets& insets)
{
    // Before init, or after one that stopped short of the last kernel, a pointer is null and no
    // border is requested.
    if (!blur_kernel || !blur_field_kernel || !sharp_kernel || !sharp_field_kernel) {
        insets.set_all(0);
        return;
    }
    // Rows of a field kernel lie two lines apart, so their count is doubled before halving: 5 rows
    // give 10 / 2 = 5 lines, enough for the 4 that two rows on either side span. Both versions
    // count, whatever the frame flags say.
    const int32_t v = std::max(std::max<int32_t>(blur_kernel->rows, 2 * blur_field_kernel->rows) / 2,
                               std::max<int32_t>(sharp_kernel->rows, 2 * sharp_field_kernel->rows) / 2);
    const int32_t h = std::max(std::max(blur_kernel->cols, blur_field_kernel->cols) / 2,
                               std::max(sharp_kernel->cols, sharp_field_kernel->cols) / 2);
    // The gradient reads one row step (two lines on an interlaced frame) and one column away.
    insets.set(static_cast<int16_t>(std::max(v, 2)), static_cast<int16_t>(std::max(v, 2)),
               static_cast<int16_t>(std::max(h, 1)), static_cast<int16_t>(std::max(h, 1)));
}

void smartpass_filter::init(const video_config* configuration)
{
    blur_field_kernel.reset();
    blur_kernel.reset();
    sharp_field_kernel.reset();
    sharp_kernel.reset();
    const video_config* given = configuration ? configuration : config;
    const auto* settings = dynamic_cast<const smartpass_config*>(given);
    const smartpass_config defaults;
    // The cast yields null both for a missing configuration and for one of another type; only the
    // second is an error, the first falls back to the defaults.
    if (given && !settings)
        KX_THROW(video_exception, -50, "smartpass_filter",
                 "smartpass_filter::init: the configuration is not a noise reduction configuration");
    if (!settings)
        settings = &defaults;
    // Styles 0 to 2 ignore blur_dim and blur_std_dev. Only style 3 uses them, so the blur
    // dimension is checked in that case alone.
    switch (settings->blur_style) {
    case 0:
        blur_kernel = std::make_unique<blur2D_mild_kernel>();
        blur_field_kernel = std::make_unique<blur2D_int_mild_kernel>();
        break;
    case 1:
        blur_kernel = std::make_unique<blur2D_medium_kernel>();
        blur_field_kernel = std::make_unique<blur2D_int_medium_kernel>();
        break;
    case 2:
        blur_kernel = std::make_unique<blur2D_extreme_kernel>();
        blur_field_kernel = std::make_unique<blur2D_int_extreme_kernel>();
        break;
    case 3:
        kernel_dim_check("smartpass_filter", settings->blur_dim);
        blur_kernel = std::make_unique<gauss2D_kernel>(settings->blur_dim, settings->blur_std_dev);
        blur_field_kernel = std::make_unique<gauss2D_interlace_kernel>(settings->blur_dim, settings->blur_std_dev);
        break;
    default:
        throw video_exception(-50, -1,
                              kx_exception_message("smartpass_filter::init: blur style %d (0 to 3)", int(settings->blur_style)),
                              "smartpass_filter", __LINE__);
    }
    kernel_dim_check("smartpass_filter", settings->sharp_dim);
    sharp_kernel = std::make_unique<unsharp2D_kernel>(settings->sharp_dim, settings->sharp_std_dev, settings->sharp_boost,
                                                      settings->sharp_spread);
    sharp_field_kernel = std::make_unique<unsharp2D_interlace_kernel>(settings->sharp_dim, settings->sharp_std_dev,
                                                                      settings->sharp_boost, settings->sharp_spread);
    space_border_filter::init(configuration);
    // do_task reads limits and amounts through this pointer, which refers to the base class's
    // config and not to the caller's object, so it is taken after the base init.
    pass_config = dynamic_cast<smartpass_config*>(config);
}

namespace {

// A kernel's blended values for a row of single-byte samples; at amount 0 the blend is the
// source itself, so the kernel is not run.
void blended_values(const kernel2D_base& k, const uint8_t* const* rows, const uint8_t* centre, uint8_t* out,
                    int32_t samples, float amount, kernel2D_row_sums& sums)
{
    if (amount == 0.0f) {
        // A negative count would turn into a huge size_t, hence the lower bound of 0.
        std::memcpy(out, centre, static_cast<size_t>(std::max(samples, 0)));
        return;
    }
    // The blend works in place: out first holds the plain kernel values, then their mix with the
    // centre row.
    kernel2D_values(k, rows, out, samples, sums);
    kernel2D_blend_row(centre, out, samples, amount);
}

// Where the squared Sobel gradient is above the blur limit and below the sharpen limit the
// sample stays; above both it is sharpened, else blurred.
void choose_row(const uint8_t* up, const uint8_t* mid, const uint8_t* down, const uint8_t* blurred,
                const uint8_t* sharpened, uint8_t* d, int32_t samples, int32_t blur_limit, int32_t sharp_limit)
{
#pragma GCC ivdep
    for (int32_t x = 0; x < samples; ++x) {
        const int32_t gx = (up[x - 1] + 2 * mid[x - 1] + down[x - 1]) - (up[x + 1] + 2 * mid[x + 1] + down[x + 1]);
        const int32_t gy = (down[x - 1] + 2 * down[x] + down[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
        // Each gradient is at most 4 x 255 = 1020 in size, so the sum of squares fits easily in 32
        // bits. With the default limits, a vertical edge of height 39 gives 16 x 39 x 39 = 24336
        // and is blurred, 40 gives 25600 and is kept, 56 gives 50176 and is sharpened.
        const int32_t e = gx * gx + gy * gy;
        const uint8_t kept = mid[x], sharp = sharpened[x], blur = blurred[x];
        // Both selections are plain value choices without branches, which suits vector code.
        // Energy equal to sharp_limit sharpens and energy equal to blur_limit blurs; if the limits
        // are crossed, the blur test wins and nothing is kept.
        const uint8_t above = e < sharp_limit ? kept : sharp;
        d[x] = e > blur_limit ? above : blur;
    }
}

}  // namespace

void smartpass_filter::do_task(space_task& task)
{
    const bool interlaced = get_frame_info().get_flags() != 0;
    const kernel2D_base& blur = interlaced ? *blur_field_kernel : *blur_kernel;
    const kernel2D_base& sharp = interlaced ? *sharp_field_kernel : *sharp_kernel;
    // Neighbouring rows of the same field are two lines apart, so the gradient and both kernels
    // step by 2 on interlaced frames.
    const int32_t s = interlaced ? 2 : 1;
    const smartpass_config& cfg = *pass_config;
    const int32_t layers = prepare_strip_alpha(task);
    const space_frame_info& out = task.dst->get_info();
    const space_frame_info& in = task.src->get_info();
    std::vector<const uint8_t*> blur_rows(static_cast<size_t>(blur.rows));
    std::vector<const uint8_t*> sharp_rows(static_cast<size_t>(sharp.rows));
    std::vector<uint8_t> blurred, sharpened;
    kernel2D_row_sums sums;
    for (int32_t l = 0; l < layers; ++l) {
        const layer_rows rows = layer_rows::of(out, l, task.start_row, task.end_row);
        const int32_t k = in.layers[static_cast<size_t>(l)].skip;
        uint8_t** src = task.src->get_rows(l);
        uint8_t** dst = task.dst->get_rows(l);
        // The row helpers treat samples as adjacent bytes, so both source and destination need a
        // skip of 1, and both kernels must fit the row routine.
        const bool dense = k == 1 && rows.skip == 1 && kernel2D_values_fit(blur) && kernel2D_values_fit(sharp);
        if (dense) {
            // Sized per layer because subsampled layers have shorter rows; the buffers are reused
            // for each row of the strip.
            blurred.resize(static_cast<size_t>(rows.samples));
            sharpened.resize(static_cast<size_t>(rows.samples));
            sums.resize(rows.samples);
        }
        for (int32_t j = rows.first; j < rows.end; ++j) {
            kernel2D_rows::rows_for(blur, src, j, s, blur_rows.data());
            kernel2D_rows::rows_for(sharp, src, j, s, sharp_rows.data());
            const uint8_t* up = src[j - s];
            const uint8_t* mid = src[j];
            const uint8_t* down = src[j + s];
            uint8_t* d = dst[j];
            if (dense) {
                blended_values(blur, blur_rows.data(), mid, blurred.data(), rows.samples, cfg.blur_amount, sums);
                blended_values(sharp, sharp_rows.data(), mid, sharpened.data(), rows.samples, cfg.sharp_amount, sums);
                choose_row(up, mid, down, blurred.data(), sharpened.data(), d, rows.samples, cfg.blur_limit,
                           cfg.sharp_limit);
                continue;
            }
            for (int32_t x = 0; x < rows.samples; ++x) {
                // Offsets to the same component in the neighbouring pixels: with k = 4 and x = 5
                // they are 16, 20 and 24.
                const int32_t a = (x - 1) * k, b = x * k, c = (x + 1) * k;
                const int32_t gx = (up[a] + 2 * mid[a] + down[a]) - (up[c] + 2 * mid[c] + down[c]);
                const int32_t gy = (down[a] + 2 * down[b] + down[c]) - (up[a] + 2 * up[b] + up[c]);
                const int32_t e = gx * gx + gy * gy;
                uint8_t value;
                // These tests must agree with choose_row, or the result would depend on the memory
                // layout of the layer.
                if (e > cfg.blur_limit && e < cfg.sharp_limit)
                    value = mid[b];
                else if (e > cfg.blur_limit)
                    value = kernel2D_rows::blend(mid[b], kernel2D_rows::at(sharp, sharp_rows.data(), x, k), cfg.sharp_amount);
                else
                    value = kernel2D_rows::blend(mid[b], kernel2D_rows::at(blur, blur_rows.data(), x, k), cfg.blur_amount);
                d[x * rows.skip] = value;
            }
        }
    }
}
