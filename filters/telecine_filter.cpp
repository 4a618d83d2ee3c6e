#include "filters/telecine_filter.h"

#include "base/video_exception.h"
#include "filters/layer_rows.h"
#include "framework/frame_format.h"
#include "framework/kx_alloc.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"

#include <algorithm>
#include <utility>

namespace {

int32_t to_32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool holds(space_frame& frame, int64_t s)
{
    const frame_time& t = frame.get_time();
    return t.get_time() <= s && s <= int64_t(t.get_time()) + t.get_duration() - 1;
}

}  // namespace

void telecine_filter::release_prev()
{
    delete prev_frame;
    prev_frame = nullptr;
}

void telecine_filter::init(const video_config* configuration)
{
    release_prev();
    space_border_filter::init(configuration);
    settings = dynamic_cast<telecine_config*>(config);
    if (!settings)
        KX_THROW(video_exception, -50, "telecine_filter", "telecine_filter::init: the configuration is not a telecine configuration");
    // A time scale of 0 (or one that is a multiple of 30 only read as unsigned) would give
    // frames of no duration to divide by.
    if (settings->timescale <= 0 || settings->timescale % 30 != 0) {
        if (settings->timescale > 0)
            throw video_exception(-50, -1,
                                  kx_string("telecine_filter::init: Target timescale unacceptable.\r(must be a multiple of 30)"),
                                  "telecine_filter", 54);
        throw video_exception(-50, -1,
                              kx_exception_message("telecine_filter::init: Target timescale %ld unacceptable.\r(must be a "
                                                   "multiple of 30)",
                                                   static_cast<long>(settings->timescale)),
                              "telecine_filter", __LINE__);
    }
    const int64_t D = std::max(upstream->get_duration(), 0);
    const int64_t S = upstream->get_timescale();
    if (S < 1)
        throw video_exception(-50, -1,
                              kx_exception_message("telecine_filter::init: upstream time scale %lld (must be 1 or more)",
                                                   static_cast<long long>(S)),
                              "telecine_filter", __LINE__);
    // The duration in thirtieths of a second, rounded up, with a product that does not wrap.
    output_frame_count = to_32((D * 30 + S - 1) / S);
    output_frame_duration = settings->timescale / 30;
    output_duration = to_32(int64_t(output_frame_duration) * output_frame_count);
    source_frame_duration = static_cast<int32_t>((S + 12) / 24);
    find_frame_span(D, S);
    own_frame->allocate(nullptr, nullptr);
    prev_frame = frame_format::create_frame_for_info(own_frame->get_info());
    prev_frame->allocate(nullptr, nullptr);
    own_frame->set_frame_time(frame_time(-1, -1, 0, 0));
    split = false;
    out_info.set_flags(1);
}

// Source frames are a twenty-fourth of a second apart. Film at 24000/1001 frames a second (the
// usual source of telecine) has frames a thousandth longer: a twenty-fourth of a second would
// fall short of frame i from the second frame on and show frame i - 1, the first picture twice
// and the last never. An upstream whose frames last within 0.2 % of a twenty-fourth of a
// second therefore has its frames taken at their own times.
void telecine_filter::find_frame_span(int64_t duration, int64_t scale)
{
    frame_span = source_frame_duration;
    frame_span_count = 1;
    int64_t span = upstream->get_frame_duration();
    int64_t count = 1;
    if (span < 1 && upstream->get_frame_count() > 0) {
        span = duration;
        count = upstream->get_frame_count();
    }
    if (span < 1)
        return;
    const int64_t off = span * 24 - scale * count;
    if ((off < 0 ? -off : off) * 500 <= scale * count) {
        frame_span = span;
        frame_span_count = count;
    }
}

void telecine_filter::get_frame(space_frame& frame)
{
    const frame_time asked = frame.get_time();
    const int64_t k = asked.is_bad_frame_loc() ? asked.get_time() / output_frame_duration : asked.get_frame_loc();
    const frame_time r(to_32(k), to_32(k * output_frame_duration), output_frame_duration, settings->timescale);
    split = k % 5 == 2 || k % 5 == 3;
    const int64_t i = k - (k + 1) / 5;
    const int64_t D = upstream->get_duration();
    const int32_t S = upstream->get_timescale();
    const int64_t s = std::max<int64_t>(0, std::min<int64_t>(source_time(i), D - 1));
    // The current source frame: the one held, the one before it, or a fresh read.
    if (!holds(*own_frame, s)) {
        std::swap(own_frame, prev_frame);
        if (!holds(*own_frame, s)) {
            own_frame->set_frame_time(frame_time(-1, static_cast<int32_t>(s), 0, S));
            upstream->get_frame(*own_frame);
        }
    }
    // The frame before it gives the top field of a split frame, unless the upstream's frame
    // already starts at or before that source frame.
    if (split) {
        const int64_t p = source_time(i - 1);
        const int32_t current = own_frame->get_time_value();
        if (current <= p) {
            split = false;
        } else {
            const int32_t q = current - 1;
            const frame_time& u = prev_frame->get_time();
            if (!(u.get_time() <= q && q < int64_t(u.get_time()) + u.get_duration())) {
                prev_frame->set_time(q);
                upstream->get_frame(*prev_frame);
            }
        }
    }
    frame.set_frame_time(r);
    frame.allocate(kx_alloc::get_current(), nullptr);
    pre_filter(frame, *own_frame);
    do_filter(frame, *own_frame);
}

void telecine_filter::prepare_frame(space_frame& frame)
{
    const int32_t t = frame.get_time_value();
    prev_frame->set_time(t);
    own_frame->set_time(t);
    upstream->prepare_frame(*prev_frame);
    upstream->prepare_frame(*own_frame);
    frame.allocate(kx_alloc::get_current(), nullptr);
}

// Rows of every layer (alpha included): a split frame's even layer rows from the previous
// source frame, its odd rows from the current one.
void telecine_filter::do_task(space_task& task)
{
    const space_frame_info& info = task.dst->get_info();
    for (int32_t l = 0; l < info.get_layer_count(false); ++l) {
        const layer_rows rows = layer_rows::of(info, l, task.start_row, task.end_row);
        const int32_t in_skip = own_frame->get_info().layers[static_cast<size_t>(l)].skip;
        for (int32_t r = rows.first; r < rows.end; ++r) {
            const uint8_t* from = (split && (r & 1) == 0 ? prev_frame : own_frame)->get_rows(l)[r];
            layer_rows::copy(task.dst->get_rows(l)[r], rows.skip, from, in_skip, rows.samples);
        }
    }
}
