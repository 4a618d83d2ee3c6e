#include "filters/deint_filter.h"

#include "base/video_exception.h"
#include "filters/layer_rows.h"
#include "framework/frame_format.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"
#include "platform/toolbox/tb_types.h"

#include <cstring>

int32_t deint_filter::deint_config::write(std::ostream& stream) const
{
    space_border_config::write(stream);
    stream << ' ' << method << ' ' << field;
    return 7;
}

int32_t deint_filter::deint_config::read(std::istream& stream)
{
    space_border_config::read(stream);
    kx_config_read(stream, method);
    kx_config_read(stream, field);
    return 7;
}

namespace {

constexpr int16_t offsets5[] = {-3, -1, 0, 1, 3};
constexpr double weights5[] = {-1.0 / 32, 9.0 / 32, 0.5, 9.0 / 32, -1.0 / 32};
constexpr int16_t weights5_32[] = {-1, 9, 16, 9, -1};
constexpr int16_t offsets4[] = {-3, -1, 1, 3};
constexpr double weights4[] = {-1.0 / 16, 9.0 / 16, 9.0 / 16, -1.0 / 16};
constexpr int16_t weights4_32[] = {-2, 18, 18, -2};
constexpr int16_t offsets3[] = {-1, 0, 1};
constexpr double weights3[] = {0.25, 0.5, 0.25};
constexpr int16_t weights3_32[] = {8, 16, 8};
constexpr int16_t offsets2[] = {-1, 1};
constexpr double weights2[] = {0.5, 0.5};
constexpr int16_t weights2_32[] = {16, 16};

constexpr deint_filter::deint_scheme schemes[] = {
    {offsets4, weights4, weights4_32, 4, 2},  // method 0
    {offsets5, weights5, weights5_32, 5, 1},  // method 1
    {offsets2, weights2, weights2_32, 2, 2},  // method 2
    {offsets3, weights3, weights3_32, 3, 1},  // method 3
};

// The four row kernels on unsigned samples, `skip` bytes apart. Each shift is an arithmetic
// shift of a signed intermediate taken on its own: the truncations are part of the result.
// The row pointers are taken into restrict-qualified locals first: the output is bytes, which
// may alias anything, so without them every store would make the compiler reload the row
// pointers and keep the loop from being vectorised. The output row is never one of the rows
// read (the filter reads its own bordered copy of the picture).
template <int32_t skip>
void interpolate4(uint8_t* __restrict d, const uint8_t* const* r, int32_t n, int32_t step)
{
    const int32_t s = skip ? skip : step;
    const uint8_t* __restrict r0 = r[0];
    const uint8_t* __restrict r1 = r[1];
    const uint8_t* __restrict r3 = r[3];
    const uint8_t* __restrict r4 = r[4];
    for (int32_t x = 0; x < n; ++x) {
        const int32_t i = x * s;
        const int32_t c = 9 * (r1[i] + r3[i]) - (r0[i] + r4[i]);
        d[i] = static_cast<uint8_t>(c < 0 ? 0 : c > 4080 ? 255 : c >> 4);
    }
}

template <int32_t skip>
void blend5(uint8_t* __restrict d, const uint8_t* const* r, int32_t n, int32_t step)
{
    const int32_t s = skip ? skip : step;
    const uint8_t* __restrict r0 = r[0];
    const uint8_t* __restrict r1 = r[1];
    const uint8_t* __restrict r2 = r[2];
    const uint8_t* __restrict r3 = r[3];
    const uint8_t* __restrict r4 = r[4];
    for (int32_t x = 0; x < n; ++x) {
        const int32_t i = x * s;
        const int32_t near = r1[i] + r3[i];
        const int32_t c = (r2[i] >> 1) - ((r0[i] + r4[i]) >> 5) + (near >> 2) + (near >> 5);
        d[i] = static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
    }
}

template <int32_t skip>
void interpolate2(uint8_t* __restrict d, const uint8_t* const* r, int32_t n, int32_t step)
{
    const int32_t s = skip ? skip : step;
    const uint8_t* __restrict r1 = r[1];
    const uint8_t* __restrict r3 = r[3];
    for (int32_t x = 0; x < n; ++x) {
        const int32_t i = x * s;
        d[i] = static_cast<uint8_t>((r1[i] + r3[i]) >> 1);
    }
}

template <int32_t skip>
void blend3(uint8_t* __restrict d, const uint8_t* const* r, int32_t n, int32_t step)
{
    const int32_t s = skip ? skip : step;
    const uint8_t* __restrict r1 = r[1];
    const uint8_t* __restrict r2 = r[2];
    const uint8_t* __restrict r3 = r[3];
    for (int32_t x = 0; x < n; ++x) {
        const int32_t i = x * s;
        d[i] = static_cast<uint8_t>((((r1[i] + r3[i]) >> 1) + r2[i]) >> 1);
    }
}

using kernel = void (*)(uint8_t*, const uint8_t* const*, int32_t, int32_t);

// Per method: the kernel for packed rows (step 1) and for rows with any sample step.
constexpr kernel kernels[4][2] = {{interpolate4<1>, interpolate4<0>},
                                  {blend5<1>, blend5<0>},
                                  {interpolate2<1>, interpolate2<0>},
                                  {blend3<1>, blend3<0>}};

}  // namespace

const deint_filter::deint_scheme* deint_filter::scheme_for(int16_t method)
{
    return method >= 0 && method <= 3 ? &schemes[method] : nullptr;
}

void deint_filter::get_insets(frame_insets& insets)
{
    deint = dynamic_cast<deint_config*>(config);
    if (!deint)
        KX_THROW(video_exception, -50, "deint_filter", "deint_filter::init: the configuration is not a deinterlace configuration");
    scheme = scheme_for(deint->method);
    // No scheme would leave the kernels nothing to read from.
    if (!scheme)
        throw video_exception(-50, -1,
                              kx_exception_message("deint_filter::init: deinterlace method %d (0 to 3)", deint->method),
                              "deint_filter", __LINE__);
    const int16_t reach = scheme->offsets[scheme->taps - 1];
    insets.set(reach, reach, 0, 0);
}

void deint_filter::init(const video_config* configuration)
{
    space_border_filter::init(configuration);
    alternate_rows = scheme->row_step == 2;
    out_info.set_flags(0);
}

// Rows of the kernel's field (all rows for the blending methods) are computed; the rows of
// the kept field are copied. Parity is that of the row number in the layer.
void deint_filter::do_task(space_task& task)
{
    const int32_t layers = prepare_strip_alpha(task);
    const int32_t kernel_parity = deint->field == 0 ? 1 : 0;
    const int16_t reach = scheme->offsets[scheme->taps - 1];
    const space_frame_info& out = task.dst->get_info();
    const space_frame_info& in = task.src->get_info();
    const bool yuv = frame_format::get_category(in.type) == tb_fourcc("YUV ");
    for (int32_t l = 0; l < layers; ++l) {
        const layer_rows rows = layer_rows::of(out, l, task.start_row, task.end_row);
        const int32_t in_skip = in.layers[static_cast<size_t>(l)].skip;
        // Vertically subsampled chroma (4:2:0) has a row for two picture rows, one of each
        // field: it has no field of its own to rebuild or blend, and passes unchanged, as
        // the adaptive deinterlacer passes all chroma.
        if (yuv && l >= 1 && out.layers[static_cast<size_t>(l)].v_sub == 2) {
            for (int32_t r = rows.first; r < rows.end; ++r)
                layer_rows::copy(task.dst->get_rows(l)[r], rows.skip, task.src->get_rows(l)[r], in_skip, rows.samples);
            continue;
        }
        const bool packed = in_skip == 1 && rows.skip == 1;
        const kernel run = kernels[deint->method][packed ? 0 : 1];
        uint8_t** src = task.src->get_rows(l);
        uint8_t** dst = task.dst->get_rows(l);
        for (int32_t r = rows.first; r < rows.end; ++r) {
            if (alternate_rows && (r & 1) != kernel_parity) {
                layer_rows::copy(dst[r], rows.skip, src[r], in_skip, rows.samples);
                continue;
            }
            // The 2- and 3-tap kernels reach one row only: their margins hold no row 3 away.
            const int32_t far = reach == 3 ? 3 : 0;
            const uint8_t* taps[5] = {src[r - far], src[r - 1], src[r], src[r + 1], src[r + far]};
            run(dst[r], taps, rows.samples, in_skip);
        }
    }
}
