// The quantiser's sample store: sampled pixels merged by colour into 65,536 bins (red by
// blue), each bin a green-ordered list, every colour carrying its pixel count and a weight
// that favours flat areas over busy ones.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "video/colour_list.h"

#include <cstdint>
#include <memory>

class color_histogram {
public:
    // Throws video_exception (-108) when the bins cannot be made.
    color_histogram(uint8_t min_red, uint8_t min_green, uint8_t min_blue, bool activity);
    virtual ~color_histogram() = default;

    // Samples a 32-bit buffer over `rect` (from 0, 0; clipped to the buffer), starting at
    // pixel `phase` and taking every `step`-th pixel in raster order.
    void add_image(qt_gworld frame, const qt_rect& rect, int32_t phase, int32_t step);
    void add_color(const color_entry& entry);
    // Moves every bin, red then blue then decreasing green, to the end of `out`.
    void gather(color_list& out);

    bool full() const { return full_; }

private:
    float activity_weight(const uint8_t* base, int32_t row_bytes, int32_t x, int32_t y, int32_t w, int32_t h) const;

    uint8_t precision_[3] = {8, 8, 8};
    uint8_t min_precision_[3];
    bool activity_;
    bool full_ = false;
    std::unique_ptr<color_list[]> bins_;
};
