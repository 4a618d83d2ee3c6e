/*
 * Lays annotations out as QuickTime text media, where a sample has no start of its own and lies
 * wherever the durations before it add up to. The two public methods set kind_filter and share
 * add_text_track, which creates the track, shortens overlapping captions, writes the samples
 * between the begin and end of the media edits, and fills gaps with a blank. Creating the track
 * also picks font and font_size, which add_text_sample reads, so no sample may be written before
 * it. Results are int16_t codes with 0 for success.
 */
#include "events/eventstream_qt.h"

#include "annotations/chapter_ano.h"
#include "annotations/text_ano.h"
#include "base/kx_exception.h"
#include "events/eventstream_output.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_out_text.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : int32_t { kind_chapter = 0, kind_text = 12 };

const char blank[] = " ";

void name_track(qt_out_track track, const char* name)
{
    qt_add_out_track_user_data(track, tb_fourcc("name"), std::vector<uint8_t>(name, name + std::char_traits<char>::length(name)));
}

}  // namespace

eventstream_qt::eventstream_qt(qt_out_movie movie, qt_rect frame, maml* annotations)
    : movie(movie), box(frame), annotations(annotations)
{
    if (!movie || !annotations)
        throw kx_exception(0, -50, "", "eventstream_qt", 30);
    // Right and bottom turn into width and height, so they are computed before left and top are
    // zeroed: left 10 and right 330 give a right of 320. Later code reads box.right directly as
    // the frame width.
    box.right = int16_t(box.right - box.left);
    box.bottom = int16_t(box.bottom - box.top);
    box.left = 0;
    box.top = 0;
}

eventstream_qt::~eventstream_qt() = default;

bool eventstream_qt::has_kind(int32_t kind)
{
    maml::iterator it(annotations, kind);
    return !it.at_end();
}

// The kind alone decides the cast, and everything that is not a chapter is taken for a text_ano;
// pass only chapters and captions.
const kx_string& eventstream_qt::text_of(const media_ano* a) const
{
    if (a->get_kind() == kind_chapter)
        return static_cast<const chapter_ano*>(a)->get_text();
    return static_cast<const text_ano*>(a)->get_text();
}

int16_t eventstream_qt::add_caption_track(qt_out_track* track, qt_out_media* media, qt_out_media* handler)
{
    if (!has_kind(kind_text))
        return 0;
    kind_filter = kind_text;
    if (int16_t rc = add_text_track(track, media, handler))
        return rc;
    name_track(*track, "Caption Track");
    qt_set_out_track_enabled(*track, true);
    return 0;
}

int16_t eventstream_qt::add_chapter_track(qt_out_track* track, qt_out_media* media, qt_out_media* handler)
{
    if (!has_kind(kind_chapter))
        return 0;
    kind_filter = kind_chapter;
    if (int16_t rc = add_text_track(track, media, handler))
        return rc;
    qt_out_track owner = qt_out_movie_ind_track_type(movie, 1, qt_video_type);
    if (!owner)
        owner = qt_out_movie_ind_track_type(movie, 1, qt_sound_type);
    if (!owner)
        return 0;  // nothing to hold the chapter list: the track stays enabled and unnamed
    // The reference's error is held back until the track is named and disabled, so a failed
    // reference does not leave it enabled.
    const int16_t rc = qt_add_out_track_reference(owner, *track, tb_fourcc("chap"));
    name_track(*track, "Chapter Track");
    qt_set_out_track_enabled(*track, false);
    return rc;
}

int16_t eventstream_qt::add_text_track(qt_out_track* track, qt_out_media* media, qt_out_media* handler)
{
    // Read before the new track exists, so it measures only what the movie already held.
    const int32_t movie_duration = qt_out_movie_duration(movie);
    if (int16_t rc = create_text_track(track, media, handler))
        return rc;
    // Works on the captions even when chapters are being written, and changes the annotations
    // themselves.
    trim_caption_durations();
    if (int16_t rc = qt_begin_out_media_edits(*media))
        return rc;
    maml::iterator it(annotations, kind_filter);
    // Both callers have found an annotation of this kind, so the first one can be read without an
    // end test. The blank up to it is skipped by add_text_sample when the start is 0.
    const int32_t t0 = (*it)->get_time().value;
    if (int16_t rc = add_text_sample(*track, *handler, blank, t0))
        return rc;
    // Sample failures past the first are not reported; the track goes on with the next.
    int32_t cursor = t0;
    for (; !it.at_end(); it++) {
        media_ano* a = *it;
        const int32_t span = a->get_effective_duration().value;
        if (kind_filter == kind_chapter) {
            // A chapter without a title still holds its time, so later chapters keep theirs.
            const kx_string& title = text_of(a);
            add_text_sample(*track, *handler, title.empty() ? kx_string(blank) : title, span);
            continue;
        }
        if (text_of(a).empty())
            continue;  // the next blank covers its span
        const int32_t at = a->get_time().value;
        // Captions at 1000 for 500 and at 2000 for 300 give blank 1000, text 500, blank 500, text
        // 300, and cursor ends at 2300. When the cursor is already at or past the start, no blank
        // is needed.
        if (cursor < at) {
            add_text_sample(*track, *handler, blank, at - cursor);
            cursor = at;
        }
        add_text_sample(*track, *handler, text_of(a), span);
        cursor += span;
    }
    // Measured from the media rather than from cursor, so the closing blank also makes up for
    // samples that were not added.
    const int64_t media_duration = qt_out_media_duration(*media);
    if (media_duration < movie_duration)
        add_text_sample(*track, *handler, blank, int32_t(movie_duration - media_duration));
    if (int16_t rc = qt_insert_out_media(*track, 0, 0, movie_duration))
        return rc;
    return qt_end_out_media_edits(*media);
}

int16_t eventstream_qt::create_text_track(qt_out_track* track, qt_out_media* media, qt_out_media* handler)
{
    if (!track || !media || !handler)
        return -1;
    *track = nullptr;
    *media = nullptr;
    *handler = nullptr;
    const qt_rect natural = qt_out_movie_natural_bounds(movie);
    // A movie with nothing to show (sound only) gives the texts the output frame's width, so
    // they have room to be shown.
    const int32_t width = qt_rect_width(natural) > 0 ? qt_rect_width(natural) : std::max<int32_t>(0, box.right);
    const int32_t height = std::max<int32_t>(0, qt_rect_height(natural));
    eventstream_caption_font(int16_t(height), int16_t(width), &font, &font_size);
    const int32_t track_height = text_track_height(font, font_size);
    *track = qt_new_out_track(movie, qt_fixed(width) << 16, qt_fixed(std::max(0, track_height)) << 16, 0);
    if (!*track)
        return -1;
    // Sharing the movie's time scale lets annotation spans serve as sample durations, and lets
    // media and movie durations be compared directly.
    if (qt_new_out_track_media(*track, qt_text_type, qt_out_movie_time_scale(movie)) != 0)
        return -1;
    *media = qt_out_track_media(*track);
    *handler = *media;
    if (!*media)
        return -1;
    // Below what the movie showed so far: each text track starts at its bottom edge.
    int32_t matrix[9];
    qt_get_out_track_matrix(*track, matrix);
    matrix[7] += int32_t(uint32_t(height) << 16);
    qt_set_out_track_matrix(*track, matrix);
    qt_set_out_track_enabled(*track, true);
    return 0;
}

int16_t eventstream_qt::text_track_height(int16_t font_number, int16_t point_size)
{
    w32_font_info info;
    w32_get_font_info(font_number, point_size, &info);
    const int32_t line_height = info.ascent + info.descent + info.leading;
    const int32_t frame_width = box.right;
    int16_t largest = 0;
    for (maml::iterator it(annotations, kind_filter); !it.at_end(); it++) {
        const kx_string& text = text_of(*it);
        // The line count below adds a whole frame width before dividing: at a frame of 320, text
        // widths of 300, 320 and 700 give 1, 2 and 3 lines.
        const int32_t w = w32_text_width(font_number, point_size, text.c_str(), int32_t(std::strlen(text.c_str())));
        // A frame without width cannot wrap: each text is one line.
        const int32_t lines = frame_width > 0 ? (w + frame_width) / frame_width : 1;
        largest = std::max(largest, int16_t(lines * line_height));
    }
    return largest;
}

void eventstream_qt::trim_caption_durations()
{
    media_ano* previous = nullptr;
    for (maml::iterator it(annotations, kind_text); !it.at_end(); it++) {
        media_ano* b = *it;
        if (previous) {
            const media_ano::rtn_time& a_time = previous->get_time();
            const media_ano::rtn_time& b_time = b->get_time();
            // A caption at 1000 lasting 3000 with the next at 2500 is cut to 1500. Equal starts
            // are left alone, since a span of 0 would make add_text_sample drop the text. Only
            // neighbours in list order are compared.
            if (!(b_time == a_time) && b_time < a_time + previous->get_effective_duration()) {
                const media_ano::rtn_time gap = b_time - a_time;
                previous->set_effective_duration(
                    media_ano::rtn_time::rescale_value(gap.value, gap.scale, previous->get_effective_duration().scale),
                    previous->get_effective_duration().scale);
            }
        }
        previous = b;
    }
}

int16_t eventstream_qt::add_text_sample(qt_out_track track, qt_out_media handler, const kx_string& text,
                                        int32_t duration)
{
    // Nothing to show, or no time to show it in, counts as success, which lets callers pass a
    // computed gap untested.
    if (text.empty() || duration <= 0)
        return 0;
    qt_fixed width = 0, height = 0;
    qt_out_track_dimensions(track, &width, &height);
    w32_font_info info;
    w32_get_font_info(font, font_size, &info);
    qt_text_style style;
    style.font = font;
    style.size = font_size;
    style.face = 0;
    style.line_height = int16_t(info.ascent + info.descent + info.leading);
    style.ascent = info.ascent;
    style.justification = justification;
    style.box = qt_rect{0, 0, int16_t(height >> 16), int16_t(width >> 16)};
    style.display_flags = display_flags;
    return qt_text_media_add_sample(handler, text.c_str(), int32_t(std::strlen(text.c_str())), style, duration, nullptr);
}
