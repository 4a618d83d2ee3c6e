/*
 * Asks the component registry whether a decompressor exists for a video codec. The file check
 * opens the movie, takes the codec type from the first sample description of its first video track
 * and passes it to the code check, which looks up the code as given and then its alias.
 */
#include "engine/quicktime/qt_vdecomp.h"

#include "platform/quicktime/qt_component.h"
#include "platform/quicktime/qt_movie.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace {

// An AVI stream's handler as the compression type the decoder table knows.
tb_ostype decoder_type_of(tb_ostype codec)
{
    tb_ostype lower = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        lower |= tb_ostype(std::tolower(int((codec >> shift) & 0xFF))) << shift;
    struct alias {
        tb_ostype from, to;
    };
    static const alias aliases[] = {
        {tb_fourcc("mjpg"), tb_fourcc("jpeg")}, {tb_fourcc("xvid"), tb_fourcc("mp4v")},
        {tb_fourcc("divx"), tb_fourcc("mp4v")}, {tb_fourcc("dx50"), tb_fourcc("mp4v")},
        {tb_fourcc("fmp4"), tb_fourcc("mp4v")}, {tb_fourcc("h264"), tb_fourcc("avc1")},
        {tb_fourcc("x264"), tb_fourcc("avc1")}, {tb_fourcc("cvid"), tb_fourcc("cvid")},
    };
    for (const alias& a : aliases)
        if (a.from == lower)
            return a.to;
    // 'XVID' folds to 'xvid' and gives 'mp4v', but a code with no alias goes back unfolded, so the
    // caller's second lookup just repeats its first.
    return codec;
}

}  // namespace

bool qt_vdecomp_check(tb_ostype codec)
{
    if (codec == 0)
        return false;
    return qt_find_component(qt_decompressor_type, codec, 0) ||
           qt_find_component(qt_decompressor_type, decoder_type_of(codec), 0);
}

bool qt_vdecomp_check_file(const char* path)
{
    qt_movie movie = nullptr;
    if (!path || !*path || qt_open_movie(path, &movie) != 0 || !movie)
        return false;
    bool decodes = false;
    if (qt_track track = qt_movie_ind_track_type(movie, 1, tb_fourcc("vide"))) {
        std::vector<uint8_t> bytes;
        qt_image_description d{};
        if (qt_media_sample_description(qt_track_media(track), 1, &bytes) == 0 && qt_parse_image_description(bytes, &d))
            decodes = qt_vdecomp_check(d.codec_type);
    }
    // Reached with or without a video track, so a movie opened above is disposed of on both paths.
    qt_dispose_movie(movie);
    return decodes;
}
