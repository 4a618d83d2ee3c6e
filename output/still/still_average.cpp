/*
 * Adds up the components of equally sized frames in 32-bit sums, sized and cleared by
 * still_average_begin, and divides them by the frame count on request, leaving the sums as they
 * are so more frames can follow.
 */
#include "output/still/still_average.h"

#include <cstddef>
#include <new>

int16_t still_average_begin(still_average* average, int32_t width, int32_t height)
{
    // Clearing first means a failed begin leaves empty sums, which still_average_add refuses.
    still_average_dispose(average);
    if (width <= 0 || height <= 0)
        return -50;
    try {
        average->sums.assign(size_t(width) * size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        return -108;
    }
    average->width = width;
    average->height = height;
    return 0;
}

int16_t still_average_add(still_average* average, const uint8_t* pixels, int32_t row_bytes)
{
    // 2^24 frames of 255 sum to 4,278,190,080, and the n / 2 added for rounding still stays below
    // 2^32.
    if (!pixels || average->sums.empty() || row_bytes < average->width * 4 || average->count >= (1 << 24))
        return -50;
    uint32_t* sum = average->sums.data();
    for (int32_t y = 0; y < average->height; ++y) {
        const uint8_t* row = pixels + int64_t(y) * row_bytes;
        for (int32_t x = 0; x < average->width * 4; ++x)
            *sum++ += row[x];
    }
    ++average->count;
    return 0;
}

int16_t still_average_result(const still_average& average, uint8_t* pixels, int32_t row_bytes)
{
    if (average.count == 0 || !pixels || row_bytes < average.width * 4)
        return -1;
    const uint32_t n = uint32_t(average.count);
    const uint32_t* sum = average.sums.data();
    for (int32_t y = 0; y < average.height; ++y) {
        uint8_t* row = pixels + int64_t(y) * row_bytes;
        // A sum of 5 over 2 frames gives (5 + 1) / 2 = 3.
        for (int32_t x = 0; x < average.width * 4; ++x)
            row[x] = uint8_t((*sum++ + n / 2) / n);
    }
    return 0;
}

void still_average_dispose(still_average* average)
{
    *average = still_average{};
}
