/*
 * Turns preset, Gaussian and unsharp weights into 16.16 fixed point and expands each into a table
 * of its products with the 256 sample values. A computed kernel comes in two halves that must
 * agree: a grid maps each cell to a weight index, and a separate function lists the weights in the
 * same order. The derived constructors pass both as pointers into temporaries, which live until
 * the base constructor has copied them. The weight count they pass must equal the length of that
 * list.
 */
#include "filters/kernel2D_base.h"

#include <algorithm>
#include <cmath>
#include <numbers>

kernel2D_base::kernel2D_base(const int16_t* index_map, const int32_t* w, int16_t rows, int16_t cols, int16_t shift,
                             int16_t weight_count, int32_t bias)
    : weights(w, w + weight_count), max_sum(255 << shift), bias(bias), shift(shift), rows(rows), cols(cols),
      weight_count(weight_count), row_half(static_cast<int16_t>((rows - 1) / 2)),
      col_half(static_cast<int16_t>((cols - 1) / 2))
{
    // Sized before any cell pointer is taken, since cell_tables points into these arrays and a
    // later resize would move them.
    product_tables.resize(static_cast<size_t>(weight_count));
    for (size_t i = 0; i < product_tables.size(); ++i)
        for (int32_t v = 0; v < 256; ++v)
            product_tables[i][static_cast<size_t>(v)] = v * weights[i];
    cell_tables.resize(static_cast<size_t>(rows * cols));
    cell_weights.assign(index_map, index_map + rows * cols);
    std::vector<int32_t> cells_of(static_cast<size_t>(weight_count), 0);
    for (size_t k = 0; k < cell_tables.size(); ++k) {
        cell_tables[k] = product_tables[static_cast<size_t>(index_map[k])].data();
        // kernel2D_values_fit reads this count: up to 257 samples can be added in 16 bits, as 257
        // x 255 = 65535.
        most_cells_of_a_weight = std::max(most_cells_of_a_weight, ++cells_of[static_cast<size_t>(index_map[k])]);
    }
}

namespace {

constexpr int16_t map_2x2[] = {0, 1, 1, 2};
constexpr int16_t map_2x2_field[] = {0, 1, 2, 3};
constexpr int16_t map_3x3[] = {0, 1, 0, 1, 2, 1, 0, 1, 0};
constexpr int16_t map_3x3_field[] = {0, 1, 0, 2, 3, 2, 0, 1, 0};
// Each weight times the number of its cells adds up to about 65536, which is 1.0. Here 49152 + 2 x
// 6554 + 3277 = 65537, and the clamp to max_sum keeps a flat 255 at 255.
constexpr int32_t w_mild[] = {49152, 6554, 3277};
constexpr int32_t w_medium[] = {32768, 13107, 6554};
constexpr int32_t w_extreme[] = {4588, 9175, 10486};
constexpr int32_t w_int_mild[] = {52429, 8192, 3277, 1638};
constexpr int32_t w_int_medium[] = {39322, 16384, 6554, 3276};
constexpr int32_t w_int_extreme[] = {2294, 4588, 13762, 19660};

// sigma must not be 0, which would make the centre 0 / 0. The constant factor cancels when the
// callers normalise.
double gauss(double dx, double dy, double sigma)
{
    return std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma)) / (2.0 * std::numbers::pi * sigma * sigma);
}

int32_t to_fixed16(double v)
{
    // Positive values round to the nearest step; negative ones are cut towards zero after the half
    // is added, so -2.75 steps give -2.
    return static_cast<int32_t>(std::trunc(v * 65536.0 + 0.5));
}

// A square kernel's weights, one per octant-symmetric class of cells; the pair (i, k) of the
// t-th class, enumerated i = 0 ... h, k = i ... h, lies at rows and columns i and k from the
// edges. Index T - 1 is the centre.
struct square_grid {
    std::vector<int16_t> map;
    std::vector<int32_t> weights;

    explicit square_grid(int16_t n) : map(static_cast<size_t>(n * n), 0)
    {
        const int32_t h = n / 2;
        int16_t count = 0;
        auto set = [&](int32_t r, int32_t c) { map[static_cast<size_t>(r * n + c)] = count; };
        // Up to eight mirrored cells share a class; on the diagonals and middle lines some of the
        // writes coincide. For n = 5 the top row reads 0 1 2 1 0 and the centre is class 5.
        for (int32_t i = 0; i <= h; ++i)
            for (int32_t k = i; k <= h; ++k) {
                const int32_t c = n - 1 - k;
                const int32_t d = n - 1 - i;
                set(i, k), set(k, i), set(i, c), set(c, i), set(k, d), set(d, k), set(c, d), set(d, c);
                ++count;
            }
    }
};

// The field form's cells: blocks of H = n / 2 + 1 weights from the centre row outwards, each
// block's weights from the outermost column to the centre column.
struct field_grid {
    int16_t rows;
    std::vector<int16_t> map;
    std::vector<double> acc;
    double sum = 0.0;

    field_grid(int16_t n, double sigma, bool negate)
        : rows(static_cast<int16_t>(n - 2 * (n / 4))), map(static_cast<size_t>(rows * n), 0)
    {
        const int32_t r = n / 2;
        const int32_t h = r + 1;
        acc.assign(static_cast<size_t>(h * ((n + 5) / 4)), 0.0);
        int16_t count = 0;
        // Row q and its mirror share a block, and counting starts at the centre row because acc is
        // indexed in that order.
        for (int32_t q = rows / 2; q >= 0; --q) {
            for (int32_t i = 0; i <= r; ++i) {
                for (int32_t row : {q, rows - 1 - q})
                    for (int32_t col : {i, n - 1 - i})
                        map[static_cast<size_t>(row * n + col)] = count;
                ++count;
            }
        }
        auto add = [&](int32_t index, double v) {
            if (index >= 0 && index < static_cast<int32_t>(acc.size()))
                acc[static_cast<size_t>(index)] += v;
        };
        for (int32_t dy = 0; dy <= r; ++dy)
            for (int32_t i = 0; i <= r; ++i) {
                double g = gauss(r - i, dy, sigma);
                if (negate)
                    g = -g;
                if (dy % 2 == 0) {
                    add(dy / 2 * h + i, g);
                    sum += g * (dy == 0 && i == r ? 1 : dy == 0 || i == r ? 2 : 4);
                    continue;
                }
                sum += g * (i == r ? 2 : 4);
                // An odd dy lies on a line of the other field, so its weight is split between the
                // field rows on either side. The centre row receives a half from dy = 1 and
                // another from dy = -1, hence the whole g, and the cells still add up to sum.
                const int32_t b = (dy - 1) / 2;
                add((b + 1) * h + i, g / 2);
                add(b * h + i, dy == 1 ? g : g / 2);
            }
    }
};

}  // namespace

blur2D_mild_kernel::blur2D_mild_kernel() : kernel2D_base(map_2x2, w_mild, 2, 2, 16, 3, 0) {}
blur2D_medium_kernel::blur2D_medium_kernel() : kernel2D_base(map_2x2, w_medium, 2, 2, 16, 3, 0) {}
blur2D_extreme_kernel::blur2D_extreme_kernel() : kernel2D_base(map_3x3, w_extreme, 3, 3, 16, 3, 0) {}
blur2D_int_mild_kernel::blur2D_int_mild_kernel() : kernel2D_base(map_2x2_field, w_int_mild, 2, 2, 16, 4, 0) {}
blur2D_int_medium_kernel::blur2D_int_medium_kernel() : kernel2D_base(map_2x2_field, w_int_medium, 2, 2, 16, 4, 0) {}
blur2D_int_extreme_kernel::blur2D_int_extreme_kernel() : kernel2D_base(map_3x3_field, w_int_extreme, 3, 3, 16, 4, 0)
{
}

namespace {

square_grid gauss_square(int16_t n, double sigma)
{
    square_grid k(n);
    const int32_t h = n / 2;
    std::vector<double> g;
    double sum = 0.0;
    for (int32_t i = 0; i <= h; ++i)
        for (int32_t j = i; j <= h; ++j) {
            const double v = gauss(h - j, h - i, sigma);
            g.push_back(v);
            // Counts the cells of each class, so that sum covers the whole kernel: for n = 5, 4 +
            // 8 + 4 + 4 + 4 + 1 = 25.
            sum += v * (i == h ? 1 : j == i || j == h ? 4 : 8);
        }
    for (double v : g)
        k.weights.push_back(to_fixed16(v / sum));
    return k;
}

square_grid unsharp_square(int16_t n, double sigma, double amount, double spread)
{
    square_grid k(n);
    const int32_t h = n / 2;
    const double centre = n * 0.5;
    std::vector<double> w;
    double sum = 0.0;
    for (int32_t i = 0; i <= h; ++i)
        for (int32_t j = i; j <= h; ++j) {
            double v = -gauss(centre - j, centre - i, sigma);
            if (i != h) {
                v *= spread;
                sum += v * (j == i || j == h ? 4 : 8);
            } else {
                sum += v;
            }
            w.push_back(v);
        }
    // sum is negative here and the last class is the centre. The weights therefore add up to
    // amount - 1, so an amount of 2 keeps flat areas unchanged, up to rounding.
    w.back() += amount * -sum;
    for (double v : w)
        k.weights.push_back(to_fixed16(v / -sum));
    return k;
}

std::vector<int32_t> field_weights(const field_grid& f, bool unsharp, double amount, int16_t n)
{
    std::vector<double> acc = f.acc;
    double divisor = f.sum;
    if (unsharp) {
        // Index n / 2 is the centre cell, the last weight of the first block. f must be built with
        // negate, so that -f.sum is a positive divisor.
        acc[static_cast<size_t>(n / 2)] += amount * -f.sum;
        divisor = -f.sum;
    }
    std::vector<int32_t> out;
    for (double v : acc)
        out.push_back(to_fixed16(v / divisor));
    return out;
}

}  // namespace

gauss2D_kernel::gauss2D_kernel(int16_t n, double sigma)
    : kernel2D_base(square_grid(n).map.data(), gauss_square(n, sigma).weights.data(), n, n, 16,
                    static_cast<int16_t>((n / 2 + 1) * (n / 2 + 2) / 2), 0)
{
}

// For n = 5 this makes 3 rows of 5 cells, sharing 3 x 2 = 6 weights.
gauss2D_interlace_kernel::gauss2D_interlace_kernel(int16_t n, double sigma)
    : kernel2D_base(field_grid(n, sigma, false).map.data(), field_weights(field_grid(n, sigma, false), false, 0.0, n).data(),
                    static_cast<int16_t>(n - 2 * (n / 4)), n, 16, static_cast<int16_t>((n / 2 + 1) * ((n + 5) / 4)), 0)
{
}

unsharp2D_kernel::unsharp2D_kernel(int16_t n, double sigma, double amount, double spread)
    : kernel2D_base(square_grid(n).map.data(), unsharp_square(n, sigma, amount, spread).weights.data(), n, n, 16,
                    static_cast<int16_t>((n / 2 + 1) * (n / 2 + 2) / 2), 0)
{
}

unsharp2D_interlace_kernel::unsharp2D_interlace_kernel(int16_t n, double sigma, double amount, double /*spread*/)
    : kernel2D_base(field_grid(n, sigma, true).map.data(), field_weights(field_grid(n, sigma, true), true, amount, n).data(),
                    static_cast<int16_t>(n - 2 * (n / 4)), n, 16, static_cast<int16_t>((n / 2 + 1) * ((n + 5) / 4)), 0)
{
}
