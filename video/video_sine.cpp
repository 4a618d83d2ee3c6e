/*
 * Scales 32-bit pixel buffers with a windowed-sinc filter, using weight tables kept in one global
 * state. vid_sine_setup drops the old tables and builds new ones; vid_scale_sine then filters down
 * the columns into a second buffer and along the rows back into the first, so the source picture
 * is overwritten. Setup must come first and see the same source geometry as the scaling.
 * video_copy_sine_scaled runs the whole sequence on temporary buffers and clears the shared
 * tables, so tables built before it must be built again.
 */
#include "video/video_sine.h"

#include "framework/video_gworld.h"
#include "settings/settings_record.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

sine_scaler_state g_sine_scaler;

namespace {

constexpr int16_t status_sine_setup = 1963;

float sinc(float x)
{
    if (x == 0.0f)
        return 1.0f;
    const float pi = 3.1415927f;
    return std::sin(pi * x) / (pi * x);
}

// The radius of 2 is fixed here; the support given to the setup functions only decides which
// source pixels are visited, and those beyond the radius get weight 0.
float lanczos(float x)
{
    return std::fabs(x) < 2.0f ? sinc(x) * sinc(x / 2.0f) : 0.0f;
}

// 16384 stands for 1.0, so the shift by 14 turns a weighted sum back into a byte: 200 * 16384
// gives 200. The kernel's negative lobes can push a sum below 0 or above 255, which would wrap
// without the limits.
uint8_t clamp14(int32_t sum)
{
    return sum < 0 ? 0 : sum > 255 * 16384 ? 255 : static_cast<uint8_t>(sum >> 14);
}

struct pixels {
    uint8_t* base;
    int32_t row_bytes;
    qt_rect work;
    qt_rect bounds;

    // Takes y and x from the working rectangle's corner, while base belongs to the bounds' corner,
    // so the distance between the two is added.
    uint8_t* at(int32_t y, int32_t x) const
    {
        return base + static_cast<size_t>(work.top - bounds.top + y) * static_cast<size_t>(row_bytes) +
               static_cast<size_t>(work.left - bounds.left + x) * 4;
    }
};

pixels pixels_of(qt_gworld world)
{
    return {qt_gworld_base(world), qt_gworld_row_bytes(world), vid_get_port_rect(world), qt_gworld_bounds(world)};
}

}  // namespace

bool sc_sine_setup_h(int32_t ws, int32_t wd, float support)
{
    if (ws < 1 || wd < 1)
        return false;
    const float scale = static_cast<float>(wd) / static_cast<float>(ws);
    // Aligns pixel centres, not edges: shrinking 8 pixels to 4 gives scale 0.5 and offset 0.5, so
    // output pixel 0 is centred between source pixels 0 and 1.
    const float offset = (1.0f / scale - 1.0f) * 0.5f;
    const bool down = scale < 1.0f;
    // Shrinking widens the kernel so that detail is averaged in, not skipped; at scale 0.5 and
    // support 2 it reaches 4 pixels each way.
    const float half = down ? support / scale : support;
    g_sine_scaler.columns.assign(static_cast<size_t>(wd), sine_column_record());
    g_sine_scaler.column_count = wd;
    for (int32_t i = 0; i < wd; ++i) {
        sine_column_record& rec = g_sine_scaler.columns[static_cast<size_t>(i)];
        const float centre = static_cast<float>(i) / scale + offset;
        const int32_t left = static_cast<int32_t>(std::ceil(centre - half));
        const int32_t right = static_cast<int32_t>(std::floor(centre + half));
        rec.taps = right - left + 1;
        rec.first = left;
        rec.weights.reserve(static_cast<size_t>(right - left + 6));
        int32_t sum = 0;
        for (int32_t k = left; k <= right; ++k) {
            float w = down ? lanczos((centre - static_cast<float>(k)) * scale) * scale : lanczos(centre - static_cast<float>(k));
            // Taps outside the source are dropped. For 8 to 4, output 0 spans -3 to 4: three taps
            // go, leaving taps 5 and first 0, so weights[t] still belongs to source pixel first +
            // t.
            if (k < 0) {
                --rec.taps;
                ++rec.first;
            } else if (k >= ws) {
                --rec.taps;
            } else {
                rec.weights.push_back(static_cast<int16_t>(16384.0f * w));
                sum = static_cast<int32_t>(static_cast<float>(sum) + 16384.0f * w);
            }
        }
        // Dropped edge taps leave the total off 16384, which would change the pixel's brightness,
        // so the weights are scaled back to about 1.0 in all. A sum of 0 cannot be divided by.
        if (sum != 0 && sum != 16384)
            for (int16_t& w : rec.weights)
                w = static_cast<int16_t>(16384.0f / static_cast<float>(sum) * w);
    }
    return true;
}

bool sc_sine_setup_v(int32_t hs, int32_t hd, int32_t pixels_per_row, float support)
{
    if (hs < 1 || hd < 1)
        return false;
    const float scale = static_cast<float>(hd) / static_cast<float>(hs);
    const float offset = (1.0f / scale - 1.0f) * 0.5f;
    const bool down = scale < 1.0f;
    const float half = down ? support / scale : support;
    const int32_t capacity = static_cast<int32_t>(down ? 2.0f * support / scale + 3.0f : 2.0f * support + 3.0f);
    g_sine_scaler.rows.assign(static_cast<size_t>(hd), sine_row_record());
    for (int32_t i = 0; i < hd; ++i) {
        sine_row_record& rec = g_sine_scaler.rows[static_cast<size_t>(i)];
        const float centre = static_cast<float>(i) / scale + offset;
        int32_t first = std::max(0, static_cast<int32_t>(std::ceil(centre - half)));
        int32_t last = std::min(hs - 1, static_cast<int32_t>(std::floor(centre + half)));
        if (last - first + 1 > capacity)
            return false;
        int32_t sum = 0;
        for (int32_t k = first; k <= last; ++k) {
            float w = down ? lanczos((centre - static_cast<float>(k)) * scale) * scale : lanczos(centre - static_cast<float>(k));
            // Offsets count pixels, not bytes; vid_scale_sine multiplies by 4 after adding the
            // column.
            rec.offsets.push_back(pixels_per_row * k);
            rec.weights.push_back(static_cast<int16_t>(16384.0f * w));
            sum = static_cast<int32_t>(static_cast<float>(sum) + 16384.0f * w);
        }
        rec.taps = static_cast<int32_t>(rec.weights.size());
        if (sum >= 1)
            for (int16_t& w : rec.weights)
                w = static_cast<int16_t>(16384.0f / static_cast<float>(sum) * w);
    }
    return true;
}

void vscle_sin_cleanV()
{
    // Nothing is freed unless ready is set, so vid_sine_setup sets it before each call to drop
    // partly built tables too. one_field keeps its value.
    if (!g_sine_scaler.ready)
        return;
    g_sine_scaler.columns.clear();
    g_sine_scaler.rows.clear();
    g_sine_scaler.column_count = 0;
    g_sine_scaler.ready = 0;
}

int16_t vid_sine_setup(qt_gworld source, const qt_rect* dest, float support)
{
    if (!source || !dest)
        return -1;
    g_sine_scaler.ready = 1;
    vscle_sin_cleanV();
    // Building the tables of a large picture takes a moment: the process window says so.
    video_show_status_text(status_sine_setup);
    struct clear_status {
        ~clear_status() { video_show_status_text(0); }
    } clear;
    const qt_rect work = vid_get_port_rect(source);
    const int32_t ws = work.right - work.left;
    int32_t hs = work.bottom - work.top;
    // one_field must be decided before this call: with it on, a 480-line source gets a row table
    // for 240 source rows.
    if (g_sine_scaler.one_field)
        hs /= 2;
    try {
        if (!sc_sine_setup_h(ws, dest->right - dest->left, support) ||
            !sc_sine_setup_v(hs, dest->bottom - dest->top, qt_gworld_row_bytes(source) / 4, support)) {
            g_sine_scaler.ready = 1;
            vscle_sin_cleanV();
            return -1;
        }
    } catch (const std::bad_alloc&) {
        g_sine_scaler.ready = 1;
        vscle_sin_cleanV();
        return -1;
    }
    g_sine_scaler.rows_to_free = dest->bottom;
    g_sine_scaler.columns_to_free = dest->right;
    g_sine_scaler.ready = 1;
    return 0;
}

// Both passes walk the tables' own counts (destination rows, destination columns): a
// destination rectangle larger than the tables can neither read past them nor leave rows
// unwritten beyond what was set up.
int16_t vid_scale_sine(qt_gworld source, qt_gworld intermediate, float /*support*/)
{
    if (!source || !intermediate || !g_sine_scaler.ready)
        return -1;
    const pixels s = pixels_of(source);
    const int32_t width = s.work.right - s.work.left;
    const int32_t rows = static_cast<int32_t>(g_sine_scaler.rows.size());
    const int32_t columns = g_sine_scaler.column_count;
    // Both buffers get the same working rectangle before their addresses are taken. The
    // intermediate needs room for the destination's rows at the source's width.
    vid_set_port_rect(intermediate, s.work);
    const pixels m = pixels_of(intermediate);
    const uint8_t* top = s.at(0, 0);
    for (int32_t r = 0; r < rows; ++r) {
        const sine_row_record& rec = g_sine_scaler.rows[static_cast<size_t>(r)];
        uint8_t* out = m.at(r, 0);
        for (int32_t x = 0; x < width; ++x)
            for (int32_t b = 0; b < 4; ++b) {
                int32_t sum = 0;
                for (int32_t t = 0; t < rec.taps; ++t)
                    sum += rec.weights[static_cast<size_t>(t)] * top[(rec.offsets[static_cast<size_t>(t)] + x) * 4 + b];
                out[x * 4 + b] = clamp14(sum);
            }
    }
    // The source may be overwritten only now that the vertical pass has finished reading it; its
    // buffer must have room for the destination's size.
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* in = m.at(y, 0);
        uint8_t* out = s.at(y, 0);
        for (int32_t c = 0; c < columns; ++c) {
            const sine_column_record& rec = g_sine_scaler.columns[static_cast<size_t>(c)];
            for (int32_t b = 0; b < 4; ++b) {
                int32_t sum = 0;
                for (int32_t t = 0; t < rec.taps; ++t)
                    sum += rec.weights[static_cast<size_t>(t)] * in[(rec.first + t) * 4 + b];
                out[c * 4 + b] = clamp14(sum);
            }
        }
    }
    return 0;
}

void video_clear_bitmap_state()
{
    // Unlike vscle_sin_cleanV, this ignores ready and also resets one_field.
    g_sine_scaler = sine_scaler_state();
}

int16_t video_copy_sine_scaled(qt_gworld source, qt_gworld dest)
{
    if (!source || !dest)
        return -1;
    vscle_sin_cleanV();
    const qt_rect src_rect = vid_get_port_rect(source);
    const qt_rect dst_rect = vid_get_port_rect(dest);
    // Position counts as well as size: equal sizes at different origins still go through the
    // scaler.
    if (std::memcmp(&src_rect, &dst_rect, sizeof src_rect) == 0)
        return video_copybits_unscaled(source, dest);
    // The passes need the larger height and the larger width together: 480 by 640 scaled to 240 by
    // 800 takes buffers of 480 by 800.
    qt_rect big = dst_rect;
    big.bottom = std::max(dst_rect.bottom, src_rect.bottom);
    big.right = std::max(dst_rect.right, src_rect.right);
    big.top = std::min(dst_rect.top, src_rect.top);
    big.left = std::min(dst_rect.left, src_rect.left);
    qt_gworld first = nullptr;
    qt_gworld second = nullptr;
    int16_t error = video_new_gworld(&first, big, 32, nullptr);
    if (!error)
        error = video_new_gworld(&second, big, 32, nullptr);
    if (!error) {
        vid_set_port_rect(first, src_rect);
        vid_set_port_rect(second, dst_rect);
        error = video_copybits_unscaled(source, first);
    }
    if (!error) {
        // A one_field left on by vid_sine_setup_source would halve the source height here.
        g_sine_scaler.one_field = 0;
        error = vid_sine_setup(first, &dst_rect, 2.0f);
    }
    if (!error)
        error = vid_scale_sine(first, second, 2.0f);
    if (!error) {
        vid_set_port_rect(first, dst_rect);
        error = video_copybits_unscaled(first, dest);
    }
    vscle_sin_cleanV();
    if (first)
        video_dispose_gworld(&first);
    if (second)
        video_dispose_gworld(&second);
    return error;
}

// A return of 0 does not prove that tables were built: it is also given when the video is off or
// no scaling is needed, and ready then keeps its earlier value.
int16_t vid_sine_setup_source(qt_gworld source, const qt_rect& output)
{
    if (!video_is_on())
        return 0;
    qt_rect crop = video_get_crop_rect();
    // Moves the crop to (0, 0) so that the comparison with output, which must start there too, is
    // one of sizes. bottom and right are reduced before top and left are cleared.
    crop.bottom = int16_t(crop.bottom - crop.top);
    crop.right = int16_t(crop.right - crop.left);
    crop.top = crop.left = 0;
    const settings_record& job = g_settings_process;
    const bool accurate = job.video_encode_image_size_scale_quality == 2;
    const uint8_t deinterlace = job.video_process_deinterlace_type;
    g_sine_scaler.one_field = job.option_is_on(3, 4) && (deinterlace == 2 || deinterlace == 3) && accurate &&
                              job.option_is_on(3, 3) && !job.option_is_on(3, 9) && !job.option_is_on(3, 10);
    if (!accurate || (!job.option_is_on(3, 3) && std::memcmp(&crop, &output, sizeof crop) == 0))
        return 0;
    return vid_sine_setup(source, &output, 2.0f);
}
