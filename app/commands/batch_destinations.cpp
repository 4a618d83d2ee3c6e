#include "app/commands/batch_destinations.h"

#include "app/commands/win_process_batch.h"

#include "app/services/app_errors.h"
#include "app/services/app_prefs.h"
#include "base/text.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "batch/batch_text.h"
#include "batch/ftp_queue.h"
#include "platform/support/support_passwords.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const tb_ostype folder_type = tb_fourcc("FOLD");
const tb_ostype ftp_type = tb_fourcc("FTP ");
constexpr int16_t message_field_too_long = 2519;

// Copies at most size - 1 bytes and the terminator.
void copy_field(char* out, size_t size, const std::string& text)
{
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    std::memset(out + n, 0, size - n);
}

std::string field_text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Clears a password from memory in a way the compiler keeps.
void wipe(char* field, size_t size)
{
    volatile char* p = field;
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

// A record read from the file gets its password from the store. A record written before the
// store existed holds its password itself and is read with it; its next write moves it.
int16_t take_stored_password(batch_ftp_record* record)
{
    if (record->password[0])
        return 0;
    std::string password;
    support_password_read(record->label, &password);
    copy_field(record->password, sizeof record->password, password);
    return 0;
}

// Makes the preferences' resource side current for one operation and the previous file
// current again afterwards.
class prefs_resources {
public:
    prefs_resources() : previous_(tb_res_current())
    {
        if (g_prefs_res_ref > 0)
            tb_res_use(g_prefs_res_ref);
    }
    ~prefs_resources()
    {
        if (previous_ > 0)
            tb_res_use(previous_);
    }
    bool open() const { return g_prefs_res_ref > 0; }

private:
    int16_t previous_;
};

void label_pstr(const char* label, unsigned char* out)
{
    const size_t n = std::min<size_t>(strnlen(label, 256), 255);
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, label, n);
}

// A record taken out of the file's map, kept so it can go back when its replacement cannot
// be written.
struct removed_record {
    bool present = false;
    int16_t id = 0;
    std::vector<uint8_t> bytes;
};

removed_record take_out(tb_ostype type, const unsigned char* name)
{
    removed_record out;
    tb_handle old = tb_get1_named_resource(type, name);
    if (!old)
        return out;
    out.present = true;
    tb_ostype kind = 0;
    unsigned char kept_name[256];
    tb_get_res_info(old, &out.id, &kind, kept_name);
    const int32_t size = tb_get_handle_size(old);
    if (size > 0)
        out.bytes.assign(reinterpret_cast<uint8_t*>(*old), reinterpret_cast<uint8_t*>(*old) + size);
    tb_remove_resource(old);
    tb_dispose_handle(old);
    return out;
}

void put_back(tb_ostype type, const unsigned char* name, const removed_record& record)
{
    if (!record.present)
        return;
    tb_handle h = tb_new_handle(static_cast<int32_t>(record.bytes.size()));
    if (!h)
        return;
    if (!record.bytes.empty())
        std::memcpy(*h, record.bytes.data(), record.bytes.size());
    tb_add_resource(h, type, record.id, name);
    if (tb_res_error() != 0)
        tb_dispose_handle(h);
}

// Adds the record under its label, replacing one of the same label, and writes the file.
// When the file cannot be written (a full disk) the map goes back to what the file holds:
// the new record leaves and the one it replaced returns.
int16_t write_record(tb_ostype type, const char* label, const uint8_t* bytes, size_t size)
{
    prefs_resources scope;
    if (!scope.open() || !label)
        return -1;
    unsigned char name[256];
    label_pstr(label, name);
    tb_handle h = tb_new_handle(static_cast<int32_t>(size));
    if (!h)
        return -108;
    std::memcpy(*h, bytes, size);
    const removed_record replaced = take_out(type, name);
    tb_add_resource(h, type, tb_unique1_id(type), name);
    if (int16_t error = tb_res_error()) {
        tb_dispose_handle(h);
        put_back(type, name, replaced);
        return error;
    }
    tb_write_resource(h);
    tb_res_update(g_prefs_res_ref);
    const int16_t error = tb_res_error();
    if (error != 0) {
        tb_remove_resource(h);
        tb_dispose_handle(h);
        put_back(type, name, replaced);
        return error;
    }
    tb_release_resource(h);
    return 0;
}

// The bytes of the record of that label or index (1-based); -1 when there is none or it is
// shorter than a record.
int16_t read_labelled_record(tb_ostype type, const char* label, int16_t index, uint8_t* out, size_t size)
{
    prefs_resources scope;
    if (!scope.open() || !out)
        return -1;
    tb_handle h = nullptr;
    if (label) {
        unsigned char name[256];
        label_pstr(label, name);
        h = tb_get1_named_resource(type, name);
    } else {
        h = tb_get1_ind_resource(type, index);
    }
    if (!h || tb_get_handle_size(h) < static_cast<int32_t>(size))
        return -1;
    std::memcpy(out, *h, size);
    return 0;
}

// A record read and unpacked: by label, or by index when the label is null.
template <typename Record, size_t size>
int16_t read_unpacked(tb_ostype type, const char* label, int16_t index, Record* out,
                      void (*unpack)(const uint8_t*, Record*))
{
    uint8_t bytes[size];
    if (!out || read_labelled_record(type, label, index, bytes, size) != 0)
        return -1;
    unpack(bytes, out);
    return 0;
}

// The label (at `label_at`, 256 bytes, ended in the copy) of the record at that index.
template <size_t size>
int16_t read_label_by_index(tb_ostype type, size_t label_at, int16_t index, char* label)
{
    static_assert(size >= 256);
    uint8_t bytes[size];
    if (!label || label_at > size - 256 || read_labelled_record(type, nullptr, index, bytes, size) != 0)
        return -1;
    std::memcpy(label, bytes + label_at, 256);
    label[255] = 0;
    return 0;
}

int16_t delete_record(tb_ostype type, const char* label)
{
    prefs_resources scope;
    if (!scope.open() || !label)
        return -1;
    unsigned char name[256];
    label_pstr(label, name);
    if (tb_handle h = tb_get1_named_resource(type, name)) {
        tb_remove_resource(h);
        tb_dispose_handle(h);
    }
    return 0;
}

bool starts_with_ftp(const std::string& t)
{
    if (t.size() <= 6)
        return false;
    return text_ascii_lower(t.substr(0, 6)) == "ftp://";
}

// The parts of an FTP destination text, "ftp://user:password@server/path/name". The server
// ends at the first "/" after "ftp://"; the user information is what stands before the last
// "@" ahead of it, split at its first ":"; the path runs to the last "/" ("/" when empty).
struct ftp_text {
    std::string server, user, password, path, name;
    bool has_password = false;
    size_t password_begin = 0, password_end = 0;  // where the password stands in the text
};

ftp_text split_ftp(const std::string& text)
{
    ftp_text out;
    const std::string rest = text.substr(6);
    const size_t server_end = std::min(rest.find('/'), rest.size());
    const size_t at = rest.substr(0, server_end).rfind('@');
    size_t server_begin = 0;
    if (at != std::string::npos) {
        const std::string info = rest.substr(0, at);
        out.user = info.substr(0, info.find(':'));
        out.has_password = batch_destination_password_span(text.c_str(), &out.password_begin, &out.password_end);
        if (out.has_password)
            out.password = text.substr(out.password_begin + 1, out.password_end - out.password_begin - 1);
        server_begin = at + 1;
    }
    out.server = rest.substr(server_begin, server_end - server_begin);
    const size_t last_slash = rest.rfind('/');
    out.path = "/";
    if (last_slash != std::string::npos && last_slash > server_end)
        out.path = rest.substr(server_end, last_slash - server_end);
    if (last_slash != std::string::npos && last_slash + 1 < rest.size())
        out.name = rest.substr(last_slash + 1);
    return out;
}

std::string ftp_label(const ftp_text& t)
{
    return t.path + " on " + t.server;
}

// A part longer than its record field is refused with a message, never cut: a cut host or
// path would upload somewhere else.
int16_t check_ftp_fields(const ftp_text& t)
{
    const struct {
        const char* what;
        size_t length, field;
    } parts[] = {
        {"server name", t.server.size(), sizeof(batch_ftp_record::server)},
        {"user name", t.user.size(), sizeof(batch_ftp_record::user)},
        {"password", t.password.size(), support_password_max + 1},
        {"folder", t.path.size(), sizeof(batch_ftp_record::path)},
        {"label", ftp_label(t).size(), sizeof(batch_ftp_record::label)},
        {"file name", t.name.size(), sizeof(batch_destination::custom_name)},
    };
    for (const auto& part : parts)
        if (part.length >= part.field) {
            set_error_args(part.what, std::to_string(part.field - 1).c_str());
            report_error(-1, message_field_too_long);
            return err_already_reported;
        }
    return 0;
}

// A file name the output could not take as it is ("." or ".."; a "/" cannot stand in a name
// read from a text) is refused before any record is written.
constexpr int16_t bad_name = -37;

bool name_refused(const std::string& name)
{
    return !name.empty() && !batch_destination_custom_name_ok(name.c_str());
}

int16_t parse_ftp(const std::string& text, batch_destination* out, batch_ftp_record* ftp_out)
{
    const ftp_text t = split_ftp(text);
    if (int16_t error = check_ftp_fields(t))
        return error;
    if (name_refused(t.name))
        return bad_name;
    batch_ftp_record record = {};
    copy_field(record.server, sizeof record.server, t.server);
    copy_field(record.user, sizeof record.user, t.user);
    copy_field(record.path, sizeof record.path, t.path);
    copy_field(record.label, sizeof record.label, ftp_label(t));
    // A text without a password keeps the one the site has: a command line hands its
    // password to the store before anyone can read it, and its text then names the site only.
    std::string password = t.password;
    if (!t.has_password)
        support_password_read(record.label, &password);
    copy_field(record.password, sizeof record.password, password);
    if (!t.name.empty()) {
        out->custom_name_flag = 1;
        copy_field(out->custom_name, sizeof out->custom_name, t.name);
    }
    out->kind = batch_dest_ftp;
    copy_field(out->label, sizeof out->label, record.label);
    if (ftp_out)
        *ftp_out = record;
    const int16_t error = batch_destination_write_ftp(&record);
    wipe(record.password, sizeof record.password);
    return error;
}

int16_t parse_folder(const std::string& text, batch_destination* out)
{
    const size_t slash = text.rfind('/');
    if (slash + 1 < text.size() || slash == std::string::npos) {
        const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
        if (name_refused(name))
            return bad_name;
        if (!name.empty()) {
            out->custom_name_flag = 1;
            copy_field(out->custom_name, sizeof out->custom_name, name);
        }
    }
    if (slash == std::string::npos) {
        out->kind = batch_dest_default;
        return 0;
    }
    const std::string folder = text.substr(0, slash + 1);
    batch_folder_record record = {};
    copy_field(record.label, sizeof record.label, folder);
    if (folder.size() > 255)
        return -37;  // the path does not fit a file specification: nothing is cut
    // A folder that does not exist yet is still a destination: the encode reports it.
    const int16_t made = tb_make_fsspec_path(folder.c_str(), &record.folder);
    if (made != 0 && made != -43 && made != -120)
        return made;
    out->kind = batch_dest_folder;
    copy_field(out->label, sizeof out->label, record.label);
    return batch_destination_write_folder(&record);
}

}  // namespace

void batch_folder_record_pack(const batch_folder_record& record, uint8_t* out)
{
    std::memset(out, 0, batch_folder_record_size);
    put_le16(out, static_cast<uint16_t>(record.folder.vref));
    put_le32(out + 2, static_cast<uint32_t>(record.folder.parid));
    std::memcpy(out + 6, record.folder.name, 256);
    std::memcpy(out + 262, record.label, 256);
    out[517] = 0;
}

void batch_folder_record_unpack(const uint8_t* in, batch_folder_record* record)
{
    record->folder.vref = static_cast<int16_t>(get_le16(in));
    record->folder.parid = static_cast<int32_t>(get_le32(in + 2));
    std::memcpy(record->folder.name, in + 6, 256);
    std::memcpy(record->label, in + 262, 256);
    record->label[255] = 0;
}

void batch_ftp_record_pack(const batch_ftp_record& record, uint8_t* out)
{
    std::memcpy(out, record.server, 128);
    std::memcpy(out + 128, record.user, 32);
    std::memset(out + 160, 0, 32);  // the password lives in the password store
    std::memcpy(out + 192, record.path, 128);
    std::memcpy(out + 320, record.label, 256);
}

void batch_ftp_record_unpack(const uint8_t* in, batch_ftp_record* record)
{
    std::memcpy(record->server, in, 128);
    std::memcpy(record->user, in + 128, 32);
    std::memset(record->password, 0, sizeof record->password);
    std::memcpy(record->password, in + 160, 31);
    std::memcpy(record->path, in + 192, 128);
    std::memcpy(record->label, in + 320, 256);
    record->server[127] = record->user[31] = record->path[127] = record->label[255] = 0;
}

int16_t batch_destination_write_folder(const batch_folder_record* record)
{
    if (!record)
        return -1;
    uint8_t bytes[batch_folder_record_size];
    batch_folder_record_pack(*record, bytes);
    return write_record(folder_type, record->label, bytes, sizeof bytes);
}

int16_t batch_destination_read_folder_by_index(batch_folder_record* out, int16_t index)
{
    return read_unpacked<batch_folder_record, batch_folder_record_size>(folder_type, nullptr, index, out, batch_folder_record_unpack);
}

int16_t batch_destination_read_folder_by_name(batch_folder_record* out, const char* label)
{
    return label ? read_unpacked<batch_folder_record, batch_folder_record_size>(folder_type, label, 0, out, batch_folder_record_unpack) : int16_t(-1);
}

int16_t batch_destination_delete_folder(const char* label)
{
    return delete_record(folder_type, label);
}

int16_t batch_destination_write_ftp(const batch_ftp_record* record)
{
    if (!record)
        return -1;
    // The store takes the password first; when the record cannot be written the store gets
    // back what it held, so the site keeps the password its record goes with.
    std::string previous;
    const bool had_password = support_password_read(record->label, &previous) == 0 && !previous.empty();
    if (int16_t error = support_password_write(record->label, field_text(record->password, sizeof record->password)))
        return error;
    uint8_t bytes[batch_ftp_record_size];
    batch_ftp_record_pack(*record, bytes);
    const int16_t error = write_record(ftp_type, record->label, bytes, sizeof bytes);
    if (error != 0) {
        if (had_password)
            support_password_write(record->label, previous);
        else
            support_password_delete(record->label);
    }
    wipe(previous.data(), previous.size());
    return error;
}

int16_t batch_destination_read_ftp_by_index(batch_ftp_record* out, int16_t index)
{
    const int16_t error =
        read_unpacked<batch_ftp_record, batch_ftp_record_size>(ftp_type, nullptr, index, out, batch_ftp_record_unpack);
    return error ? error : take_stored_password(out);
}

int16_t batch_destination_read_ftp_by_name(batch_ftp_record* out, const char* label)
{
    if (!label)
        return -1;
    const int16_t error =
        read_unpacked<batch_ftp_record, batch_ftp_record_size>(ftp_type, label, 0, out, batch_ftp_record_unpack);
    return error ? error : take_stored_password(out);
}

int16_t batch_destination_delete_ftp(const char* label)
{
    const int16_t error = delete_record(ftp_type, label);
    if (error == 0)
        support_password_delete(label);
    return error;
}

int16_t batch_destination_parse(const char* text, batch_destination* out, batch_ftp_record* ftp)
{
    if (!out)
        return -1;
    *out = batch_destination();
    const std::string t = text ? text : "";
    if (t.empty())
        return 0;
    if (starts_with_ftp(t))
        return parse_ftp(t, out, ftp);
    return parse_folder(t, out);
}

int16_t batch_destination_folder_path(const char* label, char* path, int32_t size)
{
    batch_folder_record record{};
    if (int16_t error = batch_destination_read_folder_by_name(&record, label))
        return error;
    std::snprintf(path, size_t(size), "%s", batch_spec_path(record.folder).c_str());
    return 0;
}

bool batch_destination_password_span(const char* text, size_t* begin, size_t* end)
{
    if (!text)
        return false;
    static const char scheme[] = "ftp://";
    for (size_t i = 0; i < 6; ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != scheme[i])
            return false;
    }
    // The user information is what stands before the last "@" ahead of the first "/", cut
    // at its first ":".
    size_t at = 0;
    size_t i = 6;
    for (; text[i] && text[i] != '/'; ++i)
        if (text[i] == '@')
            at = i;
    if (at == 0 || !text[6])
        return false;
    for (size_t colon = 6; colon < at; ++colon)
        if (text[colon] == ':') {
            *begin = colon;
            *end = at;
            return true;
        }
    return false;
}

int16_t batch_destination_hide_password(char* text)
{
    if (!text || !starts_with_ftp(text))
        return 0;
    const std::string whole = text;
    const ftp_text t = split_ftp(whole);
    if (!t.has_password)
        return 0;
    // The password leaves the text whatever happens next: a text that cannot be recorded is
    // refused later, with its fields named, when the destination is made.
    int16_t error = 0;
    if (t.password.size() <= support_password_max)
        error = support_password_write(ftp_label(t).c_str(), t.password);
    const size_t length = whole.size();
    const std::string hidden = whole.substr(0, t.password_begin) + whole.substr(t.password_end);
    std::memcpy(text, hidden.data(), hidden.size());
    wipe(text + hidden.size(), length - hidden.size());
    return error;
}

int16_t batch_destination_ftp_site(const char* label, ftp_site* out)
{
    if (!label || !out)
        return -1;
    batch_ftp_record record{};
    const int16_t error = batch_destination_read_ftp_by_name(&record, label);
    if (error == 0) {
        copy_field(out->server, sizeof out->server, field_text(record.server, sizeof record.server));
        copy_field(out->user, sizeof out->user, field_text(record.user, sizeof record.user));
        copy_field(out->password, sizeof out->password, field_text(record.password, sizeof record.password));
        copy_field(out->folder, sizeof out->folder, field_text(record.path, sizeof record.path));
    }
    wipe(record.password, sizeof record.password);
    return error;
}

int16_t batch_destination_ftp_label_by_index(int16_t index, char* label)
{
    return read_label_by_index<batch_ftp_record_size>(ftp_type, 320, index, label);
}

int16_t batch_destination_folder_label_by_index(int16_t index, char* label)
{
    return read_label_by_index<batch_folder_record_size>(folder_type, 262, index, label);
}

namespace {

// The first record of the type whose label field (at `label_at`, 256 bytes) holds `label`; a
// record shorter than `size` holds none.
int16_t index_of_label(tb_ostype type, size_t size, size_t label_at, const char* label)
{
    prefs_resources scope;
    if (!scope.open() || !label)
        return 0;
    const size_t length = strnlen(label, 256);
    if (length > 255)
        return 0;
    const int16_t count = tb_count1_resources(type);
    for (int16_t i = 1; i <= count; ++i) {
        tb_handle h = tb_get1_ind_resource(type, i);
        if (!h || tb_get_handle_size(h) < static_cast<int32_t>(size))
            continue;
        const char* field = *h + label_at;
        if (std::memcmp(field, label, length) == 0 && (length == 255 || field[length] == '\0'))
            return i;
    }
    return 0;
}

}  // namespace

int16_t batch_destination_folder_index(const char* label)
{
    return index_of_label(folder_type, batch_folder_record_size, 262, label);
}

int16_t batch_destination_ftp_index(const char* label)
{
    return index_of_label(ftp_type, batch_ftp_record_size, 320, label);
}

int16_t batch_destination_folder_count()
{
    prefs_resources scope;
    return scope.open() ? tb_count1_resources(folder_type) : int16_t(0);
}

int16_t batch_destination_ftp_count()
{
    prefs_resources scope;
    return scope.open() ? tb_count1_resources(ftp_type) : int16_t(0);
}

int16_t batch_destination_ftp_exists(const char* label)
{
    uint8_t bytes[batch_ftp_record_size];
    return label ? read_labelled_record(ftp_type, label, 0, bytes, sizeof bytes) : int16_t(-1);
}

bool batch_destination_custom_name_ok(const char* name)
{
    if (!name || !*name)
        return false;
    const size_t length = strnlen(name, sizeof(batch_destination::custom_name));
    if (length >= sizeof(batch_destination::custom_name))
        return false;
    const std::string text(name, length);
    return text != "." && text != ".." && text.find('/') == std::string::npos;
}

int16_t batch_destination_replace_folder(const char* old_label, const batch_folder_record* record)
{
    if (!record)
        return -1;
    if (int16_t error = batch_destination_write_folder(record))
        return error;
    if (old_label && std::strcmp(old_label, record->label) != 0)
        batch_destination_delete_folder(old_label);
    return 0;
}

int16_t batch_destination_replace_ftp(const char* old_label, const batch_ftp_record* record)
{
    if (!record)
        return -1;
    if (int16_t error = batch_destination_write_ftp(record))
        return error;
    if (old_label && std::strcmp(old_label, record->label) != 0)
        batch_destination_delete_ftp(old_label);
    return 0;
}

int16_t batch_destination_from_string(batch_entry* entry, const batch_destination* block, const char* text)
{
    if (!entry)
        return -1;
    entry->destination = batch_destination();
    if (block) {
        entry->destination = *block;
        return 0;
    }
    batch_destination parsed;
    const int16_t error = batch_destination_parse(text, &parsed);
    if (error == 0)
        entry->destination = parsed;
    return error;
}

bool batch_destination_is_ftp(const batch_entry* entry)
{
    return entry && entry->destination.kind == batch_dest_ftp;
}

int16_t batch_destination_apply_to_selected(const batch_destination& block)
{
    std::vector<int16_t> rows;
    for (int16_t i = 0; i < g_batch.count(); ++i)
        if (win_process_is_selected(i))
            rows.push_back(i);
    if (rows.empty())
        return -1;
    for (int16_t row : rows) {
        batch_entry entry;
        if (int16_t error = batch_get_item(row, &entry))
            return error;
        if (rows.size() == 1) {
            batch_destination_from_string(&entry, &block, nullptr);
        } else {
            entry.destination.kind = block.kind;
            std::memcpy(entry.destination.label, block.label, sizeof entry.destination.label);
        }
        if (int16_t error = batch_set_item(row, entry))
            return error;
    }
    if (g_batch.res_refnum > 0)
        batch_write_list();
    return 0;
}
