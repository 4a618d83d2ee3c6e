/*
 * Stores events as little-endian records of varying length, packed end to end in one block, with
 * an array of offsets to reach them by index. event_record_check tests a record's sizes and texts
 * before event_table_append or event_table_rebuild_index indexes it, and the readers then rely on
 * the stored sizes. event_find_next searches by type and by the current item's time range and
 * hands out copies, so callers never hold pointers into the block through it. One further copy,
 * the selection, is owned here.
 */
#include "events/event_table.h"

#include "annotations/ano_table_sink.h"
#include "events/event_timing.h"
#include "platform/toolbox/tb_byte_order.h"

#include <cstring>
#include <new>

event_table g_event_table;
int16_t event_selected_index = -1;
event_table_record* event_selected_copy = nullptr;

namespace {

// Byte offsets within the header. The text starts at event_header_size and the payload right
// behind it. The text length counts the NUL, so "Intro" has length 6 and its payload begins 6
// bytes after the header.
enum : int32_t { at_size = 0, at_type = 4, at_child = 6, at_time = 8, at_text_length = 12 };

int32_t le32(const uint8_t* p)
{
    return int32_t(get_le32(p));
}

int16_t le16(const uint8_t* p)
{
    return int16_t(get_le16(p));
}

// Whether `length` bytes at `offset` of an area of `size` bytes end with the area's first NUL
// among them: a text that stays inside its own room.
bool text_fits(const uint8_t* area, int64_t size, int64_t offset, int64_t length)
{
    if (length < 1 || offset < 0 || offset + length > size)
        return false;
    // The first NUL must be the last byte of the room: "abc" has length 4 and its NUL at offset +
    // 3. An earlier NUL, or none, fails.
    return std::memchr(area + offset, 0, size_t(length)) == area + offset + length - 1;
}

// A NUL-terminated text from `offset` to somewhere inside the area.
bool open_text_fits(const uint8_t* area, int64_t size, int64_t offset)
{
    return offset >= 0 && offset < size && std::memchr(area + offset, 0, size_t(size - offset)) != nullptr;
}

// Whether the payload holds what a record of `type` needs.
bool payload_fits(int16_t type, const uint8_t* p, int64_t size)
{
    switch (type) {
    case event_type_open_url:
    case event_type_replace_movie: {
        if (size < 12)
            return false;
        // Both lengths count their NUL, and a target length of 0 means there is no target. A
        // 20-byte href without target needs 12 + 20 = 32 bytes. The 64-bit sum cannot wrap,
        // however large the two stored lengths are.
        const int64_t href = le32(p + 4), target = le32(p + 8);
        if (href < 1 || target < 0 || 12 + href + target > size)
            return false;
        return text_fits(p, size, 12, href) && (target == 0 || text_fits(p, size, 12 + href, target));
    }
    case event_type_hotspot: {
        if (size < 24)
            return false;
        // Four bytes for each point follow a fixed part of 24: three points need 36 bytes. A
        // negative count is refused.
        const int64_t points = le16(p + 8);
        return points >= 0 && 24 + points * 4 <= size;
    }
    case event_type_go_to_time:
    case event_type_timing:
        return size >= 4;
    case event_type_caption:
        return size >= 12 && open_text_fits(p, size, 12);
    case event_type_chapter:
        return size >= 4 && open_text_fits(p, size, 4);
    case event_type_metadata: {
        if (size < 12)
            return false;
        const int64_t length = le32(p + 8);
        return length >= 0 && 12 + length <= size;
    }
    // The other types pass with a payload of any size, even an empty one, so their readers have to
    // test the size themselves.
    default:
        return true;
    }
}

// The in and out points of the current item for the range test, in 1/600 s; without an item
// every time is in range.
void item_range(int32_t* in, int32_t* out)
{
    if (!event_item_range600(in, out)) {
        *in = 0;
        *out = INT32_MAX;
    }
}

void release_selection()
{
    delete event_selected_copy;
    event_selected_copy = nullptr;
}

}  // namespace

// The header readers do no bounds test of their own: data must hold at least a whole header, as a
// record accepted by event_record_check does.
int16_t event_table_record::type() const
{
    return le16(data.data() + at_type);
}

int16_t event_table_record::child() const
{
    return le16(data.data() + at_child);
}

int32_t event_table_record::time() const
{
    return le32(data.data() + at_time);
}

void event_table_record::set_time(int32_t value)
{
    put_le32(data.data() + at_time, uint32_t(value));
}

const char* event_table_record::text() const
{
    return reinterpret_cast<const char*>(data.data() + event_header_size);
}

int32_t event_table_record::text_length() const
{
    return le32(data.data() + at_text_length);
}

// The start depends on the text length, and the pointer is lost when data is reallocated.
const uint8_t* event_table_record::payload() const
{
    return data.data() + event_header_size + text_length();
}

int32_t event_table_record::payload_size() const
{
    return size() - event_header_size - text_length();
}

// An offset outside the payload gives 0, which a caller cannot tell from a stored 0.
int32_t event_table_record::payload_i32(int32_t offset) const
{
    if (offset < 0 || int64_t(offset) + 4 > payload_size())
        return 0;
    return le32(payload() + offset);
}

// An offset whose four bytes do not all lie in the payload is ignored, so the record never grows.
void event_table_record::set_payload_i32(int32_t offset, int32_t value)
{
    if (offset < 0 || int64_t(offset) + 4 > payload_size())
        return;
    put_le32(data.data() + event_header_size + text_length() + offset, uint32_t(value));
}

const char* event_table_record::payload_text(int32_t offset) const
{
    // A text with no NUL before the payload's end comes back as an empty string, never as an
    // open-ended one.
    if (!open_text_fits(payload(), payload_size(), offset))
        return "";
    return reinterpret_cast<const char*>(payload() + offset);
}

// Returns the record's size, or 0 when it is refused. The order matters: the header must be
// present before its fields are read, the size must lie within the available bytes before the text
// is scanned, and the text must fit before its length is used to find the payload.
int32_t event_record_check(const uint8_t* p, int64_t available)
{
    if (!p || available < event_header_size)
        return 0;
    const int64_t size = le32(p + at_size);
    const int16_t type = le16(p + at_type);
    const int64_t text = le32(p + at_text_length);
    if (size < event_header_size || size > available || type < 0 || type > event_type_key_frame)
        return 0;
    if (!text_fits(p, size, event_header_size, text))
        return 0;
    const int64_t payload = event_header_size + text;
    return payload_fits(type, p + payload, size - payload) ? int32_t(size) : 0;
}

void event_table_clear_all()
{
    g_event_table = event_table{};
}

void event_table_reset(event_table* table)
{
    *table = event_table{};
    event_set_selection(-1, nullptr);
}

void event_table_free(event_table* table)
{
    if (table)
        *table = event_table{};
}

bool event_table_append(event_table* table, const std::vector<uint8_t>& record)
{
    // The vector must hold exactly one record; bytes left over behind it are refused like a bad
    // record.
    const int32_t size = event_record_check(record.data(), int64_t(record.size()));
    if (size == 0 || size != int64_t(record.size()) || table->count >= event_table_max_records)
        return false;
    // Offsets are 32-bit, so the block may not grow past INT32_MAX bytes.
    if (int64_t(table->records.size()) + size > INT32_MAX)
        return false;
    const int32_t position = int32_t(table->records.size());
    // Bringing the index to count entries first puts the new offset at position count. After
    // records of 40 and 60 bytes, the third gets offset 100.
    table->offset.resize(size_t(table->count));
    table->offset.push_back(position);
    table->records.insert(table->records.end(), record.begin(), record.end());
    ++table->count;
    return true;
}

void event_table_rebuild_index(event_table* table)
{
    if (table->records.empty())
        return;
    const uint8_t* block = table->records.data();
    const int64_t total = int64_t(table->records.size());
    table->offset.clear();
    int64_t position = 0;
    // An accepted record is at least a header long, so the walk always advances. It ends at the
    // first record that fails, because without a valid size the start of the next is unknown; what
    // follows stays in the block but gets no index.
    while (position < total && int32_t(table->offset.size()) < event_table_max_records) {
        const int32_t size = event_record_check(block + position, total - position);
        if (size == 0)
            break;
        table->offset.push_back(int32_t(position));
        position += size;
    }
    table->count = int32_t(table->offset.size());
}

// The pointer goes into the shared block, so an append or a clear can invalidate it. event_copy
// gives a record that outlives such changes.
const uint8_t* event_get(int16_t index)
{
    const event_table& t = g_event_table;
    if (t.records.empty() || index < 0 || index >= t.count)
        return nullptr;
    return t.records.data() + t.offset[size_t(index)];
}

// Null means either a bad index or a lack of memory; the caller owns the copy.
std::unique_ptr<event_table_record> event_copy(int16_t index)
{
    const uint8_t* p = event_get(index);
    if (!p)
        return nullptr;
    // Indexed records were checked against the block when they were indexed.
    const int32_t size = le32(p + at_size);
    try {
        return std::make_unique<event_table_record>(std::vector<uint8_t>(p, p + size));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool event_type_in_set(int16_t type, const int16_t* set, int16_t n)
{
    // A null set accepts every type, while a set with n of 0 accepts none.
    if (!set)
        return true;
    for (int16_t i = 0; i < n; ++i)
        if (set[i] == type)
            return true;
    return false;
}

// The search includes the cursor's own position and leaves the cursor on the record found, so the
// caller has to add one before asking for the next. When nothing is found the cursor keeps its
// value.
std::unique_ptr<event_table_record> event_find_next(int16_t* cursor, const int16_t* set, int16_t n)
{
    if (!cursor)
        return nullptr;
    for (int32_t index = *cursor; index >= 0 && index < g_event_table.count; ++index) {
        std::unique_ptr<event_table_record> copy = event_copy(int16_t(index));
        if (!copy)
            return nullptr;
        if (event_type_in_set(copy->type(), set, n) && event_in_range(copy.get(), int16_t(index))) {
            *cursor = int16_t(index);
            return copy;
        }
    }
    return nullptr;
}

const uint8_t* event_payload(const event_table_record* record)
{
    return record ? record->payload() : nullptr;
}

// The result is in the units of the record's time. Types with a stored duration keep it in the
// first four payload bytes; a chapter's has to be worked out from its neighbours.
int32_t event_extent(const event_table_record* record, int16_t index)
{
    if (!record)
        return 0;
    switch (record->type()) {
    case event_type_open_url:
    case event_type_replace_movie:
    case event_type_hotspot:
    case event_type_caption:
        return record->payload_i32(0);
    // Example: with chapters at 0 and 3000 and an out point of 6000, the first lasts 3000 and the
    // second, having no successor, 6000 - 3000 = 3000.
    case event_type_chapter: {
        int32_t in = 0, out = 0;
        item_range(&in, &out);
        // The chapter lasts until the next chapter that starts before the out point.
        for (int32_t i = int32_t(index) + 1; i < g_event_table.count; ++i) {
            const uint8_t* p = event_get(int16_t(i));
            if (le16(p + at_type) == event_type_chapter && le32(p + at_time) < out)
                return int32_t(int64_t(le32(p + at_time)) - record->time());
        }
        return int32_t(int64_t(out) - record->time());
    }
    default:
        return 0;
    }
}

bool event_in_range(const event_table_record* record, int16_t index)
{
    // A record with a positive child number passes whatever its time. The record itself must not
    // be null here.
    if (record->child() > 0)
        return true;
    int32_t in = 0, out = 0;
    item_range(&in, &out);
    const int64_t time = record->time();
    if (time >= out)
        return false;
    if (time >= in)
        return true;
    // An event that starts before the in point still counts when it reaches past it. With an in
    // point of 600, one at 500 lasting 200 ends at 700 and is in; lasting 100 it ends exactly at
    // 600 and is out.
    return time + event_extent(record, index) > in;
}

// Takes ownership of the copy, which must come from new: it is kept as the selection, or deleted
// at once when the index is refused.
void event_set_selection(int16_t index, event_table_record* copy)
{
    if (index < 0 || index > g_event_table.count)
        index = -1;
    // Passing the copy already held must stop here, or release_selection would delete the object
    // that is stored again below.
    if (copy == event_selected_copy)
        return;
    event_selected_index = index;
    release_selection();
    if (!copy || index == -1) {
        delete copy;
        return;
    }
    event_selected_copy = copy;
}
