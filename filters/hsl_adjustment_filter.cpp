/*
 * Turns six integer settings into levels, slopes and gains once per init, then applies them to RGB
 * pixels in place. init has to run first: do_task walks the rows of its task and hands each pixel
 * to adjust, which reads the values init derived and writes none of them. Inside adjust the order
 * is fixed: hue, saturation, black, then white, so the white step sees lightness the black step
 * has already changed.
 */
#include "filters/hsl_adjustment_filter.h"

#include "base/video_exception.h"
#include "filters/layer_rows.h"
#include "framework/frame_format.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"
#include "platform/toolbox/tb_types.h"

#include <cmath>

int32_t hsl_adjustment_filter::hsl_adjustment_config::write(std::ostream& stream) const
{
    stream << ' ' << black_amount << ' ' << black_smoothness << ' ' << white_amount << ' ' << white_smoothness << ' '
           << hue << ' ' << saturation << ' ';
    return 6;
}

// Takes the values in the order write puts them out, which is not the constructor's order: black
// smoothness comes before white amount.
int32_t hsl_adjustment_filter::hsl_adjustment_config::read(std::istream& stream)
{
    kx_config_read(stream, black_amount);
    kx_config_read(stream, black_smoothness);
    kx_config_read(stream, white_amount);
    kx_config_read(stream, white_smoothness);
    kx_config_read(stream, hue);
    kx_config_read(stream, saturation);
    return 6;
}

void hsl_adjustment_filter::init(const video_config* configuration)
{
    space_inplace_filter::init(configuration);
    if (!config)
        config = get_config();
    hsl_config = dynamic_cast<hsl_adjustment_config*>(config);
    if (!hsl_config)
        KX_THROW(video_exception, -50, "hsl_adjustment_filter",
                 "hsl_adjustment_filter::init: the configuration is not a colour adjustment configuration");
    // Checked ahead of the bypass test, so other frame categories are refused even when all six
    // values are 0.
    if (frame_format::get_category(out_info.type) != tb_fourcc("RGB "))
        throw video_exception(-50, -1, "hsl_adjustment_filter::init: frames must be of category RGB",
                              "hsl_adjustment_filter", __LINE__);
    const hsl_adjustment_config& c = *hsl_config;
    hsl_config->bypass = c.black_amount == 0 && c.white_amount == 0 && c.black_smoothness == 0 &&
                         c.white_smoothness == 0 && c.hue == 0 && c.saturation == 0;
    if (hsl_config->bypass)
        return;
    const float step = 0.0025f;
    black_level = c.black_amount * step;
    black_knee = black_slope = black_offset = 0.0f;
    // Lightness below the level becomes 0, and a line joins level to knee. Amount 100 and
    // smoothness 100 give level 0.25, knee 0.4375 and slope 2.33, so 0.25 maps to 0 and 0.4375 to
    // itself.
    if (black_level != 0.0f) {
        black_knee = black_level + c.black_smoothness * step * (1.0f - black_level);
        // Smoothness 0 puts the knee on the level; the slope would then divide by zero.
        if (black_knee != black_level) {
            black_slope = black_knee / (black_knee - black_level);
            black_offset = -black_slope * black_level;
        }
    }
    // Amount 0 gives 1.0, which adjust skips; 100 gives 0.75. With smoothness 100 the knee is
    // 0.5625, and the line maps it to itself and 0.75 to 1.
    white_level = (100 - c.white_amount) * step + 0.75f;
    white_knee = white_slope = white_offset = 0.0f;
    if (white_level != 0.0f) {
        white_knee = white_level - c.white_smoothness * step * white_level;
        if (white_knee != white_level) {
            white_slope = (1.0f - white_knee) / (white_level - white_knee);
            white_offset = white_knee - white_slope * white_knee;
        }
    }
    hue_shift = c.hue * (1.0f / 1200.0f);
    // Saturation 100 gives a gain of 4, -100 gives a quarter, and 0 gives 1.
    saturation_gain = static_cast<float>(std::exp(std::log(4.0) * c.saturation * double(0.01f)));
}

void hsl_adjustment_filter::adjust(uint8_t& red, uint8_t& green, uint8_t& blue) const
{
    const float unit = 1.0f / 255.0f;
    const float r = red * unit, g = green * unit, b = blue * unit;
    const float mx = std::fmax(r, std::fmax(g, b));
    const float mn = std::fmin(r, std::fmin(g, b));
    float l = (mx + mn) * 0.5f;
    float h = 0.0f, s = 0.0f;
    if (l <= 0.0f) {
        l = 0.0f;
    } else if (mx - mn > 0.0f) {
        // Greys never get here, so d is not zero; they keep hue and saturation 0.
        const float d = mx - mn;
        s = l <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
        // Only the one distance the sector needs is divided: the divisions cost more than the
        // rest of the conversion.
        const auto to_max = [&](float c) { return (mx - c) / d; };
        // Hue in sixths of a turn, from 0 to 6. Pure red has green at the minimum and blue a full
        // distance away, so it gives 5 + 1 = 6.
        if (r == mx)
            h = g == mn ? 5.0f + to_max(b) : 1.0f - to_max(g);
        else if (g == mx)
            h = b == mn ? 1.0f + to_max(r) : 3.0f - to_max(b);
        else
            h = r == mn ? 3.0f + to_max(g) : 5.0f - to_max(r);
        h /= 6.0f;
    }
    if (hue_shift != 0.0f) {
        h += hue_shift;
        // A single wrap is enough only for shifts of at most one turn, hue -1200 to 1200.
        if (h > 1.0f)
            h -= 1.0f;
        if (h < 0.0f)
            h += 1.0f;
    }
    if (saturation_gain != 0.0f) {
        s *= saturation_gain;
        s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
    }
    if (black_level != 0.0f) {
        if (l < black_level)
            l = 0.0f;
        else if (l < black_knee)
            l = black_slope * l + black_offset;
    }
    if (white_level < 1.0f) {
        if (l > white_level)
            l = 1.0f;
        else if (l > white_knee)
            l = white_slope * l + white_offset;
    }
    const float v = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    // Black leaves here, before the division by v.
    if (v <= 0.0f) {
        red = green = blue = 0;
        return;
    }
    // v and m are the largest and smallest output channels; p1 rises from m and p2 falls from v
    // across the sector.
    const float m = 2.0f * l - v;
    const float sv = (v - m) / v;
    const float hh = h * 6.0f;
    const int32_t i = static_cast<int32_t>(hh);
    const float f = hh - static_cast<float>(i);
    const float t = v * sv * f;
    const float p1 = m + t, p2 = v - t;
    float out[3];
    switch (i) {
    case 1: out[0] = p2, out[1] = v, out[2] = m; break;
    case 2: out[0] = m, out[1] = v, out[2] = p1; break;
    case 3: out[0] = m, out[1] = p2, out[2] = v; break;
    case 4: out[0] = p1, out[1] = m, out[2] = v; break;
    case 5: out[0] = v, out[1] = m, out[2] = p2; break;
    default: out[0] = v, out[1] = p1, out[2] = m; break;  // 0 and 6
    }
    red = static_cast<uint8_t>(static_cast<int32_t>(255.0f * out[0]));
    green = static_cast<uint8_t>(static_cast<int32_t>(255.0f * out[1]));
    blue = static_cast<uint8_t>(static_cast<int32_t>(255.0f * out[2]));
}

void hsl_adjustment_filter::do_task(space_task& task)
{
    const space_frame_info& info = task.dst->get_info();
    // Row range, sample count and skip come from layer 0 and serve all three layers, so they need
    // the same layout.
    const layer_rows rows = layer_rows::of(info, 0, task.start_row, task.end_row);
    uint8_t** r = task.dst->get_rows(0);
    uint8_t** g = task.dst->get_rows(1);
    uint8_t** b = task.dst->get_rows(2);
    for (int32_t j = rows.first; j < rows.end; ++j)
        for (int32_t x = 0; x < rows.samples; ++x) {
            const int32_t at = x * rows.skip;
            adjust(r[j][at], g[j][at], b[j][at]);
        }
}
