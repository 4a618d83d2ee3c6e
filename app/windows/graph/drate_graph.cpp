/*
 * Works out the numbers behind the data-rate graph: the step between grid lines, the pixel row of
 * a value and the label texts. win_out_graph_scale has to run before win_out_graph_labels, because
 * it may turn the peak into bits and sets the step that the labels climb by; both values live in
 * the caller's drate_graph_params. The engine's queue and the preferences are gathered here into
 * one drate_graph_inputs.
 */
#include "app/windows/graph/drate_graph.h"

#include "app/services/app_prefs.h"
#include "base/text_res.h"
#include "engine/quicktime/qt_vcompress.h"
#include "engine/time_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Unit texts: millions and thousands, in bits and in bytes.
constexpr int16_t text_mega_bits = 23192;
constexpr int16_t text_mega_bytes = 23193;
constexpr int16_t text_kilo_bits = 23194;
constexpr int16_t text_kilo_bytes = 23195;

// With a divisor of 1000000, 1000000 gives "1" and 1500000 gives "1.5".
std::string label_text(int64_t v, int64_t divisor)
{
    char text[48];
    if (v % divisor == 0)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v / divisor));
    else
        std::snprintf(text, sizeof text, "%.1f", double(v) / double(divisor));
    return text;
}

}  // namespace

// The closing 0 ends the search before it could become a divisor. Neighbours differ by a factor of
// 2.5 at most, so a peak from 2 up to 34999999 finds a step here.
const int64_t drate_scale_table[22] = {1,     2,      5,      10,     20,      50,      100,     200,
                                       500,   1000,   2000,   5000,   10000,   20000,   50000,   100000,
                                       200000, 500000, 1000000, 2000000, 5000000, 0};

drate_queue_reader drate_engine_queue()
{
    drate_queue_reader q;
    const qt_vcompress_rec& v = g_qt_vcompress;
    q.in_use = v.has_queue;
    q.count = std::clamp<int64_t>(v.queue_index, 0, int64_t(v.queue.size()));
    q.size = qt_queue_frame_size;
    q.duration = qt_queue_frame_value;
    q.key = qt_queue_frame_flag;
    return q;
}

drate_graph_inputs drate_graph_inputs_now()
{
    drate_graph_inputs in;
    in.queue = drate_engine_queue();
    in.bits = g_prefs.u8(prefs_at_rate_units) == 2;
    in.theme = g_prefs.u8(prefs_at_theme);
    return in;
}

int32_t win_out_graph_y(const gdi_rect& rect, int64_t peak, int64_t value)
{
    const int32_t top = rect.top + 1;
    // A flat rect would hand the clamp below a lower bound above its upper one.
    if (peak <= 0 || rect.bottom <= top)
        return std::max(rect.bottom, rect.top);
    const double height = double(rect.bottom - rect.top - 2);
    const double rise = std::trunc(height / double(peak) * double(value));
    const double y = double(rect.bottom) - rise;
    // With top 0, bottom 102 and peak 200, a value of 50 rises 25 pixels, to y 77. Clamping comes
    // before the cast, so a value far above the peak still fits 32 bits.
    return int32_t(std::clamp(y, double(top), double(rect.bottom)));
}

void win_out_graph_scale(drate_graph_params& params, bool bits)
{
    params.peak = std::min(params.peak, drate_peak_ceiling);
    if (bits && !params.peak_in_bits) {
        params.peak *= 8;
        params.peak_in_bits = 1;
    }
    params.peak = std::min(params.peak, drate_peak_ceiling);
    int64_t n = 1, step = 1;
    for (const int64_t* v = drate_scale_table; *v != 0; ++v) {
        const int64_t q = params.peak / *v;
        // The first match has the largest quotient, so later entries cannot replace it: peak
        // 1500000 gives 7 for 200000, then 3 for 500000, which becomes the step.
        if (q < 7 && q > n) {
            step = *v;
            n = q;
        }
    }
    if (params.peak / step > 8)
        step = params.peak / 6;
    params.step = step;
}

std::vector<drate_graph_label> win_out_graph_labels(const drate_graph_params& params, const gdi_rect& rect, bool bits)
{
    std::vector<drate_graph_label> labels;
    int64_t divisor = 1;
    int16_t unit = 0;
    if (params.peak > 1000000) {
        divisor = 1000000;
        unit = bits ? text_mega_bits : text_mega_bytes;
    } else if (params.peak > 1000) {
        divisor = 1000;
        unit = bits ? text_kilo_bits : text_kilo_bytes;
    }
    const int32_t h = rect.right + 2;
    labels.push_back({std::string("0 ") + (unit ? text_res_get(unit) : ""), h, win_out_graph_y(rect, params.peak, 0) + 3});
    if (params.step <= 0)
        return labels;
    // The cap bounds the loop for a tiny step that did not come from win_out_graph_scale.
    for (int64_t v = params.step; v <= params.peak && int32_t(labels.size()) < drate_graph_max_labels; v += params.step)
        labels.push_back({label_text(v, divisor), h, win_out_graph_y(rect, params.peak, v) + 3});
    return labels;
}

void drate_graph_drawing_begins() { time_phase_begin(9); }

void drate_graph_drawing_ends() { time_phase_begin(10); }
