#include "filters/intelecine_field_tool.h"

#include "base/trace.h"
#include "base/video_exception.h"
#include "filters/layer_rows.h"
#include "framework/space_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

void intelecine_field_tool::set_steps(int32_t rows, int32_t columns)
{
    row_step = rows;
    column_step = columns;
}

int8_t intelecine_field_tool::classify(const space_frame_info& info)
{
    int8_t type = -1;
    if (info.get_layer_count(true) == 3) {
        const auto& l = info.layers;
        if (l[0].h_sub == 1 && l[0].v_sub == 1 && l[1].h_sub == 1 && l[1].v_sub == 1 && l[2].h_sub == 1 &&
            l[2].v_sub == 1)
            type = 0;
        else if (l[0].h_sub == 1 && l[0].v_sub == 1 && l[1].h_sub == 2 && l[1].v_sub == 2 && l[2].h_sub == 2 &&
                 l[2].v_sub == 2)
            type = 1;
    }
    trace_printf("INTELECINE - frame TYPE is %d. ", type);
    return type;
}

void intelecine_field_tool::init_sqrt_table()
{
    if (sqrt_table)
        return;
    try {
        sqrt_table.reset(new int16_t[table_size]);
    } catch (const std::bad_alloc&) {
        throw video_exception(-108, -1, kx_string("intelecine_field_tool::init_sqrt_table: memory error"),
                              "intelecine_field_tool", 37);
    }
    for (int32_t i = 0; i < table_size; ++i)
        sqrt_table[i] = static_cast<int16_t>(std::sqrt(static_cast<long double>(i)));
}

int32_t intelecine_field_tool::compare(const space_frame& a, const space_frame& b, int16_t start, int16_t end) const
{
    return classify(a.get_info()) == 0 ? compare_full(a, b, start, end) : compare_subsampled(a, b, start, end);
}

int32_t intelecine_field_tool::compare_full(const space_frame& a, const space_frame& b, int16_t start, int16_t end) const
{
    return measure<false>(a, b, start, end);
}

int32_t intelecine_field_tool::compare_subsampled(const space_frame& a, const space_frame& b, int16_t start,
                                                  int16_t end) const
{
    return measure<true>(a, b, start, end);
}

// Each sampled pixel of A's top field adds its colour distance to the two vertically adjacent
// bottom-field pixels of B and takes off its distance to the nearest top-field pixels above
// and below it in A. Only picture rows are sampled: a last sampled row at the frame's height
// would reach past the two margin rows. The sum is kept in 64 bits and limited to the 32-bit
// range below the unset value.
template <bool subsampled>
int32_t intelecine_field_tool::measure(const space_frame& a, const space_frame& b, int16_t start, int16_t end) const
{
    const space_frame_info& info = a.get_info();
    // A layout with subsampled chroma is judged on its luma alone: chroma rows that cover two
    // picture rows (4:2:0, and 4:2:2 made from it) hold both fields at once, so a combed frame
    // compared with itself finds its chroma "fitting" and wins over the true pairing.
    const int32_t layers = subsampled ? 1 : std::min<int32_t>(info.get_layer_count(true), 3);
    const int32_t width = info.width;
    int32_t y = start == 0 ? row_step : start;
    if (start & 1)
        ++y;
    const int32_t bound = std::min<int32_t>((end & 1) ? end + 1 : end, info.height);
    const bool odd = (start & 1) != 0;
    const int32_t b1 = odd ? -2 : -1, b2 = odd ? 2 : 1, a1 = odd ? -1 : -2, a2 = odd ? 1 : 2;
    const int16_t* T = sqrt_table.get();
    int64_t total = 0;
    for (; y < bound; y += row_step) {
        const uint8_t* c[3];
        const uint8_t* rb1[3];
        const uint8_t* rb2[3];
        const uint8_t* ra1[3];
        const uint8_t* ra2[3];
        int32_t hs[3];
        int32_t skip[3];
        for (int32_t k = 0; k < layers; ++k) {
            const auto& l = info.layers[static_cast<size_t>(k)];
            const int32_t v = subsampled ? l.v_sub : 1;
            hs[k] = subsampled ? l.h_sub : 1;
            skip[k] = l.skip;
            c[k] = a.get_rows(k)[y / v];
            rb1[k] = b.get_rows(k)[(y + b1) / v];
            rb2[k] = b.get_rows(k)[(y + b2) / v];
            ra1[k] = a.get_rows(k)[(y + a1) / v];
            ra2[k] = a.get_rows(k)[(y + a2) / v];
        }
        for (int32_t x = 0; x < width; x += column_step) {
            int32_t sb1 = 0, sb2 = 0, sa1 = 0, sa2 = 0;
            for (int32_t k = 0; k < layers; ++k) {
                const int32_t i = (hs[k] == 1 ? x : hs[k] == 2 ? x >> 1 : x / hs[k]) * skip[k];
                const int32_t v = c[k][i];
                sb1 += (v - rb1[k][i]) * (v - rb1[k][i]);
                sb2 += (v - rb2[k][i]) * (v - rb2[k][i]);
                sa1 += (v - ra1[k][i]) * (v - ra1[k][i]);
                sa2 += (v - ra2[k][i]) * (v - ra2[k][i]);
            }
            total += T[sb1] + T[sb2] - T[sa1] - T[sa2];
        }
    }
    return static_cast<int32_t>(std::clamp<int64_t>(total, -(unset - 1), unset - 1));
}

void intelecine_field_tool::weave(space_frame& d, const space_frame& top, const space_frame& bottom, int16_t start,
                                  int16_t end) const
{
    const space_frame_info& info = d.get_info();
    for (int32_t k = 0; k < info.get_layer_count(false); ++k) {
        const layer_rows rows = layer_rows::of(info, k, start, end);
        const int32_t in_skip = top.get_info().layers[static_cast<size_t>(k)].skip;
        for (int32_t r = rows.first; r < rows.end; ++r) {
            const uint8_t* from = ((r & 1) ? bottom : top).get_rows(k)[r];
            layer_rows::copy(d.get_rows(k)[r], rows.skip, from, in_skip, rows.samples);
        }
    }
}
