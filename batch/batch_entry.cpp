/*
 * Converts a batch item between its struct and a fixed 900-byte record. Writer and reader use the
 * same literal offsets, so a change to one must be made in the other, and existing files depend on
 * the layout. The preview picture and the adapter are pointers valid only in this process, so they
 * are not stored.
 */
#include "batch/batch_entry.h"

#include "platform/toolbox/tb_byte_order.h"

#include <cstring>

namespace {

void put_text(uint8_t* out, const char* text, size_t size)
{
    // Takes at most size - 1 characters, which leaves room for a terminator; the rest of the field
    // is zeroed so no old bytes reach the file.
    const size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    std::memset(out + n, 0, size - n);
}

void get_text(const uint8_t* in, char* text, size_t size)
{
    std::memcpy(text, in, size - 1);
    // Ends the text even if the stored field has no NUL.
    text[size - 1] = '\0';
}

}  // namespace

void batch_entry_write(const batch_entry& e, uint8_t* out)
{
    // Clears the gaps between fields and the padding, so equal items give equal bytes; the batch
    // file compares records bytewise to find what changed.
    std::memset(out, 0, batch_entry_size);
    put_text(out, e.source_path, 256);
    put_text(out + 256, e.setting_name, 32);
    // The cast keeps the bit pattern: -1 is stored as FF FF and the reader's cast to int16_t
    // restores it.
    put_le16(out + 288, uint16_t(e.status));
    put_le16(out + 290, uint16_t(e.upload_progress));
    put_le16(out + 292, uint16_t(e.status_detail));
    put_le16(out + 294, uint16_t(e.item_id));
    put_le16(out + 296, uint16_t(e.priority));
    out[304] = e.preview_kind;
    out[305] = e.selected ? 1 : 0;
    put_le16(out + 306, uint16_t(e.group_id));
    out[308] = e.group_position;
    std::memcpy(out + 312, e.output_formats, 48);
    put_le16(out + 360, uint16_t(e.destination.kind));
    put_text(out + 362, e.destination.label, 256);
    // The flag sits right after the label (362 + 256 = 618), which puts the custom name at the odd
    // offset 619.
    out[618] = e.destination.custom_name_flag;
    put_text(out + 619, e.destination.custom_name, 256);
    out[876] = e.cropped;
    out[877] = e.trimmed;
    out[878] = e.has_events;
    out[879] = e.has_modified_options;
    put_le16(out + 882, uint16_t(e.upload_state));
    out[884] = e.interlaced;
}

void batch_entry_read(const uint8_t* in, batch_entry* e)
{
    *e = batch_entry{};
    get_text(in, e->source_path, 256);
    get_text(in + 256, e->setting_name, 32);
    e->status = int16_t(get_le16(in + 288));
    e->upload_progress = int16_t(get_le16(in + 290));
    e->status_detail = int16_t(get_le16(in + 292));
    e->item_id = int16_t(get_le16(in + 294));
    e->priority = int16_t(get_le16(in + 296));
    e->preview_kind = in[304];
    // Any nonzero byte counts as selected, so the field holds only 0 or 1.
    e->selected = in[305] ? 1 : 0;
    e->group_id = int16_t(get_le16(in + 306));
    e->group_position = in[308];
    std::memcpy(e->output_formats, in + 312, 48);
    e->destination.kind = int16_t(get_le16(in + 360));
    get_text(in + 362, e->destination.label, 256);
    e->destination.custom_name_flag = in[618];
    get_text(in + 619, e->destination.custom_name, 256);
    e->cropped = in[876];
    e->trimmed = in[877];
    e->has_events = in[878];
    e->has_modified_options = in[879];
    e->upload_state = int16_t(get_le16(in + 882));
    e->interlaced = in[884];
}

void batch_entry_set_output_formats(batch_entry* e, const uint32_t codes[batch_output_format_count])
{
    // Nine codes of 4 bytes fill 36 of the 48 bytes; clearing first leaves the last 12 at zero.
    std::memset(e->output_formats, 0, sizeof e->output_formats);
    for (int i = 0; i < batch_output_format_count; ++i) put_le32(e->output_formats + 4 * i, codes[i]);
}

uint32_t batch_entry_output_format(const batch_entry& e, int slot)
{
    // A slot outside 0 to 8 answers 0, the same as an absent format, so callers cannot tell the
    // two apart.
    return slot >= 0 && slot < batch_output_format_count ? get_le32(e.output_formats + 4 * slot) : 0;
}
