// Where a batch item's output goes: the named folder and FTP records every batch shares (kept
// in the preferences file's resource side, keyed by their labels), and the text form of a
// destination that the command line, remote control and scripting use ("ftp://user:pass@
// host/path/name" or a folder path with an optional file name).
#pragma once

#include "batch/batch_entry.h"
#include "platform/toolbox/tb_files.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t batch_folder_record_size = 518;
inline constexpr size_t batch_ftp_record_size = 576;

struct batch_folder_record {
    tb_fsspec folder;  // for a folder given as a path, its full path ending in "/"
    char label[256];
};

struct ftp_site;

// In memory the password field holds the site's password; the stored record's 32 bytes for it
// are written as zeros (the password store keeps it, under the label).
struct batch_ftp_record {
    char server[128];
    char user[32];
    char password[256];
    char path[128];
    char label[256];
};

// The stored forms, byte for byte (numbers little-endian).
void batch_folder_record_pack(const batch_folder_record& record, uint8_t* out);
void batch_folder_record_unpack(const uint8_t* in, batch_folder_record* record);
void batch_ftp_record_pack(const batch_ftp_record& record, uint8_t* out);
void batch_ftp_record_unpack(const uint8_t* in, batch_ftp_record* record);

// Records: 0, -1 without the preferences' resources, a null argument or a missing record, or
// the resource error. Writing replaces the record of the same label.
int16_t batch_destination_write_folder(const batch_folder_record* record);
int16_t batch_destination_read_folder_by_index(batch_folder_record* out, int16_t index);
int16_t batch_destination_read_folder_by_name(batch_folder_record* out, const char* label);
int16_t batch_destination_delete_folder(const char* label);
// The password goes to the password store under the label (an empty one removes it), never
// into the file; a read takes it back from the store. A record written earlier with a
// password in its own field is still read with it, and its next write moves it to the store.
int16_t batch_destination_write_ftp(const batch_ftp_record* record);
int16_t batch_destination_read_ftp_by_index(batch_ftp_record* out, int16_t index);
int16_t batch_destination_read_ftp_by_name(batch_ftp_record* out, const char* label);
int16_t batch_destination_delete_ftp(const char* label);

// Reads a destination text into a batch entry's destination block `out` (cleared first),
// writing the folder or FTP record it names. An empty text is the default folder. An FTP text
// without a password keeps the password the site already has. A part longer than its record
// field is refused with a message (-999). The FTP record read (with its password) goes to
// `ftp` when not null. Returns 0 or the error of writing the record.
int16_t batch_destination_parse(const char* text, batch_destination* out, batch_ftp_record* ftp = nullptr);
// Moves the password of an FTP destination text into the password store and takes it out of
// the text in place ("ftp://ann:secret@host/a/" becomes "ftp://ann@host/a/", the bytes after
// it zeroed), so the text can be shown, handed on or left in the process's arguments. 0, or
// the error of storing the password (the text loses it in any case).
int16_t batch_destination_hide_password(char* text);
// Where the password stands in an FTP destination text ("ftp://user:password@server/path"):
// [*begin, *end) holds the ":" before it and the password. False when the text has none.
// Reads the text only, allocating nothing: it runs before the program has started anything.
bool batch_destination_password_span(const char* text, size_t* begin, size_t* end);
// The upload queue's view of an FTP record: 0, or -1 when it cannot be read.
int16_t batch_destination_ftp_site(const char* label, ftp_site* out);
// The label of the index-th FTP record (1-based) into `label` (256 bytes), without its
// password: 0, or -1 when there is none.
int16_t batch_destination_ftp_label_by_index(int16_t index, char* label);
// The label of the index-th folder record (1-based) into `label` (256 bytes): 0, or -1 when
// there is none.
int16_t batch_destination_folder_label_by_index(int16_t index, char* label);
// The index (1-based) of the first folder record, or FTP record, whose label is `label`; 0
// when none is. Reads each record's label in place, up to the one found.
int16_t batch_destination_folder_index(const char* label);
int16_t batch_destination_ftp_index(const char* label);
// How many folder records, and FTP records, the preferences hold (0 without them); counted
// without reading any.
int16_t batch_destination_folder_count();
int16_t batch_destination_ftp_count();
// 0 when an FTP record of that label exists, else -1.
int16_t batch_destination_ftp_exists(const char* label);
// The folder path a folder record names (ending in "/"): 0, or the error of reading it.
int16_t batch_destination_folder_path(const char* label, char* path, int32_t size);

// The most characters a dialog lets a person type into each field: one less than the field,
// so a full field keeps its terminator.
inline constexpr int32_t batch_dest_label_max = 255;
inline constexpr int32_t batch_dest_folder_path_max = 255;
inline constexpr int32_t batch_dest_server_max = 127;
inline constexpr int32_t batch_dest_user_max = 31;
inline constexpr int32_t batch_dest_password_max = 31;
inline constexpr int32_t batch_dest_ftp_path_max = 127;
inline constexpr int32_t batch_dest_custom_name_max = 255;

// Whether a custom file name can name an output as it is: not empty, no "/", not "." or
// "..", and short enough for its field. The engine would make such a name safe by renaming
// it; the text form and the dialog refuse it instead, so nobody is surprised.
bool batch_destination_custom_name_ok(const char* name);

// Replaces the record labelled `old_label` with `record` (which may carry a new label). The
// new record is written first and the old one deleted only when that succeeded, so a failed
// write (a full disk) keeps the old record: 0, or the error of writing the new one.
int16_t batch_destination_replace_folder(const char* old_label, const batch_folder_record* record);
int16_t batch_destination_replace_ftp(const char* old_label, const batch_ftp_record* record);

// Sets an entry's destination: from a whole block when `block` is not null (copied as it
// is), else from a destination text (batch_destination_parse). -1 for a null entry (nothing
// changes); else 0 or the error of reading the text, which leaves the default folder.
int16_t batch_destination_from_string(batch_entry* entry, const batch_destination* block, const char* text);
// Gives the selected batch rows the destination `block` chosen for the first of them: with
// one row selected the whole block, with several the kind and label only (each keeps its own
// custom file name). Every changed entry is stored and the batch list written. 0, -1 with no
// row selected, or the first error of storing an entry.
int16_t batch_destination_apply_to_selected(const batch_destination& block);
// True when the entry's output is uploaded to an FTP site.
bool batch_destination_is_ftp(const batch_entry* entry);
