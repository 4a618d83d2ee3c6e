// The per-item records of the batch file: resources under the item's id.
#include "base/fsspec.h"
#include "base/kx_exception.h"
#include "base/kx_string.h"
#include "annotations/maml.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "batch/batch_text.h"
#include "engine/media_out.h"
#include "events/eventstream_file.h"
#include "engine/source/qv_sam_adapter.h"
#include "platform/toolbox/tb_alias.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_resources.h"
#include "settings/settings_document.h"
#include "settings/settings_record.h"
#include "xml/xml_tag.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

namespace {

// The literal is split because a hex escape takes every hex digit after it: in "Z\xA8Ao" the A
// would be read as part of the escape. The C and A of the next types need the same split.
const uint32_t type_output_alias = batch_res_type("Z\xA8" "Ao");
const uint32_t type_crop = batch_res_type("Z\xA8" "CR");
const uint32_t type_crop_aspect = batch_res_type("Z\xA8" "CA");
const uint32_t type_aspect = batch_res_type("Z\xA8" "AR");

constexpr int16_t message_events_write = 8004;
constexpr int16_t message_events_read = 8006;

bool valid_index(int16_t index)
{
    return index >= 0 && index < g_batch.count();
}

// Records are keyed by the entry's item_id, not by its position in the list. Nothing is checked
// here, so callers test valid_index first.
int16_t id_of(int16_t index)
{
    return g_batch.entries[size_t(index)].item_id;
}

// The bytes of the item's resource; -1 when it is missing.
int16_t read_res(int16_t id, uint32_t type, std::vector<uint8_t>* out)
{
    // With no batch file open the answer is the same -1 as for a missing record.
    if (g_batch.res_refnum == 0)
        return -1;
    // The current resource file is state shared by the whole program, so the previous one is put
    // back before returning.
    const int16_t saved = tb_res_current();
    tb_res_use(g_batch.res_refnum);
    // The "get1" call looks in the current file only, so a resource of the same type and id in
    // another open file is not picked up.
    tb_handle h = tb_get1_resource(type, id);
    // A record that is not there answers -1; another error of the file is returned.
    const int16_t res_error = tb_res_error();
    // A null handle with error 0 or -192 (resource not found) gives -1; a null handle with, say,
    // -39 gives -39.
    int16_t error = h ? 0 : (res_error && res_error != -192 ? res_error : int16_t(-1));
    if (h) {
        const int32_t size = tb_get_handle_size(h);
        // The bytes are copied out before the release, after which the handle's memory may no
        // longer be used.
        out->assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + size);
        tb_release_resource(h);
    }
    tb_res_use(saved);
    return error;
}

// A stored record of a fixed size; a record of another size is damaged (-199).
int16_t read_fixed(int16_t index, uint32_t type, size_t size, std::vector<uint8_t>* out)
{
    if (!valid_index(index))
        return -1;
    if (int16_t error = read_res(id_of(index), type, out))
        return error;
    // Callers decode the bytes at fixed offsets without further checks, so this test is what keeps
    // them inside the buffer.
    return out->size() == size ? int16_t(0) : int16_t(-199);
}

// Acts on the current resource file, so the caller must have selected the batch file. Removing a
// resource detaches its handle from the file without freeing it, hence the separate dispose.
void delete_res(int16_t id, uint32_t type)
{
    if (tb_handle old = tb_get1_resource(type, id)) {
        tb_remove_resource(old);
        tb_dispose_handle(old);
    }
}

// Replaces the item's resource with `bytes` (and `name`, when given) and writes the file;
// null bytes only delete it.
int16_t write_res(int16_t id, uint32_t type, const std::vector<uint8_t>* bytes, const char* name = nullptr)
{
    if (g_batch.res_refnum == 0)
        return -1;
    const int16_t saved = tb_res_current();
    tb_res_use(g_batch.res_refnum);
    // The old record goes first, so that the type and id do not end up with two resources.
    delete_res(id, type);
    int16_t error = 0;
    // An empty vector is not the same as null: it stores a record of length zero, which later
    // reads as present.
    if (bytes) {
        tb_handle h = tb_new_handle(int32_t(bytes->size()));
        if (!h) {
            tb_res_use(saved);
            return -108;
        }
        if (!bytes->empty())
            std::memcpy(*h, bytes->data(), bytes->size());
        // Resource names are Pascal strings, a length byte and then the characters: "a.mov"
        // becomes 5 followed by its five characters. Longer names are cut at 255, the most that
        // byte can hold.
        unsigned char pname[256];
        if (name) {
            const size_t n = std::min<size_t>(std::strlen(name), 255);
            pname[0] = uint8_t(n);
            std::memcpy(pname + 1, name, n);
        }
        error = batch_res_store(h, type, id, name ? pname : nullptr);
    } else {
        // batch_res_store writes the file itself; a deletion does not go through it, so the file
        // is updated here.
        tb_res_update(g_batch.res_refnum);
        error = tb_res_error();
    }
    tb_res_use(saved);
    return error;
}

// Four little-endian 16-bit values in the order top, left, bottom, right. A bottom of 258 is
// stored as 02 01. Negative coordinates survive the unsigned cast, since rect_of casts them back.
std::vector<uint8_t> rect_bytes(const kx_rect& r)
{
    std::vector<uint8_t> b(8);
    put_le16(&b[0], uint16_t(r.top));
    put_le16(&b[2], uint16_t(r.left));
    put_le16(&b[4], uint16_t(r.bottom));
    put_le16(&b[6], uint16_t(r.right));
    return b;
}

// Needs at least 8 bytes; get_rect ensures that through read_fixed.
kx_rect rect_of(const std::vector<uint8_t>& b)
{
    return kx_rect{int16_t(get_le16(&b[0])), int16_t(get_le16(&b[2])), int16_t(get_le16(&b[4])),
                   int16_t(get_le16(&b[6]))};
}

// Each value takes four little-endian bytes, so {1, 256} gives 01 00 00 00 00 01 00 00.
std::vector<uint8_t> int32_bytes(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> b;
    for (int32_t v : values) {
        uint8_t le[4];
        put_le32(le, uint32_t(v));
        b.insert(b.end(), le, le + 4);
    }
    return b;
}

// The index counts values, not bytes: 2 reads bytes 8 to 11. The caller must have checked the
// size.
int32_t int32_at(const std::vector<uint8_t>& b, size_t i)
{
    return int32_t(get_le32(&b[i * 4]));
}

// The rectangle is zeroed first, so a caller that ignores the error gets an empty one.
int16_t get_rect(int16_t index, uint32_t type, kx_rect* rect)
{
    *rect = kx_rect{};
    std::vector<uint8_t> b;
    if (int16_t error = read_fixed(index, type, 8, &b))
        return error;
    *rect = rect_of(b);
    return 0;
}

int16_t set_fixed(int16_t index, uint32_t type, const std::vector<uint8_t>& bytes)
{
    // Index -1 means "no item" and succeeds without writing; any other index outside the list is
    // an error.
    if (index == -1)
        return 0;
    if (!valid_index(index))
        return -1;
    return write_res(id_of(index), type, &bytes);
}

// The record must hold exactly n values (12 bytes for three). On an error the caller's array is
// left as it was, so defaults put there beforehand survive.
int16_t get_values(int16_t index, uint32_t type, int32_t* values, size_t n)
{
    std::vector<uint8_t> b;
    if (int16_t error = read_fixed(index, type, n * 4, &b))
        return error;
    for (size_t i = 0; i < n; ++i)
        values[i] = int32_at(b, i);
    return 0;
}

int16_t get_text_res(int16_t index, const char* type, kx_string& text)
{
    std::vector<uint8_t> b;
    if (!valid_index(index))
        return -1;
    if (int16_t error = read_res(id_of(index), batch_res_type(type), &b))
        return error;
    // The length comes from the record's size, since set_text_res stores no terminator.
    text = kx_string(reinterpret_cast<const char*>(b.data()), int32_t(b.size()));
    return 0;
}

int16_t set_text_res(int16_t index, const char* type, const char* text)
{
    if (!valid_index(index))
        return -1;
    // Null text is stored as an empty record; the record is not deleted. Callers that want it gone
    // use write_res with null bytes.
    const size_t n = text ? std::strlen(text) : 0;
    std::vector<uint8_t> b(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + n);
    return write_res(id_of(index), batch_res_type(type), &b);
}

int32_t current_duration()
{
    return media_cur_source ? media_cur_source->get_duration() : 0;
}

// Six zero bytes stand for "no alias". batch_set_item_events_file stores them when it is given no
// file.
bool placeholder(const std::vector<uint8_t>& b)
{
    return b.size() == 6 && std::all_of(b.begin(), b.end(), [](uint8_t c) { return c == 0; });
}

// The resolver takes the alias as a handle, so the bytes go into a temporary one that is freed
// whatever the outcome.
int16_t alias_to_spec(const std::vector<uint8_t>& b, tb_fsspec* out)
{
    tb_handle h = tb_new_handle(int32_t(b.size()));
    if (!h)
        return -108;
    std::memcpy(*h, b.data(), b.size());
    const int16_t error = tb_resolve_alias(nullptr, h, out);
    tb_dispose_handle(h);
    return error;
}

int16_t alias_bytes(const tb_fsspec& target, std::vector<uint8_t>* out)
{
    tb_handle h = nullptr;
    if (int16_t error = fsspec_new_alias(nullptr, &target, &h))
        return error;
    if (!h)
        return -1;
    out->assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + tb_get_handle_size(h));
    tb_dispose_handle(h);
    return 0;
}

}  // namespace

// Kind 2 reads the output alias, any other kind the "Alis" record. A missing record returns its
// error unreported, even when not quiet.
int16_t batch_get_item_fsspec(int16_t index, tb_fsspec* out, int16_t kind, bool quiet)
{
    if (!valid_index(index))
        return -1;
    const batch_entry& entry = g_batch.entries[size_t(index)];
    std::vector<uint8_t> b;
    if (int16_t error = read_res(entry.item_id, kind == 2 ? type_output_alias : batch_res_type("Alis"), &b))
        return error;
    if (placeholder(b)) {
        // Without an alias the entry's stored path is used. Error -43 (file not found) counts as
        // success, so a path with no file behind it still returns 0.
        const int16_t error = tb_make_fsspec_path(entry.source_path, out);
        return error == -43 ? int16_t(0) : error;
    }
    // The result is ignored on purpose of order: the path only gives a starting value, and
    // resolving the alias decides what is returned.
    tb_make_fsspec_path(entry.source_path, out);
    if (int16_t error = alias_to_spec(b, out)) {
        if (quiet)
            return error;
        // -999 tells the caller that the user has already been shown the error, so it need not be
        // reported again.
        batch_report(error, 2514, batch_leaf_name(entry.source_path).c_str());
        return -999;
    }
    return 0;
}

// Works on the current item and takes the name from g_media_out, so final_name must be set before
// the call. The resource is also named after the output's leaf name.
int16_t batch_set_item_output_alias()
{
    const int16_t index = g_batch.current_index;
    if (index == -1)
        return 0;
    if (!valid_index(index))
        return -1;
    tb_fsspec output{};
    std::memcpy(output.name, g_media_out.final_name, sizeof output.name);
    std::vector<uint8_t> b;
    if (int16_t error = alias_bytes(output, &b))
        return error;
    const std::string name = batch_leaf_name(batch_spec_path(output).c_str());
    return write_res(id_of(index), type_output_alias, &b, name.c_str());
}

int16_t batch_get_item_crop(int16_t index, kx_rect* rect)
{
    return get_rect(index, type_crop, rect);
}

int16_t batch_set_item_crop(int16_t index, const kx_rect& rect)
{
    return set_fixed(index, type_crop, rect_bytes(rect));
}

int16_t batch_get_item_crop_aspect(int16_t index, int32_t values[3])
{
    return get_values(index, type_crop_aspect, values, 3);
}

int16_t batch_set_item_crop_aspect(int16_t index, const int32_t values[3])
{
    return set_fixed(index, type_crop_aspect, int32_bytes({values[0], values[1], values[2]}));
}

int16_t batch_get_item_aspect(int16_t index, int32_t values[3])
{
    return get_values(index, type_aspect, values, 3);
}

int16_t batch_set_item_aspect(int16_t index, const int32_t values[3])
{
    return set_fixed(index, type_aspect, int32_bytes({values[0], values[1], values[2]}));
}

// More than a read: success also sets the batch's in and out times, and failure stores a default
// range. batch_read_item_inout reads the same record without side effects.
int16_t batch_get_item_inout(int16_t index, int32_t* in, int32_t* out)
{
    *in = 0;
    *out = 0;
    int32_t pair[2] = {0, 0};
    const int16_t error = get_values(index, batch_res_type("INOU"), pair, 2);
    if (error == 0) {
        *out = pair[0];
        *in = pair[1];
        g_batch.in_time = *in;
        g_batch.out_time = *out;
        return 0;
    }
    // The read failed, so the range becomes 0 to the loaded source's duration and is stored. The
    // return is still -1, which tells the caller that the values are defaults.
    if (!valid_index(index))
        return -1;
    *in = 0;
    *out = current_duration();
    batch_set_item_inout(index, *in, *out);
    g_batch.out_time = *out;
    return -1;
}

int16_t batch_read_item_inout(int16_t index, int32_t* in, int32_t* out)
{
    int32_t pair[2] = {0, 0};
    if (int16_t error = get_values(index, batch_res_type("INOU"), pair, 2))
        return error;
    *out = pair[0];
    *in = pair[1];
    return 0;
}

int16_t batch_set_item_inout(int16_t index, int32_t in, int32_t out)
{
    if (index == -1)
        return 0;
    if (!valid_index(index))
        return -1;
    // Out comes first in the record: in 100 and out 900 are stored as 900, 100. Both readers swap
    // them back.
    const std::vector<uint8_t> pair = int32_bytes({out, in});
    const int16_t error = write_res(id_of(index), batch_res_type("INOU"), &pair);
    // With a source of duration 1000 loaded, 0 to 1000 is untrimmed and 0 to 900 is trimmed. With
    // no source loaded the item counts as trimmed.
    g_batch.entries[size_t(index)].trimmed = media_cur_source && in == 0 && out == current_duration() ? 0 : 1;
    return error;
}

int16_t batch_get_item_mpos(int16_t index, int32_t* value)
{
    *value = 0;
    return get_values(index, batch_res_type("MPOS"), value, 1);
}

int16_t batch_set_item_mpos(int16_t index, int32_t value)
{
    return set_fixed(index, batch_res_type("MPOS"), int32_bytes({value}));
}

int16_t batch_get_item_time(int16_t index, int32_t* time)
{
    *time = 0;
    return get_values(index, batch_res_type("CTIM"), time, 1);
}

int16_t batch_set_item_time(int16_t index, int32_t time)
{
    return set_fixed(index, batch_res_type("CTIM"), int32_bytes({time}));
}

int16_t batch_get_item_crop_source(int16_t index, kx_rect* rect)
{
    return get_rect(index, batch_res_type("CROS"), rect);
}

int16_t batch_set_item_crop_source(int16_t index, const kx_rect& rect)
{
    const int16_t error = set_fixed(index, batch_res_type("CROS"), rect_bytes(rect));
    // Tested again because set_fixed also returns 0 for index -1, which has no entry to flag. A
    // zero bottom or right means no crop.
    if (valid_index(index))
        g_batch.entries[size_t(index)].cropped = rect.bottom != 0 && rect.right != 0 ? 1 : 0;
    return error;
}

int16_t batch_get_item_events(int16_t index, maml* list)
{
    kx_string text;
    if (int16_t error = get_text_res(index, "KXES", text))
        return error;
    try {
        // Parsing goes into a local list, so text that cannot be parsed leaves the caller's list
        // untouched.
        maml read;
        bool left_out = false;
        if (!eventstream_parse(text.c_str(), static_cast<size_t>(text.length()), &read, &left_out)) {
            batch_report(-1, message_events_read);
            return -999;
        }
        list->clear();
        for (uint32_t i = 0; i < read.size(); ++i)
            list->add(read[i]->clone());
        if (left_out)
            eventstream_report_left_out();  // the kept events arrive all the same
    } catch (const kx_exception& e) {
        batch_report(e.code, message_events_read);
        return -999;
    } catch (const std::bad_alloc&) {
        batch_report(-108, message_events_read);
        return -999;
    }
    return 0;
}

int16_t batch_set_item_events(int16_t index, maml* list)
{
    if (index == -1)
        return 0;
    if (!valid_index(index))
        return -1;
    batch_entry& entry = g_batch.entries[size_t(index)];
    // The flag follows the list given, and a null or empty list deletes the record instead of
    // storing an empty document.
    entry.has_events = list && list->size() > 0 ? 1 : 0;
    if (!entry.has_events)
        return write_res(entry.item_id, batch_res_type("KXES"), nullptr);
    kx_string text;
    try {
        xml_tag document("", nullptr);
        document.set_attribute("version", "1.0");
        list->write(document.add_child("EventStream"), maml_format);
        document.to_text(text);
    } catch (const kx_exception& e) {
        batch_report(e.code, message_events_write);
        return -999;
    } catch (const std::bad_alloc&) {
        batch_report(-108, message_events_write);
        return -999;
    }
    return set_text_res(index, "KXES", text.c_str());
}

int16_t batch_get_item_events_file(int16_t index, tb_fsspec* file_spec)
{
    std::vector<uint8_t> b;
    if (!valid_index(index))
        return -1;
    if (int16_t error = read_res(id_of(index), batch_res_type("MSPC"), &b))
        return error;
    // A placeholder answers like a missing record, so callers see one result for "no events file".
    if (placeholder(b))
        return -1;
    return alias_to_spec(b, file_spec);
}

int16_t batch_set_item_events_file(int16_t index, const tb_fsspec* file_spec)
{
    if (index == -1)
        return 0;
    if (!valid_index(index))
        return -1;
    // Starts as the placeholder, which is what gets stored when file_spec is null.
    std::vector<uint8_t> b(6, 0);
    if (file_spec)
        if (int16_t error = alias_bytes(*file_spec, &b))
            return error;
    return write_res(id_of(index), batch_res_type("MSPC"), &b);
}

int16_t batch_get_item_error(int16_t index, int32_t* code, char* text, int32_t size)
{
    std::vector<uint8_t> b;
    if (int16_t error = read_fixed(index, batch_res_type("LERR"), 260, &b))
        return error;
    *code = int32_t(get_le32(b.data()));
    if (text && size > 0) {
        // The text ends at its terminator, at 256 bytes or at the buffer's room, whichever is
        // first: 40 characters into a size of 10 give 9 and a terminator.
        const size_t n = std::min<size_t>(strnlen(reinterpret_cast<const char*>(&b[4]), 256), size_t(size - 1));
        std::memcpy(text, &b[4], n);
        text[n] = '\0';
    }
    return 0;
}

int16_t batch_set_item_error(int16_t index, int32_t code, const char* text)
{
    if (index == -1)
        return 0;
    if (!valid_index(index))
        return -1;
    std::vector<uint8_t> old;
    // The first error is kept: while a record exists, later ones are dropped with success.
    // batch_clear_item_error must run before a new error can be stored.
    if (read_res(id_of(index), batch_res_type("LERR"), &old) == 0)
        return 0;
    std::vector<uint8_t> b(260, 0);
    put_le32(b.data(), uint32_t(code));
    // At most 255 of the 256 text bytes are filled, so the zeroed buffer still ends the text.
    if (text)
        std::memcpy(&b[4], text, std::min<size_t>(std::strlen(text), 255));
    return write_res(id_of(index), batch_res_type("LERR"), &b);
}

int16_t batch_clear_item_error(int16_t index)
{
    if (!valid_index(index))
        return -1;
    return write_res(id_of(index), batch_res_type("LERR"), nullptr);
}

int16_t batch_get_item_pending_output(int16_t index, std::string* path)
{
    path->clear();
    if (!valid_index(index))
        return -1;
    std::vector<uint8_t> b;
    if (int16_t error = read_res(id_of(index), batch_res_type("POut"), &b))
        return error;
    // The path stops at the first zero byte or at the record's end; the setter stores no
    // terminator.
    path->assign(b.begin(), std::find(b.begin(), b.end(), uint8_t(0)));
    return 0;
}

int16_t batch_set_item_pending_output(int16_t index, const char* path)
{
    if (!valid_index(index))
        return -1;
    if (!path || !*path) {
        std::vector<uint8_t> old;
        if (read_res(id_of(index), batch_res_type("POut"), &old) != 0)
            return 0;  // nothing stored: the file is not written for nothing
        return write_res(id_of(index), batch_res_type("POut"), nullptr);
    }
    const std::vector<uint8_t> b(path, path + std::strlen(path));
    return write_res(id_of(index), batch_res_type("POut"), &b);
}

int16_t batch_get_item_setting_override(int16_t index, kx_string& text)
{
    return get_text_res(index, "StOv", text);
}

int16_t batch_set_item_setting_override(int16_t index, const char* text)
{
    return set_text_res(index, "StOv", text);
}

int16_t batch_get_item_modified_setting(int16_t index, kx_string& text)
{
    return get_text_res(index, "ModS", text);
}

int16_t batch_set_item_modified_setting(int16_t index, const char* text)
{
    if (!valid_index(index))
        return -1;
    batch_entry& entry = g_batch.entries[size_t(index)];
    if (!text || !*text) {
        entry.has_modified_options = 0;
        return write_res(entry.item_id, batch_res_type("ModS"), nullptr);
    }
    settings_record parsed;
    bool modified = false;
    // The text is parsed before anything changes, so text that fails keeps both the old record and
    // the old flag.
    if (int16_t error = settings_from_document(parsed, modified, text))
        return error;
    // The flag is 1 only when some option is on; the text is stored either way.
    entry.has_modified_options = parsed.any_option_on() ? 1 : 0;
    return set_text_res(index, "ModS", text);
}

// This list belongs to the whole batch, so it is stored under batch_res_id instead of an item's
// id. On success the caller owns the new handle; on failure it is null.
int16_t batch_get_settings_list(tb_handle* out)
{
    *out = nullptr;
    std::vector<uint8_t> b;
    if (int16_t error = read_res(batch_res_id, batch_res_type("SLST"), &b))
        return error;
    *out = tb_new_handle(int32_t(b.size()));
    if (!*out)
        return -108;
    std::memcpy(**out, b.data(), b.size());
    return 0;
}

// The bytes are copied, so the caller keeps its handle. A null list deletes the record.
int16_t batch_set_settings_list(tb_handle list)
{
    if (!list)
        return write_res(batch_res_id, batch_res_type("SLST"), nullptr);
    std::vector<uint8_t> b(reinterpret_cast<const uint8_t*>(*list),
                           reinterpret_cast<const uint8_t*>(*list) + tb_get_handle_size(list));
    return write_res(batch_res_id, batch_res_type("SLST"), &b);
}
