#include "filters/medianizer_3d_filter.h"

#include "base/video_exception.h"
#include "filters/layer_rows.h"
#include "framework/frame_format.h"
#include "framework/frame_time.h"
#include "framework/kx_alloc.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"

#include <algorithm>
#include <utility>
#include <vector>

int32_t medianizer_3d_filter::medianizer_3d_config::write(std::ostream& stream) const
{
    space_border_config::write(stream);
    for (bool on : layer_on)
        stream << (on ? 1 : 0) << ' ';
    stream << reserved << ' ' << threshold;
    return 6;
}

int32_t medianizer_3d_filter::medianizer_3d_config::read(std::istream& stream)
{
    space_border_config::read(stream);
    for (bool& on : layer_on) {
        int32_t v = on ? 1 : 0;
        kx_config_read(stream, v);
        on = v != 0;
    }
    kx_config_read(stream, reserved);
    kx_config_read(stream, threshold);
    return 6;
}

void medianizer_3d_filter::init(const video_config* configuration)
{
    cache[0].reset();
    cache[1].reset();
    space_border_filter::init(configuration);
    median_config = dynamic_cast<medianizer_3d_config*>(config);
    if (!median_config)
        KX_THROW(video_exception, -50, "medianizer_3d_filter",
                 "medianizer_3d_filter::init: the configuration is not a median configuration");
    for (auto& frame : cache) {
        frame.reset(frame_format::create_frame_for_info(own_frame->get_info()));
        frame->allocate(nullptr, nullptr);
    }
    valid[0] = valid[1] = false;
    cache[0]->set_frame_time(frame_time(0, 0, 0, get_timescale()));
}

void medianizer_3d_filter::fill_border(space_frame& frame)
{
    if (border_config->border_mode == border_mirror)
        fill_border_mirror(frame);
    else if (border_config->border_mode == border_constant)
        fill_border_constant(frame);
    else
        fill_border_replicate(frame);
}

void medianizer_3d_filter::seek(int32_t time)
{
    const frame_time& current = cache[0]->get_time();
    if (valid[0] && time < current.get_time() + current.get_duration()) {
        while (valid[0] && time < cache[0]->get_time().get_time())
            shift_back();
    } else {
        valid[0] = valid[1] = false;
    }
    if (!valid[0])
        cache[0]->set_time(time);
}

void medianizer_3d_filter::shift_forward()
{
    std::swap(cache[0], cache[1]);
    valid[1] = valid[0];
    valid[0] = false;
}

void medianizer_3d_filter::shift_back()
{
    std::swap(cache[0], cache[1]);
    valid[0] = valid[1];
    valid[1] = false;
}

void medianizer_3d_filter::advance()
{
    shift_forward();
    space_frame::copy_rows(*cache[0], *own_frame, 0, cache[0]->get_info().height, false);
    cache[0]->set_frame_time(own_frame->get_time());
    fill_border(*cache[0]);
    valid[0] = true;
}

void medianizer_3d_filter::load_cache()
{
    const int32_t last = std::max(get_duration() - 1, 0);
    for (int32_t i = 0; i < 2; ++i) {
        if (valid[i])
            continue;
        if (i == 1)
            cache[1]->set_time(std::clamp(cache[0]->get_time().get_time() - 1, 0, last));
        upstream->get_frame(*cache[i]);
        fill_border(*cache[i]);
        valid[i] = true;
    }
}

// The next frame follows the current one as delivered (its time plus its duration), so a
// request that carries no duration still reads the following frame.
void medianizer_3d_filter::get_frame(space_frame& frame)
{
    seek(frame.get_time_value());
    load_cache();
    const frame_time& current = cache[0]->get_time();
    const int32_t last = std::max(get_duration() - 1, 0);
    own_frame->set_frame_time(current);
    own_frame->set_time(std::clamp(current.get_time() + current.get_duration(), 0, last));
    upstream->get_frame(*own_frame);
    frame.allocate(kx_alloc::get_current(), nullptr);
    frame.set_frame_time(current);
    if (!border_config->bypass) {
        pre_filter(frame, *own_frame);
        do_filter(frame, *own_frame);
    } else {
        space_frame::copy_from(frame, *cache[0], true);
    }
    advance();
    own_frame->release();
}

namespace {

inline void sort2(uint8_t& a, uint8_t& b)
{
    const uint8_t lo = std::min(a, b);
    b = std::max(a, b);
    a = lo;
}

// Nine samples sorted by a fixed network of 25 exchanges.
inline void sort9(uint8_t* p)
{
    sort2(p[0], p[3]), sort2(p[1], p[7]), sort2(p[2], p[5]), sort2(p[4], p[8]);
    sort2(p[0], p[7]), sort2(p[2], p[4]), sort2(p[3], p[8]), sort2(p[5], p[6]);
    sort2(p[0], p[2]), sort2(p[1], p[3]), sort2(p[4], p[5]), sort2(p[7], p[8]);
    sort2(p[1], p[4]), sort2(p[3], p[6]), sort2(p[5], p[7]);
    sort2(p[0], p[1]), sort2(p[2], p[4]), sort2(p[3], p[5]), sort2(p[6], p[8]);
    sort2(p[2], p[3]), sort2(p[4], p[5]), sort2(p[6], p[7]);
    sort2(p[1], p[2]), sort2(p[3], p[4]), sort2(p[5], p[6]);
}

}  // namespace

// Thirteen values are stepped over, always in the list with the smallest head; the bytes
// after each list's ninth value are 255, so no list needs a bound test.
uint8_t medianizer_3d_filter::median_of_columns(const uint8_t* a, const uint8_t* b, const uint8_t* c)
{
    int32_t i = 0, j = 0, k = 0;
    for (int32_t step = 0; step < 13; ++step) {
        if (a[i] <= b[j] && a[i] <= c[k])
            ++i;
        else if (b[j] <= c[k])
            ++j;
        else
            ++k;
    }
    return std::min(a[i], std::min(b[j], c[k]));
}

namespace {

// Sorts the column of nine samples (rows j - 1 to j + 1 of the three frames) at each position
// -1 ... count of a row into nine planes of `stride` bytes, smallest first; position x lands at
// x + 1. One position per iteration with no branch, so the loop runs on vectors.
void sort_columns(const uint8_t* const (&in)[9], uint8_t* out, int32_t stride, int32_t count)
{
#pragma GCC ivdep
    for (int32_t x = -1; x <= count; ++x) {
        uint8_t v[9];
#pragma GCC unroll 9
        for (int32_t k = 0; k < 9; ++k)
            v[k] = in[k][x];
        sort9(v);
#pragma GCC unroll 9
        for (int32_t k = 0; k < 9; ++k)
            out[k * stride + x + 1] = v[k];
    }
}

// The median of a row from its sorted columns: the middle and right columns are merged (an
// odd-even merge network, pruned for lists of nine), and the 14th smallest of all 27 is the
// least of max(left[i], merged[13 - i]) over the splits i (the i smallest of the left column
// and 14 - i of the merged pair). Where the median is within the threshold of the current
// sample, the sample stays.
void median_row(const uint8_t* columns, int32_t stride, const uint8_t* cur, uint8_t* dst, int32_t count,
                int32_t threshold)
{
    const bool thresholded = threshold >= 1;
    const uint8_t limit = static_cast<uint8_t>(std::min(threshold, 255));
#pragma GCC ivdep
    for (int32_t x = 0; x < count; ++x) {
        uint8_t a[9], b[18];
#pragma GCC unroll 9
        for (int32_t k = 0; k < 9; ++k) {
            a[k] = columns[k * stride + x];
            b[k] = columns[k * stride + x + 1];
            b[k + 9] = columns[k * stride + x + 2];
        }
        sort2(b[0], b[9]), sort2(b[8], b[17]), sort2(b[8], b[9]), sort2(b[4], b[13]), sort2(b[4], b[8]);
        sort2(b[13], b[9]), sort2(b[2], b[11]), sort2(b[6], b[15]), sort2(b[6], b[11]), sort2(b[2], b[4]);
        sort2(b[6], b[8]), sort2(b[11], b[13]), sort2(b[15], b[9]), sort2(b[1], b[10]), sort2(b[5], b[14]);
        sort2(b[5], b[10]), sort2(b[3], b[12]), sort2(b[7], b[16]), sort2(b[7], b[12]), sort2(b[3], b[5]);
        sort2(b[7], b[10]), sort2(b[12], b[14]), sort2(b[1], b[2]), sort2(b[3], b[4]), sort2(b[5], b[6]);
        sort2(b[7], b[8]), sort2(b[10], b[11]), sort2(b[12], b[13]), sort2(b[14], b[15]), sort2(b[16], b[9]);
        // The merged order is b[0] ... b[8], b[10] ... b[16], b[9], b[17].
        const uint8_t merged[14] = {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[10], b[11], b[12], b[13], b[14]};
        uint8_t m = merged[13];
#pragma GCC unroll 9
        for (int32_t i = 1; i <= 9; ++i)
            m = std::min(m, std::max(a[i - 1], merged[13 - i]));
        const uint8_t c = cur[x];
        const uint8_t difference = static_cast<uint8_t>(std::max(m, c) - std::min(m, c));
        dst[x] = thresholded && difference <= limit ? c : m;
    }
}

}  // namespace

// Rows of single-byte samples go through the sorted-column planes a row at a time; other
// layouts sort each column once as the window moves right (the three columns rotate).
void medianizer_3d_filter::do_task(space_task& task)
{
    const space_frame& previous = *cache[1];
    const space_frame& current = *cache[0];
    const space_frame& next = *task.src;
    // The alpha of the output is the centre frame's.
    space_frame::copy_alpha(*task.dst, current, task.start_row, task.end_row);
    const int32_t layers = task.dst->get_info().get_layer_count(true);
    const space_frame_info& out = task.dst->get_info();
    const int32_t threshold = median_config->threshold;
    std::vector<uint8_t> sorted;
    for (int32_t l = 0; l < layers; ++l) {
        const layer_rows rows = layer_rows::of(out, l, task.start_row, task.end_row);
        const int32_t s = current.get_info().layers[static_cast<size_t>(l)].skip;
        uint8_t** cur = current.get_rows(l);
        uint8_t** dst = task.dst->get_rows(l);
        if (l < 3 && !median_config->layer_on[l]) {
            for (int32_t j = rows.first; j < rows.end; ++j)
                layer_rows::copy(dst[j], rows.skip, cur[j], s, rows.samples);
            continue;
        }
        uint8_t** frames[3] = {previous.get_rows(l), cur, next.get_rows(l)};
        if (s == 1 && rows.skip == 1 && next.get_info().layers[static_cast<size_t>(l)].skip == 1 &&
            previous.get_info().layers[static_cast<size_t>(l)].skip == 1) {
            const int32_t stride = rows.samples + 2;
            sorted.resize(static_cast<size_t>(9 * stride));
            for (int32_t j = rows.first; j < rows.end; ++j) {
                const uint8_t* const in[9] = {frames[0][j - 1], frames[1][j - 1], frames[2][j - 1],
                                              frames[0][j],     frames[1][j],     frames[2][j],
                                              frames[0][j + 1], frames[1][j + 1], frames[2][j + 1]};
                sort_columns(in, sorted.data(), stride, rows.samples);
                median_row(sorted.data(), stride, cur[j], dst[j], rows.samples, threshold);
            }
            continue;
        }
        uint8_t columns[3][16];
        for (auto& column : columns)
            std::fill(column + 9, column + 16, uint8_t(255));
        for (int32_t j = rows.first; j < rows.end; ++j) {
            auto load = [&](uint8_t* column, int32_t x) {
                int32_t n = 0;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (uint8_t** f : frames)
                        column[n++] = f[j + dy][x * s];
                sort9(column);
            };
            load(columns[0], -1);
            load(columns[1], 0);
            int32_t left = 0;
            for (int32_t x = 0; x < rows.samples; ++x) {
                uint8_t* right = columns[(left + 2) % 3];
                load(right, x + 1);
                const int32_t m = median_of_columns(columns[left], columns[(left + 1) % 3], right);
                const int32_t c = cur[j][x * s];
                const bool keep = threshold >= 1 && m - c >= -threshold && m - c <= threshold;
                dst[j][x * rows.skip] = static_cast<uint8_t>(keep ? c : m);
                left = (left + 1) % 3;
            }
        }
    }
}
