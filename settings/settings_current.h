// The current setting's state: its name and file, whether it holds edits not yet committed
// and whether its state is written; loading it from a setting file or a text, saving it,
// and the settings model's start-up and shut-down.
#pragma once

#include "base/hook.h"

#include <cstdint>

#include "base/kx_string.h"
#include "platform/toolbox/tb_files.h"

class xml_tag;

// The name that marks a batch item's own setting, which has no file.
inline constexpr const char* settings_custom_name = ":<*Custom Setting*>:";
inline constexpr const char* settings_untitled_name = "Untitled";

extern tb_fsspec settings_current_file;
extern bool settings_modified;
extern bool settings_saved;

// Services of higher layers the settings model calls when they are installed: the name of
// the last-used setting that the preferences keep. Without preferences the name is not
// known: start-up then makes the stock settings only in a new settings folder and otherwise
// opens "Untitled".
struct settings_services {
    // Copies the last-used setting's name into `out` (256 bytes); false when not known.
    bool (*last_setting_name)(char* out);
    // Stores `name` as the last-used setting and writes the preferences.
    void (*set_last_setting_name)(const char* name);
};
void settings_services_install(const settings_services* services);
const settings_services* settings_installed_services();
// Records `name` as the last-used setting in the preferences, when they are installed.
void settings_remember_last_name(const char* name);

// The batch's keeping of a batch item's two setting texts (its own copy of its setting and
// its modified setting), installed by the batch queue. Each answers 0 or an error.
struct settings_batch_services {
    int16_t (*get_item_setting_override)(int32_t item, kx_string& out);
    int16_t (*set_item_setting_override)(int32_t item, const char* text);
    int16_t (*get_item_modified_setting)(int32_t item, kx_string& out);
    int16_t (*set_item_modified_setting)(int32_t item, const char* text);
    // Saves the batch when a batch file is open.
    void (*save_open_batch)();
};
void settings_batch_services_install(const settings_batch_services* services);
// The services as installed (every one null without the batch queue).
const settings_batch_services& settings_batch_services_installed();

// What a load of the current setting tells the layers above it, installed by the engine: its
// output's track flags and the sound compressor's cached ratio are worked out again.
struct settings_load_hooks {
    hook<void()> setting_loaded;
};
settings_load_hooks& settings_load_hooks_installed();

void settings_mark_modified();

// Writes the current setting into its file: its committed values, or its pending edits
// beside them when it is modified. 0 at once when it is saved already or has no name.
int16_t settings_save_current(int16_t unused, bool flush);
int16_t settings_save_current_if_named(bool flush);
// Saves the current setting when it is not saved, before something that needs it on disk.
void settings_flush();

// A batch item's settings. Without the batch queue these answer -50.
// Writes the current setting as the item's own copy of its setting.
int16_t settings_save_to_item(int32_t item);
// g_settings_item := the item's modified setting (on the defaults, with no options).
int16_t settings_load_item_modified(int32_t item);
// Stores g_settings_item as the item's modified setting.
int16_t settings_save_item_modified(int32_t item);
// Makes the setting item `item` uses current: its own copy for the custom name, else the
// named setting.
int16_t settings_load_for_item(int32_t item, const char* name);

// The document in the file of setting `name` (the current file when it has that name), read
// into `document`; on failure the document is left empty and the error returned.
int16_t settings_read_named_into_doc(const char* name, xml_tag* document);

// Loads the setting `name` (from list folder `folder_id` when not 0) as the current setting.
// A failed load changes nothing: the current setting, its name and its file stay as they
// were. An empty name reads nothing and runs the steps after a load.
int16_t settings_load_file(const char* name, int32_t folder_id = 0);
// Saves the current setting, then loads `name`; nothing when it is current already.
int16_t settings_load_named(const char* name, int32_t folder_id = 0);
// Loads a setting from a document's text as the custom setting (no file).
int16_t settings_load_from_text(const char* text);

// Names the current setting, clears both flags and saves it into settings_current_file.
int16_t settings_make_current(const char* name);

// Start-up: the last-used setting, else "Untitled", else a new "Untitled" with defaults; in
// a new settings folder (or with no last-used name) the stock settings are made first.
void settings_init();
// Shut-down: saves what is not saved and gives back the three copies' data blocks.
void settings_clean_up();
