// One item of the batch, and its 900-byte form in the batch file's item list (integers
// little-endian, texts NUL-terminated single-byte characters).
#pragma once

#include "platform/toolbox/tb_memory.h"

#include <cstdint>

class qv_sam_adapter;

inline constexpr int32_t batch_entry_size = 900;
// The bytes of a record its fields take (the last is `interlaced` at 884); the rest is padding.
inline constexpr int32_t batch_entry_used = 885;

// Item statuses.
enum : int16_t {
    batch_no_setting = 0,
    batch_ready = 1,
    batch_encoding = 2,
    batch_analyzed = 3,
    batch_setting_error = 4,
    batch_flattening = 5,
    batch_stopped = 11,
    batch_unflattened = 12,
    batch_done_status = 13,
    batch_error = 14,
    batch_flattened = 15,
    batch_deleted = 16,
    batch_skip = 17,
    batch_uploading = 18,
    batch_uploaded = 19,
    batch_upload_error = 20,
};

// Where the item's output goes: the default destination folder, a folder record or an FTP
// record (named by `label`); `custom_name` names the output when its flag is set. The block
// is cleared and copied whole.
enum : int16_t { batch_dest_default = 0, batch_dest_folder = 1, batch_dest_ftp = 2 };
struct batch_destination {
    int16_t kind = batch_dest_default;
    char label[256] = {};
    uint8_t custom_name_flag = 0;
    char custom_name[256] = {};
};

struct batch_entry {
    char source_path[256] = {};
    char setting_name[32] = {};
    int16_t status = 0;
    int16_t upload_progress = 0;
    int16_t status_detail = 0;
    int16_t item_id = 0;
    int16_t priority = 5;
    tb_handle preview_picture = nullptr;  // kept in memory only
    uint8_t preview_kind = 0;
    uint8_t selected = 0;  // the row's selection in the batch window's list (0/1)
    int16_t group_id = 0;
    uint8_t group_position = 0;
    uint8_t output_formats[48] = {};
    batch_destination destination;
    uint8_t cropped = 0;
    uint8_t trimmed = 0;
    uint8_t has_events = 0;
    uint8_t has_modified_options = 0;
    int16_t upload_state = 0;
    uint8_t interlaced = 255;
    qv_sam_adapter* adapter = nullptr;  // kept in memory only
};

// `output_formats` as nine four-character codes (stored as 32-bit little-endian integers):
// three video codec types, three sound formats, three other media types; 0 where absent.
inline constexpr int batch_output_format_count = 9;
void batch_entry_set_output_formats(batch_entry* entry, const uint32_t codes[batch_output_format_count]);
uint32_t batch_entry_output_format(const batch_entry& entry, int slot);

// The stored form; the in-memory fields are written as 0.
void batch_entry_write(const batch_entry& entry, uint8_t* out);
// Reads one stored record; texts are cut at their field's end, in-memory fields become null.
void batch_entry_read(const uint8_t* in, batch_entry* entry);
