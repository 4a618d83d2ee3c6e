#include "platform/quicktime/qt_size_model.h"

#include <algorithm>
#include <cmath>

namespace {

// Key frames of the compressors here come out about three times a difference frame at the
// same quantiser: the guess for a kind not seen yet.
const double log_key_over_delta_guess = std::log(3.0);
// The most one frame's quantiser moves from the last one of its kind: a wrong slope then
// overshoots by a bounded step instead of swinging further each frame.
const double max_step = std::log(4.0);
// A ceiling aims this far below its target.
constexpr double ceiling_margin = 0.85;
// Measures further apart than this (a factor of 1.4) belong to different content.
constexpr double same_content = 0.336;

}  // namespace

double qt_size_model::predicted(const kind_state& k, double log_q)
{
    return k.log_size - k.slope * (log_q - k.log_q);
}

double qt_size_model::quantiser_for(bool key, double bytes, bool ceiling, double fallback, double ceiling_q) const
{
    const double top = std::clamp(ceiling_q, lowest, highest);
    const double target = std::max(1.0, ceiling ? bytes * ceiling_margin : bytes);
    const kind_state& own = kinds[key ? 0 : 1];
    const kind_state& other = kinds[key ? 1 : 0];
    // The latest frame tells most about the picture now: the other kind's, through the ratio
    // of the kinds, when it is newer.
    double log_q;
    if (own.known && (!other.known || own.seen > other.seen)) {
        log_q = own.log_q + std::clamp((own.log_size - std::log(target)) / own.slope, -max_step, max_step);
    } else if (other.known) {
        const double log_size = other.log_size + (key ? log_key_over_delta : -log_key_over_delta);
        const double slope = own.known ? own.slope : other.slope;
        log_q = other.log_q + std::clamp((log_size - std::log(target)) / slope, -max_step, max_step);
    } else {
        log_q = std::log(std::clamp(fallback, lowest, top));
    }
    return std::clamp(std::exp(log_q), lowest, top);
}

bool qt_size_model::like_last(bool key, double measured) const
{
    const int kind = key ? 0 : 1;
    return measures.known[kind] && std::fabs(std::log(measured) - measures.log_measure[kind]) < same_content;
}

double qt_size_model::quantiser_from_measure(bool key, double bytes, bool ceiling, double measured,
                                             double measured_q, double ceiling_q) const
{
    const double top = std::clamp(ceiling_q, lowest, highest);
    if (measured <= 0 || measured_q <= 0) return quantiser_for(key, bytes, ceiling, measured_q, ceiling_q);
    const double target = std::max(1.0, ceiling ? bytes * ceiling_margin : bytes);
    const double wanted = std::log(target / measured);
    const double x = like_last(key, measured) ? (measures.offset[key ? 0 : 1] - wanted) / measures.slope : -wanted;
    return std::clamp(measured_q * std::exp(x), lowest, top);
}

void qt_size_model::observe(bool key, double q, double bytes, double measured, double measured_q)
{
    // A dropped frame says nothing about sizes.
    if (bytes <= 0 || q <= 0) return;
    if (measured > 0 && measured_q > 0) {
        measure_state& m = measures;
        const int kind = key ? 0 : 1;
        const double x = std::log(q / measured_q), y = std::log(bytes / measured);
        const bool same = like_last(key, measured);
        if (same && m.any && key == m.last_key && std::fabs(x - m.last_x) > 0.05) {
            const double seen = std::clamp(-(y - m.last_y) / (x - m.last_x), 0.2, 4.0);
            m.slope = std::clamp(0.7 * m.slope + 0.3 * seen, 0.3, 3.0);
        }
        // The kind's offset: what this frame says, weighed against the frames before it of
        // the same content.
        const double offset = y + m.slope * x;
        m.offset[kind] = same ? 0.6 * m.offset[kind] + 0.4 * offset : offset;
        m.log_measure[kind] = std::log(measured);
        m.known[kind] = true;
        m.any = true;
        m.last_x = x;
        m.last_y = y;
        m.last_key = key;
    }
    kind_state& k = kinds[key ? 0 : 1];
    const kind_state& other = kinds[key ? 1 : 0];
    const double log_q = std::log(q), log_size = std::log(bytes);
    if (k.known && std::fabs(log_q - k.log_q) > 0.05) {
        // Consecutive frames of one scene: the change of size over the change of quantiser.
        const double seen = std::clamp(-(log_size - k.log_size) / (log_q - k.log_q), 0.2, 4.0);
        k.slope = std::clamp(0.6 * k.slope + 0.4 * seen, 0.3, 3.0);
    }
    // The ratio of the kinds, from this frame beside the latest of the other kind.
    if (other.known) {
        const double ratio = key ? log_size - predicted(other, log_q) : predicted(other, log_q) - log_size;
        log_key_over_delta = std::clamp(0.5 * log_key_over_delta + 0.5 * ratio, 0.0, std::log(20.0));
    }
    k.log_q = log_q;
    k.log_size = log_size;
    k.known = true;
    k.seen = ++observations;
}

void qt_size_model::reset()
{
    kinds[0] = kind_state{};
    kinds[1] = kind_state{};
    log_key_over_delta = log_key_over_delta_guess;
    observations = 0;
    measures = measure_state{};
}
