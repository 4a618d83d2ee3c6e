#include "filters/intelecine_filter.h"

#include "base/video_exception.h"
#include "framework/frame_format.h"
#include "framework/kx_alloc.h"
#include "framework/kx_thread_pool.h"
#include "framework/kx_util.h"
#include "framework/space_frame.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <utility>

int32_t intelecine_filter::intelecine_config::write(std::ostream& stream) const
{
    space_border_config::write(stream);
    stream << ' ' << row_step << ' ' << column_step << ' ';
    return 8;
}

int32_t intelecine_filter::intelecine_config::read(std::istream& stream)
{
    space_border_config::read(stream);
    kx_config_read(stream, row_step);
    kx_config_read(stream, column_step);
    return 8;
}

void intelecine_filter::intelecine_task::run()
{
    owner.measure(*this);
}

namespace {

[[noreturn]] void refuse_value(const char* what, long value)
{
    throw video_exception(-50, -1, kx_exception_message("intelecine_filter::init: %s %ld (must be 1 or more)", what, value),
                          "intelecine_filter", __LINE__);
}

constexpr int32_t at(int32_t i, int32_t j)
{
    return 3 * i + j;
}

int64_t end_of(space_frame& frame)
{
    const frame_time& t = frame.get_time();
    return int64_t(t.get_time()) + t.get_duration();
}

int32_t time_of(space_frame& frame)
{
    return frame.get_time_value();
}

// Moves a frame's time to its end; a frame without a duration moves on by one tick, so a
// window over an upstream that reports none still advances.
void move_to_end(space_frame& frame)
{
    const frame_time& t = frame.get_time();
    frame.set_time(t.get_time() + std::max(t.get_duration(), 1));
}

}  // namespace

intelecine_filter::~intelecine_filter()
{
    release_all();
}

void intelecine_filter::release_all()
{
    measure_tasks.clear();
    delete prev_frame;
    delete next_frame;
    prev_frame = next_frame = nullptr;
    fallback.reset();
}

void intelecine_filter::init(const video_config* configuration)
{
    release_all();
    space_border_filter::init(configuration);
    settings = dynamic_cast<intelecine_config*>(config);
    if (!settings)
        KX_THROW(video_exception, -50, "intelecine_filter",
                 "intelecine_filter::init: the configuration is not an inverse telecine configuration");
    // A step below 1 would make the measuring scan endless; a time value below 1 a division
    // by zero.
    if (settings->row_step < 1)
        refuse_value("row step", settings->row_step);
    if (settings->column_step < 1)
        refuse_value("column step", settings->column_step);
    if (settings->timescale < 1)
        refuse_value("time scale", settings->timescale);
    if (settings->frame_duration < 1)
        refuse_value("frame duration", settings->frame_duration);
    upstream_scale = upstream->get_timescale();
    if (upstream_scale < 1)
        refuse_value("upstream time scale", upstream_scale);
    field_tool.set_steps(settings->row_step, settings->column_step);
    fallback = std::make_unique<adapt_deint_filter>(upstream);
    fallback->init(&settings->fallback_config);
    upstream_duration = std::max(upstream->get_duration(), 0);
    const int64_t duration = int64_t(upstream_duration) * settings->timescale / upstream_scale;
    output_duration = static_cast<int32_t>(std::min<int64_t>(duration, INT32_MAX));
    output_frame_count =
        static_cast<int32_t>((int64_t(output_duration) + settings->frame_duration - 1) / settings->frame_duration);
    // The window's frames keep memory of their own: only the caller's frame comes from the
    // current allocator.
    own_frame->allocate(nullptr, nullptr);
    prev_frame = frame_format::create_frame_for_info(own_frame->get_info());
    next_frame = frame_format::create_frame_for_info(own_frame->get_info());
    prev_frame->allocate(nullptr, nullptr);
    next_frame->allocate(nullptr, nullptr);
    prev_frame->set_frame_time(frame_time(-1, -1, 0, upstream_scale));
    own_frame->set_frame_time(frame_time(-1, -1, 0, upstream_scale));
    for (int16_t i = 0; i < kx_thread_pool::max_threads; ++i) {
        measure_tasks.push_back(std::make_unique<intelecine_task>(*this));
        measure_tasks.back()->set_track(this);
    }
    out_info.set_flags(0);
    field_tool.init_sqrt_table();
    consider_all = false;
    prev_top_free = prev_bottom_free = cur_top_free = cur_bottom_free = true;
    decision = -1;
    last_request = request = frame_time(-1, -1, 0, 0);
}

int64_t intelecine_filter::to_source(int64_t time) const
{
    if (time <= 0)
        return 0;
    return static_cast<int64_t>(static_cast<uint64_t>(time) * static_cast<uint64_t>(upstream_scale) /
                                static_cast<uint64_t>(settings->timescale));
}

// Reads the frame at its time value and fills its margins: the comparison reads the margins
// of every frame of the window.
void intelecine_filter::read(space_frame& frame)
{
    upstream->get_frame(frame);
    if (border_config->border_mode == border_mirror)
        fill_border_mirror(frame);
    else if (border_config->border_mode == border_constant)
        fill_border_constant(frame);
    else
        fill_border_replicate(frame);
}

void intelecine_filter::get_frame(space_frame& frame)
{
    set_request(frame);
    sync_window();
    catch_up();
    decide(frame);
    frame.set_frame_time(request);
}

// The request snapped down to the output grid; a time before the first frame asks for it.
void intelecine_filter::set_request(space_frame& frame)
{
    const int32_t d = settings->frame_duration;
    int32_t t = std::max(frame.get_time_value(), 0);
    if (t < d)
        t = 0;
    else
        t -= t % d;
    request = frame_time(t / d, t, d, settings->timescale);
}

// A request that does not follow the previous one rebuilds the window around its time, with
// every field free.
void intelecine_filter::sync_window()
{
    if (request.get_time() != last_request.get_end_time()) {
        prev_top_free = prev_bottom_free = cur_top_free = cur_bottom_free = true;
        own_frame->set_time(static_cast<int32_t>(std::min<int64_t>(to_source(request.get_time()), INT32_MAX)));
        read(*own_frame);
        const frame_time c = own_frame->get_time();
        if (c.get_time() > 0) {
            prev_frame->set_time(c.get_time() - 1);
            read(*prev_frame);
        }
        next_frame->set_frame_time(c);
    }
    last_request = request;
    move_to_end(*next_frame);
    if (time_of(*next_frame) < upstream_duration)
        read(*next_frame);
}

// The window moves on by one source frame: the current frame becomes the previous one and the
// next one the current; the next is read anew when the clip holds one. False when the current
// frame did not move on (an upstream that gives an earlier frame than asked for), so the
// callers' walks end.
bool intelecine_filter::advance()
{
    const int32_t before = time_of(*own_frame);
    step_window();
    move_to_end(*next_frame);
    if (time_of(*next_frame) < upstream_duration)
        read(*next_frame);
    return time_of(*own_frame) > before;
}

// Previous <- current <- next by exchanging buffers; the next frame keeps the current time
// until it is read again.
void intelecine_filter::step_window()
{
    space_frame* old_prev = prev_frame;
    prev_frame = own_frame;
    own_frame = next_frame;
    next_frame = old_prev;
    next_frame->set_frame_time(own_frame->get_time());
}

void intelecine_filter::shift_flags()
{
    prev_top_free = cur_top_free;
    prev_bottom_free = cur_bottom_free;
    cur_top_free = cur_bottom_free = true;
}

void intelecine_filter::catch_up()
{
    const int64_t start = to_source(request.get_time());
    while (end_of(*own_frame) <= start && time_of(*next_frame) < upstream_duration) {
        shift_flags();
        if (!advance())
            break;
    }
}

void intelecine_filter::decide(space_frame& frame)
{
    const int64_t limit = to_source(request.get_end_time());
    decision = 1;
    consider_all = false;
    for (;;) {
        const bool in_interval = time_of(*own_frame) < limit;
        const bool has_next = time_of(*next_frame) < upstream_duration;
        if (!(in_interval && has_next))
            break;
        // The last source frame of the interval measures and accepts every pairing.
        consider_all = end_of(*own_frame) >= limit;
        do_filter(frame, *own_frame);
        if (decision != 1 || !advance())
            break;
    }
    if (time_of(*next_frame) < upstream_duration)
        step_window();
    if (decision == 1) {
        frame.set_frame_time(own_frame->get_time());
        fallback->get_frame(frame);
        prev_top_free = prev_bottom_free = cur_top_free = cur_bottom_free = true;
    }
}

// Measuring strips start on multiples of the row step (and of two, so every strip reads with
// the even-start pattern): the strips sample exactly the rows one strip over the whole frame
// samples, and their sums are the same whatever the number of workers.
void intelecine_filter::do_filter(space_frame& dst, space_frame& src)
{
    const int16_t length = get_rows();
    kx_thread_pool* pool = kx_thread_pool::get_current();
    const int32_t alignment = std::max<int16_t>(get_row_multiple(), 1);
    const int32_t step = settings->row_step;
    int32_t unit = std::lcm(std::lcm(alignment, step), 2);
    int16_t threads = pool ? std::min<int16_t>(pool->get_thread_count(), length) : 1;
    if (unit >= length)
        threads = 1;
    std::vector<strip> strips =
        threads > 1 ? cut_strips(length, static_cast<int16_t>(unit), threads) : std::vector<strip>{{0, length}};
    measuring = strips.size();
    for (size_t i = 0; i < strips.size(); ++i) {
        intelecine_task& task = *measure_tasks[i];
        task.set_frames(&dst, &src);
        task.set_rows(strips[i].start, strips[i].end);
    }
    if (measuring == 1) {
        measure(*measure_tasks[0]);
    } else {
        for (size_t i = 0; i < measuring; ++i)
            pool->start(static_cast<int16_t>(i), *measure_tasks[i]);
        std::exception_ptr error;
        for (size_t i = 0; i < measuring; ++i) {
            try {
                pool->wait(static_cast<int16_t>(i));
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        if (error)
            std::rethrow_exception(error);
    }
    combine(measuring);
    if (decision != 1) {
        dst.allocate(kx_alloc::get_current(), nullptr);
        space_border_filter::do_filter(dst, src);
    }
}

// The pairings still possible for the current frame; [1][1] always. Reads the window and the
// field flags, writes only the task's own matrices.
void intelecine_filter::measure(intelecine_task& task)
{
    const int16_t s = task.start_row;
    const int16_t e = task.end_row;
    space_frame& own = *own_frame;
    task.metric.fill(intelecine_field_tool::unset);
    task.metric[at(1, 1)] = field_tool.compare(own, own, s, e);
    if (time_of(own) > 0) {
        if ((cur_top_free && prev_bottom_free) || consider_all)
            task.metric[at(1, 0)] = field_tool.compare(own, *prev_frame, s, e);
        if ((cur_bottom_free && prev_top_free) || consider_all)
            task.metric[at(0, 1)] = field_tool.compare(*prev_frame, own, s, e);
    }
    if (time_of(*next_frame) < upstream_duration) {
        if (cur_top_free || consider_all)
            task.metric[at(1, 2)] = field_tool.compare(own, *next_frame, s, e);
        if (cur_bottom_free || consider_all)
            task.metric[at(2, 1)] = field_tool.compare(*next_frame, own, s, e);
    }
    task.bound = task.metric;
}

// Sums the strips' matrices; an entry the strips left unset stays unset. The sums are limited
// below the unset value.
void intelecine_filter::combine(size_t count)
{
    matrix metric;
    matrix bound;
    for (int32_t k = 0; k < 9; ++k) {
        int64_t m = 0;
        int64_t b = 0;
        bool set = true;
        for (size_t i = 0; i < count; ++i) {
            set = set && measure_tasks[i]->metric[k] != intelecine_field_tool::unset;
            m += measure_tasks[i]->metric[k];
            b += measure_tasks[i]->bound[k];
        }
        const int64_t limit = intelecine_field_tool::unset - 1;
        metric[k] = set ? static_cast<int32_t>(std::clamp(m, -limit, limit)) : intelecine_field_tool::unset;
        bound[k] = set ? static_cast<int32_t>(std::clamp(b, -limit, limit)) : intelecine_field_tool::unset;
    }
    last_metric = metric;
    choose(metric, bound);
}

bool intelecine_filter::has_nonpositive(const matrix& m)
{
    return std::any_of(m.begin(), m.end(), [](int32_t v) { return v <= 0; });
}

void intelecine_filter::divide_by_ten(matrix& m)
{
    for (int32_t& v : m)
        if (v != intelecine_field_tool::unset)
            v /= 10;
}

bool intelecine_filter::is_best(const matrix& metric, const matrix& bound, int32_t i, int32_t j)
{
    for (int32_t k = 0; k < 9; ++k)
        if (k != at(i, j) && metric[at(i, j)] > bound[k])
            return false;
    return true;
}

// When some pairing looks progressive the smallest metric wins; when every pairing combs, the
// winner must not exceed a tenth of every other measured one. Equal minima go to the first in
// row order.
void intelecine_filter::choose(const matrix& metric, matrix bound)
{
    if (!has_nonpositive(metric))
        divide_by_ten(bound);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            if (is_best(metric, bound, i, j)) {
                apply_choice(i, j);
                return;
            }
    decision = 1;
}

void intelecine_filter::apply_choice(int32_t top, int32_t bottom)
{
    if (!consider_all) {
        const bool top_free = top == 2 || (top == 1 && cur_top_free) || (top == 0 && prev_top_free);
        const bool bottom_free = bottom == 2 || (bottom == 1 && cur_bottom_free) || (bottom == 0 && prev_bottom_free);
        if (!top_free || !bottom_free) {
            decision = 1;
            shift_flags();
            return;
        }
    }
    // From here on the "prev" flags describe the current frame and the "cur" flags the next,
    // ready for the window's step after the decision.
    shift_flags();
    if (top == 1 && bottom == 1) {
        decision = 0;
        prev_top_free = prev_bottom_free = false;
        return;
    }
    decision = 2;
    const space_frame* frames[3] = {prev_frame, own_frame, next_frame};
    top_source = frames[top];
    bottom_source = frames[bottom];
    if (top == 1)
        prev_top_free = false;
    else if (top == 2)
        cur_top_free = false;
    if (bottom == 1)
        prev_bottom_free = false;
    else if (bottom == 2)
        cur_bottom_free = false;
}

void intelecine_filter::do_task(space_task& task)
{
    if (decision == 0)
        space_frame::copy_rows(*task.dst, *task.src, task.start_row, task.end_row, true);
    else if (decision == 2)
        field_tool.weave(*task.dst, *top_source, *bottom_source, task.start_row, task.end_row);
}

// The upstream works into the window's own memory; the caller's frame is allocated as the
// fallback allocates it (its own frame, then the caller's), the larger of the two ways.
void intelecine_filter::prepare_frame(space_frame& frame)
{
    for (space_frame* f : {prev_frame, own_frame, next_frame})
        upstream->prepare_frame(*f);
    fallback->prepare_frame(frame);
}
