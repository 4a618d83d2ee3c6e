/*
 * Carries out the user's actions on named settings: making, renaming, saving and reverting them. A
 * name typed in a dialog goes through ask_until_valid and settings_name_problem first; then the
 * file is created or renamed, and the list follows only once that has succeeded. The commands
 * share the current setting's globals (its name, its file, the modified and saved flags) and reach
 * the window through the callbacks in g_command_services, which may be null. Commands that return
 * an int16_t give 0 for success and -998 for a cancelled dialog.
 */
#include "settings/settings_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/kx_string.h"
#include "platform/support/support.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "settings/settings_document.h"
#include "settings/settings_file.h"
#include "settings/settings_folder.h"
#include "settings/settings_list.h"
#include "settings/settings_record.h"
#include "xml/xml_tag.h"

namespace {

// Value-initialised, so each callback is null until settings_command_services_install fills it;
// the helpers below test for that.
settings_command_services g_command_services{};

constexpr int16_t cancelled = -998;
// Size of the name buffers, terminator included. A caller's buffer must be as large, because
// copy_name may write this many bytes.
constexpr size_t name_room = 256;

void note(int16_t id)
{
    if (g_command_services.note)
        g_command_services.note(id);
}

void refresh_title()
{
    if (g_command_services.refresh_title)
        g_command_services.refresh_title();
}

void rebuild()
{
    if (g_command_services.rebuild)
        g_command_services.rebuild();
}

w32_hwnd window()
{
    return g_command_services.window ? g_command_services.window() : nullptr;
}

int32_t window_data()
{
    return g_command_services.window_data ? g_command_services.window_data() : 0;
}

std::string path_of(const tb_fsspec& file)
{
    // name[0] holds the length and the text starts at name[1]: the bytes 3, 'a', '/', 'b' give
    // "a/b".
    return std::string(reinterpret_cast<const char*>(file.name + 1), file.name[0]);
}

int32_t folder_id_of(const tb_fsspec& file)
{
    return settings_list_folder_id(settings_path_parent(path_of(file)));
}

void copy_name(char* to, const char* from)
{
    // A longer source is cut to 255 characters and still terminated. The two buffers must not
    // overlap, which snprintf does not allow.
    std::snprintf(to, name_room, "%s", from);
}

bool is_ascii_alnum(char c)
{
    // Plain ranges give the same answer in every locale and turn down bytes outside ASCII, whether
    // char is signed or not.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Shows `dialog` until its answer passes the name rules: each refusal shows its note and asks
// again with the refused name. A refused name sent back unchanged ends the asking (nobody may
// be there to change it). 0, or -998 with `name` as it was.
template <class Dialog>
int16_t ask_until_valid(char* name, Dialog dialog)
{
    // The dialog writes straight into `name`, so the starting text is kept for giving back on
    // cancel.
    char given[name_room];
    copy_name(given, name);
    char refused[name_room] = "";
    bool any_refused = false;
    for (;;) {
        if (!dialog(name))
            break;
        const int16_t problem = settings_name_problem(name);
        if (problem == 0)
            return 0;
        // `refused` starts out empty, so without the flag an empty first answer would match it and
        // end the asking before its note was shown.
        if (any_refused && std::strcmp(name, refused) == 0)
            break;
        copy_name(refused, name);
        any_refused = true;
        note(problem);
    }
    copy_name(name, given);
    return cancelled;
}

// The new-setting dialog, offering `name`; true with the chosen name and category.
bool new_setting_dialog(char* name, char* category)
{
    // The default name and the buffer for the answer are separate members of the block; the copy
    // keeps the offered text intact while `name` is written.
    char offered[name_room];
    copy_name(offered, name);
    WINAPI_settings_dialog_block block;
    block.parent = window();
    block.size = static_cast<int32_t>(sizeof block);
    block.default_name = offered;
    tb_fsspec folder{};
    settings_get_folder(&folder);
    std::snprintf(block.pattern, sizeof block.pattern, "%s/*.*", path_of(folder).c_str());
    block.window_data = window_data();
    block.folder_name = settings_folder_name;
    block.name = name;
    block.name_size = static_cast<int32_t>(name_room);
    block.category = category;
    block.category_size = static_cast<int32_t>(name_room);
    WINAPI_Settings_Dialog(&block);
    // Only the low 16 bits of the result count, and zero there means the dialog was accepted.
    return (block.result & 0xFFFF) == 0;
}

// The current setting, just made, joins the list.
void list_current(const char* name)
{
    // The folder id comes from settings_current_file, so that must already be the new setting's
    // file when this runs.
    settings_list_add(name, g_settings_current.output_format, folder_id_of(settings_current_file), 0, false);
}

// The new setting `name` of `category` made from the current values, current, saved and
// listed, with the settings window brought up to date.
int16_t make_named_setting(const char* category, const char* name)
{
    // A failed create returns before anything is saved or listed.
    if (int16_t error = settings_file_create(category, name))
        return error;
    settings_save_current(0, true);
    refresh_title();
    list_current(name);
    // Comes after the list has its new entry, so the rebuilt window can show it.
    rebuild();
    return 0;
}

}  // namespace

void settings_command_services_install(const settings_command_services* services)
{
    // The struct is copied, so the caller's own need not live on. Null puts the empty callbacks
    // back.
    g_command_services = services ? *services : settings_command_services{};
}

const settings_command_services& settings_command_services_installed()
{
    return g_command_services;
}

int16_t settings_name_problem(const char* name)
{
    // An empty name fails here too, since its first character is the terminator. The order of the
    // tests picks the note when several rules are broken: "-" followed by 30 letters gives 1403,
    // not 1404.
    if (!name || !is_ascii_alnum(name[0]))
        return settings_note_bad_first_character;
    if (std::strlen(name) > static_cast<size_t>(settings_name_max_length))
        return settings_note_name_too_long;
    if (settings_list_find(name) >= 0)
        return settings_note_name_exists;
    // "/" separates folders here as ":" and "\" did where these rules were first made.
    if (std::strpbrk(name, ":\\/") || !settings_name_is_valid(name))
        return settings_note_bad_character;
    return 0;
}

int16_t settings_rename_dialog(char* name)
{
    WINAPI_settings_rename_block block;
    block.parent = window();
    block.size = static_cast<int32_t>(sizeof block);
    block.window_data = window_data();
    block.name = name;
    block.name_size = static_cast<int32_t>(name_room);
    block.max_length = settings_name_max_length;
    WINAPI_Settings_Rename_Dialog(&block);
    return (block.result & 0xFFFF) == 0 ? int16_t(0) : cancelled;
}

int16_t settings_ask_name(char* name)
{
    return ask_until_valid(name, [](char* n) { return settings_rename_dialog(n) == 0; });
}

bool settings_cmd_new(char* out_name)
{
    // Runs while the old setting is still the current one, before the dialog, and so has happened
    // even when the dialog is then cancelled.
    settings_save_current_if_named(false);
    char name[name_room];
    char category[name_room] = "";
    copy_name(name, settings_default_new_name);
    if (ask_until_valid(name, [&category](char* n) { return new_setting_dialog(n, category); }) != 0)
        return false;
    // A category left empty by the dialog falls back to settings_folder_name.
    if (make_named_setting(category[0] ? category : settings_folder_name, name) != 0)
        return false;
    if (out_name)
        copy_name(out_name, name);
    return true;
}

int16_t settings_save_as(const char* category, const char* name)
{
    if (!name || !settings_name_is_valid(name))
        return -37;
    int16_t error = settings_load_named(name);
    if (error == 0) {
        settings_saved = false;
        return 0;
    }
    // Only a setting that does not exist is made: one that exists but cannot be loaded keeps
    // its file.
    if (error != -43)
        return error;
    if ((error = settings_file_create(category, name)))
        return error;
    list_current(name);
    settings_modified = false;
    settings_saved = false;
    return 0;
}

int16_t settings_set_current_name(const char* name)
{
    // The name must be in place before the save, which goes by the current name. A null name
    // becomes empty text.
    settings_set_text(settings_current_name, name ? name : "");
    return settings_save_current_if_named(true);
}

int16_t settings_save_as_named(char* name)
{
    // Asking works on a copy, so the caller's `name` changes only after the setting has been made.
    char asked[name_room];
    copy_name(asked, name ? name : "");
    if (settings_ask_name(asked) != 0)
        return cancelled;
    if (int16_t error = make_named_setting(settings_custom_category, asked))
        return error;
    if (name)
        copy_name(name, asked);
    return 0;
}

int16_t settings_cmd_rename()
{
    char selected[name_room];
    if (!g_command_services.selected_name || !g_command_services.selected_name(selected))
        return -1;
    return settings_cmd_rename_named(selected);
}

int16_t settings_cmd_rename_named(const char* selected, int32_t folder_id)
{
    if (!selected)
        return -1;
    const int16_t index = settings_list_find_in(selected, folder_id);
    // An entry of kind 0 is refused just like a name that is not listed.
    if (index < 0 || settings_list_at(index)->kind == 0)
        return -1;
    // Copied by value because the kind and folder id are still needed after settings_list_remove
    // has taken the entry out.
    const settings_list_entry entry = *settings_list_at(index);
    // The name alone is not enough: a setting of the same name in another folder must not be taken
    // for the current one.
    const bool follows = std::strcmp(selected, settings_current_name) == 0 &&
                         folder_id_of(settings_current_file) == entry.folder_id;
    if (follows)
        settings_saved = false;
    char name[name_room];
    copy_name(name, selected);
    // The old name is still listed, so keeping it is refused: "A" answered with "A" shows note
    // 1402, and a second "A" ends as cancelled.
    if (settings_ask_name(name) != 0)
        return cancelled;

    tb_fsspec file{};
    if (int16_t error = settings_file_find(selected, &file, follows ? &settings_current_file : nullptr,
                                           entry.folder_id))
        return error;
    // Only the last part of the path changes, which keeps the file in its folder: "/x/Old" renamed
    // to "New" becomes "/x/New".
    const std::string to = settings_path_parent(path_of(file)) + "/" + name;
    tb_fsspec renamed{};
    // Only -37 stops the rename here; after any other result tb_rename decides, and its error is
    // the one returned.
    if (tb_make_fsspec_path(to.c_str(), &renamed) == -37)
        return -37;
    int16_t error = tb_rename(&file, renamed.name, false);
    if (error == -48)
        note(settings_note_name_exists);
    if (error != 0)
        return error;
    // Reached only once the file has its new name, so a failed rename leaves the list alone. The
    // new entry takes over the kind and folder.
    settings_list_remove(selected, entry.folder_id);
    settings_list_add(name, entry.kind, entry.folder_id, 0, false);
    settings_found_file = renamed;
    if (follows) {
        settings_set_text(settings_current_name, name);
        refresh_title();
        settings_current_file = renamed;
    }
    return 0;
}

int16_t settings_cmd_save()
{
    settings_modified = false;
    settings_saved = false;
    const int16_t error = settings_save_current(0, true);
    if (error == 0)
        refresh_title();
    return error;
}

int16_t settings_cmd_save_to_item(int32_t item)
{
    settings_modified = false;
    settings_saved = false;
    const int16_t error = settings_save_to_item(item);
    if (error == 0)
        refresh_title();
    return error;
}

int16_t settings_revert_named()
{
    char name[name_room];
    // Copied so that each step below works on the same name even if loading rewrites
    // settings_current_name.
    copy_name(name, settings_current_name);
    xml_tag document(kx_string(), nullptr);
    kx_string text;
    // Each step runs only while `error` is 0: read the document, drop its pending edits into
    // `text`, write that text back, load the result. The first failure skips the rest and is
    // returned before the flags are touched.
    int16_t error = settings_read_named_into_doc(name, &document);
    if (error == 0)
        error = settings_drop_pending(&document, text);
    if (error == 0)
        error = settings_file_save(name, text.c_str());
    if (error == 0)
        error = settings_load_file(name, folder_id_of(settings_current_file));
    if (error != 0)
        return error;
    settings_modified = false;
    settings_saved = false;
    return settings_save_current(0, true);
}

int16_t settings_revert_item(int32_t item)
{
    const settings_batch_services& batch = settings_batch_services_installed();
    // Stays the answer when either override callback is missing, since nothing can then be read or
    // stored.
    int16_t error = -50;
    if (batch.get_item_setting_override && batch.set_item_setting_override) {
        kx_string stored;
        xml_tag document(kx_string(), nullptr);
        kx_string text;
        error = batch.get_item_setting_override(item, stored);
        if (error == 0)
            error = settings_parse_text(stored.c_str(), &document);
        if (error == 0)
            error = settings_drop_pending(&document, text);
        if (error == 0)
            error = batch.set_item_setting_override(item, text.c_str());
    }
    // The load runs whether or not the revert worked; an error from the revert takes precedence
    // over the load's own.
    const int16_t loaded = settings_load_for_item(item, settings_custom_name);
    return error != 0 ? error : loaded;
}
