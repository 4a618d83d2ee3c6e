/*
 * Turns a timeline's markers into chapter, text and link annotations kept in a map ordered by
 * time. read_events empties the map, then follows the markers through the reader, handing each
 * item to add_event before it asks for the next, because the replies share one record.
 * get_next_annotations searches the finished map. The track owns the annotations; the pointers it
 * hands out end with release_events or the destructor.
 */
#include "sources/bridges/zavodoro_ano_track.h"

#include "annotations/chapter_ano.h"
#include "annotations/open_url_ano.h"
#include "annotations/text_ano.h"
#include "base/kx_exception.h"
#include "framework/kx_source.h"
#include "sources/bridges/zavodoro_rdr.h"

#include <cstring>
#include <memory>

namespace {

constexpr int32_t marker_scale = 600;

// Offsets of an event item's fields.
enum : size_t {
    item_time = 0,
    item_duration = 4,
    // From here a 4-byte flag and a 256-byte text alternate: 8 + 4 = 12, 12 + 256 = 268, and so on
    // to 792 + 256 = 1048, the end of the item.
    item_has_text = 8,
    item_text = 12,
    item_has_chapter = 268,
    item_chapter = 272,
    item_has_url = 528,
    item_url = 532,
    item_has_target = 788,
    item_target = 792,
};
constexpr size_t item_text_field = 256;

int32_t item_word(const uint8_t* item, size_t offset)
{
    const uint8_t* p = item + offset;
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// A text field up to its NUL, byte for byte; a field without one is taken whole, never read past.
kx_string item_text_of(const uint8_t* item, size_t offset)
{
    const char* text = reinterpret_cast<const char*>(item + offset);
    return kx_string(text, static_cast<int32_t>(strnlen(text, item_text_field)));
}

}  // namespace

zavodoro_ano_track::zavodoro_ano_track(kx_source* source)
{
    // The cast gives null for a reader of another type as well as for no reader, so one test
    // covers both.
    reader = source ? dynamic_cast<zavodoro_rdr*>(source->get_reader()) : nullptr;
    if (!reader)
        throw kx_exception(-50, 0, "zavodoro_ano_track: the source has no bridge reader", "zavodoro_ano_track", __LINE__);
    set_owner(source);
}

zavodoro_ano_track::~zavodoro_ano_track()
{
    release_events();
}

void zavodoro_ano_track::release_events()
{
    // The map holds plain pointers, so clearing it alone would leak the annotations.
    for (auto& [time, entry] : time_map)
        for (media_ano* a : entry.annotations)
            delete a;
    time_map.clear();
    analyzed = false;
    initted = false;
}

void zavodoro_ano_track::add_event(const uint8_t* item)
{
    const int32_t t = item_word(item, item_time);
    const media_ano::rtn_time key(t, marker_scale);
    // The first marker at a time is kept; a later one at the same time makes nothing.
    if (time_map.count(key))
        return;
    // Held by unique_ptr while they are made: if a later constructor throws, the earlier ones are
    // freed.
    std::vector<std::unique_ptr<media_ano>> made;
    if (item_word(item, item_has_chapter))
        made.push_back(std::make_unique<chapter_ano>(t, marker_scale, item_text_of(item, item_chapter), kx_string()));
    if (item_word(item, item_has_text))
        made.push_back(std::make_unique<text_ano>(t, marker_scale, item_text_of(item, item_text), kx_string()));
    if (item_word(item, item_has_url)) {
        const kx_string target = item_word(item, item_has_target) ? item_text_of(item, item_target) : kx_string();
        auto link = std::make_unique<open_url_ano>(t, marker_scale, item_text_of(item, item_url), target, kx_string());
        link->set_duration(item_word(item, item_duration), marker_scale);
        made.push_back(std::move(link));
    }
    // Ownership passes to the map's entry here; an entry without annotations is stored too and
    // still occupies its time.
    ano_entry entry{key, {}};
    for (auto& a : made)
        entry.annotations.push_back(a.release());
    time_map.emplace(key, std::move(entry));
}

void zavodoro_ano_track::read_events()
{
    release_events();
    kx_source* source = get_owner();
    duration = source ? source->get_duration() : 0;
    time_scale = marker_scale;
    // -1 asks for the first marker, and a marker's index asks for the one after it. Answers of 0,
    // 5 and -1 mean two markers and the end.
    const zavodoro_rdr::reply* reply = &reader->request_event(-1);
    int32_t count = 0;
    int32_t previous = -1;
    while (reply->record.event_index >= 0) {
        // An index that does not rise, or markers without end, would keep the program reading
        // for ever.
        if (reply->record.event_index <= previous || ++count > max_events) {
            // Dropping what was read leaves the track empty and not analysed. The count is not
            // raised when the index test fails, so the message below names the right cause.
            release_events();
            throw kx_exception(-36, 0,
                               kx_exception_message("zavodoro_ano_track::read_events: %s",
                                                    count > max_events ? "more than 100000 markers"
                                                                       : "the markers' indexes do not rise"),
                               "zavodoro_ano_track", __LINE__);
        }
        previous = reply->record.event_index;
        add_event(reply->data);
        reply = &reader->request_event(previous);
    }
    analyzed = true;
}

bool zavodoro_ano_track::get_next_annotations(const media_ano::rtn_time& from, media_ano::rtn_time& at,
                                              std::vector<media_ano*>& out)
{
    out.clear();
    // An entry exactly at `from` is found too, so a caller that wants the next one must pass a
    // later time. `out` may come back empty with true.
    const auto it = time_map.lower_bound(from);
    if (it == time_map.end())
        return false;
    last_entry_time = it->second.time;
    at = it->second.time;
    out = it->second.annotations;
    return true;
}
