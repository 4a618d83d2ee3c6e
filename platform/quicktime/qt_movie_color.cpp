#include "platform/quicktime/qt_movie_color.h"
#include "platform/quicktime/qt_internal.h"

#include <algorithm>
#include <new>
#include "platform/toolbox/tb_byte_order.h"

namespace {


// The stored colour table atom: seed (32), flags (16), size (16, colours - 1), then for
// each colour a 16-bit value and 16-bit red, green and blue.
int16_t parse_color_atom(const std::vector<uint8_t>& body, qt_color_table* out)
{
    if (body.size() < 8) return qt_fail(qt_err_invalid_movie, "the movie's colour table is shorter than its header");
    out->seed = int32_t(get_be32(&body[0]));
    out->flags = get_be16(&body[4]);
    // The size is signed: -1 stands for a table without colours.
    int32_t count = int32_t(int16_t(get_be16(&body[6]))) + 1;
    if (count < 0 || size_t(count) > (body.size() - 8) / 8) {
        return qt_fail(qt_err_invalid_movie, "the movie's colour table names " + std::to_string(count) +
                                                 " colours but holds " + std::to_string((body.size() - 8) / 8));
    }
    out->colors.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = &body[8 + size_t(i) * 8];
        out->colors[size_t(i)] = {get_be16(e + 2), get_be16(e + 4), get_be16(e + 6)};
    }
    return 0;
}

// Colours in a table for the track's coded depth: 2^depth for 1, 2, 4 and 8 bits, else 256.
size_t colors_for_depth(const AVStream* stream)
{
    int depth = stream->codecpar->bits_per_coded_sample & 0x1F;
    if (depth == 1 || depth == 2 || depth == 4 || depth == 8) return size_t(1) << depth;
    return 256;
}

// Whether the track's pictures are indexed colour, so that decoding one shows a palette.
bool is_indexed(const AVStream* stream)
{
    int bits = stream->codecpar->bits_per_coded_sample;
    return stream->codecpar->format == AV_PIX_FMT_PAL8 || (bits >= 1 && bits <= 8);
}

// The palette of the movie's first enabled video track: the one its first decoded picture
// carries, else the one the demuxer gave with its packets. The picture comes first because a
// muxer may store a placeholder table for a compression that keeps its palette inside the
// picture (PNG in a QuickTime file gets an all-black one).
int16_t track_palette(qt_movie movie, std::vector<uint32_t>* palette, size_t* count)
{
    palette->clear();
    qt_track track = qt_movie_ind_track_type(movie, 1, qt_video_type);
    if (!track || track->samples.empty()) return 0;
    const AVStream* stream = movie->format->streams[track->stream_index];
    if (track->palette.empty() && !is_indexed(stream)) return 0;
    *count = colors_for_depth(stream);
    int16_t err = qt_decode_sample_palette(track, 1, palette);
    if (!palette->empty()) return 0;
    *palette = track->palette;
    // A picture that cannot be decoded matters only when nothing else names the palette.
    return palette->empty() ? err : 0;
}

void table_from_palette(const std::vector<uint32_t>& palette, size_t count, qt_color_table* out)
{
    out->colors.resize(std::min(count, palette.size()));
    for (size_t i = 0; i < out->colors.size(); ++i) {
        uint32_t c = palette[i];
        // 8-bit components widen to 16 bits as QuickDraw widens them: 0xAB becomes 0xABAB.
        out->colors[i] = {uint16_t(((c >> 16) & 0xFF) * 0x101), uint16_t(((c >> 8) & 0xFF) * 0x101),
                          uint16_t((c & 0xFF) * 0x101)};
    }
}

}  // namespace

int16_t qt_get_movie_color_table(qt_movie movie, std::optional<qt_color_table>* out)
{
    out->reset();
    if (!movie) return qt_fail(qt_err_invalid_movie, "no movie");
    try {
        qt_color_table table;
        if (movie->has_color_atom) {
            if (int16_t err = parse_color_atom(movie->color_atom, &table)) return err;
        } else {
            std::vector<uint32_t> palette;
            size_t count = 0;
            if (int16_t err = track_palette(movie, &palette, &count)) return err;
            if (palette.empty()) {
                qt_set_error(0);
                return 0;
            }
            table_from_palette(palette, count, &table);
        }
        *out = std::move(table);
    } catch (const std::bad_alloc&) {
        out->reset();
        return qt_fail(tb_err_memfull, "out of memory");
    }
    qt_set_error(0);
    return 0;
}
