/*
 * Prints settings as text, either one given by name or the whole list. Each setting is loaded in
 * turn into the global current setting, and the printing step reads it from there, so a load has
 * to come before each print. A guard object copies those globals first and writes them back on
 * every return, including a failed load.
 */
#include "app/cmdline/app_cmdline_summary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/commands/app_commands.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "settings/settings_folder.h"
#include "settings/settings_list.h"
#include "settings/settings_record.h"
#include "settings/settings_summary.h"

namespace {

struct listed_setting {
    std::string category;  // the folder below the settings folder, empty at its top
    std::string name;
    int32_t folder_id;
};

std::vector<listed_setting> every_setting()
{
    settings_rescan_folder();
    std::vector<listed_setting> out;
    for (int16_t i = 0; i < settings_list_count(); ++i) {
        const settings_list_entry* e = settings_list_at(i);
        if (e->kind == 0)
            continue;
        out.push_back({settings_list_category(e->folder_id), e->name, e->folder_id});
    }
    // An empty category compares lowest, so settings at the top of the folder come before those in
    // sub-folders.
    std::sort(out.begin(), out.end(), [](const listed_setting& a, const listed_setting& b) {
        return a.category != b.category ? a.category < b.category : a.name < b.name;
    });
    return out;
}

void print_current(const std::string& title, std::FILE* out)
{
    std::fprintf(out, "[%s]\n", title.c_str());
    for (int category = 1; category <= 17; ++category) {
        char brief[settings_summary_size];
        char detailed[settings_summary_size];
        // A nonzero result drops the category altogether, before either buffer is read.
        if (settings_summary_category_text(settings_sel_current, g_settings_current, brief, category, false) != 0)
            continue;
        settings_summary_category_text(settings_sel_current, g_settings_current, detailed, category, true);
        if (brief[0])
            std::fprintf(out, "%d\t%s\n", category, brief);
        // The "+" line appears only where the detailed text differs: category 3 with equal texts
        // gives one "3" line, with an empty brief text only "3+".
        if (std::strcmp(brief, detailed) != 0)
            std::fprintf(out, "%d+\t%s\n", category, detailed);
    }
}

// The current setting, its name, file and state, put back when the job is done: printing
// changes none of the user's settings.
class current_kept {
public:
    current_kept()
        : record_(g_settings_current),
          file_(settings_current_file),
          modified_(settings_modified),
          saved_(settings_saved)
    {
        std::memcpy(name_, settings_current_name, sizeof name_);
    }
    ~current_kept()
    {
        g_settings_current = record_;
        settings_current_file = file_;
        settings_modified = modified_;
        settings_saved = saved_;
        std::memcpy(settings_current_name, name_, sizeof name_);
    }
    current_kept(const current_kept&) = delete;
    current_kept& operator=(const current_kept&) = delete;

private:
    settings_record record_;
    tb_fsspec file_;
    bool modified_;
    bool saved_;
    char name_[sizeof settings_current_name];
};

}  // namespace

int16_t app_print_setting_summaries(const char* name, std::FILE* out, std::string* failed)
{
    settings_flush();
    // Taken after the flush, so what is put back is the state the flush left.
    current_kept kept;
    std::vector<listed_setting> settings;
    if (name && name[0]) {
        char listed[256];
        // The case is fixed in place, hence a copy; a name over 255 bytes is cut.
        std::snprintf(listed, sizeof listed, "%s", name);
        setting_name_fix_case(listed, sizeof listed);
        settings.push_back({std::string(), listed, 0});
    }
    else
        settings = every_setting();
    for (const listed_setting& s : settings) {
        // The first failure ends the run; summaries of earlier settings have already been written
        // to the stream.
        if (int16_t error = settings_load_file(s.name.c_str(), s.folder_id)) {
            if (failed)
                *failed = s.name;
            return error;
        }
        print_current(s.category.empty() ? s.name : s.category + "/" + s.name, out);
    }
    std::fflush(out);
    return 0;
}
