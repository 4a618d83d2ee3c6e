/*
 * Keeps the facts of up to eight attached WAVE files in the table g_converters, one slot per
 * converter index. AVI_acompress_attach_wav opens the file, lets parse_wav collect format, data
 * position and sample count, and closes it again, so the later queries work from the slot alone.
 * The queries give 0 or false for an index out of range or a slot with nothing attached, which
 * means attaching has to come first. Detaching, or a new attach, empties the slot.
 */
#include "platform/support/support_acompress.h"

#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

struct attached_wav {
    bool attached = false;
    avi_wave_format format;
    uint32_t data_offset = 0;
    uint32_t data_total = 0;
    uint32_t fact_samples = 0;
};

std::array<attached_wav, 8> g_converters;

attached_wav* converter(int16_t index)
{
    return index >= 0 && size_t(index) < g_converters.size() ? &g_converters[size_t(index)] : nullptr;
}

// Seeks from the file's start each time, so the chunk walk does not depend on where an earlier
// read stopped. A short read counts as failure.
bool read_at(std::FILE* f, long at, uint8_t* out, size_t n)
{
    return std::fseek(f, at, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

// Walks the chunks of a RIFF WAVE file, each checked against the file's length.
bool parse_wav(std::FILE* f, attached_wav* w)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return false;
    const long file_size = std::ftell(f);
    uint8_t head[12];
    if (file_size < 12 || !read_at(f, 0, head, 12) || std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "WAVE", 4))
        return false;
    bool have_format = false, have_data = false;
    long at = 12;
    // Runs while a whole 8-byte chunk header still fits, and stops once format and data are both
    // known; a "fact" chunk behind that point is not read.
    while (at + 8 <= file_size && !(have_format && have_data)) {
        uint8_t chunk[8];
        if (!read_at(f, at, chunk, 8))
            return false;
        const uint32_t size = get_le32(chunk + 4);
        const long body = at + 8;
        const long left = file_size - body;
        if (!std::memcmp(chunk, "fmt ", 4)) {
            // At least 16 bytes are needed for the fixed fields read below, and 4096 is the size
            // of the buffer that takes the chunk.
            if (size < 16 || size > 4096 || long(size) > left)
                return false;
            uint8_t fmt[4096];
            if (!read_at(f, body, fmt, size))
                return false;
            avi_wave_format& x = w->format;
            x.format_tag = get_le16(fmt);
            x.channels = get_le16(fmt + 2);
            x.samples_per_sec = get_le32(fmt + 4);
            x.avg_bytes_per_sec = get_le32(fmt + 8);
            x.block_align = get_le16(fmt + 12);
            x.bits_per_sample = get_le16(fmt + 14);
            // The stated extra size is cut to what the chunk holds: with size 20 and a stated 10,
            // 2 bytes are kept. A 16-byte format has no size field and gives 0.
            const uint32_t extra = size >= 18 ? std::min<uint32_t>(get_le16(fmt + 16), size - 18) : 0;
            x.extra.assign(fmt + 18, fmt + 18 + extra);
            have_format = true;
        } else if (!std::memcmp(chunk, "fact", 4) && size >= 4 && long(size) <= left) {
            uint8_t fact[4];
            if (read_at(f, body, fact, 4))
                w->fact_samples = get_le32(fact);
        } else if (!std::memcmp(chunk, "data", 4)) {
            // A data chunk whose stated size runs past the end (a writer that never came
            // back to fix it) holds what the file has.
            w->data_offset = uint32_t(body);
            w->data_total = uint32_t(std::min<long>(long(size), left));
            have_data = true;
        }
        // Chunks are padded to even length: a body of 5 bytes moves on by 6.
        at = body + long(size) + (size & 1);
    }
    return have_format && have_data;
}

}  // namespace

int16_t AVI_acompress_attach_wav(int16_t index, const char* path)
{
    attached_wav* w = converter(index);
    if (!w || !path)
        return -1;
    *w = attached_wav{};
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return -1;
    // Parsed into a local, so a file that fails halfway leaves the slot empty, as it was reset
    // above.
    attached_wav read;
    const bool ok = parse_wav(f, &read);
    std::fclose(f);
    if (!ok)
        return -1;
    read.attached = true;
    *w = read;
    return 0;
}

void AVI_acompress_detach(int16_t index)
{
    if (attached_wav* w = converter(index))
        *w = attached_wav{};
}

uint32_t AVI_acompress_get_wav_data_total(int16_t index)
{
    const attached_wav* w = converter(index);
    return w && w->attached ? w->data_total : 0;
}

uint32_t AVI_acompress_get_wav_data_offset(int16_t index)
{
    const attached_wav* w = converter(index);
    return w && w->attached ? w->data_offset : 0;
}

bool AVI_acompress_get_wav_formatex(int16_t index, avi_wave_format* out)
{
    const attached_wav* w = converter(index);
    if (!w || !w->attached)
        return false;
    *out = w->format;
    return true;
}

// Sample frames over the sample rate when the file counts them, else bytes over bytes per
// second.
uint32_t AVI_acompress_get_wav_scale(int16_t index)
{
    const attached_wav* w = converter(index);
    if (!w || !w->attached)
        return 0;
    // Must choose by the same test as the duration: 88200 counted samples go with 44100 per second
    // (2 seconds), bytes go with bytes per second.
    return w->fact_samples ? w->format.samples_per_sec : w->format.avg_bytes_per_sec;
}

uint32_t AVI_acompress_get_wav_duration(int16_t index)
{
    const attached_wav* w = converter(index);
    if (!w || !w->attached)
        return 0;
    return w->fact_samples ? w->fact_samples : w->data_total;
}
