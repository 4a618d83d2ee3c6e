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

struct batch_ftp_record {
    char server[128];
    char user[32];
    char password[32];  // never written to the file: see batch_destination_write_ftp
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
// The password is kept out of the file: the record is written with an empty password field.
// A record written earlier with a password in it is still read with it.
int16_t batch_destination_write_ftp(const batch_ftp_record* record);
int16_t batch_destination_read_ftp_by_index(batch_ftp_record* out, int16_t index);
int16_t batch_destination_read_ftp_by_name(batch_ftp_record* out, const char* label);
int16_t batch_destination_delete_ftp(const char* label);

// Reads a destination text into a batch entry's destination block `out` (cleared first), writing the folder or FTP record it names. An empty
// text is the default folder. The FTP record read (with its password) goes to `ftp` when not
// null. Returns 0 or the error of writing the record.
int16_t batch_destination_parse(const char* text, batch_destination* out, batch_ftp_record* ftp = nullptr);
// The folder path a folder record names (ending in "/"): 0, or the error of reading it.
int16_t batch_destination_folder_path(const char* label, char* path, int32_t size);
