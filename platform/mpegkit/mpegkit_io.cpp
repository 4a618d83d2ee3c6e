/*
 * Adapts a stdio file to libavformat's byte stream through three callbacks that receive the FILE
 * pointer as their opaque value. They share the file's position, so a new stream starts wherever
 * the file stands. A separate helper formats numbers.
 */
#include "platform/mpegkit/mpegkit_internal.h"

#include <charconv>
#include <sys/types.h>

extern "C" {
#include <libavutil/mem.h>
}

namespace {

int read_from_file(void* opaque, uint8_t* buf, int size)
{
    const size_t n = std::fread(buf, 1, size_t(size), static_cast<std::FILE*>(opaque));
    // libavformat needs AVERROR_EOF for the end; a short read still counts as data.
    return n > 0 ? int(n) : AVERROR_EOF;
}

int write_to_file(void* opaque, uint8_t* buf, int size)
{
    const size_t n = std::fwrite(buf, 1, size_t(size), static_cast<std::FILE*>(opaque));
    return n == size_t(size) ? size : AVERROR(EIO);
}

int64_t seek_in_file(void* opaque, int64_t offset, int whence)
{
    // Files past 2 GiB: 64-bit positions throughout.
    std::FILE* f = static_cast<std::FILE*>(opaque);
    // A size query must not move the stream, so the position is put back.
    if (whence == AVSEEK_SIZE) {
        const off_t at = ftello(f);
        if (fseeko(f, 0, SEEK_END) != 0)
            return -1;
        const off_t size = ftello(f);
        fseeko(f, at, SEEK_SET);
        return size;
    }
    // AVSEEK_FORCE is a flag bit that fseeko does not know.
    if (fseeko(f, off_t(offset), whence & ~AVSEEK_FORCE) != 0)
        return -1;
    return ftello(f);
}

}  // namespace

AVIOContext* mpegkit_avio_over(std::FILE* file, bool writing)
{
    constexpr int size = 65536;
    auto* buffer = static_cast<unsigned char*>(av_malloc(size));
    if (!buffer)
        return nullptr;
    AVIOContext* io = avio_alloc_context(buffer, size, writing ? 1 : 0, file, writing ? nullptr : read_from_file,
                                         writing ? write_to_file : nullptr, seek_in_file);
    // Without a context, the buffer is still ours to free.
    if (!io)
        av_free(buffer);
    return io;
}

// Neither flushes nor closes the file: a writer calls avio_flush first.
void mpegkit_avio_free(AVIOContext** io)
{
    if (!*io)
        return;
    // Freed through the context, since libavformat may have replaced the original buffer.
    av_freep(&(*io)->buffer);
    avio_context_free(io);
}

std::string mpegkit_fixed(double value, int decimals)
{
    char text[64];
    // 1.5 with two decimals gives "1.50".
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}
