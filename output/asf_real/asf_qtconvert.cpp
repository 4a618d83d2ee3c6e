/*
 * Answers questions about a QuickTime movie by going from movie to track to media to sample
 * description, with tracks numbered from 1. Where a track is missing, the answer is a fixed value
 * such as asf_track_missing, 0 or an empty vector. The track number found by
 * asf_qtconv_find_video_track can be passed to the two codec functions, once it is known not to be
 * -1.
 */
#include "output/asf_real/asf_qtconvert.h"

#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_types.h"

#include <vector>

int16_t asf_qtconv_track_count(qt_movie movie) { return int16_t(qt_movie_track_count(movie)); }
int32_t asf_qtconv_movie_duration(qt_movie movie) { return qt_movie_duration(movie); }
int32_t asf_qtconv_movie_time_scale(qt_movie movie) { return qt_movie_time_scale(movie); }

int16_t asf_qtconv_movie_dimensions(qt_movie movie, int16_t* width, int16_t* height)
{
    // The box need not start at 0, so the size is a difference: left 10 and right 330 give width
    // 320.
    const qt_rect box = qt_movie_box(movie);
    *width = int16_t(box.right - box.left);
    *height = int16_t(box.bottom - box.top);
    return 0;
}

uint8_t asf_qtconv_track_kind(qt_movie movie, int32_t track)
{
    qt_track t = qt_movie_ind_track(movie, track);
    // A missing track gives a null media, so the one test below covers both cases.
    qt_media media = t ? qt_track_media(t) : nullptr;
    if (!media)
        return asf_track_missing;
    const tb_ostype type = qt_media_handler_type(media);
    return type == qt_video_type ? asf_track_video : type == qt_sound_type ? asf_track_sound : asf_track_other;
}

int32_t asf_qtconv_find_video_track(qt_movie movie)
{
    const int16_t count = asf_qtconv_track_count(movie);
    for (int32_t i = 1; i <= count; ++i)
        if (asf_qtconv_track_kind(movie, i) == asf_track_video)
            return i;
    return -1;
}

uint32_t asf_qtconv_video_codec(qt_movie movie, int32_t track)
{
    qt_track t = qt_movie_ind_track(movie, track);
    qt_media media = t ? qt_track_media(t) : nullptr;
    std::vector<uint8_t> bytes;
    if (!media || qt_media_sample_description(media, 1, &bytes) != 0)
        return 0;
    qt_image_description d{};
    if (!qt_parse_image_description(bytes, &d))
        return 0;
    if (d.codec_type == tb_fourcc("raw "))
        return 0;
    // The code holds its first character in the top byte. "MP43" is 0x4D503433 and becomes
    // 0x3334504D, which a little-endian write stores as M, P, 4, 3.
    return byte_swapped32(d.codec_type);
}

std::vector<uint8_t> asf_qtconv_video_codec_extra(qt_movie movie, int32_t track)
{
    qt_track t = qt_movie_ind_track(movie, track);
    return t ? qt_media_codec_extra(qt_track_media(t)) : std::vector<uint8_t>{};
}
