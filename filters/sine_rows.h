// Vector row loops of the windowed-sinc resampler (AVX2, chosen at run time). They compute
// exactly the integer sums of the scalar loops (16.16 weights times bytes, summed in 32 bits,
// then shifted and clamped to a byte), so a picture is the same byte for byte on either path.
#pragma once

#include <cstdint>
#include <vector>

// One output sample's kernel as the row plan reads it.
struct sine_rows_span {
    const int32_t* weights;
    int32_t taps;
    int32_t first;
};

// A row pass laid out for the vector loop. Kernels that fit: outputs in groups of eight, each
// half of a group reading one 16-byte window of the source row; per group and tap, the byte
// each output picks from its window and the weight it multiplies (`taps` > 0). Wider kernels
// (strong reductions): each output reads `blocks` runs of eight samples from its own start,
// its weights padded with zeros (`blocks` > 0). Neither: the layer keeps the scalar loop.
struct sine_rows_plan {
    int32_t taps = 0;
    std::vector<int32_t> groups;   // per group: first output, window starts of both halves
    std::vector<int32_t> weights;  // per group and tap: eight weights
    std::vector<uint8_t> picks;    // per group and tap: 32 byte-select entries
    int32_t blocks = 0;
    std::vector<int32_t> starts;   // per output: the first sample of its blocks
    std::vector<int32_t> padded;   // per output: blocks x 8 weights
};

// True when the plan takes the vector loop.
inline bool sine_rows_planned(const sine_rows_plan& plan)
{
    return plan.taps > 0 || plan.blocks > 0;
}

// True when the processor runs the vector loops.
bool sine_rows_available();

// Lays out `spans` (one per output) over a source row of `length` samples; leaves the plan
// empty when there are fewer than eight outputs or the row is too short for the loads.
void sine_rows_make_plan(sine_rows_plan& plan, const std::vector<sine_rows_span>& spans, int32_t length);

// One output row of planar samples from the plan.
void sine_rows_horizontal(uint8_t* out, const uint8_t* row, const sine_rows_plan& plan);

// One output row: the sum over m < taps of weights[m] x rows[first + m x step], `columns`
// planar samples; false (nothing written) when the row is too short for the vector loop.
bool sine_rows_vertical(uint8_t* out, uint8_t* const* rows, int32_t first, int32_t step, const int32_t* weights,
                        int32_t taps, int32_t columns);
