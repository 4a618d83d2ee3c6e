#include "app/cmdline/app_cmdline_job.h"

#include "app/cmdline/app_cmdline.h"
#include "app/cmdline/app_cmdline_summary.h"
#include "app/commands/app_batch_ops.h"
#include "app/commands/app_commands.h"
#include "app/commands/app_source_commands.h"
#include "app/commands/batch_destinations.h"
#include "base/ini_file.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "engine/media_out.h"
#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string g_failure;
int32_t g_added = 0;  // files this job added to the batch
bool g_complete = false;  // the job found its work done already

int16_t fail(int16_t error, const std::string& what)
{
    if (g_failure.empty())
        g_failure = error == app_batch_missing ? what + ": the batch is not available in this program yet" : what;
    return error;
}

std::string relative_folder()
{
    if (*app_cmdline_folder())
        return app_cmdline_folder();
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

// A batch file carries the batch type, or its resource side holds the batch's records.
bool is_batch_file(const tb_fsspec& file, const tb_cat_info& info)
{
    if (info.type == tb_fourcc("BtCH"))
        return true;
    const int16_t previous = tb_res_current();
    const int16_t ref = tb_res_open(&file, tb_perm_read);
    bool found = false;
    if (ref > 0) {
        found = tb_count1_resources(tb_fourcc("Btch")) > 0 || tb_count1_resources(tb_fourcc("BVrs")) > 0;
        tb_res_close(ref);
    }
    if (previous > 0)
        tb_res_use(previous);
    return found;
}

// Deletes a batch file and its resource side; a missing one counts as deleted. Any other
// file (one a text job's "name" happens to point at) is never deleted: false.
bool delete_batch_file(const std::string& path)
{
    tb_fsspec file = {};
    if (const int16_t made = tb_make_fsspec_path(path.c_str(), &file))
        return made == -43;
    tb_cat_info info = {};
    if (tb_get_cat_info(&file, &info) != 0)
        return true;
    const bool empty = info.data_length == 0 && info.res_length == 0;
    if ((info.attributes & tb_attr_folder) || (!empty && !is_batch_file(file, info)))
        return false;
    tb_delete(&file);
    return true;
}

// Opens `path` as a new, empty batch.
int16_t start_new_batch(const std::string& path)
{
    if (!delete_batch_file(path))
        return fail(-1, "\"" + path + "\" exists and is not a batch file; it is left as it is");
    if (int16_t error = cmd_open_batch(path.c_str()))
        return fail(error, "the batch file \"" + path + "\" could not be opened");
    cmd_select_all();
    cmd_remove_selected(false);
    if (app_batch().set_list_mode)
        app_batch().set_list_mode(1);
    return 0;
}

// The batch file a "batch" job names is opened and its items not yet done are run: a batch
// that was stopped or killed is finished this way. A file that is missing, or is no batch
// file, is said to be so; it is never replaced by a new, empty batch.
int16_t open_named_batch(const std::string& path)
{
    tb_fsspec file = {};
    const int16_t made = tb_make_fsspec_path(path.c_str(), &file);
    tb_cat_info info = {};
    const int16_t found = made == 0 ? tb_get_cat_info(&file, &info) : made;
    // A batch whose log part went missing still holds its items in its resource part.
    struct stat st = {};
    const bool items_only = found == -43 && stat((path + tb_res_suffix).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // A missing folder on the way (-120) leaves the file as missing as a missing name does.
    if ((found == -43 && !items_only) || found == -120)
        return fail(-43, "the batch file \"" + path + "\" does not exist");
    if (found != 0 && !items_only)
        return fail(found, "the batch file \"" + path + "\" cannot be read");
    if (!items_only && ((info.attributes & tb_attr_folder) || !is_batch_file(file, info)))
        return fail(-1, "\"" + path + "\" is not a batch file");
    if (int16_t error = cmd_open_batch(path.c_str()))
        return fail(error, "the batch file \"" + path + "\" could not be opened");
    return 0;
}

// The files of one job are added to the batch file in one write at the end (however the
// adding ends), not one write per file.
class bulk_add {
public:
    bulk_add() { batch_begin_bulk(); }
    ~bulk_add() { batch_end_bulk(); }
    bulk_add(const bulk_add&) = delete;
    bulk_add& operator=(const bulk_add&) = delete;
};

bool has_wildcard(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

// A destination given as an FTP site ("ftp://user@host/folder/"): every item added takes it,
// and their outputs are written to the current folder and uploaded from there.
bool ftp_destination()
{
    return strncasecmp(app_cmdline_destination(), "ftp://", 6) == 0;
}

int16_t add_one(const std::string& path, const char* setting)
{
    if (g_batch.count() >= batch_max_items)
        return fail(-1, "the batch holds " + std::to_string(batch_max_items) + " items, as many as a batch can; \"" +
                            path + "\" and the files after it were not added, and nothing was encoded");
    const std::string destination = ftp_destination() ? app_cmdline_destination() : cmd_line_mirror_folder(path.c_str());
    if (int16_t error = cmd_add_file(path.c_str(), setting, destination.c_str()))
        return fail(error, "\"" + path + "\" could not be added to the batch");
    ++g_added;
    return 0;
}

// Entries of `folder` sorted by name, each with whether it is a folder (links followed).
std::vector<std::pair<std::string, bool>> list_folder(const std::string& folder)
{
    std::vector<std::pair<std::string, bool>> entries;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return entries;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st = {};
        const bool is_folder = stat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.emplace_back(name, is_folder);
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end());
    return entries;
}

int16_t add_matching_files(bool recursive, const std::string& folder, const std::string& pattern, const char* setting,
                           std::set<std::pair<dev_t, ino_t>>* visited)
{
    struct stat st = {};
    if (stat(folder.c_str(), &st) != 0 || !visited->insert({st.st_dev, st.st_ino}).second)
        return 0;
    const auto entries = list_folder(folder);
    for (const auto& [name, is_folder] : entries) {
        if (is_folder || fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) != 0)
            continue;
        if (int16_t error = add_one(folder + name, setting))
            return error;
    }
    if (!recursive)
        return 0;
    for (const auto& [name, is_folder] : entries) {
        if (!is_folder || name[0] == '.')
            continue;
        if (int16_t error = add_matching_files(true, folder + name + "/", pattern, setting, visited))
            return error;
    }
    return 0;
}

int16_t add_file_or_pattern(const std::string& name, const char* setting, bool recursive)
{
    if (has_wildcard(name))
        return cmd_line_add_pattern(recursive, name.c_str(), setting);
    return add_one(app_make_absolute_path(name.c_str()), setting);
}

// A name of its own for the batch file of a "file" job, in this run's temporary folder (in
// the private folder with "-nodelete", which keeps it after the run): jobs started at the same
// moment, in one copy or several, never share one.
std::string new_temp_batch_path()
{
    char folder[1024];
    const int16_t error = app_cmdline_option("-nodelete") ? media_temp_private_folder(folder, sizeof folder)
                                                          : media_temp_folder(folder, sizeof folder);
    if (error != 0)
        return std::string();
    std::string path = std::string(folder) + "/QVR-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return std::string();
    close(fd);
    return path;
}

// A batch of the job's own in the private temporary folder, so that the user's batch stays as
// it was.
int16_t start_temp_batch()
{
    std::string& temp = app_cmdline_current().temp_batch;
    temp = new_temp_batch_path();
    if (temp.empty())
        return fail(-1, "no private temporary folder for the batch file");
    return start_new_batch(temp);
}

bool job_has_temp_batch(int32_t kind)
{
    return kind == cmdline_job_file || kind == cmdline_job_nle || kind == cmdline_job_qtexp;
}

// The editing application's hand-over ("nle") or a QuickTime export's ("qtexp"): the source it
// offers becomes the only item of the job's batch and starts at once.
int16_t run_handover_job(int32_t kind)
{
    const bool editing_application = kind == cmdline_job_nle;
    const int16_t result = cmd_open_nle(app_handover_fsspec(editing_application));
    if (result != 0)
        return fail(result, editing_application ? "the editing application's export is not there: nothing offers "
                                                  "a timeline over its channel"
                                                : "the QuickTime export is not there: nothing offers a movie over "
                                                  "its channel");
    return 0;
}

int16_t run_file_job()
{
    if (!app_cmdline_option("-add")) {
        if (int16_t error = start_temp_batch())
            return error;
    }
    if (!*app_cmdline_setting_name())
        app_cmdline_set_noprocess();
    bulk_add bulk;
    return add_file_or_pattern(app_cmdline_file_name(), app_cmdline_setting_name(), app_cmdline_option("-recursive"));
}

// One value of the text file; a value longer than its field is refused, not cut.
bool read_value(const ini_file& ini, const char* section, const std::string& key, size_t field, std::string* value)
{
    if (!ini.get(section, key, value))
        return false;
    if (value->size() >= field) {
        fail(-1, "the value of " + key + " is longer than " + std::to_string(field - 1) + " characters");
        return false;
    }
    return true;
}

int16_t run_text_job()
{
    const std::string text_path = app_make_absolute_path(app_cmdline_file_name());
    ini_file ini;
    switch (ini.load(text_path)) {
    case ini_file::status::read:
        break;
    case ini_file::status::missing:
        return fail(-43, "the batch text file \"" + text_path + "\" does not exist");
    case ini_file::status::not_a_file:
        return fail(tb_err_not_file, "\"" + text_path + "\" is not a regular file; a batch text file is not read from it");
    case ini_file::status::too_large:
        return fail(-1, "the batch text file \"" + text_path + "\" is larger than " +
                            std::to_string(ini_file::max_size / 1024) + " KB; it is not read");
    case ini_file::status::unreadable:
        return fail(-36, "the batch text file \"" + text_path + "\" could not be read");
    }
    std::string name;
    if (!read_value(ini, "batch", "name", app_cmdline_path_field, &name) || name.empty())
        return fail(-1, "the batch text file has no [batch] name");
    std::string destination = app_cmdline_destination();
    if (ini.get("batch", "destination", nullptr) && !read_value(ini, "batch", "destination", app_cmdline_path_field, &destination))
        return -1;
    // A site's password goes to the password store at once; the text keeps naming the site.
    std::vector<char> hidden(destination.begin(), destination.end());
    hidden.push_back(0);
    batch_destination_hide_password(hidden.data());
    app_cmdline_set_destination(hidden.data());
    const char* server_keys[] = {"realserver", "wmserver", "qtserver"};
    const char* server_defaults[] = {"rtsp://", "mms://", "rtsp://"};
    for (int32_t i = 0; i < 3; ++i) {
        std::string url = server_defaults[i];
        if (ini.get("batch", server_keys[i], nullptr) && !read_value(ini, "batch", server_keys[i], app_cmdline_server_field, &url))
            return -1;
        app_cmdline_set_server(i + 1, url.c_str());
    }
    const bool recursive = ini.get_bool("batch", "recursive", false);
    if (!app_cmdline_option("-add")) {
        if (int16_t error = start_new_batch(app_make_absolute_path(name.c_str())))
            return error;
        cmd_set_status("Building batch file...");
    }
    bulk_add bulk;
    for (int n = 1;; ++n) {
        const std::string n_text = std::to_string(n);
        std::string setting;
        std::string file;
        if (ini.get("files", "setting" + n_text, nullptr) &&
            !read_value(ini, "files", "setting" + n_text, 256, &setting))
            return -1;
        const bool has_file = ini.get("files", "file" + n_text, nullptr);
        if (has_file && !read_value(ini, "files", "file" + n_text, app_cmdline_path_field, &file))
            return -1;
        if (has_file) {
            if (int16_t error = add_file_or_pattern(file, setting.c_str(), recursive))
                return error;
            if (setting.empty())
                app_cmdline_set_noprocess();
        }
        char list[10][256] = {};
        std::snprintf(list[0], sizeof list[0], "%s", setting.c_str());
        int found = 0;
        for (int m = 1; m <= 9; ++m) {
            const std::string key = "setting" + n_text + "." + std::to_string(m);
            if (!ini.get("files", key, nullptr))
                break;
            std::string extra;
            if (!read_value(ini, "files", key, 256, &extra))
                return -1;
            std::snprintf(list[m], sizeof list[m], "%s", extra.c_str());
            ++found;
        }
        if (found > 0) {
            const std::string path = app_make_absolute_path(file.c_str());
            if (int16_t error = cmd_apply_settings_to_file(path.c_str(), setting.c_str(), list))
                return fail(error, "the settings of file" + n_text + " could not be applied");
        }
        if (!has_file)
            break;
    }
    cmd_set_status("");
    return 0;
}

}  // namespace

std::string app_make_absolute_path(const char* path)
{
    const std::string p = path ? path : "";
    if (!p.empty() && p[0] == '/')
        return p;
    return relative_folder() + "/" + p;
}

std::string app_command_line_batch_path()
{
    return app_cmdline_current().temp_batch;
}

std::string cmd_line_mirror_folder(const char* path)
{
    if (!app_cmdline_option("-mirror") || !path)
        return std::string();
    const std::string p = path;
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

int16_t cmd_line_add_pattern(bool recursive, const char* pattern, const char* setting)
{
    const std::string p = pattern ? pattern : "";
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return fail(-1, "the pattern \"" + p + "\" names no folder (write ./" + p + " for the current one)");
    const std::string folder = app_make_absolute_path(p.substr(0, slash + 1).c_str());
    std::set<std::pair<dev_t, ino_t>> visited;
    return add_matching_files(recursive, folder, p.substr(slash + 1), setting, &visited);
}

const char* app_command_line_job_failure()
{
    return g_failure.c_str();
}

bool app_command_line_job_complete()
{
    return g_complete;
}

int16_t app_run_command_line_job()
{
    g_failure.clear();
    g_added = 0;
    g_complete = false;
    const int32_t kind = app_cmdline_job_kind();
    bool run = false;
    int16_t result = 0;
    switch (kind) {
    case cmdline_job_none:
        return 0;
    case cmdline_job_batch:
        if ((result = open_named_batch(app_make_absolute_path(app_cmdline_file_name()))) != 0)
            return result;
        if (g_batch.count() == 0)
            return fail(-1, "the batch file \"" + app_make_absolute_path(app_cmdline_file_name()) +
                                "\" holds no item that can be encoded");
        // A batch whose every item is done (or skipped) is finished: there is nothing to run.
        g_complete = std::all_of(g_batch.entries.begin(), g_batch.entries.end(), [](const batch_entry& e) {
            return e.status == batch_done_status || e.status == batch_uploaded || e.status == batch_skip;
        });
        if (g_complete) {
            app_cmdline_say("every item of the batch \"" + app_make_absolute_path(app_cmdline_file_name()) +
                            "\" is done; there is nothing left to encode");
            return 0;
        }
        run = true;
        break;
    case cmdline_job_file:
        if ((result = run_file_job()) != 0)
            return result;
        run = true;
        break;
    case cmdline_job_text:
        if ((result = run_text_job()) != 0)
            return result;
        run = true;
        break;
    case cmdline_job_summary: {
        std::string failed;
        if ((result = app_print_setting_summaries(app_cmdline_setting_name(), stdout, &failed)) != 0)
            return fail(result, "the setting \"" + failed + "\" could not be loaded");
        g_complete = true;  // printed: the job is done
        return 0;
    }
    case cmdline_job_nle:
    case cmdline_job_qtexp:
        if ((result = start_temp_batch()) != 0)
            return result;
        break;
    default:
        return fail(-1, "the command line names a job this program does not know");
    }
    if (*app_cmdline_destination()) {
        std::string folder = ftp_destination() ? relative_folder() : app_cmdline_destination();
        if (folder.back() != '/')
            folder += '/';
        if ((result = cmd_choose_default_destination(folder.c_str())) != 0)
            return fail(result, "the destination folder \"" + folder + "\" could not be used");
    }
    const char* defaults[] = {"rtsp://", "mms://", "rtsp://"};
    for (int32_t which = 1; which <= 3; ++which) {
        const char* url = app_cmdline_server(which);
        if (*url && std::strcmp(url, defaults[which - 1]) != 0 && cmd_set_server_url(which, url) != 0)
            return fail(-1, std::string("the server URL \"") + url + "\" is too long");
    }
    if (kind == cmdline_job_nle || kind == cmdline_job_qtexp)
        return run_handover_job(kind);
    if (run && !app_cmdline_option("-noprocess")) {
        // A pattern that matched nothing leaves a new batch empty: there is nothing to run.
        if (kind != cmdline_job_batch && g_added == 0 && !app_cmdline_option("-add"))
            return fail(-1, "no file matched: there is nothing to encode");
        if ((result = cmd_start()) != 0)
            return fail(result, "the batch could not be started");
    }
    return 0;
}

void app_command_line_save_batch_log()
{
    if (!app_command_line_mode() || !app_log_option())
        return;
    std::string path = app_error_log_path();
    path = path.substr(0, path.rfind('/') + 1) + "QVRBatchLog.txt";
    tb_fsspec file = {};
    const int16_t made = tb_make_fsspec_path(path.c_str(), &file);
    if (made == 0 || made == -43)
        batch_save_log_text_to(file, true);
}

void app_command_line_end()
{
    std::string& temp = app_cmdline_current().temp_batch;
    if (job_has_temp_batch(app_cmdline_job_kind()) && !app_cmdline_option("-nodelete") &&
        !app_cmdline_option("-add") && !temp.empty())
        delete_batch_file(temp);
    temp.clear();
}
