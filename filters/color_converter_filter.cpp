/*
 * Converts frames between RGB and YUV layouts by table lookup: an output sample is a bias plus one
 * table entry per input channel, clamped and shifted right by 10. init picks the routine and
 * matrix for the type pair, fills the tables and mirrors them for the row loops; do_task then
 * hands a strip of rows to the routine. The routines share one walk, which moves to whole-row
 * loops when the layers are all planar. do_task needs an init that finished for a pair that is not
 * bypassed. A strip writes only its own destination rows, but may read source rows past its end to
 * complete a chroma block.
 */
#include "filters/color_converter_filter.h"

#include "base/video_exception.h"
#include "framework/frame_format.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"
#include "platform/toolbox/tb_types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t t_rgb = tb_fourcc("RGB ");
constexpr uint32_t t_rgba = tb_fourcc("RGBA");
constexpr uint32_t t_y11 = tb_fourcc("Y11 ");
constexpr uint32_t t_y11a = tb_fourcc("Y11A");
constexpr uint32_t t_y21 = tb_fourcc("Y21 ");
constexpr uint32_t t_y22 = tb_fourcc("Y22 ");
constexpr uint32_t t_y41 = tb_fourcc("Y41 ");
constexpr uint32_t t_yuvu = tb_fourcc("YUVU");
constexpr uint32_t t_end = tb_fourcc("END ");
// Categories use the same codes as some types but are a separate set: types select a routine in
// conversion_table, categories select a matrix in matrix_table.
constexpr uint32_t cat_rgb = tb_fourcc("RGB ");
constexpr uint32_t cat_yuv = tb_fourcc("YUV ");
constexpr uint32_t cat_yuvu = tb_fourcc("YUVU");

using matrix = color_converter_filter::conversion_matrix;

// Fields are the weights by output row and input column, the offsets added per output channel,
// then the signed_input and signed_output flags.
const matrix matrix_identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, 0, 0};
// The chroma weights of a row sum to zero, so a grey input lands on the offset 128, the middle of
// the byte range.
const matrix matrix_rgb_to_yuv = {
    {{0.299, 0.587, 0.114}, {-0.169, -0.331, 0.5}, {0.5, -0.419, -0.081}}, {0, 128, 128}, 0, 0};
const matrix matrix_rgb_to_yuvu = {
    {{0.299, 0.587, 0.114}, {-0.169, -0.331, 0.5}, {0.5, -0.419, -0.081}}, {0, 0, 0}, 0, 1};
// The offsets take the 128 centre out of both chroma inputs in advance: 128 x 1.402 = 179.456, 128
// x (0.345 + 0.715) = 135.68 and 128 x 1.776 = 227.328. A changed weight needs its offset
// recomputed.
const matrix matrix_yuv_to_rgb = {
    {{1, 0, 1.402}, {1, -0.345, -0.715}, {1, 1.776, 0}}, {-179.456, 135.68, -227.328}, 0, 0};
// Same weights as matrix_yuv_to_rgb, but without offsets, since signed_input makes fill_tables
// read the chroma bytes as already centred on zero.
const matrix matrix_yuvu_to_rgb = {{{1, 0, 1.402}, {1, -0.345, -0.715}, {1, 1.776, 0}}, {0, 0, 0}, 1, 0};
const matrix matrix_yuv_to_yuvu = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, -128, -128}, 0, 1};

struct matrix_row {
    uint32_t from;
    uint32_t to;
    const matrix* record;
};

// Holds only pairs of different categories; find_matrix answers equal ones with the identity. A
// pair without a row, such as YUVU to YUV, gets null and is refused by init.
const matrix_row matrix_table[] = {
    {cat_rgb, cat_yuv, &matrix_rgb_to_yuv},   {cat_rgb, cat_yuvu, &matrix_rgb_to_yuvu},
    {cat_yuv, cat_rgb, &matrix_yuv_to_rgb},   {cat_yuvu, cat_rgb, &matrix_yuvu_to_rgb},
    {cat_yuv, cat_yuvu, &matrix_yuv_to_yuvu},
};

// Turns a subsampling factor into a shift that never exceeds 2: 4 and more give 2, 2 and 3 give 1,
// anything lower gives 0. Blocks are therefore at most 4 x 4 pixels, which the fixed row array in
// convert_same_values relies on.
int32_t shift_of(int32_t factor)
{
    return factor >= 4 ? 2 : factor >= 2 ? 1 : 0;
}

// Where a layer's samples are: row and column shifts (subsampling is 1, 2 or 4) and the step
// between samples.
struct layer_access {
    uint8_t** rows;
    int32_t row_shift;
    int32_t column_shift;
    int32_t skip;

    // Takes picture coordinates, not layer ones. With both shifts 1 and skip 1, at(5, 7) is
    // rows[2][3], the sample shared by rows 4 and 5 and columns 6 and 7.
    uint8_t& at(int32_t y, int32_t x) const { return rows[y >> row_shift][(x >> column_shift) * skip]; }
};

// The result borrows the frame's row pointers, so it must not outlive the frame's rows.
layer_access access(space_frame& frame, int32_t layer)
{
    const auto& info = frame.get_info().layers[static_cast<size_t>(layer)];
    return {frame.get_rows(layer), shift_of(info.v_sub), shift_of(info.h_sub), info.skip};
}

// Planar rows at full width: the input channels of one picture row, and the sums of the
// converted chroma of one output row of blocks. Kept per strip, so strips share nothing.
struct planar_scratch {
    // One buffer per input channel, because the three widened rows are in use at the same time.
    std::vector<uint8_t> spread[3];
    std::vector<int16_t> offset[3];
    std::vector<int32_t> sum[2];
    std::vector<int32_t> values;
};

// A layer's samples of picture row `y` for columns [0, width): the row itself when the layer
// is not subsampled across, otherwise each sample repeated over the columns it covers.
const uint8_t* full_row(const layer_access& a, int32_t y, int32_t width, std::vector<uint8_t>& spread)
{
    // The result may point into `spread`, so it holds only until the next call with the same
    // buffer. An unsubsampled row is returned without a copy, and then a width beyond the picture
    // reads the source's own padding.
    const uint8_t* row = a.rows[y >> a.row_shift];
    if (a.column_shift == 0)
        return row;
    spread.resize(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x)
        spread[static_cast<size_t>(x)] = row[x >> a.column_shift];
    return spread.data();
}

// Adds a chroma channel's converted values of a run of pixels into the sums of their blocks
// of `1 << block_shift` pixels; `values` is scratch of the run's length.
void add_run(const color_converter_filter& f, int32_t channel, const uint8_t* c0, const uint8_t* c1,
             const uint8_t* c2, int32_t* sums, int32_t blocks, int32_t block_shift, int32_t* values)
{
    // Sums are added to, not cleared, so the caller zeroes them once per output row and calls this
    // for each picture row of the block. The input rows must hold blocks x bh samples.
    const int32_t bh = 1 << block_shift;
    color_rows_values(values, c0, c1, c2, f.row_channels[channel], blocks * bh, f.vector_rows);
    // The pairwise case is a shortcut for blocks two pixels wide; the loop below gives the same
    // sums for any width, including 1.
    if (bh == 2) {
        for (int32_t b = 0; b < blocks; ++b)
            sums[b] += values[2 * b] + values[2 * b + 1];
        return;
    }
    for (int32_t b = 0; b < blocks; ++b)
        for (int32_t x = b * bh; x < (b + 1) * bh; ++x)
            sums[b] += values[x];
}

// True when every output channel is the first input channel plus a term of the other two
// (weight 1 on the first channel, byte output): then a channel is the byte sum of the first
// input channel and an offset that changes only with the chroma samples.
bool offsets_suffice(const color_converter_filter& f)
{
    // Tests the finished tables instead of the matrix, so limits changed after fill_tables count
    // too. YUV to RGB passes with its weight of 1 on luma; RGB to YUV fails at v = 1, where the
    // table holds 306 and not 1024.
    for (int32_t o = 0; o < 3; ++o) {
        if (f.channel_low[o] != 0 || f.channel_high[o] != 255 * 1024)
            return false;
        for (int32_t v = 0; v < 256; ++v)
            if (f.term_table[o][0][v] != v * 1024)
                return false;
    }
    return true;
}

// out = clamp(a + b, 0, 255) along a row, sixteen samples at a time where SSE2 is there.
void saturated_add(uint8_t* out, const uint8_t* a, const int16_t* b, int32_t width)
{
    int32_t x = 0;
#if defined(__SSE2__)
    // The 16-bit add wraps, so a sample plus its offset has to fit in int16_t; the clamping
    // happens in _mm_packus_epi16, which turns 278 into 255 and -20 into 0.
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= width; x += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(bytes, zero),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)));
        const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(bytes, zero),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x + 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
#endif
    // Finishes the columns left after the last full group of sixteen, or the whole row without
    // SSE2: at width 40 the vector loop does 32 and this one 8.
    for (; x < width; ++x) {
        const int32_t sum = a[x] + b[x];
        out[x] = static_cast<uint8_t>(std::min(std::max(sum, 0), 255));
    }
}

// An output channel's offset (bias and chroma terms, shifted) for each chroma sample, repeated
// over the `1 << shift` columns the sample covers.
void chroma_offsets(const color_converter_filter& f, int32_t channel, const uint8_t* u, const uint8_t* v, int16_t* d,
                    int32_t samples, int32_t shift)
{
    // The first input's table is left out because luma is added per pixel later. For red from YUV
    // the bias is -183250: v = 128 adds 183763, leaving 513 >> 10 = 0, so neutral chroma changes
    // nothing, while v = 255 adds 366090 and gives 178.
    const int32_t* t1 = f.term_table[channel][1];
    const int32_t* t2 = f.term_table[channel][2];
    const int32_t bias = f.channel_bias[channel];
    if (shift == 1) {
        for (int32_t c = 0; c < samples; ++c)
            d[2 * c] = d[2 * c + 1] = static_cast<int16_t>((bias + t1[u[c]] + t2[v[c]]) >> 10);
        return;
    }
    for (int32_t c = 0; c < samples; ++c) {
        const auto value = static_cast<int16_t>((bias + t1[u[c]] + t2[v[c]]) >> 10);
        for (int32_t k = 0; k < (1 << shift); ++k)
            d[(c << shift) + k] = value;
    }
}

// Rows of planar YUV to unsubsampled planar output where every channel is luma plus a chroma
// offset: the offset once per chroma sample, then a saturating add per pixel. Equal to the
// per-pixel sum: (1024 x Y + c) >> 10 is Y + (c >> 10), and clamping to [0, 255 x 1024]
// before the shift is clamping to [0, 255] after it.
void convert_offset_rows(const color_converter_filter& f, const layer_access* in, const layer_access* out,
                         int32_t width, int32_t first, int32_t end, planar_scratch& s)
{
    // One shift serves both chroma layers; convert_planar takes this path only when their shifts
    // agree.
    const int32_t shift = in[1].column_shift;
    // Rounds up so that a partly covered last sample is included: width 5 with shift 1 gives (4 >>
    // 1) + 1 = 3 samples and 6 offsets, enough for the 5 columns added below.
    const int32_t samples = ((width - 1) >> shift) + 1;
    for (auto& o : s.offset)
        o.resize(static_cast<size_t>(samples) << shift);
    // Null matches no row, so the first row of the strip computes its offsets even when it starts
    // in the middle of a chroma block. The scratch buffers hold nothing useful before that.
    const uint8_t* last_u = nullptr;
    const uint8_t* last_v = nullptr;
    for (int32_t y = first; y < end; ++y) {
        const uint8_t* luma = in[0].rows[y];
        const uint8_t* u = in[1].rows[y >> in[1].row_shift];
        const uint8_t* v = in[2].rows[y >> in[2].row_shift];
        // Rows that share their chroma rows share the offsets.
        if (u != last_u || v != last_v)
            for (int32_t o = 0; o < 3; ++o)
                chroma_offsets(f, o, u, v, s.offset[o].data(), samples, shift);
        last_u = u;
        last_v = v;
        for (int32_t o = 0; o < 3; ++o) {
            const int16_t* d = s.offset[o].data();
            saturated_add(out[o].rows[y], luma, d, width);
        }
    }
}

// One output chroma row of blocks of `bh` x `bv` pixels from the input chroma rows that
// cover the block's picture rows: the truncating mean of the input sample under each pixel.
void mean_chroma_row(uint8_t* out, const uint8_t* const* rows, int32_t bv, int32_t bh, int32_t in_shift,
                     int32_t mean_shift, int32_t blocks)
{
    // mean_shift is the base-2 logarithm of bh x bv, so the shift divides by the pixels in a
    // block. Going from halved columns to halved columns and rows, samples 10 and 13 give (23 <<
    // 1) >> 2 = 11, the same as summing all four pixels. A bv of 4 falls through to the general
    // loop.
    if (bh == (1 << in_shift)) {
        // Each block lies under one input sample per row: bh times the column sum.
        const int32_t scale_shift = in_shift;
        if (bv == 1) {
            for (int32_t b = 0; b < blocks; ++b)
                out[b] = static_cast<uint8_t>((int32_t(rows[0][b]) << scale_shift) >> mean_shift);
            return;
        }
        if (bv == 2) {
            for (int32_t b = 0; b < blocks; ++b)
                out[b] = static_cast<uint8_t>(((int32_t(rows[0][b]) + rows[1][b]) << scale_shift) >> mean_shift);
            return;
        }
    }
    for (int32_t b = 0; b < blocks; ++b) {
        int32_t sum = 0;
        // Shifting the pixel column by in_shift counts an input sample once for each pixel it
        // covers, so this works whether the input chroma is finer or coarser than the output.
        for (int32_t dy = 0; dy < bv; ++dy)
            for (int32_t dx = 0; dx < bh; ++dx)
                sum += rows[dy][(b * bh + dx) >> in_shift];
        out[b] = static_cast<uint8_t>(sum >> mean_shift);
    }
}

// Planar YUV to planar YUV of another subsampling: luma rows copied, chroma as block means of
// the input samples (the bytes the walk gives with the identity conversion).
void convert_same_values(const layer_access* in, const layer_access* out, int32_t width, int32_t first, int32_t end)
{
    const int32_t bh = 1 << out[1].column_shift;
    const int32_t bv = 1 << out[1].row_shift;
    const int32_t mean_shift = out[1].column_shift + out[1].row_shift;
    const int32_t blocks = (width + bh - 1) / bh;
    // Four entries cover the tallest block, since shift_of returns at most 2.
    const uint8_t* rows[2][4];
    for (int32_t y = first; y < end; ++y) {
        std::memcpy(out[0].rows[y >> out[0].row_shift], in[0].rows[y], static_cast<size_t>(width));
        // Chroma is written only on a block's first row. A strip that starts inside a block leaves
        // that chroma row to the strip before it.
        if (y % bv != 0)
            continue;
        for (int32_t c = 1; c < 3; ++c) {
            // These rows may lie past `end`, in the next strip's part of the source; they are only
            // read. With vertically subsampled input, several entries point to the same row.
            for (int32_t dy = 0; dy < bv; ++dy)
                rows[c - 1][dy] = in[c].rows[(y + dy) >> in[c].row_shift];
            mean_chroma_row(out[c].rows[y >> out[c].row_shift], rows[c - 1], bv, bh, in[c].column_shift, mean_shift,
                            blocks);
        }
    }
}

// The walk of convert_walk for frames whose layers are all planar: whole rows at a time.
void convert_planar(color_converter_filter& f, const layer_access* in, const layer_access* out, int32_t width,
                    int32_t first, int32_t end)
{
    planar_scratch s;
    // The paths go from the narrowest condition to the general one. Plain copying needs full-size
    // luma on both sides, because whole rows are copied, and equal output chroma shifts, because
    // one block size serves both channels.
    if (in[0].row_shift == 0 && in[0].column_shift == 0 && out[0].row_shift == 0 && out[0].column_shift == 0 &&
        out[1].row_shift == out[2].row_shift && out[1].column_shift == out[2].column_shift && f.keeps_samples) {
        convert_same_values(in, out, width, first, end);
        return;
    }
    const bool unsubsampled = out[0].row_shift == 0 && out[0].column_shift == 0 && out[1].row_shift == 0 &&
                              out[1].column_shift == 0 && out[2].row_shift == 0 && out[2].column_shift == 0;
    if (unsubsampled && in[0].row_shift == 0 && in[0].column_shift == 0 && in[1].row_shift == in[2].row_shift &&
        in[1].column_shift == in[2].column_shift && offsets_suffice(f)) {
        convert_offset_rows(f, in, out, width, first, end, s);
        return;
    }
    const int32_t bh = 1 << out[1].column_shift;
    const int32_t bv = 1 << out[1].row_shift;
    const int32_t mean_shift = out[1].column_shift + out[1].row_shift;
    // Blocks are whole: the last one reads past the width into the padded source.
    const int32_t span = (width + bh - 1) / bh * bh;
    const int32_t blocks = span / bh;
    s.sum[0].resize(static_cast<size_t>(blocks));
    s.sum[1].resize(static_cast<size_t>(blocks));
    s.values.resize(static_cast<size_t>(span));
    for (int32_t y = first; y < end; ++y) {
        const uint8_t* c0 = full_row(in[0], y, span, s.spread[0]);
        const uint8_t* c1 = full_row(in[1], y, span, s.spread[1]);
        const uint8_t* c2 = full_row(in[2], y, span, s.spread[2]);
        // Converts `width` samples and not `span`, so nothing is written past the picture's
        // columns.
        color_rows_bytes(out[0].rows[y >> out[0].row_shift], c0, c1, c2, f.row_channels[0], width, f.vector_rows);
        if (y % bv != 0)
            continue;
        uint8_t* o1 = out[1].rows[y >> out[1].row_shift];
        uint8_t* o2 = out[2].rows[y >> out[2].row_shift];
        // With one pixel per block there is nothing to average, so chroma is converted straight
        // into the output row and the sums are skipped.
        if (mean_shift == 0) {
            color_rows_bytes(o1, c0, c1, c2, f.row_channels[1], width, f.vector_rows);
            color_rows_bytes(o2, c0, c1, c2, f.row_channels[2], width, f.vector_rows);
            continue;
        }
        std::fill(s.sum[0].begin(), s.sum[0].end(), 0);
        std::fill(s.sum[1].begin(), s.sum[1].end(), 0);
        for (int32_t dy = 0; dy < bv; ++dy) {
            // The rows for dy = 0 were already fetched for luma. Later ones overwrite the spread
            // buffers, which is harmless because the next y fetches its rows again.
            if (dy > 0) {
                c0 = full_row(in[0], y + dy, span, s.spread[0]);
                c1 = full_row(in[1], y + dy, span, s.spread[1]);
                c2 = full_row(in[2], y + dy, span, s.spread[2]);
            }
            add_run(f, 1, c0, c1, c2, s.sum[0].data(), blocks, out[1].column_shift, s.values.data());
            add_run(f, 2, c0, c1, c2, s.sum[1].data(), blocks, out[1].column_shift, s.values.data());
        }
        for (int32_t b = 0; b < blocks; ++b) {
            o1[b] = static_cast<uint8_t>(s.sum[0][static_cast<size_t>(b)] >> mean_shift);
            o2[b] = static_cast<uint8_t>(s.sum[1][static_cast<size_t>(b)] >> mean_shift);
        }
    }
}

// The walk every routine shares: each destination pixel takes its input channels from the
// source samples that cover it (chroma co-sited with its block's first pixel, no
// interpolation); luma is converted per pixel, and a subsampled chroma sample is the
// truncating mean of the converted values of its block (computed by the strip that holds the
// block's first row, so any cut into strips gives the same picture).
void convert_walk(color_converter_filter& f, space_frame& src, space_frame& dst, int32_t first, int32_t end)
{
    const layer_access in[3] = {access(src, 0), access(src, 1), access(src, 2)};
    const layer_access out[3] = {access(dst, 0), access(dst, 1), access(dst, 2)};
    // The destination size drives the walk, so the source has to be readable over the padded area
    // too.
    const int32_t width = dst.get_info().width;
    // The block size comes from layer 1 alone and is used for layer 2 as well, so both output
    // chroma layers need the same subsampling.
    const int32_t bh = 1 << out[1].column_shift;
    const int32_t bv = 1 << out[1].row_shift;
    const int32_t mean_shift = out[1].column_shift + out[1].row_shift;
    // A step other than 1 in any of the six layers means interleaved samples, which the row loops
    // cannot index.
    if (f.planar_rows && in[0].skip == 1 && in[1].skip == 1 && in[2].skip == 1 && out[0].skip == 1 &&
        out[1].skip == 1 && out[2].skip == 1) {
        convert_planar(f, in, out, width, first, end);
        return;
    }
    for (int32_t y = first; y < end; ++y) {
        const uint8_t* r0 = in[0].rows[y >> in[0].row_shift];
        uint8_t* o0 = out[0].rows[y >> out[0].row_shift];
        for (int32_t x = 0; x < width; ++x)
            o0[x * out[0].skip] = static_cast<uint8_t>(
                f.convert(0, r0[x * in[0].skip], in[1].at(y, x), in[2].at(y, x)));
        if (y % bv != 0)
            continue;
        for (int32_t x = 0; x < width; x += bh) {
            int32_t u = 0;
            int32_t v = 0;
            for (int32_t dy = 0; dy < bv; ++dy)
                for (int32_t dx = 0; dx < bh; ++dx) {
                    uint8_t c0 = in[0].at(y + dy, x + dx);
                    uint8_t c1 = in[1].at(y + dy, x + dx);
                    uint8_t c2 = in[2].at(y + dy, x + dx);
                    // Values are converted first and averaged afterwards, so clamping acts on each
                    // pixel. Averaging the inputs first could give other bytes.
                    u += f.convert(1, c0, c1, c2);
                    v += f.convert(2, c0, c1, c2);
                }
            // For signed chroma the mean can be negative; the cast keeps its two's-complement
            // byte, so -5 is stored as 251.
            out[1].at(y, x) = static_cast<uint8_t>(u >> mean_shift);
            out[2].at(y, x) = static_cast<uint8_t>(v >> mean_shift);
        }
    }
}

// Every routine made here has the same body. What sets one conversion apart is the tables built by
// init and the layer shifts and steps read from the frames, not the routine's name.
#define CONVERTER(name)                                                                                   \
    void name(color_converter_filter& f, space_frame& src, space_frame& dst, int32_t first, int32_t end) \
    {                                                                                                     \
        convert_walk(f, src, dst, first, end);                                                            \
    }

CONVERTER(convert_rgb_yuv11)
CONVERTER(convert_rgb_yuv21)
CONVERTER(convert_rgb_yuv22)
CONVERTER(convert_rgb_yuv41)
CONVERTER(convert_to_yuvu)
CONVERTER(convert_yuv11_yuv21)
CONVERTER(convert_yuv11_yuv22)
CONVERTER(convert_yuv11_yuv41)
CONVERTER(convert_yuv21_rgb)
CONVERTER(convert_yuv21_yuv11)
CONVERTER(convert_yuv21_yuv22)
CONVERTER(convert_yuv21_yuv41)
CONVERTER(convert_yuv21_yuvu)
CONVERTER(convert_yuv22_rgb)
CONVERTER(convert_yuv22_yuv11)
CONVERTER(convert_yuv22_yuv21)
CONVERTER(convert_yuv22_yuv41)
CONVERTER(convert_yuv22_yuvu)
CONVERTER(convert_yuv41_rgb)
CONVERTER(convert_yuv41_yuv11)
CONVERTER(convert_yuv41_yuv21)
CONVERTER(convert_yuv41_yuv22)
CONVERTER(convert_yuv41_yuvu)
CONVERTER(convert_yuvu_rgb)

struct conversion_row {
    uint32_t in;
    uint32_t out;
    color_converter_filter::routine convert;
};

// Searched from the top until a null routine, so new rows go before the last one. Pairs that
// passes_through accepts need no row, since init returns before the search. Y11 to RGB can share
// the routine named for the opposite direction because direction lies in the matrix.
const conversion_row conversion_table[] = {
    {t_rgb, t_y11, convert_rgb_yuv11},     {t_rgb, t_y11a, convert_rgb_yuv11},    {t_rgba, t_y11, convert_rgb_yuv11},
    {t_rgba, t_y11a, convert_rgb_yuv11},   {t_y11, t_rgb, convert_rgb_yuv11},     {t_y11, t_rgba, convert_rgb_yuv11},
    {t_y11a, t_rgb, convert_rgb_yuv11},    {t_y11a, t_rgba, convert_rgb_yuv11},   {t_rgb, t_y21, convert_rgb_yuv21},
    {t_rgba, t_y21, convert_rgb_yuv21},    {t_rgb, t_y22, convert_rgb_yuv22},     {t_rgba, t_y22, convert_rgb_yuv22},
    {t_rgb, t_y41, convert_rgb_yuv41},     {t_rgba, t_y41, convert_rgb_yuv41},    {t_rgb, t_yuvu, convert_to_yuvu},
    {t_rgba, t_yuvu, convert_to_yuvu},     {t_y11, t_yuvu, convert_to_yuvu},      {t_y11a, t_yuvu, convert_to_yuvu},
    {t_y11, t_y21, convert_yuv11_yuv21},   {t_y11a, t_y21, convert_yuv11_yuv21},  {t_y11, t_y22, convert_yuv11_yuv22},
    {t_y11a, t_y22, convert_yuv11_yuv22},  {t_y11, t_y41, convert_yuv11_yuv41},   {t_y11a, t_y41, convert_yuv11_yuv41},
    {t_y21, t_rgb, convert_yuv21_rgb},     {t_y21, t_rgba, convert_yuv21_rgb},    {t_y21, t_y11, convert_yuv21_yuv11},
    {t_y21, t_y11a, convert_yuv21_yuv11},  {t_y21, t_y22, convert_yuv21_yuv22},   {t_y21, t_y41, convert_yuv21_yuv41},
    {t_y21, t_yuvu, convert_yuv21_yuvu},   {t_y22, t_rgb, convert_yuv22_rgb},     {t_y22, t_rgba, convert_yuv22_rgb},
    {t_y22, t_y11, convert_yuv22_yuv11},   {t_y22, t_y11a, convert_yuv22_yuv11},  {t_y22, t_y21, convert_yuv22_yuv21},
    {t_y22, t_y41, convert_yuv22_yuv41},   {t_y22, t_yuvu, convert_yuv22_yuvu},   {t_y41, t_rgb, convert_yuv41_rgb},
    {t_y41, t_rgba, convert_yuv41_rgb},    {t_y41, t_y11, convert_yuv41_yuv11},   {t_y41, t_y11a, convert_yuv41_yuv11},
    {t_y41, t_y21, convert_yuv41_yuv21},   {t_y41, t_y22, convert_yuv41_yuv22},   {t_y41, t_yuvu, convert_yuv41_yuvu},
    {t_yuvu, t_rgb, convert_yuvu_rgb},     {t_yuvu, t_rgba, convert_yuvu_rgb},    {t_end, t_end, nullptr},
};

// Accepts equal types and pairs that differ only in the variant with or without A. init marks
// these as bypass and builds no tables for them.
bool passes_through(uint32_t in, uint32_t out)
{
    return in == out || (in == t_rgb && out == t_rgba) || (in == t_rgba && out == t_rgb) ||
           (in == t_y11 && out == t_y11a) || (in == t_y11a && out == t_y11);
}

// Being noreturn, it lets init dereference the matrix pointer right after the check.
[[noreturn]] void refuse_pair()
{
    throw video_exception(-50, -1, "Invalid combination of frame types", "color_converter_filter", 100);
}

}  // namespace

int32_t color_converter_filter::color_converter_config::write(std::ostream& stream) const
{
    // read takes the fields in this same order, border part first, so the two must change
    // together.
    space_border_config::write(stream);
    stream << ' ' << output_type << ' ' << '\r';
    return 6;
}

int32_t color_converter_filter::color_converter_config::read(std::istream& stream)
{
    space_border_config::read(stream);
    // Extraction skips the blank before the number but leaves the blank and carriage return after
    // it in the stream.
    stream >> output_type;
    return 6;
}

color_converter_filter::color_converter_filter(space_video* upstream) : space_border_filter(upstream)
{
    // The arrays have no initialisers in the class, so they are zeroed here; until init fills
    // them, convert returns 0 for any input.
    std::memset(term_table, 0, sizeof term_table);
    std::memset(channel_bias, 0, sizeof channel_bias);
    std::memset(channel_low, 0, sizeof channel_low);
    std::memset(channel_high, 0, sizeof channel_high);
}

video_config* color_converter_filter::get_config()
{
    // A new object on each call, with Y11 as the default output type; the filter keeps no pointer
    // to it here.
    return new color_converter_config(static_cast<int32_t>(t_y11));
}

color_converter_filter::routine color_converter_filter::find_routine(uint32_t in, uint32_t out)
{
    // Stops at the null routine, not at the END codes.
    for (const conversion_row* row = conversion_table; row->convert; ++row)
        if (row->in == in && row->out == out)
            return row->convert;
    return nullptr;
}

const color_converter_filter::conversion_matrix* color_converter_filter::find_matrix(uint32_t in_category,
                                                                                       uint32_t out_category)
{
    // Conversions within one category, such as Y21 to Y22, change only the subsampling. Equal
    // categories get the identity even if matrix_table does not know them, so init asks for a
    // routine first.
    if (in_category == out_category)
        return &matrix_identity;
    for (const matrix_row& row : matrix_table)
        if (row.from == in_category && row.to == out_category)
            return row.record;
    return nullptr;
}

void color_converter_filter::round_to_alignment(const space_frame_info& info, int16_t& width, int16_t& height)
{
    // A multiple of zero or less counts as 1 and leaves the size alone. Otherwise the size grows
    // to the next multiple, in place: 5 with a multiple of 4 becomes 5 + 4 - 1 = 8, while 8 stays
    // 8.
    const int32_t h = info.width_multiple > 0 ? info.width_multiple : 1;
    const int32_t v = info.height_multiple > 0 ? info.height_multiple : 1;
    if (width % h)
        width = static_cast<int16_t>(width + h - width % h);
    if (height % v)
        height = static_cast<int16_t>(height + v - height % v);
}

void color_converter_filter::get_insets(frame_insets& insets)
{
    int16_t width = out_info.width;
    int16_t height = out_info.height;
    // The first lookup only serves to learn the type's multiples; the second one below describes
    // the frame at its rounded size. pending_type is used because init sets converter_config only
    // after the base init returns.
    space_frame_info plain = frame_format::get_info(pending_type, width, height, frame_insets(0));
    round_to_alignment(plain, width, height);
    int16_t interlace = source_info.get_flags();
    out_info = frame_format::get_info(pending_type, width, height, frame_insets(0));
    // The new description replaces out_info as a whole, so the source's flags are put back
    // afterwards.
    out_info.set_flags(interlace);
    // The insets are the growth over the source, at the bottom and on the right: a 641 wide source
    // rounded to 642 gets 1 column, and picture coordinates stay the same in both frames.
    insets.set(0, static_cast<int16_t>(height - source_info.height), 0, static_cast<int16_t>(width - source_info.width));
}

void color_converter_filter::init(const video_config* configuration)
{
    // Without an argument the configuration already held is used. pending_type has to be set
    // before the base init so that get_insets can work from it; a configuration of another class
    // gives Y11 for now and is rejected below.
    const video_config* chosen = configuration ? configuration : config;
    auto* wanted = dynamic_cast<const color_converter_config*>(chosen);
    pending_type = wanted ? static_cast<uint32_t>(wanted->output_type) : t_y11;
    space_border_filter::init(configuration);
    converter_config = dynamic_cast<color_converter_config*>(config);
    if (!converter_config)
        KX_THROW(video_exception, -50, "color_converter_filter",
                 "color_converter_filter::init: the configuration is not a converter configuration");
    const uint32_t in = source_info.type;
    const uint32_t out = static_cast<uint32_t>(converter_config->output_type);
    converter_config->bypass = passes_through(in, out) ? 1 : 0;
    // Leaves conversion_routine and the tables as they were, so do_task must not be relied on
    // while bypass is set.
    if (converter_config->bypass)
        return;
    conversion_routine = find_routine(in, out);
    // The matrix is looked up only when a routine exists; lacking either one refuses the pair.
    const conversion_matrix* m =
        conversion_routine ? find_matrix(frame_format::get_category(in), frame_format::get_category(out)) : nullptr;
    if (!conversion_routine || !m)
        refuse_pair();
    build_tables(*m);
    // 'Y21 ' chroma goes into 'YUVU' as the byte less 128 with no clamp (0 becomes -128).
    if (in == t_y21 && out == t_yuvu)
        channel_low[1] = channel_low[2] = -128 * 1024;
    for (int32_t o = 0; o < 3; ++o) {
        color_rows_channel& ch = row_channels[o];
        // Starts from a fresh record so that nothing from an earlier init survives. The bias and
        // limits are those convert uses, which keeps the row loops and the per-sample walk in
        // agreement.
        ch = color_rows_channel();
        for (int32_t i = 0; i < 3; ++i)
            ch.terms[i] = term_table[o][i];
        ch.bias = channel_bias[o];
        ch.low = channel_low[o];
        ch.high = channel_high[o];
        color_rows_fit_lines(ch);
    }
    // Comes last because the test calls convert, which needs the final tables and limits.
    keeps_samples = maps_each_channel_to_itself();
}

bool color_converter_filter::maps_each_channel_to_itself() const
{
    for (int32_t o = 0; o < 3; ++o)
        for (int32_t v = 0; v < 256; ++v) {
            // Only the channel under test is non-zero, so convert shows its own effect. The check
            // on the other tables then proves that no value of the other two inputs can alter the
            // result. RGB to YUV already fails at v = 1, where (306 + 512) >> 10 is 0.
            const uint8_t c[3] = {o == 0 ? uint8_t(v) : uint8_t(0), o == 1 ? uint8_t(v) : uint8_t(0),
                                  o == 2 ? uint8_t(v) : uint8_t(0)};
            if (convert(o, c[0], c[1], c[2]) != v)
                return false;
            for (int32_t i = 0; i < 3; ++i)
                if (i != o && term_table[o][i][v] != 0)
                    return false;
        }
    return true;
}

void color_converter_filter::build_tables(const conversion_matrix& m)
{
    fill_tables(m, term_table, channel_bias, channel_low, channel_high);
}

void color_converter_filter::fill_tables(const conversion_matrix& m, int32_t term[3][3][256], int32_t bias[3],
                                         int32_t low[3], int32_t high[3])
{
    for (int32_t o = 0; o < 3; ++o) {
        for (int32_t i = 0; i < 3; ++i)
            for (int32_t v = 0; v < 256; ++v) {
                // Bytes from 128 up in the second and third inputs stand for v - 256. Subtracting
                // the half mirrors the positive side: with weight 1.402, byte 1 gives 1436 and
                // byte 255, meaning -1, gives -1436.
                if (m.signed_input && i > 0 && v >= 128)
                    term[o][i][v] = static_cast<int32_t>(std::trunc(1024.0 * m.m[o][i] * (v - 256) - 0.5));
                else
                    term[o][i][v] = static_cast<int32_t>(std::trunc(1024.0 * m.m[o][i] * v + 0.5));
            }
        // The 512 is half of 1024, so the later shift by 10 rounds to nearest instead of down; an
        // offset of 128 becomes 131584. The last 0.5 only steadies the conversion to an integer.
        bias[o] = static_cast<int32_t>(std::trunc(1024.0 * m.off[o] + 512.0 + 0.5));
        const bool signed_chroma = m.signed_output && o > 0;
        // Limits are in the same 1/1024 units as the sums and apply before the shift. White to
        // luma sums to 78075 + 153277 + 29768 + 512 = 261632, is held at 261120 and gives 255.
        low[o] = signed_chroma ? -127 * 1024 : 0;
        high[o] = signed_chroma ? 127 * 1024 : 255 * 1024;
    }
}

void color_converter_filter::do_task(space_task& task)
{
    prepare_strip_alpha(task);
    // The routine pointer is called without a null check. The tables are only read here, so a new
    // init must not run while strips are being converted.
    conversion_routine(*this, *task.src, *task.dst, task.start_row, task.end_row);
}
