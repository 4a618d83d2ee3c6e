#include "engine/media_names.h"

#include "base/error_hook.h"
#include "base/path.h"
#include "base/trace.h"
#include "engine/engine_hooks.h"
#include "engine/engine_options.h"
#include "engine/media_out.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/wm/wm_tables.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string pstr(const unsigned char* p) { return media_pstr(p); }
bool set_pstr(unsigned char* out, const std::string& text) { return media_set_pstr(out, text); }

std::string leaf_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool remove_end(std::string& base, const std::string& part)
{
    if (part.empty() || base.size() <= part.size())
        return false;
    if (base.compare(base.size() - part.size(), part.size(), part) != 0)
        return false;
    base.erase(base.size() - part.size());
    return true;
}

bool dialogs_allowed()
{
    return engine_ui().dialogs_allowed && engine_ui().dialogs_allowed();
}

bool batch_multi()
{
    return engine_batch().is_multi && engine_batch().is_multi();
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The same file: same device and node (a second name or link of the source counts).
bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string source_path()
{
    tb_fsspec file_spec{};
    if (engine_source().file_spec && engine_source().file_spec(&file_spec))
        return pstr(file_spec.name);
    return {};
}

void remove_composite_marker(std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("avi + wav");
    if (at != std::string::npos)
        name.erase(at, 9);
}

std::string suffix_of_kind(int16_t kind)
{
    const settings_record& cur = g_settings_current;
    const std::string file_suffix(cur.output_file_suffix_value,
                                  strnlen(cur.output_file_suffix_value, sizeof cur.output_file_suffix_value));
    const bool suffix_on = engine_option_on(0, "output>file_suffix>");
    // A Windows Media output is named by what it holds: video, or sound only.
    if ((kind == 0 || kind == 4) && cur.output_format == format_windows_media) {
        int32_t scale = 0, duration = 0;
        const bool video = engine_source().video_track && engine_source().video_track(&scale, &duration);
        char suffix[5];
        wm_suffix_for(video && engine_option_on(0, "tracks>video>"), suffix);
        return suffix;
    }
    switch (kind) {
    case 0:
        return suffix_on ? file_suffix : std::string();
    case 1: return "_Work";
    case 2: return "_Susp";
    case 3: return "_Unflattened";
    case 4: return suffix_on ? file_suffix : std::string();
    case 5: return ".html";
    case 6: return ".rtsp";
    case 7: return ".ram";
    case 8: return ".rt";
    case 9: return ".smil";
    case 10: return ".wvx";
    case 11: return ".wax";
    case 12: return ".asf";
    case 13: return "_Stop";
    case 14: return ".smi";
    case 15: return file_suffix;
    default: return {};
    }
}

// The folder an item's output goes to: its folder record, or the default destination.
int16_t report_unwritable_folder(const char* folder, int16_t error)
{
    const char* why = error == -44   ? "it is on a read-only volume"
                      : error == -54 ? "writing there is not allowed"
                      : error == -34 ? "its disk is full"
                                     : "a file cannot be written there";
    const std::string text = std::string("The destination folder \"") + folder + "\" cannot take the output: " + why + ".";
    error_report_text(error, text.c_str());
    return error_code_silent;
}

int16_t destination_folder(std::string* folder, bool ask)
{
    char path[1024] = {};
    const engine_batch_hooks& batch = engine_batch();
    if (batch.dest_kind && batch.dest_kind() == 1) {
        char label[260] = {};
        if (batch.dest_label)
            batch.dest_label(label, sizeof label);
        if (!batch.folder_by_label)
            return -1;
        if (int16_t error = batch.folder_by_label(label, path, sizeof path))
            return error;
    } else {
        if (!batch.default_dest)
            return -192;
        if (int16_t error = batch.default_dest(path, sizeof path, ask)) {
            // A folder that is there but takes no file is named with the reason.
            if (path[0] && error != -192)
                return report_unwritable_folder(path, error);
            const bool nobody_to_ask = engine_ui().command_line_mode && engine_ui().command_line_mode();
            if (error == -192 && ask && nobody_to_ask)
                return media_report_no_destination();
            return error;
        }
    }
    *folder = path;
    if (!folder->empty() && folder->back() != '/')
        *folder += '/';
    return 0;
}

bool item_custom_name(std::string* name)
{
    char buffer[260] = {};
    if (!engine_batch().item_custom_name || !engine_batch().item_custom_name(buffer, sizeof buffer))
        return false;
    *name = buffer;
    return !name->empty();
}

// Builds the final name and checks that it is not the source itself.
int16_t refuse_source(const std::string& path)
{
    const std::string source = source_path();
    if (!source.empty() && (path == source || same_file(path, source))) {
        error_report(-1, 1515);
        return error_code_silent;
    }
    return 0;
}

int16_t choose_prompt(int depth);

int16_t choose_automatic()
{
    std::string folder;
    if (int16_t error = destination_folder(&folder, true))
        return error;
    // Copies into the folder that a killed run left unfinished go.
    tb_sweep_temps(folder.c_str());
    char name[512] = {};
    media_default_name(name, sizeof name);
    std::string path = folder + name;
    if (!set_pstr(g_media_out.final_name, path) || !set_pstr(g_media_out.work_spec.name, path))
        return -37;
    std::string work = path;
    {
        std::string leaf = leaf_of(work);
        path_strip_extension(leaf.data());
        work = folder_of(work) + leaf.c_str();
        set_pstr(g_media_out.work_spec.name, work);
    }
    std::string custom;
    if (!item_custom_name(&custom)) {
        // A run of this item that was killed chose its name already: the job makes that file
        // again rather than a second one beside it.
        char pending[256] = {};
        if (engine_batch().item_pending_output && engine_batch().item_pending_output(pending, sizeof pending) &&
            folder_of(pending) == folder && set_pstr(g_media_out.final_name, pending)) {
            set_pstr(g_media_out.work_spec.name, pending);
            return refuse_source(pending);
        }
        // No free name is an error of the job, not a cancelled choice.
        if (media_unique_out_name_numbered(&g_media_out.work_spec, 4) != 0) {
            error_report(-1, 1520);
            return error_code_silent;
        }
        std::memcpy(g_media_out.final_name, g_media_out.work_spec.name, 256);
        if (engine_batch().set_item_pending_output)
            engine_batch().set_item_pending_output(pstr(g_media_out.final_name).c_str());
        return 0;
    }
    // An item's own name replaces a file of that name, but never the source itself.
    return refuse_source(path);
}

int16_t choose_prompt(int depth)
{
    if (!engine_source().present || !engine_source().present())
        return -1;
    if (engine_batch().set_status_line)
        engine_batch().set_status_line("");
    char name[512] = {};
    media_default_name(name, sizeof name);
    set_pstr(g_media_out.final_name, name);
    media_make_out_name(g_media_out.final_name, 0, 0, false);
    std::string folder;
    const int16_t folder_error = destination_folder(&folder, false);
    std::string chosen;
    std::string custom;
    if (item_custom_name(&custom) && folder_error == 0) {
        std::string default_name(name);
        chosen = folder + leaf_of(default_name);
        if (chosen.size() > 255)
            return -37;
    } else {
        char buffer[1024] = {};
        const std::string initial = pstr(g_media_out.final_name);
        std::snprintf(buffer, sizeof buffer, "%s", leaf_of(initial).c_str());
        char extension[32] = {};
        media_cur_format_extension(extension);
        const char* bare = extension[0] == '.' ? extension + 1 : extension;
        const int16_t last = g_settings_current.output_format == format_quicktime ? 32 : 60;
        if (!engine_ui().save_dialog || !engine_ui().save_dialog(buffer, sizeof buffer, bare, folder.c_str(), last))
            return -1;
        chosen = buffer;
        if (chosen.size() > 255)
            return -37;
        if (engine_batch().set_default_dest)
            engine_batch().set_default_dest(folder_of(chosen).c_str());
    }
    set_pstr(g_media_out.final_name, chosen);
    set_pstr(g_media_out.work_spec.name, chosen);
    const std::string source = source_path();
    if (!source.empty() && (chosen == source || same_file(chosen, source))) {
        error_report(-1, 1515);
        // Nobody may choose forever: a second refusal ends the choice.
        if (depth > 0)
            return -1;
        return choose_prompt(depth + 1);
    }
    if (exists(chosen)) {
        tb_fsspec file_spec{};
        tb_make_fsspec(0, 0, g_media_out.work_spec.name, &file_spec);
        tb_delete(&file_spec);
    }
    return 0;
}

}  // namespace

int16_t media_report_no_destination()
{
    error_report_text(-192, "The batch has no destination folder, so its output has nowhere to go; give one with "
                            "-d FOLDER.");
    return error_code_silent;
}

std::string media_pstr(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

std::string media_file_name(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool media_set_pstr(unsigned char* out, const std::string& text)
{
    if (text.size() > 255)
        return false;
    out[0] = static_cast<unsigned char>(text.size());
    std::memcpy(out + 1, text.data(), text.size());
    return true;
}

void media_safe_leaf(char* name)
{
    for (char* c = name; *c; ++c)
        if (*c == '/')
            *c = '_';
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        std::strcpy(name, "_");
}

void media_default_name(char* buffer, int32_t capacity)
{
    if (capacity <= 0)
        return;
    std::string text(buffer);
    std::string custom;
    if (item_custom_name(&custom)) {
        if (!text.empty() && text.back() != '/')
            text += '/';
        std::string leaf = custom;
        media_safe_leaf(leaf.data());
        text += leaf.c_str();
    } else if (engine_source().is_bridge && engine_source().is_bridge()) {
        // A source a host application feeds is named by its kind ("Zavodoro", "Quicktime Movie
        // Export"); the name goes into a file name, so it is made safe like any leaf.
        char name[256] = {};
        if (engine_source().name)
            engine_source().name(name, sizeof name);
        media_safe_leaf(name);
        text += name[0] ? name : "Zavodoro";
    } else {
        std::string leaf = leaf_of(source_path());
        remove_composite_marker(leaf);
        text += leaf;
    }
    std::snprintf(buffer, static_cast<size_t>(capacity), "%s", text.c_str());
}

int16_t media_out_choose_location()
{
    trace_label("> media_out_choose_location");
    g_media_out.final_name[0] = 0;
    int16_t result = 0;
    tb_fsspec event_file{};
    if (!dialogs_allowed() && engine_batch().take_event_output && engine_batch().take_event_output(&event_file)) {
        g_media_out.work_spec = event_file;
        std::memcpy(g_media_out.final_name, event_file.name, 256);
        result = refuse_source(pstr(event_file.name));
    } else if (!batch_multi() && dialogs_allowed()) {
        result = choose_prompt(0);
    } else {
        result = choose_automatic();
    }
    std::string work = pstr(g_media_out.work_spec.name);
    remove_composite_marker(work);
    set_pstr(g_media_out.work_spec.name, work);
    return result;
}

namespace {

// The name of a kind built from the output's base name, the setting's name, the number and the
// kind's suffix, whoever runs the job.
void build_out_name(unsigned char* path, int16_t kind, int16_t number, bool no_setting_name)
{
    const std::string suffix = suffix_of_kind(kind);
    std::string base = leaf_of(g_media_out.final_name[0] ? pstr(g_media_out.final_name)
                                                          : pstr(g_media_out.work_spec.name));
    const settings_record& cur = g_settings_current;
    remove_end(base, std::string(cur.output_file_suffix_value,
                                 strnlen(cur.output_file_suffix_value, sizeof cur.output_file_suffix_value)));
    remove_end(base, "_Work");
    remove_end(base, "_Susp");
    remove_end(base, "_Unflattened");
    base.resize(static_cast<size_t>(path_strip_extension(base.data())));

    std::string setting_part;
    const bool add_setting = engine_ui().add_setting_name && engine_ui().add_setting_name();
    if (add_setting && !no_setting_name && (batch_multi() || !dialogs_allowed() || kind == 0)) {
        setting_part = std::string("_") + settings_current_name;
        remove_end(base, setting_part);
    }
    char digits[8] = {};
    if (number > 0 && number <= 99) {
        std::snprintf(digits, sizeof digits, "%2d", number);
        if (digits[0] == ' ')
            digits[0] = '0';
    }
    std::string name;
    for (;;) {
        name = base + setting_part + digits + suffix;
        if (name.size() <= static_cast<size_t>(media_name_limit) || (base.empty() && setting_part.empty()))
            break;
        if (base.size() > setting_part.size())
            base.pop_back();
        else
            setting_part.pop_back();
    }
    if (engine_option_on(1, "output>create_html>"))
        text_sanitize_file_name(name.data());
    // Name parts taken from outside never lead out of the folder.
    media_safe_leaf(name.data());
    std::string result = folder_of(pstr(path)) + name.c_str();
    if (result.size() > 255)
        result.resize(255);
    set_pstr(path, result);
}

}  // namespace

void media_make_out_name(unsigned char* path, int16_t kind, int16_t number, bool no_setting_name)
{
    // An attended job's final name was chosen already (by the person, or by the automatic
    // choice below): it is kept as it is.
    if (kind == 4 && !process_is_unattended() && number == 0) {
        std::memcpy(path, g_media_out.final_name, 256);
        return;
    }
    build_out_name(path, kind, number, no_setting_name);
}

namespace {

// `shortcuts` false is the automatic choice of a final name: every try, number 0 too, is built
// from the source's name and the setting's suffix, for a job run from the batch window or an
// automation client as for one run from the command line (keeping the source's own file name
// would call an AVI output "x.mov").
int16_t unique_name(tb_fsspec* file_spec, int16_t kind, bool shortcuts, bool add_extension)
{
    if (shortcuts && kind == 4 && process_is_unattended()) {
        std::memcpy(file_spec->name, g_media_out.final_name, 256);
        return 0;
    }
    unsigned char saved[256];
    std::memcpy(saved, file_spec->name, 256);
    for (int16_t number = 0; number <= 99; ++number) {
        if (shortcuts)
            media_make_out_name(file_spec->name, kind, number, false);
        else
            build_out_name(file_spec->name, kind, number, false);
        if (add_extension && (kind == 1 || kind == 2 || kind == 3 || kind == 13)) {
            char extension[32] = {};
            media_cur_format_extension(extension);
            std::string name = pstr(file_spec->name) + extension;
            if (!set_pstr(file_spec->name, name)) {
                std::memcpy(file_spec->name, saved, 256);
                return -37;
            }
        }
        if (!exists(pstr(file_spec->name)))
            return 0;
        std::memcpy(file_spec->name, saved, 256);
    }
    return -1;
}

}  // namespace

int16_t media_unique_out_name(tb_fsspec* file_spec, int16_t kind)
{
    return unique_name(file_spec, kind, true, true);
}

int16_t media_unique_out_name_numbered(tb_fsspec* file_spec, int16_t kind)
{
    if (kind != 4)
        return media_unique_out_name(file_spec, kind);
    return unique_name(file_spec, kind, false, false);
}

namespace {

// Moves the work file to the free name `target` chosen for it, and on to the next free name
// while another file takes the one tried between the choice and the move: two copies of the
// program, each running its own batch into one folder, choose the same free name for the
// same source. Only with `replace` does the move take the place of a file standing there.
// Across file systems the data and resources are copied beside the target first, so that the
// step that names the file is one rename either way; the work file goes once the copy has its
// name, and a copy that could not be named goes instead.
int16_t move_to_free_name(const tb_fsspec& work, tb_fsspec* target, bool replace)
{
    tb_fsspec from = work;
    int16_t moved = tb_rename(&from, target->name, replace);
    bool copied = false;
    if (moved != 0 && moved != tb_err_dupfn) {
        const std::string beside = folder_of(pstr(target->name)) + ".zentrel-move-" + std::to_string(getpid());
        if (tb_copy_data(&work, beside.c_str()) != 0 || tb_make_fsspec_path(beside.c_str(), &from) != 0)
            return moved;
        tb_copy_res(&work, beside.c_str());
        copied = true;
        moved = tb_rename(&from, target->name, replace);
    }
    for (int tries = 0; moved == tb_err_dupfn && tries < 100; ++tries) {
        std::string next;
        if (media_next_free_out_name(&next) != 0 || !set_pstr(target->name, next))
            break;
        moved = tb_rename(&from, target->name, false);
    }
    if (copied)
        tb_delete(moved == 0 ? &work : &from);
    return moved;
}

}  // namespace

// Moves the finished work file to its final name; across file systems (the work file lives
// in the private temporary folder) the data and resource parts are copied, then removed. A
// file that stood at the final name when the job began is replaced (the item's own name, or
// what a killed run of the item left there); one put there since is kept, and the output
// takes the next free name, which becomes the job's final name.
void media_cl_rename()
{
    // The work file of a job stopped by an interruption stays in the temporary folder, which
    // the job's end empties.
    if (process_was_stopped() && process_discards_stopped())
        return;
    tb_fsspec target = g_media_out.work_spec;
    std::memcpy(target.name, g_media_out.final_name, 256);
    const int16_t kind = process_was_stopped() ? 13 : 4;
    if (media_unique_out_name(&target, kind) != 0) {
        error_report(-1, 1520);
        std::memcpy(target.name, g_media_out.final_name, 256);
    }
    const bool replace = kind != 4 || media_out_final_existed();
    // Unmoved, the work file stays in the temporary folder, which the job's end empties.
    if (move_to_free_name(g_media_out.work_spec, &target, replace) != 0)
        return;
    if (kind == 4)
        media_set_final_name(pstr(target.name));
    g_media_out.work_spec = target;
}

int16_t media_next_free_out_name(std::string* path)
{
    // Numbered from the item's default name, as when the job chose its name.
    unsigned char chosen[256];
    std::memcpy(chosen, g_media_out.final_name, sizeof chosen);
    char name[512] = {};
    media_default_name(name, sizeof name);
    if (!set_pstr(g_media_out.final_name, folder_of(pstr(chosen)) + name))
        return -37;
    tb_fsspec file_spec = g_media_out.work_spec;
    std::memcpy(file_spec.name, g_media_out.final_name, sizeof file_spec.name);
    const int16_t error = media_unique_out_name_numbered(&file_spec, 4);
    std::memcpy(g_media_out.final_name, chosen, sizeof chosen);
    if (error == 0)
        *path = pstr(file_spec.name);
    return error;
}

void media_set_final_name(const std::string& path)
{
    if (path == pstr(g_media_out.final_name) || !set_pstr(g_media_out.final_name, path))
        return;
    if (engine_batch().set_item_pending_output)
        engine_batch().set_item_pending_output(path.c_str());
}

void media_format_extension(const settings_record& setting, char* out)
{
    // Export components name their own; formats 4, 102, 106 and 203 have none.
    const output_backend* r = output_backend_find(setting.output_format);
    std::strcpy(out, !r ? "" : r->extension_of ? r->extension_of(setting) : r->extension);
}

void media_cur_format_extension(char* out)
{
    media_format_extension(g_settings_current, out);
}

int16_t media_work_spec_in_temp(tb_fsspec* file_spec)
{
    char folder[1024] = {};
    if (int16_t error = media_temp_folder(folder, sizeof folder))
        return error;
    std::string path = std::string(folder) + "/" + leaf_of(pstr(file_spec->name));
    if (!set_pstr(file_spec->name, path))
        return -37;
    return 0;
}
