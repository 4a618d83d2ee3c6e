/*
 * Keeps one setting current: its values in g_settings_current, with its name, its file and two
 * flags beside it. A load reads a file or a text into a separate record, copies that over the
 * current one and ends in after_load, which publishes the name and file. A save goes the other
 * way: the stored document is parsed first and handed to settings_to_document together with the
 * modified flag. Batch items take similar paths through function tables that must be installed
 * beforehand, and saves return at once while settings_saved is true, so edits must go through
 * settings_mark_modified.
 */
#include "settings/settings_current.h"
#include "settings/settings_read_log.h"

#include <cstring>
#include <new>

#include "base/fsspec.h"
#include "base/kx_string.h"
#include "settings/settings_commands.h"
#include "settings/settings_defaults.h"
#include "settings/settings_document.h"
#include "settings/settings_file.h"
#include "settings/settings_fixup.h"
#include "settings/settings_folder.h"
#include "settings/settings_list.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"
#include "xml/xml_tag.h"

tb_fsspec settings_current_file{};
// Independent of settings_saved: a document that holds pending edits loads as modified although
// nothing needs writing.
bool settings_modified = false;
bool settings_saved = true;

namespace {

settings_services g_services{nullptr, nullptr};
settings_batch_services g_batch{};

// The same value as the answer for a null name, so a caller of settings_load_for_item cannot tell
// the two apart.
constexpr int16_t no_batch = -50;

// Empties `out` first, so the caller's uninitialised buffer is a valid string even when the answer
// is false.
bool last_setting_name(char* out)
{
    out[0] = '\0';
    return g_services.last_setting_name && g_services.last_setting_name(out);
}

// The steps after a successful load: the values brought into range, the file and name.
void after_load(const char* name, const tb_fsspec& file)
{
    // The hook runs before the fix-up and while the name and file are still those of the previous
    // setting, so it must not rely on either.
    const settings_load_hooks& hooks = settings_load_hooks_installed();
    if (hooks.setting_loaded)
        hooks.setting_loaded();
    settings_fixup();
    settings_current_file = file;
    settings_set_text(settings_current_name, name);
    // The window comes last because its title can only show the new name once that is stored.
    const settings_command_services& window = settings_command_services_installed();
    if (window.force_update)
        window.force_update();
    if (window.refresh_title)
        window.refresh_title();
}

// Reads a document into a record of its own and makes it the current setting only when the
// whole read succeeded, so a failed load leaves the current setting as it was.
int16_t read_into_current(const char* text)
{
    settings_record loaded;
    // The defaults go in first, so the document is read onto a record whose fields are already
    // set.
    set_curr_deflt(loaded);
    bool modified = false;
    if (int16_t error = settings_from_document(loaded, modified, text))
        return error;
    // The copy may allocate; running out of memory becomes an error code, so callers handle one
    // kind of failure.
    try {
        g_settings_current = loaded;
    } catch (const std::bad_alloc&) {
        return -108;
    }
    settings_modified = modified;
    return 0;
}

}  // namespace

void settings_services_install(const settings_services* services)
{
    // The table is copied, so the caller's struct need not outlive the call; null uninstalls the
    // services.
    g_services = services ? *services : settings_services{nullptr, nullptr};
}

void settings_batch_services_install(const settings_batch_services* services)
{
    g_batch = services ? *services : settings_batch_services{};
}

const settings_batch_services& settings_batch_services_installed()
{
    return g_batch;
}

settings_load_hooks& settings_load_hooks_installed()
{
    // Built on first use, so hooks can be installed from another file's static initialisation
    // whatever the order.
    static settings_load_hooks hooks;
    return hooks;
}

const settings_services* settings_installed_services()
{
    // The pointer is never null; test the members to learn whether a service is installed.
    return &g_services;
}

void settings_remember_last_name(const char* name)
{
    if (g_services.set_last_setting_name)
        g_services.set_last_setting_name(name);
}

void settings_mark_modified()
{
    settings_modified = true;
    // Without this the next settings_save_current would return 0 and write nothing.
    settings_saved = false;
    const settings_command_services& window = settings_command_services_installed();
    if (window.buttons_enable)
        window.buttons_enable();
    if (window.refresh_title)
        window.refresh_title();
}

int16_t settings_read_named_into_doc(const char* name, xml_tag* document)
{
    if (!document)
        return -50;
    // The current file is the one the user chose when several settings share the name.
    const bool current = std::strcmp(name, settings_current_name) == 0;
    tb_fsspec file{};
    int16_t error = settings_file_find(name, &file, current ? &settings_current_file : nullptr);
    kx_string text;
    if (error == 0)
        error = settings_file_read_text(&file, text);
    if (error == 0)
        error = settings_parse_text(text.c_str(), document);
    // A failed parse may have filled part of the document, and callers go on to use it without
    // looking at the error.
    if (error != 0)
        document->clear();
    return error;
}

int16_t settings_save_current(int16_t, bool flush)
{
    if (settings_saved || !settings_current_name[0])
        return 0;
    xml_tag document(kx_string(), nullptr);
    // The result is left unchecked: for a new name there is no file yet, and the save then starts
    // from an empty document.
    settings_read_named_into_doc(settings_current_name, &document);
    kx_string text;
    int16_t error = settings_to_document(g_settings_current, &document, settings_modified, text);
    if (error != 0)
        return error;
    if ((error = settings_file_save(settings_current_name, text.c_str())))
        return error;
    // settings_modified stays as it is, since writing pending edits does not commit them.
    settings_saved = true;
    if (flush)
        flush_volume(settings_found_file.vref);
    return 0;
}

int16_t settings_save_current_if_named(bool flush)
{
    return settings_save_current(0, flush);
}

void settings_flush()
{
    // The batch is saved whatever the state of the current setting.
    if (g_batch.save_open_batch)
        g_batch.save_open_batch();
    if (!settings_saved) {
        // Asked not to flush, because the settings folder's volume is flushed just below.
        settings_save_current_if_named(false);
        tb_fsspec folder{};
        settings_get_folder(&folder);
        flush_volume(folder.vref);
    }
}

int16_t settings_save_to_item(int32_t item)
{
    if (settings_saved || !settings_current_name[0])
        return 0;
    // Both are needed: one reads the item's old text to build on, the other stores the new one.
    if (!g_batch.get_item_setting_override || !g_batch.set_item_setting_override)
        return no_batch;
    xml_tag document(kx_string(), nullptr);
    kx_string stored;
    if (g_batch.get_item_setting_override(item, stored) != 0 || settings_parse_text(stored.c_str(), &document) != 0)
        document.clear();
    kx_string text;
    if (int16_t error = settings_to_document(g_settings_current, &document, settings_modified, text))
        return error;
    settings_saved = true;
    return g_batch.set_item_setting_override(item, text.c_str());
}

int16_t settings_load_item_modified(int32_t item)
{
    set_curr_deflt(g_settings_item);
    // Order matters: set_curr_deflt switches default options on, so the options are cleared after
    // it, leaving default values with no options or data blocks.
    g_settings_item.dispose_handles();
    g_settings_item.clear_options();
    if (!g_batch.get_item_modified_setting)
        return no_batch;
    kx_string text;
    if (int16_t error = g_batch.get_item_modified_setting(item, text))
        return error;
    bool modified = false;
    return settings_from_document(g_settings_item, modified, text.c_str());
}

int16_t settings_save_item_modified(int32_t item)
{
    if (!g_batch.set_item_modified_setting)
        return no_batch;
    // An empty document and a false modified flag, so the text is built from g_settings_item
    // alone.
    xml_tag document(kx_string(), nullptr);
    kx_string text;
    if (int16_t error = settings_to_document(g_settings_item, &document, false, text))
        return error;
    return g_batch.set_item_modified_setting(item, text.c_str());
}

int16_t settings_load_for_item(int32_t item, const char* name)
{
    if (!name)
        return -50;
    // A named setting goes through settings_load_named, which saves the current one first and
    // skips a reload of the same name.
    if (std::strcmp(name, settings_custom_name) != 0)
        return settings_load_named(name);
    settings_current_file = tb_fsspec{};
    if (!g_batch.get_item_setting_override)
        return no_batch;
    kx_string text;
    if (int16_t error = g_batch.get_item_setting_override(item, text))
        return error;
    return settings_load_from_text(text.c_str());
}

int16_t settings_load_file(const char* name, int32_t folder_id)
{
    if (!name)
        return -50;
    // The values stay, but the name becomes empty, and settings_save_current writes nothing for an
    // unnamed setting.
    if (!name[0]) {
        after_load(name, settings_found_file);
        return 0;
    }
    // A failed load leaves the current setting, its name and its file as they were: a later
    // save cannot write defaults over the previous setting's file.
    kx_string text;
    if (int16_t error = settings_file_load(name, text, folder_id))
        return error;
    const tb_fsspec file = settings_found_file;
    // The file name is a Pascal string: byte 0 is the length and the text starts at byte 1.
    settings_read_log::set_source(std::string(reinterpret_cast<const char*>(file.name + 1), file.name[0]));
    const int16_t error = read_into_current(text.c_str());
    // Reset before the error is tested, so a failed read does not leave its file name in the log.
    settings_read_log::set_source(std::string());
    if (error)
        return error;
    after_load(name, file);
    return 0;
}

int16_t settings_load_named(const char* name, int32_t folder_id)
{
    if (!name)
        return -50;
    // With a folder given, the same name may mean another file, so only folder 0 takes the short
    // way.
    if (std::strcmp(name, settings_current_name) == 0 && folder_id == 0) {
        // Loaded already at start-up: what it holds that could not be read is said now.
        settings_read_log::report_kept(std::string(reinterpret_cast<const char*>(settings_current_file.name + 1),
                                                   settings_current_file.name[0]));
        return 0;
    }
    // Must come before the load, which overwrites the record being saved.
    settings_save_current_if_named(false);
    return settings_load_file(name, folder_id);
}

int16_t settings_load_from_text(const char* text)
{
    // The custom setting has no file, so there is nothing to save it into.
    if (std::strcmp(settings_current_name, settings_custom_name) != 0)
        settings_save_current_if_named(false);
    if (int16_t error = read_into_current(text))
        return error;
    after_load(settings_custom_name, tb_fsspec{});
    return 0;
}

int16_t settings_make_current(const char* name)
{
    settings_set_text(settings_current_name, name);
    settings_modified = false;
    // Marked unsaved to force the write; with settings_modified false the values go out as
    // committed ones.
    settings_saved = false;
    return settings_save_current_if_named(false);
}

void settings_init()
{
    settings_saved = true;
    settings_modified = false;
    settings_list_clear();
    settings_list_forget_scan();
    settings_folder_forget();

    char last[256];
    const bool known = last_setting_name(last);
    bool loaded = false;
    tb_fsspec folder{};
    const bool folder_new = settings_get_folder(&folder) == settings_folder_new;
    // With a known but empty name the stock is built even in an existing folder; with an unknown
    // name only a new folder gets it.
    if (folder_new || (known && !last[0])) {
        settings_build_stock();
    } else if (known && std::strcmp(last, settings_custom_name) != 0) {
        // What this setting's file holds that cannot be read is said when it is used, not at
        // every start.
        settings_read_log::set_quiet(true);
        loaded = settings_load_file(last) == 0;
        settings_read_log::set_quiet(false);
    }
    // Also reached after the stock was built and when the last name was the custom one, which has
    // no file to open.
    if (!loaded) {
        if (settings_load_file(settings_untitled_name) != 0) {
            settings_reset_current();
            settings_file_create(settings_folder_name, settings_untitled_name);
        }
    }
    // The preferences name the setting that is current now.
    if (known && std::strcmp(last, settings_current_name) != 0)
        settings_remember_last_name(settings_current_name);
}

void settings_clean_up()
{
    // Must precede the disposal, as the save still needs the current record whole.
    settings_flush();
    g_settings_current.dispose_handles();
    g_settings_process.dispose_handles();
    g_settings_item.dispose_handles();
}
