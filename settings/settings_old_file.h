// Setting files of earlier versions: resource files whose 'Z®St' resources hold a setting as
// a chunked blob (fixed-field records, option lists, data blocks) instead of a settings
// document. Such a file is converted the first time it is loaded: it is read whole, and only
// when every copy in it reads cleanly is it rewritten as a settings document under the same
// name, through the hidden work file that every setting file is saved through. A file that
// does not read cleanly is refused and kept as it is.
#pragma once

#include <cstdint>

#include "base/kx_string.h"
#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"
#include "settings/settings_record.h"

// The resource type of an old setting ('Z®St', the registered sign as the byte 0xA8).
tb_ostype settings_old_resource_type();

// Services of the media layer that a conversion tells what it read; each may be missing.
struct settings_old_services {
    // The sound compressor of a converted record becomes the one the sound back end remembers.
    void (*sound_codec_read)(uint32_t codec);
    // A QuickTime effect description was read into slot 0 to 3 of the record: the media layer
    // takes its effect type and rebuilds that slot's effect.
    void (*effect_read)(int32_t slot, tb_handle description);
};
void settings_old_services_install(const settings_old_services* services);
// The services as installed (every one null when none are).
const settings_old_services& settings_old_services_installed();

// True when the file's resources open for reading and hold an old setting.
bool settings_is_old_format(const tb_fsspec* file);
// What a setting file's resources say of it.
enum : int16_t {
    settings_old_none = 0,       // the file has no resources
    settings_old_setting = 1,    // its resources hold an old setting
    settings_old_other = 2,      // its resources hold no old setting
};
// One of the above, or a negative error for a file whose resources are damaged.
int16_t settings_old_file_probe(const tb_fsspec* file);

// Walks an old setting's blob into `record`, which keeps whatever the blob does not mention.
// 0; -1 when the blob is damaged (a chunk of an unknown record length, an option list of more
// than 600 bytes, a length that runs past the blob, a blob of a version this program does not
// read) and nothing may be taken from it; -108 when a data block cannot be had.
int16_t settings_convert_old(settings_record& record, tb_handle blob);

// Converts the old setting file `file`: its committed copy (resource id 1) and,
// when it holds more than one copy, its copy with pending edits (the last id). On success
// `text` holds the settings document and the file has been rewritten as it; a file that
// cannot be written (read-only, locked) keeps its old form and the text is still given. A
// file that cannot be read, or any copy that does not convert, gives its error and leaves the
// file and `text` untouched.
int16_t settings_import_old_file(const tb_fsspec* file, kx_string& text);
