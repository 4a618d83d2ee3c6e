/*
 * Resizes frames strip by strip. init builds one weight record per output column and row of each
 * layer, derives flags from those records, lays the column weights out for the vector loops and
 * allocates a shared work frame. do_task then picks a route from the flags: a vertical pass writes
 * source-width, output-height rows into the work frame, and a horizontal pass reads those same
 * rows into the destination. The vertical pass must come first within a strip. A strip touches
 * only its own rows of the work frame, so strips do not wait for each other. init has to finish
 * before do_task runs.
 */
#include "filters/sine_filter.h"

#include "framework/frame_format.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds up, for a non-negative value and a positive divisor: 5 columns subsampled by 2 give 3.
// Strip bounds go through the same rounding, so the end of one strip equals the start of the next
// and no subsampled row is missed or done twice.
int32_t ceil_div(int32_t value, int32_t divisor)
{
    return (value + divisor - 1) / divisor;
}

// Columns are summed in blocks on the stack, so a pass allocates nothing and strips on
// different threads share no scratch memory.
constexpr int32_t block = 512;

}  // namespace

sine_filter::~sine_filter()
{
    free_kernels();
}

float sine_filter::sinc(float u)
{
    // The formula below would divide zero by zero here; 1 is its limit.
    if (u == 0.0f)
        return 1.0f;
    const float pi = 3.1415927f;
    float s = std::sin(pi * u);
    return s / (pi * u);
}

// Gives 1 at distance 0, practically 0 at distances 1 and 2, and small negative values between 1
// and 2. Those negative parts are why a weighted sum can fall below 0 or rise above 255 and must
// be clamped.
float sine_filter::kernel_value(float x)
{
    float t = std::fabs(x);
    if (t > 2.0f)
        return 0.0f;
    float v = sinc(t / 2.0f) * sinc(t);
    return v;
}

void sine_filter::build_kernels(kernel_list& records, int16_t dst_length, int16_t src_length, int16_t mode)
{
    // A zero length would make the scale zero or infinite; the records are left as they were.
    if (dst_length < 1 || src_length < 1)
        return;
    const float scale = static_cast<float>(dst_length) / static_cast<float>(src_length);
    const float inverse = 1.0f / scale;
    const bool shrinking = scale < 1.0f;
    // When shrinking, the kernel covers more source samples: at half size the radius is 4, so an
    // output away from the edges gets 8 taps.
    const float radius = shrinking ? 2.0f / scale : 2.0f;
    // In mode 2 positions are counted within one field, which holds half the rows, so the last
    // valid index is halved too.
    const int32_t largest = mode == 2 ? src_length / 2 - 1 : src_length - 1;
    for (int32_t i = 0; i < dst_length && i < static_cast<int32_t>(records.size()); ++i) {
        sine_kernel& k = records[static_cast<size_t>(i)];
        k.weights.clear();
        const int32_t p = mode == 2 ? i / 2 : i;
        // Lines up sample centres, not left edges. At half size (inverse 2) output 0 sits at 0.5,
        // midway between sources 0 and 1; at double size (inverse 0.5) it sits at -0.25.
        const float c = static_cast<float>(p) / scale + (inverse - 1.0f) / 2.0f;
        // Taps beyond the picture are dropped, not mirrored. The inner max keeps the upper bound
        // at 0 or more, because std::clamp needs its bounds in order and largest is -1 for a
        // single row in mode 2.
        int32_t first = std::clamp(static_cast<int32_t>(std::ceil(c - radius)), 0, std::max(largest, 0));
        int32_t last = std::clamp(static_cast<int32_t>(std::floor(c + radius)), 0, std::max(largest, 0));
        int32_t sum = 0;
        for (int32_t j = first; j <= last; ++j) {
            // Dividing the distance by inverse stretches the kernel; dividing the result by it
            // keeps the weights' total near one despite the extra taps.
            float w = shrinking ? kernel_value((c - static_cast<float>(j)) / inverse) / inverse
                                : kernel_value(c - static_cast<float>(j));
            int32_t weight = static_cast<int32_t>(65536.0f * w);
            k.weights.push_back(weight);
            sum += weight;
        }
        // Dropped edge taps and truncation move the total away from 65536, which would darken or
        // brighten the output. A total of 65000, for example, scales each weight by about 1.008.
        // The result is truncated again, so the total may still end slightly off. A zero total is
        // skipped to avoid dividing by it.
        if (sum != 65536 && sum != 0) {
            const double factor = 65536.0 / sum;
            for (int32_t& weight : k.weights)
                weight = static_cast<int32_t>(weight * factor);
        }
        // Turns the field position back into a frame row of the same parity. At equal heights,
        // output row 5 has p = 2 and first = 0, which becomes row 1; its taps then read rows 1, 3,
        // 5, 7 and 9.
        if (mode == 2)
            first = 2 * first + i % 2;
        k.first = static_cast<int16_t>(first);
    }
}

// Called by both the destructor and init, so a repeated init does not leak the work frame. The
// pointer is reset because a second call would otherwise delete it again.
void sine_filter::free_kernels()
{
    delete work_frame;
    work_frame = nullptr;
    h_kernels.clear();
    v_kernels.clear();
    h_plans.clear();
}

int32_t sine_filter::input_columns(int32_t layer) const
{
    return ceil_div(source_info.width, source_info.layers[static_cast<size_t>(layer)].h_sub);
}

int32_t sine_filter::output_columns(int32_t layer) const
{
    return ceil_div(output_info.width, output_info.layers[static_cast<size_t>(layer)].h_sub);
}

// Tests for tap counts 2, 3, 4 ... 4, 3, 2. Needs a length of at least 2 for its indexing; init
// asks for more than 4. Doubling a size does not qualify: output 2 is centred at 0.75 and reaches
// only sources 0 to 2, three taps instead of four.
bool sine_filter::taps_follow_pattern(const kernel_list& kernels, int32_t length) const
{
    auto taps = [&](int32_t i) { return static_cast<int32_t>(kernels[static_cast<size_t>(i)].weights.size()); };
    if (taps(0) != 2 || taps(1) != 3 || taps(length - 1) != 2 || taps(length - 2) != 3)
        return false;
    for (int32_t i = 2; i <= length - 3; ++i)
        if (taps(i) != 4)
            return false;
    return true;
}

bool sine_filter::rows_copy_through(const kernel_list& kernels, int32_t rows) const
{
    if (rows > static_cast<int32_t>(kernels.size()))
        return false;
    for (size_t k = 0; k < static_cast<size_t>(rows); ++k) {
        const sine_kernel& r = kernels[k];
        int32_t row = -1;
        // Zero weights are ignored because an unscaled row normally has five taps, 0 0 65536 0 0.
        // A second non-zero weight, or one other than 65536, means real filtering.
        for (size_t m = 0; m < r.weights.size(); ++m) {
            if (r.weights[m] == 0)
                continue;
            if (r.weights[m] != 65536 || row >= 0)
                return false;
            row = r.first + static_cast<int32_t>(m) * row_step;
        }
        if (row != static_cast<int32_t>(k))
            return false;
    }
    return true;
}

void sine_filter::init(const video_config* configuration)
{
    free_kernels();
    // Has to precede everything below, which reads source_info and output_info.
    rescale_filter::init(configuration);
    const int32_t layers = source_info.get_layer_count(false);
    h_kernels.assign(static_cast<size_t>(layers), kernel_list());
    v_kernels.assign(static_cast<size_t>(layers), kernel_list());
    const int32_t out_w = output_info.width;
    const int32_t out_h = output_info.height;
    for (int32_t l = 0; l < layers; ++l) {
        const auto& in = source_info.layers[static_cast<size_t>(l)];
        const auto& out = output_info.layers[static_cast<size_t>(l)];
        // Sized for the full output width, though only the layer's subsampled columns get weights.
        // The records past them stay empty, so a subsampled layer 0 fails the tap pattern test
        // below.
        h_kernels[static_cast<size_t>(l)].resize(static_cast<size_t>(std::max(out_w, 0)));
        build_kernels(h_kernels[static_cast<size_t>(l)], static_cast<int16_t>(ceil_div(out_w, out.h_sub)),
                      static_cast<int16_t>(ceil_div(source_info.width, in.h_sub)), 1);
        v_kernels[static_cast<size_t>(l)].resize(static_cast<size_t>(std::max(out_h, 0)));
        build_kernels(v_kernels[static_cast<size_t>(l)], static_cast<int16_t>(ceil_div(out_h, out.v_sub)),
                      static_cast<int16_t>(ceil_div(source_info.height, in.v_sub)), row_step);
    }
    // Holds the layer count when every layer has layer 0's output size, otherwise -1. do_task
    // takes the shared-kernel route only for the value 4.
    uniform_layers = layers;
    for (int32_t l = 1; l < layers; ++l) {
        const auto& o0 = output_info.layers[0];
        const auto& ol = output_info.layers[static_cast<size_t>(l)];
        if (ceil_div(out_h, ol.v_sub) != ceil_div(out_h, o0.v_sub) || ceil_div(out_w, ol.h_sub) != ceil_div(out_w, o0.h_sub))
            uniform_layers = -1;
    }
    fast_taps = -1;
    if (layers > 0 && out_w > 4 && out_h > 4 && taps_follow_pattern(h_kernels[0], out_w) &&
        taps_follow_pattern(v_kernels[0], out_h))
        fast_taps = 4;
    // Equal frame heights are not enough: a layer subsampled by 2 in the source but not in the
    // output still needs scaling, so each layer's weights are checked as well.
    vertical_copies = source_info.height == output_info.height && layers > 0;
    for (int32_t l = 0; l < layers && vertical_copies; ++l) {
        const int32_t rows = ceil_div(out_h, output_info.layers[static_cast<size_t>(l)].v_sub);
        vertical_copies = rows_copy_through(v_kernels[static_cast<size_t>(l)], rows);
    }
    // Must follow the kernel loop, since the plans are made from the finished horizontal weights.
    make_row_plans();
    // The work frame holds source-width rows at output height, so taking the larger of each
    // dimension gives room for both enlarging and shrinking.
    work_frame = frame_format::create_frame(output_info.type, static_cast<int16_t>(std::max(source_info.width, output_info.width)),
                                            static_cast<int16_t>(std::max(source_info.height, output_info.height)),
                                            source_info.insets);
    work_frame->allocate(nullptr, nullptr);
}

// The horizontal kernels of each layer laid out for the vector row loop (an empty plan keeps
// the scalar loop).
void sine_filter::make_row_plans()
{
    h_plans.assign(h_kernels.size(), sine_rows_plan());
    if (!vector_rows)
        return;
    for (size_t l = 0; l < h_kernels.size(); ++l) {
        const int32_t count = output_columns(static_cast<int32_t>(l));
        std::vector<sine_rows_span> spans;
        spans.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int32_t x = 0; x < count; ++x) {
            const sine_kernel& k = h_kernels[l][static_cast<size_t>(x)];
            // The span only borrows the weights; sine_rows_make_plan copies them into the plan, so
            // no pointer into the kernels outlives this call.
            spans.push_back({k.weights.data(), static_cast<int32_t>(k.weights.size()), k.first});
        }
        sine_rows_make_plan(h_plans[l], spans, input_columns(static_cast<int32_t>(l)));
    }
}

void sine_filter::do_task(space_task& task)
{
    space_frame& src = *task.src;
    space_frame& dst = *task.dst;
    if (uniform_layers != 4) {
        // With no vertical scaling the work frame is bypassed and source rows feed the horizontal
        // pass directly.
        if (vertical_copies) {
            hpass_planes(dst, src, task.start_row, task.end_row);
            return;
        }
        vpass_planes(*work_frame, src, task.start_row, task.end_row);
        hpass_planes(dst, *work_frame, task.start_row, task.end_row);
        return;
    }
    const int32_t v = output_info.layers[0].v_sub;
    const int32_t s = ceil_div(task.start_row, v);
    const int32_t e = ceil_div(task.end_row, v);
    // Comparing e with the full height fits the four-tap route, which is enabled only when layer 0
    // has a kernel with weights for every output row, that is, without vertical subsampling.
    const int32_t h = output_info.height;
    // The four-tap edge variants write two rows at each picture edge: a strip that holds
    // fewer than two rows at an edge goes to the any-tap pass.
    const bool short_edge = (s == 0 || e == h) && e - s < 2;
    if (fast_taps == 4 && !short_edge) {
        if (s == 0 && e == h)
            vpass_quad4_whole(*work_frame, src, task.start_row, task.end_row);
        else if (s == 0)
            vpass_quad4_top(*work_frame, src, task.start_row, task.end_row);
        else if (e == h)
            vpass_quad4_bottom(*work_frame, src, task.start_row, task.end_row);
        else
            vpass_quad4_middle(*work_frame, src, task.start_row, task.end_row);
        hpass_quad4(dst, *work_frame, task.start_row, task.end_row);
        return;
    }
    vpass_quad(*work_frame, src, task.start_row, task.end_row);
    hpass_quad(dst, *work_frame, task.start_row, task.end_row);
}

// Sums `taps` source rows into one output row, a block of columns at a time.
void sine_filter::vertical_row(uint8_t* out, int32_t out_skip, uint8_t** src, int32_t src_skip, const sine_kernel& k,
                               int32_t columns, int32_t taps)
{
    int32_t acc[block];
    const int32_t* w = k.weights.data();
    // The vector loop needs adjacent samples and returns false for fewer than 32 columns; the
    // scalar loop below then does the row.
    if (vector_rows && out_skip == 1 && src_skip == 1 &&
        sine_rows_vertical(out, src, k.first, row_step, w, taps, columns))
        return;
    // A row of 1920 columns is done as blocks of 512, 512, 512 and 384.
    for (int32_t x0 = 0; x0 < columns; x0 += block) {
        const int32_t n = std::min(block, columns - x0);
        std::fill(acc, acc + n, 0);
        for (int32_t m = 0; m < taps; ++m) {
            const uint8_t* row = src[k.first + m * row_step] + x0 * src_skip;
            const int32_t wm = w[m];
            if (src_skip == 1)
                for (int32_t x = 0; x < n; ++x)
                    acc[x] += wm * row[x];
            else
                for (int32_t x = 0; x < n; ++x)
                    acc[x] += wm * row[x * src_skip];
        }
        uint8_t* o = out + x0 * out_skip;
        // Clamping waits until all taps are added, since a partial sum may be negative or too
        // large while the final one is in range.
        if (out_skip == 1)
            for (int32_t x = 0; x < n; ++x)
                o[x] = clamp_sum(acc[x]);
        else
            for (int32_t x = 0; x < n; ++x)
                o[x * out_skip] = clamp_sum(acc[x]);
    }
}

void sine_filter::vpass_planes(space_frame& dst, space_frame& src, int16_t start, int16_t end)
{
    const space_frame_info& work = dst.get_info();
    for (int32_t l = 0; l < output_info.get_layer_count(false); ++l) {
        const int32_t vo = output_info.layers[static_cast<size_t>(l)].v_sub;
        // The width is still the source's at this stage; only the row count has been scaled.
        const int32_t columns = input_columns(l);
        const kernel_list& kernels = v_kernels[static_cast<size_t>(l)];
        uint8_t** in = src.get_rows(l);
        uint8_t** out = dst.get_rows(l);
        const int32_t in_skip = src.get_info().layers[static_cast<size_t>(l)].skip;
        const int32_t out_skip = work.layers[static_cast<size_t>(l)].skip;
        for (int32_t k = ceil_div(start, vo); k < ceil_div(end, vo); ++k) {
            const sine_kernel& r = kernels[static_cast<size_t>(k)];
            vertical_row(out[k], out_skip, in, in_skip, r, columns, static_cast<int32_t>(r.weights.size()));
        }
    }
}

namespace {

// One output sample along a row: taps unrolled for the common counts; the step between
// samples is fixed at compile time for planar layers.
template <int N, int Skip>
inline int32_t dot_fixed(const int32_t* w, const uint8_t* p, int32_t skip)
{
    // A Skip of 0 means the step is known only at run time, as for interleaved samples.
    const int32_t step = Skip ? Skip : skip;
    int32_t sum = 0;
    for (int m = 0; m < N; ++m)
        sum += w[m] * p[m * step];
    return sum;
}

template <int Skip>
inline int32_t dot(const int32_t* w, const uint8_t* p, int32_t skip, int32_t taps)
{
    // The count is chosen per sample because kernels near the edges have fewer taps than those in
    // the middle. The default serves strong reductions: a quarter of the size gives 16 taps.
    switch (taps) {
    case 1: return dot_fixed<1, Skip>(w, p, skip);
    case 2: return dot_fixed<2, Skip>(w, p, skip);
    case 3: return dot_fixed<3, Skip>(w, p, skip);
    case 4: return dot_fixed<4, Skip>(w, p, skip);
    case 5: return dot_fixed<5, Skip>(w, p, skip);
    case 6: return dot_fixed<6, Skip>(w, p, skip);
    case 7: return dot_fixed<7, Skip>(w, p, skip);
    case 8: return dot_fixed<8, Skip>(w, p, skip);
    case 9: return dot_fixed<9, Skip>(w, p, skip);
    default: {
        const int32_t step = Skip ? Skip : skip;
        int32_t sum = 0;
        for (int32_t m = 0; m < taps; ++m)
            sum += w[m] * p[m * step];
        return sum;
    }
    }
}

template <int Skip>
void hpass_row(uint8_t* o, int32_t out_skip, const uint8_t* row, int32_t in_skip,
               const std::vector<sine_filter::sine_kernel>& kernels, int32_t columns)
{
    // first counts samples, so it is multiplied by the step to get a byte offset.
    const int32_t step = Skip ? Skip : in_skip;
    for (int32_t x = 0; x < columns; ++x) {
        const sine_filter::sine_kernel& r = kernels[static_cast<size_t>(x)];
        o[x * out_skip] = sine_filter::clamp_sum(
            dot<Skip>(r.weights.data(), row + r.first * step, in_skip, static_cast<int32_t>(r.weights.size())));
    }
}

}  // namespace

void sine_filter::hpass_rows(space_frame& dst, space_frame& src, int32_t layer, const kernel_list& kernels,
                             const sine_rows_plan& plan, int32_t first, int32_t end, int32_t columns)
{
    uint8_t** in = src.get_rows(layer);
    uint8_t** out = dst.get_rows(layer);
    const int32_t in_skip = src.get_info().layers[static_cast<size_t>(layer)].skip;
    const int32_t out_skip = dst.get_info().layers[static_cast<size_t>(layer)].skip;
    for (int32_t k = first; k < end; ++k) {
        // Plans assume adjacent samples on both sides, so an interleaved layer takes the generic
        // loop even when a plan exists.
        if (sine_rows_planned(plan) && in_skip == 1 && out_skip == 1)
            sine_rows_horizontal(out[k], in[k], plan);
        else if (in_skip == 1 && out_skip == 1)
            hpass_row<1>(out[k], 1, in[k], 1, kernels, columns);
        else
            hpass_row<0>(out[k], out_skip, in[k], in_skip, kernels, columns);
    }
}

void sine_filter::hpass_planes(space_frame& dst, space_frame& src, int16_t start, int16_t end)
{
    for (int32_t l = 0; l < output_info.get_layer_count(false); ++l) {
        const int32_t vo = output_info.layers[static_cast<size_t>(l)].v_sub;
        hpass_rows(dst, src, l, h_kernels[static_cast<size_t>(l)], h_plans[static_cast<size_t>(l)], ceil_div(start, vo),
                   ceil_div(end, vo), output_columns(l));
    }
}

// Rows [first, end) of the four work layers with layer 0's kernels; `taps` 0 takes each
// kernel's own count, otherwise the count the tap pattern guarantees for those rows.
void sine_filter::vpass_quad_rows(space_frame& dst, space_frame& src, int32_t first, int32_t end, int32_t taps)
{
    const int32_t columns = input_columns(0);
    for (int32_t k = first; k < end; ++k) {
        const sine_kernel& r = v_kernels[0][static_cast<size_t>(k)];
        // vertical_row reads this many weights without checking, so a fixed count must not exceed
        // the kernel's size.
        const int32_t n = taps ? taps : static_cast<int32_t>(r.weights.size());
        for (int32_t l = 0; l < 4; ++l)
            vertical_row(dst.get_rows(l)[k], dst.get_info().layers[static_cast<size_t>(l)].skip, src.get_rows(l),
                         src.get_info().layers[static_cast<size_t>(l)].skip, r, columns, n);
    }
}

// For a strip covering the whole picture. With 10 rows, row 0 takes 2 taps, row 1 takes 3, rows 2
// to 7 take 4, row 8 takes 3 and row 9 takes 2.
void sine_filter::vpass_quad4_whole(space_frame& dst, space_frame& src, int16_t start, int16_t end)
{
    const int32_t v = output_info.layers[0].v_sub;
    const int32_t s = ceil_div(start, v);
    const int32_t e = ceil_div(end, v);
    vpass_quad_rows(dst, src, s, s + 1, 2);
    vpass_quad_rows(dst, src, s + 1, s + 2, 3);
    vpass_quad_rows(dst, src, s + 2, e - 2, 4);
    vpass_quad_rows(dst, src, e - 2, e - 1, 3);
    vpass_quad_rows(dst, src, e - 1, e, 2);
}

// For a strip that starts at the top edge but ends before the bottom one; only its first two rows
// have shortened kernels.
void sine_filter::vpass_quad4_top(space_frame& dst, space_frame& src, int16_t start, int16_t end)
{
    const int32_t v = output_info.layers[0].v_sub;
    const int32_t s = ceil_div(start, v);
    const int32_t e = ceil_div(end, v);
    vpass_quad_rows(dst, src, s, s + 1, 2);
    vpass_quad_rows(dst, src, s + 1, s + 2, 3);
    vpass_quad_rows(dst, src, s + 2, e, 4);
}

// Mirrors the top variant: the shortened kernels are the strip's last two rows, counted back from
// e.
void sine_filter::vpass_quad4_bottom(space_frame& dst, space_frame& src, int16_t start, int16_t end)
{
    const int32_t v = output_info.layers[0].v_sub;
    const int32_t s = ceil_div(start, v);
    const int32_t e = ceil_div(end, v);
    vpass_quad_rows(dst, src, s, e - 2, 4);
    vpass_quad_rows(dst, src, e - 2, e - 1, 3);
    vpass_quad_rows(dst, src, e - 1, e, 2);
}

void sine_filter::vpass_quad4_middle(space_frame& dst, space_frame& src, int16_t start, int16_t end)
{
    const int32_t v = output_info.layers[0].v_sub;
    vpass_quad_rows(dst, src, ceil_div(start, v), ceil_div(end, v), 4);
}

// Works for any scale, because the 0 makes each row use its own kernel's tap count.
void sine_filter::vpass_quad(space_frame& dst, space_frame& src, int16_t start, int16_t end)
{
    const int32_t v = output_info.layers[0].v_sub;
    vpass_quad_rows(dst, src, ceil_div(start, v), ceil_div(end, v), 0);
}

// Needs no four-tap version of its own: the tap count is already settled per column by the plan or
// by dot.
void sine_filter::hpass_quad4(space_frame& dst, space_frame& src, int16_t start, int16_t end)
{
    hpass_quad(dst, src, start, end);
}

// The four layers of a row position with one kernel per column (layer 0's).
void sine_filter::hpass_quad(space_frame& dst, space_frame& src, int16_t start, int16_t end)
{
    const int32_t v = output_info.layers[0].v_sub;
    // Layer 0's kernels, plan and column count serve all four layers, which is valid only while
    // their sizes match.
    for (int32_t l = 0; l < 4; ++l)
        hpass_rows(dst, src, l, h_kernels[0], h_plans[0], ceil_div(start, v), ceil_div(end, v), output_columns(0));
}
