#include "events/event_table_loader.h"

#include "annotations/ano_table_sink.h"
#include "annotations/chapter_ano.h"
#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "annotations/maml.h"
#include "annotations/open_url_ano.h"
#include "annotations/replace_movie_ano.h"
#include "annotations/text_ano.h"
#include "base/error_hook.h"
#include "base/kx_exception.h"
#include "events/event_table.h"
#include "events/event_timing.h"
#include "events/eventstream_file.h"
#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

enum : int16_t {
    message_read_failed = 1506,
    message_no_event_stream = 8005,
    message_not_read = 8006,
};
constexpr int16_t silent = -999;

// A time in 1/600 s, to the nearest tick, held within 32 bits. A scale of 0 counts as
// milliseconds, as the markup reads it.
int32_t to600(const media_ano::rtn_time& t)
{
    const int64_t scale = t.scale > 0 ? t.scale : 1000;
    const int64_t product = int64_t(t.value) * event_table_scale;
    const int64_t rounded = (product >= 0 ? product + scale / 2 : product - scale / 2) / scale;
    return int32_t(std::clamp<int64_t>(rounded, INT32_MIN, INT32_MAX));
}

// Appends bytes in the record's little-endian layout.
class record_bytes {
public:
    void i16(int32_t v)
    {
        uint8_t b[2];
        put_le16(b, uint32_t(v));
        bytes.insert(bytes.end(), b, b + 2);
    }
    void i32(int32_t v)
    {
        uint8_t b[4];
        put_le32(b, uint32_t(v));
        bytes.insert(bytes.end(), b, b + 4);
    }
    // The text up to its first NUL, then a NUL.
    void text(const kx_string& s)
    {
        const char* c = s.c_str();
        bytes.insert(bytes.end(), c, c + std::strlen(c) + 1);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    std::vector<uint8_t> bytes;
};

int32_t text_size(const kx_string& s)
{
    return int32_t(std::strlen(s.c_str()) + 1);
}

void link_payload(record_bytes& out, int32_t duration, const kx_string& href, const kx_string* target)
{
    const bool has_target = target && !target->empty();
    out.i32(duration);
    out.i32(text_size(href));
    out.i32(has_target ? text_size(*target) : 0);
    out.text(href);
    if (has_target)
        out.text(*target);
}

// A rectangle or an oval as its top-left and bottom-right corners; a polygon's points; each
// point vertical first.
void hotspot_payload(record_bytes& out, const hotspot_ano& h)
{
    std::vector<std::pair<int16_t, int16_t>> points;
    const hotspot_ano::hotspot_shape* shape = h.get_shape();
    const int32_t kind = shape ? shape->get_kind() : 0;
    if (const auto* poly = dynamic_cast<const hotspot_ano::hotspot_poly*>(shape)) {
        // The point count is a 16-bit field.
        const size_t n = std::min<size_t>({poly->xs.size(), poly->ys.size(), size_t(INT16_MAX)});
        for (size_t i = 0; i < n; ++i)
            points.emplace_back(poly->ys[i], poly->xs[i]);
    } else if (const auto* rect = dynamic_cast<const hotspot_ano::hotspot_rect*>(shape)) {
        points = {{rect->top, rect->left}, {rect->bottom, rect->right}};
    }
    const int64_t duration = int64_t(to600(h.get_stop())) - to600(h.get_time());
    out.i32(int32_t(std::clamp<int64_t>(duration, INT32_MIN, INT32_MAX)));
    out.i16(h.get_layer());
    out.i16(kind);
    out.i16(int32_t(points.size()));
    out.zeros(12);
    out.i16(0);  // no sprite image
    for (const auto& [vertical, horizontal] : points) {
        out.i16(vertical);
        out.i16(horizontal);
    }
}

void payload(record_bytes& out, int16_t type, const media_ano& a)
{
    switch (type) {
    case event_type_open_url: {
        const auto& link = dynamic_cast<const open_url_ano&>(a);
        link_payload(out, to600(link.get_duration()), link.get_href(), &link.get_target());
        break;
    }
    case event_type_replace_movie:
        link_payload(out, 0, dynamic_cast<const replace_movie_ano&>(a).get_href(), nullptr);
        break;
    case event_type_hotspot:
        hotspot_payload(out, dynamic_cast<const hotspot_ano&>(a));
        break;
    case event_type_go_to_time:
        out.i32(to600(dynamic_cast<const go_to_time_ano&>(a).get_destination()));
        break;
    case event_type_caption: {
        const auto& caption = dynamic_cast<const text_ano&>(a);
        out.i32(to600(caption.get_duration()));
        out.zeros(8);
        out.text(caption.get_text());
        break;
    }
    case event_type_chapter:
        out.zeros(4);
        out.text(dynamic_cast<const chapter_ano&>(a).get_text());
        break;
    default:
        break;
    }
}

// Packs each annotation the load hooks hand over into a record of the table.
class record_packer : public ano_table_sink {
public:
    explicit record_packer(event_table* table) : table(table) {}

    int32_t add(int16_t type, const media_ano& a) override
    {
        record_bytes out;
        out.zeros(4);  // the size, known at the end
        out.i16(type);
        out.i16(in_actions() ? 1 : 0);
        out.i32(to600(a.get_time()));
        out.i32(text_size(a.get_label()));
        out.text(a.get_label());
        payload(out, type, a);
        if (out.bytes.size() > size_t(INT32_MAX))
            return 0;  // a record the table cannot hold is left out
        put_le32(out.bytes.data(), uint32_t(out.bytes.size()));
        // A full table takes no more: the load ends there.
        if (table->count >= event_table_max_records)
            return 1;
        event_table_append(table, out.bytes);
        return 0;
    }

private:
    event_table* table;
};

void run_load_hooks(event_table* table, const maml& list)
{
    record_packer packer(table);
    for (uint32_t i = 0; i < list.size(); ++i)
        if (list[i]->load_hook(packer) != 0)
            break;
}

int16_t report(int16_t code, int16_t message)
{
    error_report(code, message);
    return silent;
}

}  // namespace

void event_table_load_list(event_table* table, const maml& list, bool keep)
{
    if (keep) {
        event_table_rebuild_index(table);
    } else {
        event_table_free(table);
        event_table_reset(table);
    }
    try {
        run_load_hooks(table, list);
    } catch (const std::bad_alloc&) {
        // The records that fitted stay, indexed below.
    }
    event_table_rebuild_index(table);
    // The key-frame cursor follows what the global table holds now.
    if (table == &g_event_table)
        event_keyframe_reset();
}

// The file is parsed before the table changes: a document that cannot be read leaves the
// table empty all the same, and one without an event stream empties it unless it is kept.
int16_t eventstream_load_table(const fsspec* file, event_table* table, bool keep)
{
    std::vector<char> data;
    if (int16_t error = eventstream_file_contents(file, data, message_read_failed, nullptr))
        return error;
    maml read;
    int16_t refused = 0;
    // An element left out was reported when the same file was read into the event list.
    bool left_out = false;
    try {
        if (!eventstream_parse(data.data(), data.size(), &read, &left_out))
            refused = message_no_event_stream;
    } catch (const kx_exception&) {
        refused = message_not_read;
    } catch (const std::bad_alloc&) {
        refused = message_not_read;
    }
    if (refused == message_not_read || (refused != 0 && !keep)) {
        const maml none;
        event_table_load_list(table, none, false);
    }
    if (refused != 0)
        return report(-1, refused);
    event_table_load_list(table, read, keep);
    return 0;
}
