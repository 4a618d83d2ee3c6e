/*
 * Builds an indexed Windows bitmap in two parts: both headers and the colour table are assembled
 * in one zero-filled buffer, then the pixel rows follow from a second, padded buffer. Arguments
 * are checked before anything is opened, so a refused call leaves an existing file at the path
 * untouched. A failure after opening removes the partial file.
 */
#include "platform/support/support_bmp.h"

#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int32_t k_file_header = 14;
constexpr int32_t k_info_header = 40;

}  // namespace

int16_t WINAPI_GWorldTo8BitBMP(const char* path, const uint8_t* pixels, int32_t row_bytes,
                               const qt_color_table* table, int32_t width, int32_t height, int32_t last_index)
{
    if (!path || !*path || !pixels || !table || width <= 0 || height <= 0 || width > 32767 || height > 32767 ||
        row_bytes < width || last_index < 0 || last_index > 255 || size_t(last_index) >= table->colors.size())
        return -50;
    int32_t colours = last_index + 1;
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 gives 8, while 8 stays 8.
    int32_t stride = (width + 3) & ~3;
    int32_t palette_bytes = colours * 4;
    uint32_t offset = uint32_t(k_file_header + k_info_header + palette_bytes);
    uint32_t image_bytes = uint32_t(stride) * uint32_t(height);

    std::vector<uint8_t> head(offset, 0);
    uint8_t* p = head.data();
    p[0] = 'B';
    p[1] = 'M';
    put_le32(p + 2, offset + image_bytes);
    put_le32(p + 10, offset);
    p += k_file_header;
    put_le32(p, k_info_header);
    put_le32(p + 4, uint32_t(width));
    put_le32(p + 8, uint32_t(height));
    put_le16(p + 12, 1);
    put_le16(p + 14, 8);
    put_le32(p + 16, 0);
    put_le32(p + 20, image_bytes);
    put_le32(p + 24, 2835);
    put_le32(p + 28, 2835);
    put_le32(p + 32, uint32_t(colours));
    put_le32(p + 36, uint32_t(colours));
    p += k_info_header;
    for (int32_t i = 0; i < colours; ++i, p += 4) {
        const qt_rgb_color& c = table->colors[size_t(i)];
        // Colour components are 16-bit, so the high byte is kept (0xFFFF becomes 255). Entries are
        // stored blue first, and the fourth byte keeps its zero from the buffer.
        p[0] = uint8_t(c.blue >> 8);
        p[1] = uint8_t(c.green >> 8);
        p[2] = uint8_t(c.red >> 8);
    }

    FILE* f = std::fopen(path, "wb");
    if (!f) return -36;
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::vector<uint8_t> row(size_t(stride), 0);
    for (int32_t y = height - 1; ok && y >= 0; --y) {
        const uint8_t* src = pixels + size_t(y) * size_t(row_bytes);
        // Only `width` bytes are replaced, so the padding at the end stays zero for every row.
        std::copy(src, src + width, row.begin());
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // Closing flushes buffered data, so a full disk may show up only here.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::remove(path);
        return -36;
    }
    return 0;
}
