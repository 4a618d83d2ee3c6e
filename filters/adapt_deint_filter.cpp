#include "filters/adapt_deint_filter.h"

#include "base/video_exception.h"
#include "filters/layer_rows.h"
#include "framework/frame_format.h"
#include "framework/space_frame.h"
#include "platform/toolbox/tb_types.h"

#include <algorithm>

int32_t adapt_deint_filter::adapt_deint_config::write(std::ostream& stream) const
{
    stream << ' ' << threshold << ' ' << show_static << ' ' << measure_mode << ' ';
    return 7;
}

int32_t adapt_deint_filter::adapt_deint_config::read(std::istream& stream)
{
    kx_config_read(stream, threshold);
    kx_config_read(stream, show_static);
    kx_config_read(stream, measure_mode);
    return 7;
}

void adapt_deint_filter::adapt_deint_task::size_for(int32_t w)
{
    width = w;
    history.assign(static_cast<size_t>(3 * w), -1);
    sums.assign(static_cast<size_t>(w + 2), -3);
    flags.assign(static_cast<size_t>(w), 0);
}

void adapt_deint_filter::get_insets(frame_insets& insets)
{
    deint_filter::get_insets(insets);
    adapt = dynamic_cast<adapt_deint_config*>(config);
    if (!adapt)
        KX_THROW(video_exception, -50, "adapt_deint_filter",
                 "adapt_deint_filter::init: the configuration is not an adaptive deinterlace configuration");
    insets.top = std::max<int16_t>(insets.top, 2);
    insets.bottom = std::max<int16_t>(insets.bottom, 2);
}

void adapt_deint_filter::init(const video_config* configuration)
{
    deint_filter::init(configuration);
    for (kx_task* task : tasks)
        static_cast<adapt_deint_task*>(task)->size_for(source_info.width);
}

namespace {

inline int32_t square(int32_t v)
{
    return v * v;
}

// The decisions of one row of a single packed layer with the difference measure (luma of a
// YUV frame, the usual case): the general loop's arithmetic, with the rows in
// restrict-qualified locals so that the loop vectorises.
void measure_packed(const uint8_t* const* rows, int16_t* __restrict sums, int16_t* __restrict history, int32_t w,
                    int32_t weight, int32_t threshold)
{
    const uint8_t* __restrict r0 = rows[0];
    const uint8_t* __restrict r1 = rows[1];
    const uint8_t* __restrict r2 = rows[2];
    const uint8_t* __restrict r3 = rows[3];
    const uint8_t* __restrict r4 = rows[4];
    for (int32_t x = 0; x < w; ++x) {
        const int32_t c = r2[x];
        const int32_t inter = square(c - r3[x]) + square(c - r1[x]);
        const int32_t intra = 1 + square(c - r4[x]) + square(c - r0[x]);
        const int16_t d = (inter - intra) * weight < threshold ? -1 : 1;
        sums[x] = static_cast<int16_t>(sums[x] - history[x] + d);
        history[x] = d;
    }
}

// One packed row rebuilt where `flags` marks it combed and kept elsewhere, with the general
// loop's per-tap truncation; every sample is computed and the flag chooses, so that the loop
// has no branch and vectorises.
template <int32_t taps>
void rebuild_packed(uint8_t* __restrict d, const uint8_t* __restrict s, const uint8_t* const* rows,
                    const int16_t* weights32, const uint8_t* __restrict flags, int32_t samples)
{
    const uint8_t* __restrict t[taps];
    int32_t w[taps];
    for (int32_t k = 0; k < taps; ++k) {
        t[k] = rows[k];
        w[k] = weights32[k];
    }
    for (int32_t x = 0; x < samples; ++x) {
        int32_t acc = 0;
        for (int32_t k = 0; k < taps; ++k)
            acc = (acc * 32 + t[k][x] * w[k]) / 32;
        const uint8_t rebuilt = static_cast<uint8_t>(acc < 0 ? 0 : acc > 255 ? 255 : acc);
        d[x] = flags[x] ? rebuilt : s[x];
    }
}

using packed_rebuild = void (*)(uint8_t*, const uint8_t*, const uint8_t* const*, const int16_t*, const uint8_t*, int32_t);

// By the scheme's number of taps (2 to 5).
constexpr packed_rebuild packed_rebuilds[] = {nullptr, nullptr, rebuild_packed<2>, rebuild_packed<3>,
                                              rebuild_packed<4>, rebuild_packed<5>};

}  // namespace

// The decisions of picture row y into `history`, keeping the column sums the sums of the
// three history rows. Rows outside the picture are static. Every tested layer is indexed by
// picture row and column directly.
void adapt_deint_filter::measure_row(const space_frame& frame, adapt_deint_task& task, int16_t* history, int32_t y,
                                     int32_t test_layers) const
{
    int16_t* sums = task.sums.data() + 1;
    const int32_t w = task.width;
    if (y < 0 || y >= frame.get_info().height) {
        for (int32_t x = 0; x < w; ++x) {
            sums[x] = static_cast<int16_t>(sums[x] - history[x] - 1);
            history[x] = -1;
        }
        return;
    }
    const int32_t weight = 3 / test_layers;
    const int32_t threshold = adapt->threshold;
    const bool ratio = adapt->measure_mode != 0;
    const uint8_t* rows[3][5];
    int32_t skips[3];
    for (int32_t k = 0; k < test_layers; ++k) {
        uint8_t** r = frame.get_rows(k);
        for (int32_t t = 0; t < 5; ++t)
            rows[k][t] = r[y - 2 + t];
        skips[k] = frame.get_info().layers[static_cast<size_t>(k)].skip;
    }
    if (test_layers == 1 && skips[0] == 1 && !ratio) {
        measure_packed(rows[0], sums, history, w, weight, threshold);
        return;
    }
    for (int32_t x = 0; x < w; ++x) {
        int32_t inter = 0;
        int32_t intra = 1;
        for (int32_t k = 0; k < test_layers; ++k) {
            const int32_t i = x * skips[k];
            const int32_t c = rows[k][2][i];
            inter += square(c - rows[k][3][i]) + square(c - rows[k][1][i]);
            intra += square(c - rows[k][4][i]) + square(c - rows[k][0][i]);
        }
        const int32_t m = ratio ? inter / intra : (inter - intra) * weight;
        const int16_t d = m < threshold ? -1 : 1;
        sums[x] = static_cast<int16_t>(sums[x] - history[x] + d);
        history[x] = d;
    }
}

// Layer row r of layer k straight from the filter's frame, or as 255 to show what is not
// rebuilt.
void adapt_deint_filter::keep_row(space_task& task, int32_t k, int32_t r) const
{
    const layer_rows rows = layer_rows::of(task.dst->get_info(), k, 0, 0);
    uint8_t* d = task.dst->get_rows(k)[r];
    if (adapt->show_static) {
        space_frame_fill_row(d, 255, rows.samples * rows.skip, rows.skip);
        return;
    }
    layer_rows::copy(d, rows.skip, task.src->get_rows(k)[r], task.src->get_info().layers[static_cast<size_t>(k)].skip,
                     rows.samples);
}

// Row y of every colour layer it belongs to: a subsampled layer's row y / v when v divides y.
void adapt_deint_filter::copy_row(space_task& task, int32_t y, int32_t layers) const
{
    const space_frame_info& out = task.dst->get_info();
    for (int32_t k = 0; k < layers; ++k) {
        const int16_t v = out.layers[static_cast<size_t>(k)].v_sub;
        if (y % v == 0)
            keep_row(task, k, y / v);
    }
}

void adapt_deint_filter::rebuild_row(space_task& task, const adapt_deint_task& state, int32_t y, int32_t layers,
                                     bool yuv) const
{
    const space_frame_info& out = task.dst->get_info();
    const uint8_t* flags = state.flags.data();
    for (int32_t k = 0; k < layers; ++k) {
        const auto& l = out.layers[static_cast<size_t>(k)];
        if (y % l.v_sub != 0)
            continue;
        const int32_t r = y / l.v_sub;
        // Chroma of a YUV frame is never rebuilt.
        if (yuv && k >= 1) {
            keep_row(task, k, r);
            continue;
        }
        const int32_t samples = (out.width + l.h_sub - 1) / l.h_sub;
        uint8_t** src = task.src->get_rows(k);
        const uint8_t* taps[5];
        for (int32_t t = 0; t < scheme->taps; ++t)
            taps[t] = src[r + scheme->offsets[t]];
        uint8_t* d = task.dst->get_rows(k)[r];
        const uint8_t* s = src[r];
        if (l.skip == 1 && l.h_sub == 1 && !adapt->show_static && scheme->taps >= 2 && scheme->taps <= 5) {
            packed_rebuilds[scheme->taps](d, s, taps, scheme->weights32, flags, samples);
            continue;
        }
        for (int32_t x = 0; x < samples; ++x) {
            const int32_t i = x * l.skip;
            if (!flags[x * l.h_sub]) {
                d[i] = adapt->show_static ? 255 : s[i];
                continue;
            }
            // acc := trunc(sample x weight + acc) per tap, as in double precision: every
            // weight is a multiple of 1/32, so the integer form is exact.
            int32_t acc = 0;
            for (int32_t t = 0; t < scheme->taps; ++t)
                acc = (acc * 32 + taps[t][i] * scheme->weights32[t]) / 32;
            d[i] = static_cast<uint8_t>(acc < 0 ? 0 : acc > 255 ? 255 : acc);
        }
    }
}

void adapt_deint_filter::do_task(space_task& task)
{
    auto& state = static_cast<adapt_deint_task&>(task);
    const int32_t layers = prepare_strip_alpha(task);
    const bool yuv = frame_format::get_category(source_info.type) == tb_fourcc("YUV ");
    // The comb test reads every tested layer at picture rows and columns: luma alone for YUV
    // frames, else the leading full-resolution colour layers (all three of an RGB frame).
    int32_t test_layers = yuv ? 1 : 0;
    while (!yuv && test_layers < std::min<int32_t>(layers, 3) &&
           source_info.layers[static_cast<size_t>(test_layers)].h_sub == 1 &&
           source_info.layers[static_cast<size_t>(test_layers)].v_sub == 1)
        ++test_layers;
    if (test_layers < 1)
        return;
    const space_frame& frame = *task.src;
    const int32_t w = state.width;
    int16_t* history = state.history.data();
    // Prime the window with the rows just above and at the strip's start.
    measure_row(frame, state, history, task.start_row - 1, test_layers);
    measure_row(frame, state, history + w, task.start_row, test_layers);
    int32_t next = 2;
    const int16_t* sums = state.sums.data() + 1;
    for (int32_t y = task.start_row; y < task.end_row; ++y) {
        measure_row(frame, state, history + next * w, y + 1, test_layers);
        next = (next + 1) % 3;
        if (scheme->row_step == 2 && deint->field != (y & 1)) {
            copy_row(task, y, layers);
            continue;
        }
        // A pixel is combed when at least 5 of the 9 decisions around it are +1; columns
        // outside the picture count as static.
        int32_t window = sums[-1] + sums[0];
        for (int32_t x = 0; x < w; ++x) {
            window += sums[x + 1];
            state.flags[static_cast<size_t>(x)] = window > 0;
            window -= sums[x - 1];
        }
        rebuild_row(task, state, y, layers, yuv);
    }
}
