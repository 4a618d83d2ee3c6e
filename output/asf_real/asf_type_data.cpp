/*
 * Lays out the sound and video format structures byte by byte at fixed little-endian offsets, so
 * the result does not depend on struct padding or the machine's byte order.
 */
#include "output/asf_real/asf_type_data.h"

#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>

std::vector<uint8_t> asf_wave_type_data(const asf_wave_fields& w, const std::vector<uint8_t>& extra)
{
    std::vector<uint8_t> d(18 + extra.size());
    put_le16(&d[0], w.format_tag);
    put_le16(&d[2], w.channels);
    put_le32(&d[4], w.samples_per_sec);
    put_le32(&d[8], w.avg_bytes_per_sec);
    put_le16(&d[12], w.block_align);
    put_le16(&d[14], w.bits_per_sample);
    put_le16(&d[16], uint32_t(extra.size()));
    std::copy(extra.begin(), extra.end(), d.begin() + 18);
    return d;
}

std::vector<uint8_t> asf_video_type_data(uint32_t width, uint32_t height, uint32_t fourcc, std::vector<uint8_t> extra)
{
    // The header size goes into a 16-bit field, so 65535 - 40 = 65495 extra bytes still fit; a
    // longer block is dropped whole, not cut.
    if (extra.size() > 0xFFFF - 40)
        extra.clear();
    const uint32_t header_size = uint32_t(40 + extra.size());
    // 11 bytes come before the bitmap header. The zero fill also supplies the header's last 16
    // bytes, which are not set below.
    std::vector<uint8_t> d(11 + header_size, 0);
    put_le32(&d[0], width);
    put_le32(&d[4], height);
    d[8] = 2;
    put_le16(&d[9], uint16_t(header_size));
    put_le32(&d[11], header_size);
    put_le32(&d[15], width);
    put_le32(&d[19], height);
    put_le16(&d[23], 1);
    put_le16(&d[25], 24);
    put_le32(&d[27], fourcc);
    // Three bytes per pixel: 320 x 240 gives 230400.
    put_le32(&d[31], width * height * 3);
    std::copy(extra.begin(), extra.end(), d.begin() + 51);
    return d;
}
