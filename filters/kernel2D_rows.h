// Applies a kernel2D_base along one layer row: the rows under the kernel's rows are given as
// pointers, the columns follow the output column (a 2 x 2 kernel from the output column to
// its right, any other kernel centred on it).
#pragma once

#include "filters/kernel2D_base.h"

#include <cstdint>
#include <vector>

struct kernel2D_rows {
    // The column of the kernel's first cell relative to the output column.
    static int32_t column_origin(const kernel2D_base& k) { return k.rows == 2 && k.cols == 2 ? 0 : k.cols / 2; }
    // The row of the kernel's first row relative to the output row, in row steps.
    static int32_t row_origin(const kernel2D_base& k) { return k.rows == 2 && k.cols == 2 ? 0 : k.row_half; }

    // The kernel's result at column x; `rows[r]` is the source row under kernel row r.
    static int32_t at(const kernel2D_base& k, const uint8_t* const* rows, int32_t x, int32_t skip)
    {
        const int32_t x0 = x - column_origin(k);
        int32_t sum = 0;
        if (k.rows == 2 && k.cols == 2) {
            sum = k.cell(0, 0)[rows[0][x0 * skip]] + k.cell(0, 1)[rows[0][(x0 + 1) * skip]] +
                  k.cell(1, 0)[rows[1][x0 * skip]] + k.cell(1, 1)[rows[1][(x0 + 1) * skip]];
        } else if (k.rows == 3 && k.cols == 3) {
            for (int32_t r = 0; r < 3; ++r)
                sum += k.cell(r, 0)[rows[r][x0 * skip]] + k.cell(r, 1)[rows[r][(x0 + 1) * skip]] +
                       k.cell(r, 2)[rows[r][(x0 + 2) * skip]];
        } else {
            for (int32_t r = 0; r < k.rows; ++r)
                for (int32_t c = 0; c < k.cols; ++c)
                    sum += k.cell(r, c)[rows[r][(x0 + c) * skip]];
        }
        return k.finish(sum);
    }

    // Fills `out` (at least k.rows entries) with the source rows under the kernel for layer
    // row j, `step` frame lines apart.
    static void rows_for(const kernel2D_base& k, uint8_t* const* src, int32_t j, int32_t step, const uint8_t** out)
    {
        const int32_t first = j - row_origin(k) * step;
        for (int32_t r = 0; r < k.rows; ++r)
            out[r] = src[first + r * step];
    }

    // A blend of the kernel's value with the source sample: the kernel's value alone at 1.
    static uint8_t blend(int32_t source, int32_t value, float amount)
    {
        if (amount == 1.0f)
            return static_cast<uint8_t>(value);
        const double a = amount;
        return static_cast<uint8_t>(static_cast<int32_t>(source * (1.0 - a) + value * a));
    }
};

// The sums a row of single-byte samples needs: one per sample, and one per sample of the
// cells that share a weight.
struct kernel2D_row_sums {
    std::vector<int32_t> products;
    std::vector<uint16_t> samples;
    std::vector<const uint8_t*> cells;  // the rows of one weight's cells

    void resize(int32_t count)
    {
        products.resize(static_cast<size_t>(count));
        samples.resize(static_cast<size_t>(count));
    }
};

// Whether kernel2D_values can take the kernel: the samples of the cells that share a weight
// are added in 16 bits.
inline bool kernel2D_values_fit(const kernel2D_base& k) { return k.most_cells_of_a_weight <= 257; }

// products[x] (first: =, else +=) w x the sum of the N rows' samples at x.
template <int32_t N>
inline void kernel2D_add_weight(const uint8_t* const* in, int32_t w, int32_t* products, int32_t count, bool first)
{
    const uint8_t* p[N];
    for (int32_t i = 0; i < N; ++i)
        p[i] = in[i];
    if (first) {
#pragma GCC ivdep
        for (int32_t x = 0; x < count; ++x) {
            int32_t s = 0;
#pragma GCC unroll 8
            for (int32_t i = 0; i < N; ++i)
                s += p[i][x];
            products[x] = w * s;
        }
    } else {
#pragma GCC ivdep
        for (int32_t x = 0; x < count; ++x) {
            int32_t s = 0;
#pragma GCC unroll 8
            for (int32_t i = 0; i < N; ++i)
                s += p[i][x];
            products[x] += w * s;
        }
    }
}

// The kernel's values of a row of single-byte samples (`rows[r]` the source row under kernel
// row r). Each cell's product table holds sample x weight, so the samples of the cells that
// share a weight are added first and multiplied by it once: the same integer sum. Each step
// runs over the whole row, on vectors.
inline void kernel2D_values(const kernel2D_base& k, const uint8_t* const* rows, uint8_t* out, int32_t count,
                            kernel2D_row_sums& sums)
{
    const int32_t origin = kernel2D_rows::column_origin(k);
    int32_t* products = sums.products.data();
    uint16_t* samples = sums.samples.data();
    bool first_weight = true;
    std::vector<const uint8_t*>& cells = sums.cells;
    for (int32_t g = 0; g < k.weight_count; ++g) {
        cells.clear();
        for (int32_t r = 0; r < k.rows; ++r)
            for (int32_t c = 0; c < k.cols; ++c)
                if (k.cell_weights[static_cast<size_t>(r * k.cols + c)] == g)
                    cells.push_back(rows[r] + c - origin);
        if (cells.empty())
            continue;
        const int32_t w = k.weight(g);
        switch (cells.size()) {
        case 1:
            kernel2D_add_weight<1>(cells.data(), w, products, count, first_weight);
            break;
        case 2:
            kernel2D_add_weight<2>(cells.data(), w, products, count, first_weight);
            break;
        case 4:
            kernel2D_add_weight<4>(cells.data(), w, products, count, first_weight);
            break;
        case 8:
            kernel2D_add_weight<8>(cells.data(), w, products, count, first_weight);
            break;
        default:
#pragma GCC ivdep
            for (int32_t x = 0; x < count; ++x)
                samples[x] = cells[0][x];
            for (size_t i = 1; i < cells.size(); ++i) {
                const uint8_t* in = cells[i];
#pragma GCC ivdep
                for (int32_t x = 0; x < count; ++x)
                    samples[x] = static_cast<uint16_t>(samples[x] + in[x]);
            }
            if (first_weight) {
#pragma GCC ivdep
                for (int32_t x = 0; x < count; ++x)
                    products[x] = w * samples[x];
            } else {
#pragma GCC ivdep
                for (int32_t x = 0; x < count; ++x)
                    products[x] += w * samples[x];
            }
        }
        first_weight = false;
    }
    const int32_t low = k.min_sum, high = k.max_sum, bias = k.bias, shift = k.shift;
#pragma GCC ivdep
    for (int32_t x = 0; x < count; ++x) {
        const int32_t sum = products[x] < low ? low : products[x] > high ? high : products[x];
        out[x] = static_cast<uint8_t>((sum + bias) >> shift);
    }
}

// The kernel's values blended with the centre row's samples (`values` in place).
inline void kernel2D_blend_row(const uint8_t* centre, uint8_t* values, int32_t samples, float amount)
{
    if (amount == 1.0f)
        return;
    const double a = amount;
#pragma GCC ivdep
    for (int32_t x = 0; x < samples; ++x)
        values[x] = static_cast<uint8_t>(static_cast<int32_t>(centre[x] * (1.0 - a) + values[x] * a));
}

// A whole layer row of a kernel at any sample steps: the shape test is made once per row,
// not per sample.
template <int32_t R, int32_t C>
inline int32_t kernel2D_sum(const kernel2D_base& k, const uint8_t* const* rows, int32_t x0, int32_t skip)
{
    int32_t sum = 0;
    for (int32_t r = 0; r < R; ++r)
        for (int32_t c = 0; c < C; ++c)
            sum += k.cell(r, c)[rows[r][(x0 + c) * skip]];
    return sum;
}

template <int32_t R, int32_t C>
inline void kernel2D_row_of(const kernel2D_base& k, const uint8_t* const* rows, const uint8_t* centre, uint8_t* dst,
                            int32_t samples, int32_t src_skip, int32_t dst_skip, float amount)
{
    const int32_t origin = kernel2D_rows::column_origin(k);
    for (int32_t x = 0; x < samples; ++x) {
        const int32_t value = k.finish(kernel2D_sum<R, C>(k, rows, x - origin, src_skip));
        dst[x * dst_skip] = kernel2D_rows::blend(centre[x * src_skip], value, amount);
    }
}

// `sums` holds at least `samples` sums (used for rows of single-byte samples).
inline void kernel2D_row(const kernel2D_base& k, const uint8_t* const* rows, const uint8_t* centre, uint8_t* dst,
                         int32_t samples, int32_t src_skip, int32_t dst_skip, float amount, kernel2D_row_sums& sums)
{
    if (src_skip == 1 && dst_skip == 1 && kernel2D_values_fit(k)) {
        kernel2D_values(k, rows, dst, samples, sums);
        kernel2D_blend_row(centre, dst, samples, amount);
    } else if (k.rows == 2 && k.cols == 2) {
        kernel2D_row_of<2, 2>(k, rows, centre, dst, samples, src_skip, dst_skip, amount);
    } else if (k.rows == 3 && k.cols == 3) {
        kernel2D_row_of<3, 3>(k, rows, centre, dst, samples, src_skip, dst_skip, amount);
    } else {
        for (int32_t x = 0; x < samples; ++x)
            dst[x * dst_skip] = kernel2D_rows::blend(centre[x * src_skip], kernel2D_rows::at(k, rows, x, src_skip), amount);
    }
}
