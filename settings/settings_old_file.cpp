/*
 * Converts settings kept as resources in an older binary form into the current settings document.
 * settings_import_old_file opens the file's resources, turns one or two stored copies into records
 * and writes both into one document, whose text goes to the file and to the caller. Each copy is a
 * blob: a version number, then tagged chunks that walk_blob takes in order and hands to the
 * converter for their tag. The record chunk has to come before the option list, because its size
 * tells how the options are to be read. Installed callbacks are told about sound codec and effect
 * blocks as they arrive.
 */
#include "settings/settings_old_file.h"

#include <cstring>
#include <iterator>

#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_resources.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_defaults.h"
#include "settings/settings_document.h"
#include "settings/settings_file.h"
#include "settings/settings_old_layout.h"
#include "settings/settings_old_options.h"
#include "xml/xml_tag.h"

namespace {

// Empty until installed; each callback is tested before its call, so conversion also works without
// them.
settings_old_services g_old_services{};

// Blobs of this version and later were never written by a version that stored settings this
// way: such a blob is not read.
constexpr uint32_t first_unknown_version = 50000;
// The Sorenson access key chunk always holds this many bytes, whatever its length says.
constexpr int32_t access_key_bytes = 256;

constexpr tb_ostype tag_end = tb_fourcc("EOF!");
constexpr tb_ostype tag_record = tb_fourcc("Sett");
constexpr tb_ostype tag_options = tb_fourcc("PLst");
constexpr tb_ostype tag_access_key = tb_fourcc("AcKy");

// The chunks that carry a data block, in the order of the record's handles.
constexpr tb_ostype block_tags[] = {
    tb_fourcc("SMsk"), tb_fourcc("WMrk"), tb_fourcc("SWMk"), tb_fourcc("QTEx"), tb_fourcc("QTVc"),
    tb_fourcc("QTAc"), tb_fourcc("QTHi"), tb_fourcc("AVI1"), tb_fourcc("FX00"), tb_fourcc("FX01"),
    tb_fourcc("FX02"), tb_fourcc("FX03"),
};
static_assert(std::size(block_tags) == settings_handle_count, "one chunk per data block");
constexpr tb_ostype skipped_tags[] = {tb_fourcc("AVI2"), tb_fourcc("CTab"), tb_fourcc("Post")};

// The result is also the block's index in record.handles, so block_tags must keep the order of the
// handles.
int block_of(tb_ostype tag)
{
    for (int i = 0; i < settings_handle_count; ++i)
        if (block_tags[i] == tag)
            return i;
    return -1;
}

bool is_skipped(tb_ostype tag)
{
    for (tb_ostype t : skipped_tags)
        if (t == tag)
            return true;
    return false;
}

// Reads a blob front to back; nothing is ever taken past its end.
class blob_reader {
public:
    blob_reader(const uint8_t* data, int32_t size) : data_(data), size_(size) {}
    bool u32(uint32_t& v)
    {
        // at_ never passes size_, so the difference cannot be negative; a failed read leaves the
        // position where it was.
        if (size_ - at_ < 4)
            return false;
        v = get_le32(data_ + at_);
        at_ += 4;
        return true;
    }
    bool bytes(uint32_t n, const uint8_t*& p)
    {
        // Compared unsigned, so a huge length is refused instead of turning negative: 0xFFFFFFFF
        // with 10 bytes left fails.
        if (n > static_cast<uint32_t>(size_ - at_))
            return false;
        p = data_ + at_;
        at_ += static_cast<int32_t>(n);
        return true;
    }

private:
    const uint8_t* data_;
    int32_t size_;
    int32_t at_ = 0;
};

// What the record chunks of one blob have set up for its option list.
struct walk_state {
    int32_t layout = 0;          // 5112 or 3056 once a record was read
    int32_t layout_version = 0;  // the 3,056-byte record's version number
};

// The chunk's length alone selects the layout. A 3,056-byte record is first upgraded into a
// 5,112-byte image and then takes the same path as a native one; any other length gives -1.
int16_t convert_record(const uint8_t* data, uint32_t length, settings_record& record, walk_state& state)
{
    if (length == settings_old_5112_size) {
        settings_convert_old_fields(data, record);
        state.layout = settings_old_5112_size;
        return 0;
    }
    if (length != settings_old_3056_size)
        return -1;
    uint8_t upgraded[settings_old_5112_size];
    // The image starts from defaults, so whatever the upgrade does not set still has a defined
    // value.
    settings_old_set_defaults(upgraded);
    state.layout_version = static_cast<int32_t>(get_le32(data + settings_old_3056_version_at));
    settings_upgrade_3056_fields(data, upgraded);
    settings_convert_old_fields(upgraded, record);
    state.layout = settings_old_3056_size;
    return 0;
}

int16_t convert_options(const uint8_t* data, uint32_t length, settings_record& record, const walk_state& state)
{
    if (length > settings_old_option_bytes)
        return -1;
    settings_option list[settings_old_option_bytes / 3];
    // Three bytes make one option and a remainder is dropped: 8 bytes give 2 options.
    int32_t count = static_cast<int32_t>(length / 3);
    for (int32_t i = 0; i < count; ++i)
        list[i] = settings_option{data[3 * i], data[3 * i + 1], data[3 * i + 2]};
    if (state.layout == settings_old_3056_size)
        count = settings_upgrade_3056_options(list, count, state.layout_version);
    // Without a record chunk before it the layout is unknown, and the list is ignored without an
    // error.
    if (state.layout != 0)
        settings_convert_old_options(record, list, count);
    return 0;
}

// The new handle is allocated before the old one is disposed, so when memory runs out (-108) the
// record keeps its previous block. On success the record holds the new handle. The callbacks run
// last, when the block is already in place.
int16_t replace_block(int index, const uint8_t* data, uint32_t length, settings_record& record)
{
    tb_handle h = tb_new_handle(static_cast<int32_t>(length));
    if (!h)
        return -108;
    if (length > 0)
        std::memcpy(*h, data, length);
    if (record.handles[index])
        tb_dispose_handle(record.handles[index]);
    record.handles[index] = h;
    if (index == settings_h_sound_codec && g_old_services.sound_codec_read)
        g_old_services.sound_codec_read(record.audio_encode_quicktime_codec);
    // Effects are passed by zero-based number: the block at settings_h_effect1 is effect 0.
    if (index >= settings_h_effect1 && g_old_services.effect_read)
        g_old_services.effect_read(index - settings_h_effect1, h);
    return 0;
}

void read_access_key(const uint8_t* data, settings_record& record)
{
    char* key = record.video_encode_quicktime_sorenson_access_key;
    // Copies 255 of the chunk's 256 bytes; the last place is kept for the terminator.
    std::memcpy(key, data, access_key_bytes - 1);
    key[access_key_bytes - 1] = '\0';
}

// Returns 0 at the end tag or at the first unknown tag, and -1 when the blob ends before either.
// Chunks converted before an error stay in the record, so a caller must not use the record after a
// failure.
int16_t walk_blob(const uint8_t* data, int32_t size, settings_record& record)
{
    blob_reader in(data, size);
    uint32_t version = 0;
    if (!in.u32(version) || version >= first_unknown_version)
        return -1;
    walk_state state;
    for (;;) {
        uint32_t tag = 0;
        uint32_t length = 0;
        const uint8_t* chunk = nullptr;
        if (!in.u32(tag))
            return -1;
        if (tag == tag_end)
            return 0;
        const int block = block_of(tag);
        const bool known = tag == tag_record || tag == tag_options || tag == tag_access_key || block >= 0 ||
                           is_skipped(tag);
        // An unknown tag ends the walk as a success, and what follows it is not read. A chunk that
        // is merely to be stepped over must therefore be listed in skipped_tags.
        if (!known)
            return 0;
        if (!in.u32(length))
            return -1;
        // The access key's stored length is read but not used: even with a length of 0 the reader
        // moves on 256 bytes, to the next tag.
        if (!in.bytes(tag == tag_access_key ? access_key_bytes : length, chunk))
            return -1;
        int16_t error = 0;
        if (tag == tag_record)
            error = convert_record(chunk, length, record, state);
        else if (tag == tag_options)
            error = convert_options(chunk, length, record, state);
        else if (tag == tag_access_key)
            read_access_key(chunk, record);
        else if (block >= 0)
            error = replace_block(block, chunk, length, record);
        if (error != 0)
            return error;
    }
}

// Converts the old setting of resource `id` into `record`, which starts from the defaults.
int16_t read_copy(int16_t id, settings_record& record)
{
    set_curr_deflt(record);
    tb_handle blob = tb_get1_resource(settings_old_resource_type(), id);
    if (!blob) {
        const int16_t error = tb_res_error();
        // A missing resource can leave the error code at 0; -1 keeps that from passing as success.
        return error != 0 ? error : int16_t(-1);
    }
    const int16_t result = settings_convert_old(record, blob);
    tb_release_resource(blob);
    return result;
}

// The file's resources opened for reading as the current resource file; the file that was
// current before is made current again when it closes.
class old_resources {
public:
    // The current file is noted before the open, so the destructor can bring it back even when the
    // open fails.
    explicit old_resources(const tb_fsspec* file) : saved_(tb_res_current())
    {
        ref_ = tb_res_open(file, tb_perm_read);
        error_ = ref_ > 0 ? int16_t(0) : tb_res_error();
        if (ref_ > 0)
            tb_res_use(ref_);
    }
    ~old_resources()
    {
        if (ref_ > 0)
            tb_res_close(ref_);
        // Comes after the close, so the saved file is the current one whatever closing changed.
        tb_res_use(saved_);
    }
    old_resources(const old_resources&) = delete;
    old_resources& operator=(const old_resources&) = delete;
    bool open() const { return ref_ > 0; }
    int16_t error() const { return error_ != 0 ? error_ : int16_t(-1); }

private:
    int16_t saved_;
    int16_t ref_;
    int16_t error_;
};

}  // namespace

tb_ostype settings_old_resource_type()
{
    // The \xA8 escape fixes the second byte whatever the source encoding; it ends there because
    // "S" is no hex digit.
    return tb_fourcc("Z\xA8St");
}

void settings_old_services_install(const settings_old_services* services)
{
    // The struct is copied, so the caller's need not outlive the call; null removes the callbacks.
    g_old_services = services ? *services : settings_old_services{};
}

const settings_old_services& settings_old_services_installed()
{
    return g_old_services;
}

bool settings_is_old_format(const tb_fsspec* file)
{
    // A probe that fails with an error code also gives false here; settings_old_file_probe tells
    // the cases apart.
    return settings_old_file_probe(file) == settings_old_setting;
}

int16_t settings_old_file_probe(const tb_fsspec* file)
{
    old_resources res(file);
    if (!res.open()) {
        // No companion (-43), or an empty one (-39): the file has no resources.
        const int16_t error = res.error();
        return error == -43 || error == -39 ? int16_t(settings_old_none) : error;
    }
    return tb_count1_resources(settings_old_resource_type()) > 0 ? settings_old_setting : settings_old_other;
}

int16_t settings_convert_old(settings_record& record, tb_handle blob)
{
    if (!blob || !*blob)
        return -1;
    const int8_t state = tb_hget_state(blob);
    // Locked because the walk keeps a plain pointer into the blob while replace_block allocates
    // handles, which could move an unlocked block. The saved state is put back afterwards, so a
    // blob that came in locked stays locked.
    tb_hlock(blob);
    // Cleared first, so a blob without an access key chunk leaves an empty key, not the record's
    // earlier one.
    record.video_encode_quicktime_sorenson_access_key[0] = '\0';
    const int16_t result =
        walk_blob(reinterpret_cast<const uint8_t*>(*blob), tb_get_handle_size(blob), record);
    tb_hset_state(blob, state);
    return result;
}

// Copy 1 is the committed setting and the copy with the highest number the pending one: of three
// copies, 1 and 3 are read and 2 is passed over. This relies on resource ids running from 1 up to
// the count. Any read or conversion error returns before the file or `text` is changed.
int16_t settings_import_old_file(const tb_fsspec* file, kx_string& text)
{
    settings_record committed;
    settings_record pending;
    int16_t copies = 0;
    {
        // The inner scope closes the resources before the converted text is written to the same
        // file.
        old_resources res(file);
        if (!res.open())
            return res.error();
        copies = tb_count1_resources(settings_old_resource_type());
        if (copies <= 0)
            return -1;
        if (int16_t error = read_copy(1, committed))
            return error;
        if (copies > 1)
            if (int16_t error = read_copy(copies, pending))
                return error;
    }
    xml_tag document(kx_string(), nullptr);
    kx_string converted;
    if (int16_t error = settings_to_document(committed, &document, false, converted))
        return error;
    if (copies > 1)
        if (int16_t error = settings_to_document(pending, &document, true, converted))
            return error;
    // The old form stays where the file cannot be written: the setting still loads.
    settings_file_write_text(file, converted.c_str());
    text = converted;
    return 0;
}
