/*
 * Collects sampled pixels as merged colours and later delivers them as one list. add_image steps
 * through a frame and passes each sample to add_color, which finds the bin for its red and blue
 * and either adds to the entry of the same green or links a new one. gather empties the bins and,
 * with activity on, turns the summed weights into means. Once a node allocation fails, full_ keeps
 * new colours out while known ones go on counting.
 */
#include "video/colour_histogram.h"

#include "base/video_exception.h"

#include <algorithm>
#include <cstdlib>
#include <new>

color_histogram::color_histogram(uint8_t min_red, uint8_t min_green, uint8_t min_blue, bool activity)
    : min_precision_{min_red, min_green, min_blue}, activity_(activity)
{
    bins_.reset(new (std::nothrow) color_list[65536]);
    if (!bins_)
        throw video_exception(-108, -1, "color_histogram::color_histogram: operator new failed", "COLHIST", 97);
}

// 1 / mean², the mean gradient of green over every other pixel of the 8 × 8 block whose
// top-left is the sample, clamped to 2..20.
float color_histogram::activity_weight(const uint8_t* base, int32_t row_bytes, int32_t x, int32_t y, int32_t w,
                                       int32_t h) const
{
    auto green = [&](int32_t cx, int32_t cy) { return int32_t(base[size_t(cy) * size_t(row_bytes) + size_t(cx) * 4 + 2]); };
    // Stopping one short of the last row and column keeps the r + 1 and c + 1 neighbours inside
    // the clipped area.
    int32_t row_end = std::min(h - 1, y + 8);
    int32_t col_end = std::min(w - 1, x + 8);
    int64_t sum = 0;
    int32_t points = 0;
    for (int32_t r = y; r < row_end; r += 2) {
        for (int32_t c = x; c < col_end; c += 2) {
            int32_t g = green(c, r);
            sum += std::abs(g - green(c, r + 1)) + std::abs(g - green(c + 1, r));
            ++points;
        }
    }
    // A sample in the last row or column has no points; its mean of 1 is clamped to 2 and gives
    // the largest weight, 0.25. A mean of 20 or more gives 0.0025.
    double mean = points ? double(sum) / points : 1.0;
    mean = std::clamp(mean, 2.0, 20.0);
    return float(1.0 / (mean * mean));
}

void color_histogram::add_image(qt_gworld frame, const qt_rect& rect, int32_t phase, int32_t step)
{
    if (!frame || qt_gworld_depth(frame) != 32 || step <= 0 || phase < 0) return;
    qt_rect bounds = qt_gworld_bounds(frame);
    int32_t w = std::min<int32_t>(rect.right, qt_rect_width(bounds));
    int32_t h = std::min<int32_t>(rect.bottom, qt_rect_height(bounds));
    if (w <= 0 || h <= 0) return;
    const uint8_t* base = qt_gworld_base(frame);
    int32_t row_bytes = qt_gworld_row_bytes(frame);
    int32_t y = phase / w;
    int32_t x = phase % w;
    // With w = 100 and step 250, dy is 2 and dx 50: x = 70 becomes 120, wraps to 20 and adds a
    // third row.
    int32_t dy = step / w;
    int32_t dx = step % w;
    while (y < h) {
        const uint8_t* p = base + size_t(y) * size_t(row_bytes) + size_t(x) * 4;
        color_entry e;
        e.red = p[1];
        e.green = p[2];
        e.blue = p[3];
        e.weight = activity_ ? activity_weight(base, row_bytes, x, y, w, h) : 1.0f;
        add_color(e);
        y += dy;
        x += dx;
        while (x >= w) {
            x -= w;
            ++y;
        }
    }
}

void color_histogram::add_color(const color_entry& entry)
{
    color_list& bin = bins_[size_t(entry.red) * 256 + entry.blue];
    // The search starts at the lowest green. Reaching the sentinel means the bin is empty or holds
    // only lower greens, so the entry goes to the front.
    color_list::node* n = bin.back();
    while (n != bin.end() && n->entry.green < entry.green) n = n->prev;
    try {
        if (n == bin.end()) {
            if (!full_) bin.push_front(entry);
        } else if (n->entry.green > entry.green) {
            if (!full_) bin.insert_after(n, entry);
        } else {
            n->entry.count += entry.count;
            n->entry.weight += entry.weight;
        }
    } catch (const std::bad_alloc&) {
        // At the minimum precision no component can be coarsened: keep the known colours.
        full_ = true;
    }
}

void color_histogram::gather(color_list& out)
{
    // The old tail marks where the new nodes begin, so entries already in out keep their weights.
    color_list::node* tail = out.back();
    for (size_t i = 0; i < 65536; ++i) {
        out.splice_all(out.back(), bins_[i]);
    }
    if (!activity_) return;
    for (color_list::node* n = tail->next; n != out.end(); n = n->next) n->entry.weight /= float(n->entry.count);
}
