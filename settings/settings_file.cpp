/*
 * Maps a setting's name to a file in the settings folder and reads, replaces, creates or deletes
 * that file. The lookup goes from cheap to costly: a hint file, the kept list of settings, then a
 * walk of the folder tree with a callback. Load, save and delete all go through this lookup and
 * turn some failures into numbered messages. Saving passes settings_current_file as the hint,
 * while creating sets both that and settings_found_file. Functions that can fail mostly return 0
 * or a nonzero error code, and the codes of lower calls pass through.
 */
#include "settings/settings_file.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error_hook.h"
#include "base/folder.h"
#include "base/text_res.h"
#include "settings/settings_current.h"
#include "settings/settings_folder.h"
#include "settings/settings_list.h"
#include "settings/settings_old_file.h"

// Saving fills this during its search, so it names the file even when the write then fails;
// loading sets it only once the text is in hand.
tb_fsspec settings_found_file{};

namespace {

constexpr int16_t message_not_deleted = 1305;
constexpr int16_t message_not_saved = 1307;
constexpr int16_t message_same_name = 1306;
constexpr int16_t message_unreadable = 1308;

// Setting files hold a few tens of kilobytes; a larger one is no setting and is not read.
constexpr int32_t max_setting_file = 16 * 1024 * 1024;

// A numbered text with its "%s" filled by `name`.
void report_named(int16_t code, int16_t message, const char* name)
{
    const std::string pattern = text_res_get(message);
    std::string text = pattern;
    const std::size_t at = pattern.find("%s");
    // The name is spliced in, not formatted, so a percent sign inside it stays plain text. Only
    // the first "%s" is replaced.
    if (at != std::string::npos)
        text = pattern.substr(0, at) + name + pattern.substr(at + 2);
    // With no message text to show, the quoted name alone is reported.
    if (text.empty())
        text = std::string("\"") + name + "\"";
    error_report_text(code, text.c_str());
}

// The search for a setting's file: the first two matches, so a second file of the name is
// seen.
struct find_rec {
    // Borrowed from the caller, so it must stay valid for the whole walk.
    const char* name;
    std::string folder;  // empty: any folder
    int matches;
    tb_fsspec found;
};

// Called for each entry of the walk. Folders and other names are passed over; names compare
// exactly, including case.
void find_callback(const tb_cat_info* entry, bool* stop, void* data)
{
    auto* find = static_cast<find_rec*>(data);
    if (entry->attributes & tb_attr_folder)
        return;
    char leaf[256];
    settings_path_last_component(entry->name, leaf);
    if (std::strcmp(leaf, find->name) != 0)
        return;
    // A plain text comparison: the folder must be spelled just as settings_path_parent spells the
    // entry's parent.
    if (!find->folder.empty() && settings_path_parent(settings_path_text(entry->name)) != find->folder)
        return;
    // The count is tested before it is raised, so the first match is kept and a second one is only
    // counted.
    if (find->matches++ == 0)
        tb_make_fsspec(entry->vref, entry->parid, entry->name, &find->found);
    // One folder can hold a name only once, so a search in a chosen folder ends at its first
    // match. A search everywhere must go on to a second match to tell that the name is ambiguous.
    if (find->matches > 1 || !find->folder.empty())
        *stop = true;
}

// Tests by really opening the file, so a hint or list entry whose file is gone or closed to this
// user is rejected and the search moves on.
bool can_read(const tb_fsspec* file)
{
    int16_t ref = 0;
    if (tb_open_df(file, tb_perm_read, &ref) != 0)
        return false;
    tb_fs_close(ref);
    return true;
}

bool hint_names(const tb_fsspec* hint, const char* name)
{
    char leaf[256];
    settings_path_last_component(hint->name, leaf);
    // A file record with an empty name points at no file and never matches.
    return hint->name[0] != 0 && std::strcmp(leaf, name) == 0;
}

// The hidden work file beside `file`: a name starting with "." is never listed.
int16_t temp_beside(const tb_fsspec* file, tb_fsspec* out)
{
    const std::string path = settings_path_text(file->name);
    const std::string folder = settings_path_parent(path);
    // For "/S/Sub/Movie" this gives "/S/Sub/.Movie.saving"; the added 1 skips the slash. Staying
    // in the same folder lets the finished file be renamed into place.
    const std::string temp = folder + "/." + path.substr(folder.size() + 1) + ".saving";
    return tb_make_fsspec_path(temp.c_str(), out);
}

int16_t write_all(const tb_fsspec* file, const char* text, int32_t length)
{
    int16_t ref = 0;
    if (int16_t error = tb_open_df(file, tb_perm_rdwr, &ref))
        return error;
    int32_t count = length;
    // Old contents are cut off first, so a shorter text leaves no tail behind it.
    int16_t error = tb_set_eof(ref, 0);
    if (error == 0 && count > 0)
        error = tb_fs_write(ref, &count, text);
    // The file is closed after a failed write too. The first error wins, but a failing close alone
    // also counts as a failed write.
    const int16_t closed = tb_fs_close(ref);
    return error != 0 ? error : closed;
}

}  // namespace

tb_ostype settings_file_type()
{
    return tb_fourcc("Sett");
}

tb_ostype settings_file_creator()
{
    // The last byte is written as an escape, so the source file's encoding cannot alter it.
    return tb_fourcc("Zen\xA8");
}

int16_t settings_file_find(const char* name, tb_fsspec* out, const tb_fsspec* hint, int32_t folder_id)
{
    if (!out)
        return -50;
    // Checked before the name takes part in any path or search.
    if (!settings_name_is_valid(name))
        return -37;
    // The hint comes first, so when two folders hold the same name the hinted file is chosen
    // instead of giving -48. It also wins over folder_id; the callers here pass one or the other.
    if (hint && hint_names(hint, name) && can_read(hint)) {
        *out = *hint;
        return 0;
    }
    // The list of settings, scanned once a run and kept while no folder changes, names the
    // file without a second walk of the whole tree.
    if (folder_id == 0) {
        const std::string listed = settings_list_single_path(name);
        tb_fsspec file{};
        // An empty path or a file that no longer opens is no error here; the full walk below
        // decides.
        if (!listed.empty() && tb_make_fsspec_path(listed.c_str(), &file) == 0 && can_read(&file)) {
            *out = file;
            return 0;
        }
    }
    find_rec find{name, std::string(), 0, tb_fsspec{}};
    if (folder_id != 0) {
        // The folder list is refreshed before the id is turned into a path. An id without a path
        // counts as not found.
        settings_rescan_folder();
        find.folder = settings_list_folder_path(folder_id);
        if (find.folder.empty())
            return -43;
    }
    const int16_t error = settings_walk_folder(&find, find_callback);
    if (error != 0)
        return error;
    if (find.matches == 0)
        return -43;
    if (find.matches > 1)
        return -48;
    *out = find.found;
    return 0;
}

int16_t settings_file_read_text(const tb_fsspec* file, kx_string& out)
{
    int16_t ref = 0;
    if (int16_t error = tb_open_df(file, tb_perm_read, &ref)) {
        // A pipe or a device where a setting file should be is refused, never waited on.
        if (error == tb_err_not_file) {
            const std::string text = "\"" + settings_path_text(file->name) + "\" is not a regular file; no setting is read from it.";
            error_report_text(error, text.c_str());
            // Tells the caller that the user has already seen a message for this failure.
            return -999;  // reported
        }
        return error;
    }
    int32_t length = 0;
    int16_t error = tb_get_eof(ref, &length);
    // Tested before allocating. Exactly 16777216 bytes still pass; one byte more is refused.
    if (error == 0 && (length < 0 || length > max_setting_file)) {
        tb_fs_close(ref);
        const std::string text = "The setting file \"" + settings_path_text(file->name) + "\" is larger than " +
                                 std::to_string(max_setting_file / (1024 * 1024)) +
                                 " MB, more than any setting holds; it is not read.";
        error_report_text(-1, text.c_str());
        return -999;  // reported
    }
    std::unique_ptr<char[]> data;
    if (error == 0) {
        // One byte extra for the closing NUL, so an empty file still gets a valid empty string. A
        // failed allocation becomes -108 instead of an exception.
        data.reset(new (std::nothrow) char[static_cast<std::size_t>(length) + 1]);
        if (!data)
            error = -108;
    }
    if (error == 0) {
        int32_t count = length;
        error = length > 0 ? tb_fs_read(ref, &count, data.get()) : int16_t(0);
        // The NUL goes at the count the read call left, not at the file length, so a short read
        // does not expose unset bytes.
        data[static_cast<std::size_t>(count)] = '\0';
    }
    tb_fs_close(ref);
    if (error != 0)
        return error;
    // The caller's string is touched only on success.
    out = kx_string(data.get());
    return 0;
}

int16_t settings_file_write_text(const tb_fsspec* file, const char* text)
{
    if (!file || !text)
        return -50;
    // A file the user made read-only (locked) keeps its contents: replacing it by a rename
    // would need only the folder's permission, and a user allowed to write anything would
    // replace it all the same.
    const std::string path = settings_path_text(file->name);
    struct stat info {};
    // A file that does not exist yet skips both permission checks.
    if (::stat(path.c_str(), &info) == 0) {
        // Mode 0444 has no write bit for anyone and is refused here, even for a user whom access()
        // below would let through; 0644 goes on to that check.
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return -54;
        if (::access(path.c_str(), W_OK) != 0)
            return tb_errno_code(errno);
    }
    tb_fsspec temp{};
    int16_t error = temp_beside(file, &temp);
    // -43 only says that the work file does not exist yet, which is the normal case; its record is
    // used all the same.
    if (error != 0 && error != -43)
        return error;
    // Clears a work file left by an interrupted save. The result is ignored because there is
    // usually none.
    tb_delete(&temp);
    if ((error = tb_create(&temp, settings_file_creator(), settings_file_type())))
        return error;
    error = write_all(&temp, text, static_cast<int32_t>(std::strlen(text)));
    // The old file is replaced only after the whole text was written and closed without error.
    if (error == 0)
        error = tb_rename(&temp, file->name, true);
    if (error != 0) {
        tb_delete(&temp);
        return error;
    }
    // The new contents are already in place, so a failure to set type and creator does not fail
    // the save.
    tb_set_file_info(file, settings_file_type(), settings_file_creator());
    return 0;
}

int16_t settings_file_save(const char* name, const char* text)
{
    if (!name || !name[0])
        return -1;
    // With the current file as hint, saving the current setting goes back to its own file even if
    // another folder has one of the same name.
    int16_t error = settings_file_find(name, &settings_found_file, &settings_current_file);
    if (error != 0)
        return error;
    error = settings_file_write_text(&settings_found_file, text);
    // Only these codes from the write bring up the message; other errors are just returned.
    if (error == -54 || error == -45 || error == -44 || error == -61)
        report_named(error, message_not_saved, name);
    return error;
}

int16_t settings_file_load(const char* name, kx_string& out, int32_t folder_id)
{
    if (!name || !name[0])
        return -1;
    tb_fsspec found{};
    // No hint is given, so an ambiguous name is reported unless the caller chose a folder.
    int16_t error = settings_file_find(name, &found, nullptr, folder_id);
    if (error == -48)
        report_named(error, message_same_name, name);
    if (error != 0)
        return error;
    // A setting file of an earlier version is converted on its first load; one that does not
    // read cleanly is refused and kept as it is. A file with resources but no document (its
    // resources damaged, or holding no old setting) is refused too.
    const int16_t old = settings_old_file_probe(&found);
    kx_string text;
    // Three outcomes: an old setting is converted; otherwise the text is read as it is; and empty
    // text is an error only if the probe found something other than settings_old_none. The probe's
    // own negative code is then preferred to -1.
    if (old == settings_old_setting)
        error = settings_import_old_file(&found, text);
    else if ((error = settings_file_read_text(&found, text)) == 0 && old != settings_old_none && text.length() == 0)
        error = old < 0 ? old : int16_t(-1);
    if (error != 0) {
        if (old != settings_old_none)
            report_named(error, message_unreadable, name);
        return error;
    }
    // Both results are set last, so a failed load leaves the caller's text and settings_found_file
    // as they were.
    out = text;
    settings_found_file = found;
    return 0;
}

int16_t settings_cmd_delete(const char* name, int32_t folder_id)
{
    if (!settings_name_is_valid(name) || settings_list_find_in(name, folder_id) < 0)
        return -1;
    tb_fsspec file{};
    int16_t error = settings_file_find(name, &file, nullptr, folder_id);
    if (error == -48)
        report_named(error, message_same_name, name);
    if (error != 0)
        return error;
    // The list folder is taken from the file really found, since folder_id may be 0, and the entry
    // removed must belong to that same file.
    const int32_t listed_in = settings_list_folder_id(settings_path_parent(settings_path_text(file.name)));
    // If the entry cannot be removed, the file is left alone.
    if (settings_list_remove(name, listed_in) != 0)
        return -1;
    if ((error = tb_delete(&file))) {
        report_named(error, message_not_deleted, name);
        return error;
    }
    return 0;
}

void settings_locate_file_callback(const tb_cat_info* entry, bool* stop, void* data)
{
    auto* locate = static_cast<settings_locate_rec*>(data);
    // Without a record or a name each entry is ignored. `found` is only ever set here, so the
    // caller must clear it before the walk.
    if (!locate || !locate->name || (entry->attributes & tb_attr_folder))
        return;
    char leaf[256];
    settings_path_last_component(entry->name, leaf);
    if (std::strcmp(leaf, locate->name) != 0)
        return;
    tb_make_fsspec(entry->vref, entry->parid, entry->name, &settings_found_file);
    locate->found = true;
    *stop = true;
}

bool settings_category_path(const char* category, char* out, std::size_t size)
{
    // Each pair is an audio category and the folder it lies in: "RealAudio - Streaming" gives
    // "RealSystem - Streaming/RealAudio - Streaming".
    static constexpr const char* audio_in[][2] = {
        {"QuickTime Audio - Progressive", "QuickTime - Progressive"},
        {"QuickTime Audio - Streaming", "QuickTime - Streaming"},
        {"RealAudio - Download", "RealSystem - Download"},
        {"RealAudio - Streaming", "RealSystem - Streaming"},
        {"Windows Media Audio - Download", "Windows Media - Download"},
        {"Windows Media Audio - Streaming", "Windows Media - Streaming"},
    };
    if (!category || !out || size == 0)
        return false;
    // From here on a refused category leaves an empty string in `out`, so callers must check the
    // result: the settings folder itself gives an empty path with true.
    out[0] = '\0';
    if (std::strcmp(category, settings_folder_name) == 0)
        return true;
    std::string leaf = category;
    for (char& c : leaf) {
        // A slash would otherwise split the name into two folders: "A/B" becomes "A~B". The cast
        // is needed because a signed char holding 0xA5 is negative and would never match.
        if (c == '/' || static_cast<unsigned char>(c) == 0xA5)
            c = '~';
    }
    if (!settings_name_is_valid(leaf.c_str()))
        return false;
    std::string path = leaf;
    for (const auto& pair : audio_in) {
        if (leaf == pair[0])
            path = std::string(pair[1]) + "/" + leaf;
    }
    // A path that does not fit with its NUL is refused, not cut short.
    if (path.size() + 1 > size)
        return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

int16_t settings_file_create(const char* category, const char* name)
{
    if (!settings_name_is_valid(name))
        return -37;
    char relative[512];
    if (!settings_category_path(category, relative, sizeof relative))
        return -37;
    tb_fsspec folder{};
    int16_t error = settings_get_folder(&folder);
    // -10000 is let through and the folder record is used as after success.
    if (error != 0 && error != -10000)
        return error;
    std::string path = settings_path_text(folder.name);
    if (relative[0]) {
        // Each level of the category path is made when missing.
        std::string part;
        // The loop also handles the closing NUL, so the last level is made too. For "A/B" it makes
        // "A", then "A/B"; parents must exist before their children.
        for (const char* p = relative;; ++p) {
            if (*p == '/' || *p == '\0') {
                const std::string level = path + "/" + part;
                tb_fsspec file_spec{};
                error = tb_make_fsspec_path(level.c_str(), &file_spec);
                // Only a missing level is created; one that is already there is kept.
                if (error == -43) {
                    int32_t id = 0;
                    error = tb_dir_create(&file_spec, &id);
                }
                if (error != 0)
                    return error;
                if (*p == '\0')
                    break;
                part += '/';
                continue;
            }
            part += *p;
        }
        path += "/" + std::string(relative);
    }
    path += "/" + std::string(name);
    tb_fsspec file{};
    error = tb_make_fsspec_path(path.c_str(), &file);
    // An existing file of this name is reused with its contents; only a missing one is created.
    if (error == -43)
        error = tb_create(&file, settings_file_creator(), settings_file_type());
    if (error != 0)
        return error;
    settings_found_file = file;
    // Set before settings_make_current, so that the new file is already the current one when the
    // setting is saved under this name.
    settings_current_file = file;
    return settings_make_current(name);
}
