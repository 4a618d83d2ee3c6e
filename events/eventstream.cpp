#include "events/eventstream.h"

#include "annotations/ano_track.h"
#include "annotations/metadata_ano.h"
#include "base/format.h"
#include "base/kx_exception.h"
#include "events/event_table.h"
#include "events/event_table_loader.h"
#include "events/event_text_import.h"
#include "framework/kx_source.h"
#include "settings/settings_current.h"
#include "settings/settings_metadata_kind.h"
#include "settings/settings_record.h"

#include <climits>
#include <cstring>
#include <strings.h>

maml g_event_stream;
int32_t g_event_in_point = 0;
int32_t g_event_out_point = 0;

namespace {

const eventstream_services* installed = nullptr;
void (*g_refilled_notice)() = nullptr;

enum : int32_t { kind_in_point = 3, kind_local_insert = 5, kind_out_point = 7, kind_metadata = 13 };
// Option groups and items the moved events switch on in the item's setting.
enum : uint8_t { group_begin_end = 9, item_in_point = 6, item_out_point = 7, group_metadata = 11 };
enum : int16_t { first_fixed_kind = 21, last_fixed_kind = 25 };
// The custom entries the event stream fills; the setting's twentieth stays the user's.
constexpr int custom_entries = 19;
constexpr int32_t millisecond_scale = 1000;

class source_init_guard {
public:
    explicit source_init_guard(kx_source* source) : source(source)
    {
        if (source->get_state() < kx_source::initialized) {
            source->init();
            owned = true;
        }
    }
    ~source_init_guard()
    {
        if (owned)
            source->uninit();
    }
    source_init_guard(const source_init_guard&) = delete;
    source_init_guard& operator=(const source_init_guard&) = delete;

private:
    kx_source* source;
    bool owned = false;
};

void copy_text(char* out, const kx_string& text)
{
    std::strncpy(out, text.c_str(), 127);
    out[127] = 0;
}

void store_timecode(char* field, const media_ano* a, uint8_t item)
{
    format_smpte_timecode(a->get_time().value, a->get_time().scale, field);
    g_settings_item.option_set(group_begin_end, item, 1);
}

char* fixed_metadata_field(int16_t kind)
{
    switch (kind) {
    case 21: return g_settings_item.metadata_title_value;
    case 22: return g_settings_item.metadata_author_value;
    case 23: return g_settings_item.metadata_copyright_value;
    case 24: return g_settings_item.metadata_album_value;
    default: return g_settings_item.metadata_software_value;
    }
}

// An entry takes the metadata when it is free or already holds the same type. Type names
// outside the kind table all give kind 0, so those match by name: two different unknown
// types get two entries instead of the later overwriting the earlier.
bool entry_takes(const settings_metadata_entry& entry, int16_t kind, const char* type)
{
    if (entry.type[0] == 0)
        return true;
    if (settings_annotation_kind_from_name(entry.type) != kind)
        return false;
    return kind != 0 || strncasecmp(entry.type, type, 127) == 0;
}

void store_metadata(const metadata_ano* m)
{
    const int16_t kind = settings_annotation_kind_from_name(m->get_type().c_str());
    if (kind >= first_fixed_kind && kind <= last_fixed_kind) {
        copy_text(fixed_metadata_field(kind), m->get_text());
        g_settings_item.option_set(group_metadata, static_cast<uint8_t>(kind - 20), 1);
        return;
    }
    for (int n = 0; n < custom_entries; ++n) {
        settings_metadata_entry& entry = g_settings_item.metadata_other[n];
        if (!entry_takes(entry, kind, m->get_type().c_str()))
            continue;
        copy_text(entry.type, m->get_type());
        copy_text(entry.value, m->get_text());
        g_settings_item.option_set(group_metadata, static_cast<uint8_t>(6 + n), 1);
        return;
    }
}

bool is_setting_kind(const media_ano* a)
{
    const int32_t kind = a->get_kind();
    return kind == kind_in_point || kind == kind_out_point || kind == kind_local_insert ||
           kind == kind_metadata;
}

// Moves one setting-like annotation into g_settings_item (a local insert has nothing to move).
void move_into_setting(const media_ano* a)
{
    switch (a->get_kind()) {
    case kind_in_point:
        store_timecode(g_settings_item.begin_end_in_point_time, a, item_in_point);
        break;
    case kind_out_point:
        store_timecode(g_settings_item.begin_end_out_point_time, a, item_out_point);
        break;
    case kind_metadata:
        store_metadata(static_cast<const metadata_ano*>(a));
        break;
    default:
        break;
    }
}

}  // namespace

void eventstream_services_install(const eventstream_services* services)
{
    installed = services;
}

const eventstream_services* eventstream_installed_services()
{
    return installed;
}

void eventstream_clear_times()
{
    g_event_in_point = 0;
    g_event_out_point = 0;
}

namespace {

// The item's companion file, imported in place of the list and then forgotten (a failed
// import keeps it for the next opening). 1: there is none.
int16_t import_companion_file()
{
    tb_fsspec file{};
    if (!installed->item_events_file || !installed->item_events_file(&file))
        return 1;
    if (int16_t error = event_text_import_file(&file))
        return error;
    if (installed->store_item_events)
        if (int16_t error = installed->store_item_events(&g_event_stream))
            return error;
    if (installed->forget_item_events_file)
        installed->forget_item_events_file();
    return 0;
}

// Appends the source's annotation track and stores the list with the item.
int16_t read_source_track()
{
    kx_source* source = installed->current_source ? installed->current_source() : nullptr;
    if (!source)
        return 0;
    eventstream_get_events(source, &g_event_stream);
    return installed->store_item_events ? installed->store_item_events(&g_event_stream) : 0;
}

// The companion file, else the stored events, else the source's own track.
int16_t read_item_events()
{
    int16_t result = import_companion_file();
    if (result == 1) {
        result = installed->load_item_events ? installed->load_item_events(&g_event_stream) : -1;
        // Stored events win over the source's own track: they hold the user's edits.
        return result == -1 ? read_source_track() : result;
    }
    return result == 0 ? read_source_track() : result;
}

}  // namespace

int16_t eventstream_read_source_events()
{
    // Nothing of the last source stays, even when reading this one's track throws.
    g_event_stream.clear();
    event_table_load_list(&g_event_table, g_event_stream, false);
    int16_t result = 0;
    if (installed && installed->current_item && installed->current_item() >= 0) {
        result = read_item_events();
        if (result == 0)
            eventstream_extract_item_settings(&g_event_stream);
    }
    // The table's readers (forced key frames, script commands, captions) see these events.
    event_table_load_list(&g_event_table, g_event_stream, false);
    if (g_refilled_notice)
        g_refilled_notice();
    return result;
}

void eventstream_set_refilled_notice(void (*notice)())
{
    g_refilled_notice = notice;
}

bool eventstream_refilled_notice_installed()
{
    return g_refilled_notice != nullptr;
}

void eventstream_get_events(kx_source* source, maml* list)
{
    if (!source)
        return;
    const auto& ids = source->get_source_config().tracks[kx_track::annotation];
    if (ids.empty())
        return;
    auto* track = dynamic_cast<ano_track*>(source->get_track(ids.front().id));
    if (!track)
        throw kx_exception(-2009, -1, "eventstream_get_events: Anotation track expected", "", 0);
    source_init_guard guard(source);
    media_ano::rtn_time next(0, track->get_timescale());
    media_ano::rtn_time at;
    std::vector<media_ano*> group;
    // The walk ends when the track has no group left; an empty group only moves it on.
    while (track->get_next_annotations(next, at, group)) {
        for (media_ano* a : group)
            list->add(a->clone());
        const media_ano::rtn_time& from = group.empty() ? at : group.front()->get_time();
        // A track answering before the asked time, or at the last tick, would never end.
        if (from < next || from.value == INT32_MAX)
            break;
        next = media_ano::rtn_time(from.value + 1, from.scale);
        group.clear();
    }
}

void eventstream_extract_item_settings(maml* list)
{
    if (!list)
        return;
    const int32_t item = installed ? installed->current_item() : -1;
    const bool loaded = item >= 0 && settings_load_item_modified(item) == 0;
    bool moved = false;
    for (uint32_t i = 0; i < list->size();) {
        media_ano* a = (*list)[i];
        if (!is_setting_kind(a)) {
            a->rescale(millisecond_scale);
            ++i;
        } else if (loaded) {
            move_into_setting(a);
            maml::iterator pos(list, -1);
            pos.cur = i;
            list->erase(pos);
            moved = true;
        } else {
            ++i;  // without the item's setting the events stay rather than be lost
        }
    }
    if (moved)
        settings_save_item_modified(item);
}

void eventstream_rescale(int32_t new_scale, maml* list)
{
    if (!list)
        return;
    for (uint32_t i = 0; i < list->size(); ++i)
        (*list)[i]->rescale(new_scale);
}
