// The event stream written into a QuickTime output movie as text tracks: the display texts
// as a caption track shown under the picture, the chapters as a disabled chapter track that
// the movie's first video (else sound) track names as its chapter list. The list must have
// been prepared for the output first: times and spans in the movie's time scale, relative
// to the output's start.
#pragma once

#include "annotations/maml.h"
#include "platform/quicktime/qt_out_movie.h"
#include "platform/quicktime/qt_types.h"

#include <cstdint>

class eventstream_qt {
public:
    // Throws kx_exception (-50) without a movie or a list. `box` is moved to the origin.
    eventstream_qt(qt_out_movie movie, qt_rect box, maml* annotations);
    virtual ~eventstream_qt();
    eventstream_qt(const eventstream_qt&) = delete;
    eventstream_qt& operator=(const eventstream_qt&) = delete;

    // Each builds its track when the list has annotations of its kind and leaves the three
    // out-parameters untouched otherwise. 0, -1 when a track, its media or its handler cannot
    // be made, or the movie layer's error of a failed step; what was built stays in the movie.
    int16_t add_caption_track(qt_out_track* track, qt_out_media* media, qt_out_media* handler);
    int16_t add_chapter_track(qt_out_track* track, qt_out_media* media, qt_out_media* handler);

private:
    int16_t add_text_track(qt_out_track* track, qt_out_media* media, qt_out_media* handler);
    int16_t create_text_track(qt_out_track* track, qt_out_media* media, qt_out_media* handler);
    int16_t text_track_height(int16_t font_number, int16_t point_size);
    void trim_caption_durations();
    int16_t add_text_sample(qt_out_track track, qt_out_media handler, const kx_string& text, int32_t duration);
    bool has_kind(int32_t kind);
    const kx_string& text_of(const media_ano* a) const;

    qt_out_movie movie;
    qt_rect box;
    maml* annotations;
    int32_t kind_filter = -1;
    int16_t font = 0;
    int16_t font_size = 0;
    int16_t justification = 1;
    int32_t display_flags = 4;
};
