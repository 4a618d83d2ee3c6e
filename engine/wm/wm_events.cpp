/*
 * Feeds the item's annotations to the Windows Media writer in two stages. While samples are
 * written, winmedia_event_win looks at the annotation under wm_event_cursor and, once its time has
 * come, sends it through the function for its kind to write_command. After that,
 * wm_write_chapter_markers opens the metadata editor, writes the texts and the chapters, and
 * releases it. wm_prepare_events has to run first, since it brings the list to milliseconds and
 * sets the cursor that the first stage advances.
 */
#include "engine/wm/wm_events.h"

#include "annotations/chapter_ano.h"
#include "annotations/maml.h"
#include "annotations/open_url_ano.h"
#include "annotations/replace_movie_ano.h"
#include "annotations/text_ano.h"
#include "engine/wm/wm_profile.h"
#include "engine/wm/wm_writer.h"
#include "events/eventstream.h"
#include "events/eventstream_output.h"
#include "output/asf_real/asf_wide_text.h"
#include "output/asf_real/winmedia.h"
#include "settings/settings_metadata_kind.h"
#include "settings/settings_record.h"
#include "video/video_sizes.h"

#include <cstdio>

uint32_t wm_event_cursor = UINT32_MAX;

namespace {

// Chapters are passed over while samples are written and become markers afterwards; the other
// three kinds become script commands.
enum : int32_t { kind_chapter = 0, kind_open_url = 6, kind_replace_movie = 11, kind_text = 12 };

// Holds for an empty list and for the initial UINT32_MAX as well, so no entry is read before
// wm_prepare_events.
bool at_end() { return wm_event_cursor >= g_event_stream.size(); }

// `pattern` must hold exactly one conversion, for an unsigned int; a status of -1 prints as
// ffffffff.
void set_error_status(const char* pattern, int32_t status)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, uint32_t(status));
    wm_set_last_error(text);
}

// The annotation's time in milliseconds (the list is at scale 1000 once prepared).
uint32_t time_ms(const media_ano& a)
{
    const media_ano::rtn_time& t = a.get_time();
    // A scale of zero or less cannot be divided by, so the value is then taken as milliseconds.
    if (t.scale == 1000 || t.scale <= 0)
        return uint32_t(t.value);
    // Widened to 64 bits because the product can pass 32 bits; 1500 at scale 600 gives 2500 ms.
    return uint32_t(int64_t(t.value) * 1000 / t.scale);
}

// UTF-8 text as UTF-16 with its NUL; `bytes` is the converted length's size with the NUL.
std::u16string wide(const std::string& text, int32_t* bytes)
{
    std::u16string w = asf_utf8_to_utf16(text);
    *bytes = int32_t(2 * (w.size() + 1));
    return w;
}

// `extra` enlarges only the total size handed to the writer; the last argument stays the size of
// the text itself, so "Go" with an extra of 16 passes 22 and 6.
int16_t write_command(int32_t code, const std::string& text, int32_t extra, const media_ano& a, const char* failure)
{
    int32_t bytes = 0;
    const std::u16string w = wide(text, &bytes);
    const int32_t status = winmedia_write_event(code, w.c_str(), bytes + extra, int32_t(time_ms(a)), bytes);
    if (status < 0) {
        set_error_status(failure, status);
        return -1;
    }
    return 0;
}

}  // namespace

std::string wm_url_command(const std::string& href, const std::string& target)
{
    return target.empty() ? href : href + "&&" + target;
}

void wm_prepare_events()
{
    // The crop and output sizes come from the job's setting, so that setting must be final before
    // the events are prepared.
    const video_size size = video_get_output_size(g_settings_process);
    const qt_rect output{0, 0, size.height, size.width};
    eventstream_prepare_output(video_get_crop_rect(), output);
    eventstream_rescale(1000, &g_event_stream);
    wm_event_cursor = 0;
}

int64_t wm_frame_ms(int64_t frame)
{
    // n x 1000 / fps, rounded to the nearest, with the rate in ten-thousandths.
    const int64_t rate = wm_job_frame_rate();
    // At 29.97 frames a second the rate is 299700, and frame 2 gives 20149850 / 299700 = 67 ms.
    return (frame * 1000 * 10000 + rate / 2) / rate;
}

int16_t winmedia_event_win(int32_t t, int32_t f)
{
    if (at_end())
        return 0;
    // Whole seconds and frame numbers are both brought to milliseconds, the unit time_ms returns.
    const int64_t now = f == 0 ? int64_t(t) * 1000 : wm_frame_ms(t);
    const media_ano* a = g_event_stream[wm_event_cursor];
    // A null entry gets kind -1 and is skipped by the default case below.
    const int32_t kind = a ? a->get_kind() : -1;
    struct writer {
        int16_t (*write)(const media_ano&);
        bool (*is)(const media_ano*);
        const char* null_text;
        const char* failed_text;
    };
    writer w{};
    switch (kind) {
    case kind_open_url:
        w = {winmedia_events_win_auto_url, [](const media_ano* x) { return dynamic_cast<const open_url_ano*>(x) != nullptr; },
             "winmedia_event_win: NULL open_url_ano", "winmedia_event_win: winmedia_events_win_auto_url"};
        break;
    case kind_replace_movie:
        w = {winmedia_events_win_replace_movie,
             [](const media_ano* x) { return dynamic_cast<const replace_movie_ano*>(x) != nullptr; },
             "winmedia_event_win: NULL replace_movie_ano", "winmedia_event_win: winmedia_events_win_replace_movie"};
        break;
    case kind_text:
        w = {winmedia_events_win_text, [](const media_ano* x) { return dynamic_cast<const text_ano*>(x) != nullptr; },
             "winmedia_event_win: NULL text_ano", "winmedia_event_win: winmedia_events_win_text"};
        break;
    default:
        // A kind without a script command uses up this call whatever its time; the annotation
        // after it waits for the next call.
        ++wm_event_cursor;
        return 0;
    }
    // The kind is only a number, while the writers use static_cast; this check makes that cast
    // valid. The cursor still moves on, or the same entry would fail again on each call.
    if (!w.is(a)) {
        wm_set_last_error(w.null_text);
        ++wm_event_cursor;
        return -1;
    }
    // Not due yet: the cursor stays, so the entry is tried again on the next call and holds back
    // those behind it.
    if (now < int64_t(time_ms(*a)))
        return 0;
    const int16_t result = w.write(*a);
    if (result != 0)
        wm_set_last_error(w.failed_text);
    // Moves on after a failed write too, so a command is tried once.
    ++wm_event_cursor;
    return result;
}

int16_t winmedia_events_win_auto_url(const media_ano& a)
{
    // Relies on the type check in winmedia_event_win; a direct caller must pass an open_url_ano.
    const auto& link = static_cast<const open_url_ano&>(a);
    return write_command(7, wm_url_command(link.get_href().c_str(), link.get_target().c_str()), 16, a,
                         "Unable to WriteSample (URL event), status = 0x%08x");
}

int16_t winmedia_events_win_text(const media_ano& a)
{
    return write_command(8, static_cast<const text_ano&>(a).get_text().c_str(), 24, a,
                         "Unable to WriteSample (text event), status = 0x%08x");
}

int16_t winmedia_events_win_replace_movie(const media_ano& a)
{
    return write_command(9, static_cast<const replace_movie_ano&>(a).get_href().c_str(), 26, a,
                         "Unable to WriteSample (replace movie event), status = 0x%08x");
}

int16_t wm_write_metadata()
{
    struct attribute {
        int16_t kind;
        int32_t code;
        const char* name;
    };
    // Each row pairs the setting's text kind with the writer's attribute code; the name serves
    // only the error text.
    static const attribute attributes[] = {
        {21, 2, "Title"}, {22, 3, "Author"}, {23, 4, "Copyright"}, {4, 5, "Description"}, {24, 6, "Album"},
    };
    for (const attribute& at : attributes) {
        char text[128] = {};
        if (!settings_get_metadata_text(at.kind, text) || !text[0])
            continue;
        int32_t bytes = 0;
        const std::u16string w = wide(text, &bytes);
        const int32_t status = winmedia_write_metadata(at.code, w.c_str(), bytes);
        if (status < 0) {
            char pattern[96];
            // The doubled percent sign survives this first formatting as "0x%08x", which
            // set_error_status then fills with the status.
            std::snprintf(pattern, sizeof pattern, "Unable to SetAttribute (%s), status = 0x%%08x", at.name);
            set_error_status(pattern, status);
            break;
        }
    }
    return 0;
}

int16_t wm_write_chapter_markers()
{
    if (winmedia_get_editor() < 0) {
        wm_set_last_error(winmedia_last_error());
        return -1;
    }
    // Has to come between opening and releasing the editor; its result is not needed, as it is 0
    // even after a failed text.
    wm_write_metadata();
    // Walks the list with its own index, because the cursor may already have passed the chapters.
    for (uint32_t i = 0; i < g_event_stream.size(); ++i) {
        const media_ano* a = g_event_stream[i];
        if (!a || a->get_kind() != kind_chapter)
            continue;
        const auto* chapter = dynamic_cast<const chapter_ano*>(a);
        if (!chapter) {
            wm_set_last_error("Null event list (chapter) iterator");
            // Leaves the loop instead of returning, so the editor is still released below.
            break;
        }
        int32_t bytes = 0;
        const std::u16string w = wide(chapter->get_text().c_str(), &bytes);
        // Markers count in units of 100 nanoseconds: 2500 ms becomes 25000000. In 32 bits the
        // product would overflow after about seven minutes.
        const int32_t status = winmedia_add_marker(w.c_str(), int64_t(time_ms(*a)) * 10000);
        if (status < 0) {
            set_error_status("Unable to AddMarker, status = 0x%08x", status);
            break;
        }
    }
    // Reached after marker failures as well; those leave their error text but do not change the
    // result.
    const int32_t status = winmedia_release_editor();
    if (status < 0) {
        set_error_status("Error occured while disposing of IWMMetadataEditor, status = 0x%08x", status);
        return -1;
    }
    return 0;
}
