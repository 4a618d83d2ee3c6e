/*
 * Paints a colour table as rows of 16 cells in a new 8-bit buffer, where each cell's pixels hold
 * the entry's own index. ctable_save has ctable_make_swatch_gworld paint the grid at a fixed size,
 * writes it to a bitmap file and disposes of the buffer.
 */
#include "video/ctable.h"

#include "framework/video_gworld.h"
#include "platform/support/support_bmp.h"

#include <algorithm>

namespace {

// The entry closest to black: what a black pen draws in a buffer of this table.
uint8_t black_index(const qt_color_table& table)
{
    size_t best = 0;
    uint32_t best_sum = UINT32_MAX;
    for (size_t i = 0; i < table.colors.size(); ++i) {
        const qt_rgb_color& c = table.colors[i];
        uint32_t sum = uint32_t(c.red) + c.green + c.blue;
        // The strict comparison keeps the first of equally dark entries; an empty table answers 0.
        if (sum < best_sum) {
            best_sum = sum;
            best = i;
        }
    }
    return uint8_t(best);
}

struct canvas {
    uint8_t* base;
    size_t stride;
    int32_t width;
    int32_t height;

    void set(int32_t x, int32_t y, uint8_t v) const
    {
        if (x >= 0 && y >= 0 && x < width && y < height) base[size_t(y) * stride + size_t(x)] = v;
    }
};

}  // namespace

int16_t ctable_make_swatch_gworld(qt_gworld* out, const qt_rect& rect, const qt_color_table* table)
{
    // Division drops the remainder: the 127 × 63 area used by ctable_save gives cells of 7 × 3, so
    // entry 17 starts at x = 7, y = 3. A side shorter than 16 gives cells of no size, and nothing
    // is painted.
    int32_t cell_w = qt_rect_width(rect) / 16;
    int32_t cell_h = qt_rect_height(rect) / 16;
    if (!table) return 0;
    if (!out) return -1;
    int32_t last = int32_t(table->colors.size()) - 1;
    if (last < 2 || last > 255) return -1;
    int16_t err = video_new_gworld(out, rect, 8, table);
    if (err) return err;

    canvas c{qt_gworld_base(*out), size_t(qt_gworld_row_bytes(*out)), qt_rect_width(rect),
             qt_rect_height(rect)};
    uint8_t black = black_index(*table);
    for (int32_t i = 0; i <= last; ++i) {
        int32_t left = (i % 16) * cell_w, top = (i / 16) * cell_h;
        int32_t right = left + cell_w, bottom = top + cell_h;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) c.set(x, y, uint8_t(i));
        // The edges are drawn over the fill, taking the cell's own last row and column.
        for (int32_t x = left; x <= right - 1; ++x) c.set(x, bottom - 1, black);
        for (int32_t y = top; y <= bottom - 1; ++y) c.set(right - 1, y, black);
    }
    return 0;
}

int16_t ctable_save(const fsspec* file, const qt_color_table* table)
{
    if (!file || !table) return -1;
    qt_gworld swatch = nullptr;
    int16_t err = ctable_make_swatch_gworld(&swatch, qt_rect{0, 0, 63, 127}, table);
    if (err || !swatch) return err ? err : -1;
    char path[256];
    fsspec_name_to_cstr(file, path);
    err = WINAPI_GWorldTo8BitBMP(path, qt_gworld_base(swatch), qt_gworld_row_bytes(swatch), table, 127,
                                 63, int32_t(table->colors.size()) - 1);
    // The buffer is released whether or not the writer succeeded, and the writer's result is still
    // returned.
    video_dispose_gworld(&swatch);
    return err;
}
