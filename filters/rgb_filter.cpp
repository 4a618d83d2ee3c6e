/*
 * Adjusts gamma, brightness and contrast by replacing each treated sample with its entry in a
 * 256-level table. init checks the settings and builds the table, and do_task only looks samples
 * up, so changed settings take effect at the next init. The floating-point work is done once per
 * level instead of once per sample.
 */
#include "filters/rgb_filter.h"

#include "base/video_exception.h"
#include "filters/layer_rows.h"
#include "framework/frame_format.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"
#include "platform/toolbox/tb_types.h"

#include <cmath>

int32_t rgb_filter::rgb_config::write(std::ostream& stream) const
{
    // read takes the values in this same order, so the two must change together.
    stream << ' ' << gamma << ' ' << brightness << ' ' << contrast << ' ';
    return 3;
}

int32_t rgb_filter::rgb_config::read(std::istream& stream)
{
    kx_config_read(stream, gamma);
    kx_config_read(stream, brightness);
    kx_config_read(stream, contrast);
    return 3;
}

// The constants are single-precision values (0.01f lies just below 0.01, which is why
// brightness 50 adds 31 levels, not 32); the arithmetic between them is extended.
std::array<uint8_t, 256> rgb_filter::make_levels(float gamma, float brightness, float contrast)
{
    using real = long double;
    const real hundredth = 0.01f;
    // Negative gamma counts half: 100 gives g = 2 and -100 gives g = 0.5. Near -200 g falls to
    // about 0 and the exponent 1 / g has no usable value, which is why init refuses that range.
    const real g = 1.0L + hundredth * (gamma >= 0.0f ? 1.0L : 0.5L) * gamma;
    const real offset = brightness * hundredth * 64.0L;
    const real k = 1.0L + hundredth * (brightness > 0.0f ? 1.0L : 0.5L) * contrast;
    std::array<uint8_t, 256> table{};
    for (int32_t i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i * static_cast<real>(1.0f / 255.0f));
        // With g = 2, level 64 becomes the square root of 0.251, about 0.501, or level 127.7.
        // Level 0 stays 0 for every accepted gamma.
        const real p = x == 0.0f ? 0.0L : std::pow(static_cast<real>(x), 1.0L / g);
        const float v = static_cast<float>(255.0L * p);
        // The offset is added first, so contrast scales it as well. Contrast stretches around 127:
        // with k = 2 and no offset, 100 becomes 73 and 200 becomes 273.
        real y = (v + offset - 127.0L) * k + 127.0L;
        // Clamped before the narrowing below, which would otherwise wrap 273 round to 17. The
        // fraction is then cut off, not rounded.
        y = y < 0.0L ? 0.0L : y > 255.0L ? 255.0L : y;
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<int32_t>(y));
    }
    return table;
}

void rgb_filter::init(const video_config* configuration)
{
    space_inplace_filter::init(configuration);
    if (!config)
        config = get_config();
    levels_config = dynamic_cast<rgb_config*>(config);
    if (!levels_config)
        KX_THROW(video_exception, -50, "rgb_filter", "rgb_filter::init: the configuration is not a level configuration");
    if (levels_config->gamma <= -200.0f)
        throw video_exception(-50, -1,
                              kx_exception_message("rgb_filter::init: gamma %g (above -200)", double(levels_config->gamma)),
                              "rgb_filter", __LINE__);
    level_table = make_levels(levels_config->gamma, levels_config->brightness, levels_config->contrast);
    // In YUV only layer 0 is mapped, because the same curve on the chroma layers would shift the
    // colours.
    luma_only = frame_format::get_category(out_info.type) == tb_fourcc("YUV ");
}

void rgb_filter::do_task(space_task& task)
{
    const space_frame_info& info = task.dst->get_info();
    const int32_t layers = luma_only ? 1 : 3;
    const uint8_t* table = level_table.data();
    // Layers from index 3 on, such as alpha, are left alone, and a picture with fewer layers ends
    // the loop early.
    for (int32_t l = 0; l < layers && l < static_cast<int32_t>(info.layers.size()); ++l) {
        const layer_rows rows = layer_rows::of(info, l, task.start_row, task.end_row);
        uint8_t** dst = task.dst->get_rows(l);
        for (int32_t j = rows.first; j < rows.end; ++j) {
            uint8_t* d = dst[j];
            // Samples lie side by side at skip 1. Otherwise the bytes between them belong to other
            // data and must stay untouched: a skip of 4 changes bytes 0, 4, 8 and so on.
            if (rows.skip == 1) {
                for (int32_t x = 0; x < rows.samples; ++x)
                    d[x] = table[d[x]];
            } else {
                for (int32_t x = 0; x < rows.samples; ++x)
                    d[x * rows.skip] = table[d[x * rows.skip]];
            }
        }
    }
}
