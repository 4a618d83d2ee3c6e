// Two-dimensional convolution weights in 16.16 fixed point. Every distinct weight carries a
// table of its products with each 8-bit sample, so a filter computes a pixel with table
// look-ups and integer additions only: the sum of cell_tables[r][c][sample under (r, c)],
// clamped to [min_sum, max_sum], plus bias, shifted right by shift.
//
// The kernels come in pairs: one for progressive frames (rows one line apart) and one for
// interlaced frames, whose rows are applied two lines apart so every tap stays in the field
// of the output row. Built once; read-only afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class kernel2D_base {
public:
    // `index_map` holds rows x cols weight indices, row by row; `weights` weight_count values.
    kernel2D_base(const int16_t* index_map, const int32_t* weights, int16_t rows, int16_t cols, int16_t shift,
                  int16_t weight_count, int32_t bias);
    virtual ~kernel2D_base() = default;

    // The kernel's result for the samples under its cells, given per cell.
    int32_t finish(int32_t sum) const
    {
        sum = sum < min_sum ? min_sum : sum > max_sum ? max_sum : sum;
        return (sum + bias) >> shift;
    }
    const int32_t* cell(int32_t r, int32_t c) const { return cell_tables[static_cast<std::size_t>(r * cols + c)]; }
    int32_t weight(int32_t index) const { return weights[static_cast<std::size_t>(index)]; }

    std::vector<const int32_t*> cell_tables;  // row-major, rows x cols
    std::vector<int16_t> cell_weights;        // each cell's weight index, row-major
    int32_t most_cells_of_a_weight = 0;
    std::vector<std::array<int32_t, 256>> product_tables;
    std::vector<int32_t> weights;
    int32_t max_sum;
    int32_t min_sum = 0;
    int32_t bias;
    int16_t shift;
    int16_t rows;
    int16_t cols;
    int16_t weight_count;
    int16_t row_half;
    int16_t col_half;
};

// The fixed preset blurs: 2 x 2 kernels have their origin in the top-left cell, 3 x 3 ones
// are centred.
class blur2D_mild_kernel : public kernel2D_base {
public:
    blur2D_mild_kernel();
};
class blur2D_medium_kernel : public kernel2D_base {
public:
    blur2D_medium_kernel();
};
class blur2D_extreme_kernel : public kernel2D_base {
public:
    blur2D_extreme_kernel();
};
class blur2D_int_mild_kernel : public kernel2D_base {
public:
    blur2D_int_mild_kernel();
};
class blur2D_int_medium_kernel : public kernel2D_base {
public:
    blur2D_int_medium_kernel();
};
class blur2D_int_extreme_kernel : public kernel2D_base {
public:
    blur2D_int_extreme_kernel();
};

// An n x n normalised Gaussian (n odd).
class gauss2D_kernel : public kernel2D_base {
public:
    gauss2D_kernel(int16_t n, double sigma);
};
// The n x n Gaussian folded onto the rows of one field: n - 2 floor(n / 4) rows.
class gauss2D_interlace_kernel : public kernel2D_base {
public:
    gauss2D_interlace_kernel(int16_t n, double sigma);
};
// `amount` times the identity minus a normalised Gaussian whose off-centre weights are scaled
// by `spread`; with amount 2 it computes 2 x pixel - blur.
class unsharp2D_kernel : public kernel2D_base {
public:
    unsharp2D_kernel(int16_t n, double sigma, double amount, double spread);
};
// The field form of the unsharp kernel; the spread is not applied to it.
class unsharp2D_interlace_kernel : public kernel2D_base {
public:
    unsharp2D_interlace_kernel(int16_t n, double sigma, double amount, double spread);
};
