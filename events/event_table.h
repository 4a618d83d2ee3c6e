// The event table: the procedural form of the current source's event stream, read by the
// outputs that take their events by type and time (forced key frames, script commands,
// captions). Packed records stand back to back in one block, in time order, timed in 1/600 s
// on the source timeline and indexed by their byte offsets. A record is checked against the
// block and against the layout of its type before it is indexed, so a reader may trust the
// header and the payload fields of every record it is handed.
//
// Record layout, little-endian without padding (offsets from the record's first byte):
//   0 size (4)   4 type (2)   6 child (2)   8 time (4)   12 text_length (4)
//   16 the label, text_length bytes with its NUL; then the payload of the type:
//   3, 4  duration (4), href_length (4), target_length (4; 0 none), the URL and the target
//   5     duration (4), layer (2), shape (2), point_count (2), 12 bytes, image_index (2),
//         then point_count points of vertical and horizontal (2 + 2)
//   8     destination (4)
//   9     duration (4), two 4-byte values, the caption text with its NUL
//   10    duration (4)
//   11    four bytes, the chapter title with its NUL
//   13    duration (4), field_selector (4), value_length (4), the value
//   0, 6, 7, 12, 14, and 1, 2 (no reader): nothing
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Size of a record's header; the label starts here.
inline constexpr int32_t event_header_size = 16;
// Readers and the selection count records with signed 16-bit indexes.
inline constexpr int32_t event_table_max_records = INT16_MAX;

// A copy of one record, owned by whoever received it.
class event_table_record {
public:
    // `bytes` must hold a record that event_record_check accepts.
    explicit event_table_record(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

    int32_t size() const { return int32_t(data.size()); }
    int16_t type() const;
    int16_t child() const;
    int32_t time() const;
    void set_time(int32_t value);
    // The label, NUL-terminated.
    const char* text() const;
    int32_t text_length() const;
    const uint8_t* bytes() const { return data.data(); }

    // The payload: everything after the label.
    const uint8_t* payload() const;
    int32_t payload_size() const;
    // A 32-bit payload field; 0 (and nothing written) when it lies outside the payload.
    int32_t payload_i32(int32_t offset) const;
    void set_payload_i32(int32_t offset, int32_t value);
    // The NUL-terminated text that starts at `offset` of the payload; "" outside it.
    const char* payload_text(int32_t offset) const;

private:
    std::vector<uint8_t> data;
};

// The size of the well-formed record at `p` when it fits the `available` bytes (header,
// label and the payload its type asks for, every length inside the record, every text
// NUL-terminated inside its own area); 0 when it does not.
int32_t event_record_check(const uint8_t* p, int64_t available);

struct event_table {
    int32_t count = 0;                // records indexed in `offset`
    std::vector<uint8_t> records;     // the record block; empty when the table is
    std::vector<int32_t> offset;      // byte position of record i in `records`
    std::vector<uint8_t> extra_block; // owned by the table; nothing allocates it
};

// The table of the source open in the input window, living for the whole run.
extern event_table g_event_table;
// The event-stream window's selected row (-1 none) and the record copy it holds.
extern int16_t event_selected_index;
extern event_table_record* event_selected_copy;

// Empties the global table; the start-up does it once.
void event_table_clear_all();
// Empties `table` and clears the event selection.
void event_table_reset(event_table* table);
// Releases the table's blocks and empties it; a null table is ignored.
void event_table_free(event_table* table);
// Appends one record (already packed) to the table's block and index; false, with the table
// unchanged, when the record is not well-formed or the table holds the most it can.
bool event_table_append(event_table* table, const std::vector<uint8_t>& record);
// Recomputes the table's index from its block, stopping at the first record that is not
// well-formed or would pass the block's end.
void event_table_rebuild_index(event_table* table = &g_event_table);

// The address of record `index` inside the global block; null outside 0..count-1. Valid until
// the table changes.
const uint8_t* event_get(int16_t index);
// A copy of record `index`; null outside 0..count-1 or without memory.
std::unique_ptr<event_table_record> event_copy(int16_t index);
// True for a null set; else whether one of its first `n` entries is `type` (never for n <= 0).
bool event_type_in_set(int16_t type, const int16_t* set, int16_t n);
// The next record at or after *cursor whose type is in the set and that falls in the current
// item's in/out range; the cursor stays on it. Null (cursor unchanged) when none is left or the
// cursor is null.
std::unique_ptr<event_table_record> event_find_next(int16_t* cursor, const int16_t* set, int16_t n);
// The record's payload (its address + 16 + text_length).
const uint8_t* event_payload(const event_table_record* record);
// How long the record lasts for the range test, in 1/600 s: the duration of links, hotspots
// and captions, a chapter until the next chapter before the out point (or until the out
// point); 0 for everything else. `index` is the record's own index.
int32_t event_extent(const event_table_record* record, int16_t index);
// The range test: a hotspot action passes; a record at or after the out point fails; one at or
// after the in point passes; one before it passes when its extent reaches past the in point.
bool event_in_range(const event_table_record* record, int16_t index);

// Sets the event selection. The selection owns `copy` from the call on (unless it is the copy
// it already holds); an index outside -1..count, or a null copy, selects nothing.
void event_set_selection(int16_t index, event_table_record* copy);
