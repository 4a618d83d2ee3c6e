#include "filters/convolve1D_filter.h"

#include "base/video_exception.h"
#include "filters/layer_rows.h"
#include "framework/space_frame.h"

int32_t convolve1D_filter::convolve1D_config::write(std::ostream& stream) const
{
    space_border_config::write(stream);
    stream << ' ' << dim << "  " << amount;
    return 5;
}

int32_t convolve1D_filter::convolve1D_config::read(std::istream& stream)
{
    space_border_config::read(stream);
    kx_config_read(stream, dim);
    kx_config_read(stream, amount);
    return 5;
}

void convolve1D_filter::get_insets(frame_insets& insets)
{
    if (!kernel) {
        insets.set_all(0);
        return;
    }
    insets.set(static_cast<int16_t>(2 * kernel->centre), static_cast<int16_t>(2 * kernel->centre), kernel->centre,
               kernel->centre);
}

void convolve1D_filter::init(const video_config* configuration)
{
    space_border_filter::init(configuration);
    conv_config = dynamic_cast<convolve1D_config*>(config);
    if (!conv_config)
        KX_THROW(video_exception, -50, "convolve1D_filter",
                 "convolve1D_filter::init: the configuration is not a convolution configuration");
    if (!kernel)
        throw video_exception(-50, -1, "convolve1D_filter::init: no kernel to convolve with", "convolve1D_filter", __LINE__);
    keep_weight = 1.0f - conv_config->amount;
}

namespace {

// One row of single-byte samples through a kernel of N taps (N known when compiled): the
// vertical sums of the row's columns, then each output sample from the window of sums centred
// on it. Each sum adds its products in the kernel's order, as the general loop does, so the
// bytes are the same; with the taps unrolled the compiler keeps each sum in a register and
// runs the columns on vectors.
template <int N>
void convolve_row_fixed(const uint8_t* const* taps, const double* w, double* sums, int32_t samples, const uint8_t* centre,
                        uint8_t* d, float amount, float keep)
{
    constexpr int c = N / 2;
    const int32_t wide = samples + 2 * c;
    const uint8_t* row[N];
    for (int i = 0; i < N; ++i)
        row[i] = taps[i] - c;
    double* v = sums - c;
    for (int32_t x = 0; x < wide; ++x) {
        double sum = w[0] * row[0][x];
        for (int i = 1; i < N; ++i)
            sum += w[i] * row[i][x];
        v[x] = sum;
    }
    if (amount == 1.0f) {
        for (int32_t x = 0; x < samples; ++x) {
            double h = w[0] * v[x];
            for (int m = 1; m < N; ++m)
                h += w[m] * v[x + m];
            d[x] = static_cast<uint8_t>(static_cast<int32_t>(h));
        }
        return;
    }
    for (int32_t x = 0; x < samples; ++x) {
        double h = w[0] * v[x];
        for (int m = 1; m < N; ++m)
            h += w[m] * v[x + m];
        d[x] = static_cast<uint8_t>(static_cast<int32_t>(centre[x] * keep + amount * h));
    }
}

using convolve_row_fn = void (*)(const uint8_t* const*, const double*, double*, int32_t, const uint8_t*, uint8_t*,
                                 float, float);

convolve_row_fn fixed_row_loop(int32_t taps)
{
    switch (taps) {
    case 3: return convolve_row_fixed<3>;
    case 5: return convolve_row_fixed<5>;
    case 7: return convolve_row_fixed<7>;
    case 9: return convolve_row_fixed<9>;
    default: return nullptr;
    }
}

}  // namespace

// The vertical sums of a whole layer row are made first (each once), then every output
// sample sums the window of columns centred on it, in the kernel's order. Rows of
// single-byte samples take the unrolled loops of the common kernel sizes, or add each tap
// over the whole row in turn (every sum still adds its products in the kernel's order), so
// the loops run on vectors.
void convolve1D_filter::do_task(space_task& task)
{
    auto& own = static_cast<convolve1D_task&>(task);
    const int32_t step = get_frame_info().get_flags() != 0 ? 2 : 1;
    const int32_t layers = prepare_strip_alpha(task);
    const space_frame_info& out = task.dst->get_info();
    const space_frame_info& in = task.src->get_info();
    const int32_t n = kernel->taps;
    const int32_t c = kernel->centre;
    const double* w = kernel->weights.data();
    const float amount = conv_config->amount;
    const float keep = keep_weight;
    const convolve_row_fn fixed = fixed_row_loop(n);
    for (int32_t l = 0; l < layers; ++l) {
        const layer_rows rows = layer_rows::of(out, l, task.start_row, task.end_row);
        const int32_t skip = in.layers[static_cast<size_t>(l)].skip;
        own.column_sums.resize(static_cast<size_t>(rows.samples + 2 * c));
        own.row_sums.resize(static_cast<size_t>(rows.samples));
        double* sums = own.column_sums.data() + c;  // sums[x] for x = -c ... samples + c - 1
        double* f = own.row_sums.data();
        uint8_t** src = task.src->get_rows(l);
        uint8_t** dst = task.dst->get_rows(l);
        for (int32_t j = rows.first; j < rows.end; ++j) {
            const uint8_t* centre = src[j];
            uint8_t* d = dst[j];
            if (skip == 1 && rows.skip == 1 && fixed) {
                const uint8_t* taps[9];
                for (int32_t i = 0; i < n; ++i)
                    taps[i] = src[j - step * c + step * i];
                fixed(taps, w, sums, rows.samples, centre, d, amount, keep);
                continue;
            }
            if (skip == 1 && rows.skip == 1) {
                const int32_t wide = rows.samples + 2 * c;
                double* v = sums - c;
                for (int32_t x = 0; x < wide; ++x)
                    v[x] = 0.0;
                for (int32_t i = 0; i < n; ++i) {
                    const uint8_t* row = src[j - step * c + step * i] - c;
                    const double wi = w[i];
#pragma GCC ivdep
                    for (int32_t x = 0; x < wide; ++x)
                        v[x] += wi * row[x];
                }
                for (int32_t x = 0; x < rows.samples; ++x)
                    f[x] = 0.0;
                for (int32_t m = 0; m < n; ++m) {
                    const double wm = w[m];
                    const double* window = sums - c + m;
#pragma GCC ivdep
                    for (int32_t x = 0; x < rows.samples; ++x)
                        f[x] += wm * window[x];
                }
                if (amount == 1.0f) {
#pragma GCC ivdep
                    for (int32_t x = 0; x < rows.samples; ++x)
                        d[x] = static_cast<uint8_t>(static_cast<int32_t>(f[x]));
                } else {
#pragma GCC ivdep
                    for (int32_t x = 0; x < rows.samples; ++x)
                        d[x] = static_cast<uint8_t>(static_cast<int32_t>(centre[x] * keep + amount * f[x]));
                }
                continue;
            }
            for (int32_t x = -c; x < rows.samples + c; ++x) {
                double v = 0.0;
                for (int32_t i = 0; i < n; ++i)
                    v += w[i] * src[j - step * c + step * i][x * skip];
                sums[x] = v;
            }
            for (int32_t x = 0; x < rows.samples; ++x) {
                double h = 0.0;
                for (int32_t m = 0; m < n; ++m)
                    h += w[m] * sums[x - c + m];
                const double value = amount == 1.0f ? h : centre[x * skip] * keep_weight + amount * h;
                d[x * rows.skip] = static_cast<uint8_t>(static_cast<int32_t>(value));
            }
        }
    }
}
