/*
 * Rewrites the sizes in g_qt_vcompress.queue in place, turning measured bytes into byte targets.
 * qt_super_optimize weights the first frame, scales the sizes to the budget, alternates peak
 * limiting with spreading, and raises high-quality end frames last. The steps share that queue and
 * the job's settings, and count their records from queue_index. qt_super_optimize_queue sets the
 * index back to 0 for the final pass, so planning has to come first.
 */
#include "engine/quicktime/qt_optimize.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "engine/quicktime/qt_vcompress.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int16_t err_optimise = 2253;
// The share of a frame the peak limit may take in one pass: a peak far below the data rate
// would otherwise ask for more than the whole frame.
constexpr double max_peak_cut = 0.9;

settings_record& optimized_job() { return g_settings_process; }

// The analysed records.
int32_t frames()
{
    const qt_vcompress_rec& v = g_qt_vcompress;
    return v.has_queue ? std::clamp<int32_t>(v.queue_index, 0, int32_t(v.queue.size())) : 0;
}

// Frames per second of the setting, or of the analysed frames themselves when it has none.
double plan_rate()
{
    // The setting counts in 1/10000 frame per second: 299700 is 29.97.
    const double fps = optimized_job().video_encode_frame_rate_value / 10000.0;
    if (fps > 0) return fps;
    const int32_t n = frames();
    double seconds = 0;
    for (int32_t i = 0; i < n; ++i) seconds += g_qt_vcompress.queue[size_t(i)].duration;
    return seconds > 0 ? n / seconds : 30.0;
}

// Clamps before the cast, because converting a double outside the int32_t range is undefined.
int32_t to_size(double bytes) { return int32_t(std::clamp(bytes, 0.0, double(INT32_MAX))); }

bool hq_frames() { return settings_option_is_on(1, 9, 4); }

}  // namespace

int16_t qt_optim_plan()
{
    std::vector<qt_frame_record>& q = g_qt_vcompress.queue;
    const int32_t n = frames();
    if (n == 0) return 0;
    // At 100000 bytes per second, 300 frames at 30 fps get 1000000 bytes; had they measured
    // 2000000, each size would be halved.
    const double budget = optimized_job().video_encode_data_rate_bytes_per_second * (n / plan_rate());
    double measured = 0;
    for (int32_t i = 0; i < n; ++i) measured += q[size_t(i)].size;
    // Frames that measured nothing have no proportion to keep: they share the budget evenly.
    for (int32_t i = 0; i < n; ++i)
        q[size_t(i)].planned = to_size(measured > 0 ? q[size_t(i)].size * (budget / measured) : budget / n);
    for (int32_t i = 0; i < n; ++i) q[size_t(i)].size = q[size_t(i)].planned;
    return 0;
}

int16_t qt_optim_peak_limit(int32_t* surplus)
{
    *surplus = 0;
    std::vector<qt_frame_record>& q = g_qt_vcompress.queue;
    const int32_t n = frames();
    const double fps = plan_rate();
    const double peak = optimized_job().video_encode_quicktime_data_rate_vbr_peak_bytes_per_second;
    // Frame 0 enters the windows at an average frame's share, not its own size, and is never cut,
    // so a large opening frame does not starve its neighbours.
    const int64_t first_share = int64_t(optimized_job().video_encode_data_rate_bytes_per_second / fps);
    int64_t removed = 0;
    for (int32_t k = 1; k < n; ++k) {
        int64_t sum = 0;
        for (int32_t j = std::max(0, int32_t(k - (fps - 1))); j <= k; ++j) sum += j == 0 ? first_share : q[size_t(j)].size;
        if (sum <= peak || sum <= 0) continue;
        // Only about half the window is cut, hence the doubling: a sum of 125000 against a peak of
        // 100000 gives 0.4, and 40% of the last 62500 bytes is the 25000 excess. Later windows see
        // the sizes already lowered.
        const double f = std::min((1.0 - peak / double(sum)) * 2.0, max_peak_cut);
        for (int32_t j = std::max(1, int32_t(k - fps * 0.5)); j <= k; ++j) {
            const int32_t size = q[size_t(j)].size;
            // A frame that had bytes keeps at least one; an empty one stays at 0.
            const int32_t lowered = std::max(std::min(size, 1), to_size(size - size * f));
            removed += size - lowered;
            q[size_t(j)].size = lowered;
        }
    }
    *surplus = int32_t(std::min<int64_t>(removed, INT32_MAX));
    return 0;
}

int16_t qt_optim_spread(int64_t surplus)
{
    std::vector<qt_frame_record>& q = g_qt_vcompress.queue;
    const int32_t n = frames();
    if (n <= 0) return 0;
    // Rounds down: 1000 bytes over 300 frames add 3 to each frame from the second on.
    const int64_t each = surplus / n;
    for (int32_t i = 1; i < n; ++i) q[size_t(i)].size = int32_t(std::clamp<int64_t>(q[size_t(i)].size + each, 0, INT32_MAX));
    return 0;
}

int16_t qt_super_optimize()
{
    engine_show_status(engine_text(1947));
    std::vector<qt_frame_record>& q = g_qt_vcompress.queue;
    const int32_t n = frames();
    if (n == 0) return 0;
    const settings_record& s = optimized_job();
    const bool hq_first = hq_frames() && s.begin_end_video_high_quality_frames_first;
    const int32_t first_measured = q[0].size;
    // Weighted before the scaling, so the extra bytes come out of the other frames and the total
    // stays on budget.
    if (!hq_first) q[0].size = to_size(first_measured * 1.5);
    if (int16_t rc = qt_optim_plan()) return rc;
    if (s.video_encode_quicktime_data_rate_vbr_peak_limit) {
        int32_t surplus = 0;
        for (int round = 0; round < 4; ++round) {
            if (int16_t rc = qt_optim_peak_limit(&surplus)) return rc;
            if (int16_t rc = qt_optim_spread(surplus)) return rc;
        }
        // Spreading can lift a window over the peak again, so the last step is a limit whose
        // surplus is not handed back.
        if (int16_t rc = qt_optim_peak_limit(&surplus)) return rc;
    }
    // Done after the limit, which would otherwise shrink neighbouring frames again. With 50000
    // measured and 20000 planned, doubling gives 40000 and the measured 50000 wins.
    if (hq_first) q[0].size = std::max(to_size(q[0].size * 2.0), first_measured);
    if (hq_frames() && s.begin_end_video_high_quality_frames_last) q[size_t(n) - 1].size = to_size(q[size_t(n) - 1].size * 2.0);
    return 0;
}

int16_t qt_super_optimize_queue()
{
    if (int16_t rc = qt_super_optimize()) {
        error_report(rc, err_optimise);
        return -999;
    }
    const int32_t index = engine_batch().current_index ? engine_batch().current_index() : 0;
    const int32_t count = engine_batch().item_count ? engine_batch().item_count() : 1;
    char tail[128];
    const std::string second = engine_text(23124);
    std::snprintf(tail, sizeof tail, second.empty() ? " (item %d of %d)" : second.c_str(), int(index + 1), int(count));
    engine_show_status(engine_text(23077) + tail);
    // Only now, since frames() would count no records with the index at 0.
    g_qt_vcompress.queue_index = 0;
    return 0;
}
