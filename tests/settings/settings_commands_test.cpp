// The commands on named settings, as a table of what each does to the current setting, its
// file, the settings folder and the list, with the name dialogs answered in place of a user.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/win.h"
#include "settings/settings_commands.h"
#include "settings/settings_document.h"
#include "settings_storage_util.h"

namespace TEST_FILE_NAMESPACE {

namespace {

// The answers the dialogs get, in order (nullopt cancels), and the prompts they were shown.
struct dialog_script {
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> offered;  // the text each dialog started from
};

int32_t answer_dialog(const w32_modal_request& r, void* user)
{
    auto* script = static_cast<dialog_script*>(user);
    if (std::strcmp(r.kind, "input_box") != 0)
        return IDCANCEL;
    // r.answer is both input and output. The offered text must be recorded here, before the
    // scripted answer is printed over it.
    script->offered.push_back(r.answer);
    // A nullopt and an empty list both cancel, but only the nullopt is removed. A command that
    // asks more often than its script expects therefore gets a cancel, so a loop that repeats
    // until a name is accepted can still end.
    if (script->answers.empty() || !script->answers.front()) {
        if (!script->answers.empty())
            script->answers.erase(script->answers.begin());
        return IDCANCEL;
    }
    // The copy comes before the erase because c_str() points into the front element. snprintf cuts
    // an answer that is too long for the dialog's buffer and still ends it with a zero.
    std::snprintf(r.answer, static_cast<size_t>(r.answer_size), "%s", script->answers.front()->c_str());
    script->answers.erase(script->answers.begin());
    return IDOK;
}

// The list is reached through a function because the service lambda in SetUp captures nothing. It
// outlives a single test, so start() has to clear it.
std::vector<int16_t>& notes()
{
    static std::vector<int16_t> shown;
    return shown;
}

class commands_test : public st::storage_test {
protected:
    void SetUp() override
    {
        st::storage_test::SetUp();
        // Static, so the address passed to the install call stays valid after SetUp returns. Only
        // the note service is supplied, and it records the ids in the order they come.
        static const settings_command_services services{[](int16_t id) { notes().push_back(id); }, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        settings_command_services_install(&services);
        // The hook holds the address of the member script. start() assigns new contents to that
        // same object, so the address stays right throughout the test.
        w32_set_modal_hook(answer_dialog, &script);
    }
    void TearDown() override
    {
        // The hook is removed first, as its user pointer refers to a member of this fixture, which
        // is destroyed after the test.
        w32_set_modal_hook(nullptr, nullptr);
        settings_command_services_install(nullptr);
        st::storage_test::TearDown();
    }

    // A settings folder with "Alpha" at its top and "Beta" in the category "Web", and Alpha
    // loaded as the current setting.
    void start()
    {
        std::error_code ec;
        st::fs::remove_all(folder(), ec);
        st::settings_model_restart();
        put("Alpha", titled("alpha"));
        put("Web/Beta", titled("beta"));
        ASSERT_EQ(settings_load_named("Alpha"), 0);
        // Cleared after the load, so that notes and prompts from the preparation are not counted
        // against the command under test.
        notes().clear();
        script = dialog_script{};
    }

    static std::string titled(const char* title)
    {
        // The lambda below captures nothing, so the title reaches it through this static, which
        // each call sets anew before building the document.
        static std::string t;
        t = title;
        return document_of([](settings_record& r) { settings_set_text(r.metadata_title_value, t.c_str()); });
    }

    // Edits the current setting and saves the edit as pending.
    static void edit_pending(const char* title)
    {
        settings_set_text(g_settings_current.metadata_title_value, title);
        settings_mark_modified();
        // Because the setting is marked as modified, the edit goes into a settings.modified
        // section beside the committed values. The save and revert rows depend on that section
        // being there.
        settings_save_current(0, false);
    }

public:
    using st::storage_test::folder;
    using st::storage_test::read;
    // The list lookup gives an index, so 0 is a hit and only a negative value means not found.
    bool listed(const char* name) { return settings_list_find(name) >= 0; }

    // Public, like folder and read above, because the also lambdas reach it through a
    // commands_test reference. From the derived test class, protected access through a base
    // reference would not compile.
    dialog_script script;
};

}  // namespace

// Each command from the same start: Alpha current with no pending edits, Beta in "Web".
TEST_F(commands_test, each_command_leaves_the_setting_its_file_and_the_list_as_it_should)
{
    using answers = std::vector<std::optional<std::string>>;
    struct row {
        const char* what;
        answers dialog;
        std::function<int16_t()> act;
        int16_t result;
        const char* current;                   // the current setting's name afterwards
        const char* title;                     // its title
        bool modified;
        // Compared as a whole and in order, so a stray or leftover file fails the row. The listed
        // and not_listed names are checked one by one and need not cover the full list.
        std::vector<std::string> files;        // the settings folder afterwards
        std::vector<const char*> listed;       // names the list holds
        std::vector<const char*> not_listed;
        std::vector<int16_t> notes;
        // Extra checks for one row; left null where the common checks are enough.
        std::function<void(commands_test&)> also = nullptr;
    };
    const std::vector<std::string> start_files = {"Alpha", "Web/", "Web/Beta"};
    // Refused names and notes pair up in order: _x gives 1403, a:b 1405, 27 letters 1404, the
    // listed Alpha 1402, a/b 1405 and .. 1403. Gamma then passes, so seven answers leave six
    // notes. Sending _x twice gives one note, since the unchanged second answer counts as a
    // cancel.
    const row rows[] = {
        {"new", {"Gamma"}, [] { return int16_t(settings_cmd_new(nullptr) ? 0 : -1); }, 0, "Gamma", "alpha", false,
         {"Alpha", "Gamma", "Web/", "Web/Beta"}, {"Gamma", "Alpha"}, {}, {},
         [](commands_test& t) {
             EXPECT_EQ(t.script.offered.front(), settings_default_new_name);
             // The new setting starts from the values of the current one, so Gamma carries the
             // title alpha while Alpha's own file stays as it was.
             EXPECT_NE(t.read("Gamma").find("alpha"), std::string::npos);
             EXPECT_EQ(t.read("Alpha"), titled("alpha"));
         }},
        {"new: refused names are asked again", {"_x", "a:b", std::string(27, 'x'), "Alpha", "a/b", "..", "Gamma"},
         [] { return int16_t(settings_cmd_new(nullptr) ? 0 : -1); }, 0, "Gamma", "alpha", false,
         {"Alpha", "Gamma", "Web/", "Web/Beta"}, {"Gamma"}, {},
         {1403, 1405, 1404, 1402, 1405, 1403},
         [](commands_test& t) { EXPECT_EQ(t.script.offered.back(), ".."); }},
        {"new, cancelled", {std::nullopt}, [] { return int16_t(settings_cmd_new(nullptr) ? 0 : -1); }, -1, "Alpha",
         "alpha", false, start_files, {"Alpha"}, {"New Setting"}, {}},
        {"new: a refused name sent back unchanged cancels", {"_x", "_x"},
         [] { return int16_t(settings_cmd_new(nullptr) ? 0 : -1); }, -1, "Alpha", "alpha", false, start_files, {},
         {"_x"}, {1403}},
        {"duplicate under a name given", {"Copy 1"},
         [] {
             // The copy does not land beside Alpha: it goes into the folder My Custom Settings,
             // which the command makes, and becomes current.
             char name[256] = "";
             return settings_save_as_named(name);
         },
         0, "Copy 1", "alpha", false, {"Alpha", "My Custom Settings/", "My Custom Settings/Copy 1", "Web/", "Web/Beta"},
         {"Copy 1", "Alpha"}, {}, {}},
        {"duplicate, cancelled", {std::nullopt},
         [] {
             // The name buffer also carries a result back. Filling it with Keep first shows that a
             // cancel, reported as -998, leaves the caller's text alone.
             char name[256] = "Keep";
             const int16_t r = settings_save_as_named(name);
             EXPECT_STREQ(name, "Keep");
             return r;
         },
         -998, "Alpha", "alpha", false, start_files, {}, {"Keep"}, {}},
        {"rename the current setting", {"Delta"}, [] { return settings_cmd_rename_named("Alpha"); }, 0, "Delta",
         "alpha", false, {"Delta", "Web/", "Web/Beta"}, {"Delta"}, {"Alpha"}, {},
         [](commands_test& t) {
             EXPECT_EQ(t.script.offered.front(), "Alpha");
             // The file name is a length-prefixed string: name[0] holds the count and the text
             // starts at name + 1, so the length is passed instead of looking for a closing zero.
             const std::string file(reinterpret_cast<const char*>(settings_current_file.name + 1),
                                    settings_current_file.name[0]);
             EXPECT_EQ(file, t.folder() + "/Delta");
             // The next save goes into the renamed file.
             edit_pending("delta");
             EXPECT_NE(t.read("Delta").find("settings.modified"), std::string::npos);
         }},
        {"rename a setting in a category folder keeps it there", {"Beta 2"},
         [] { return settings_cmd_rename_named("Beta"); }, 0, "Alpha", "alpha", false,
         {"Alpha", "Web/", "Web/Beta 2"}, {"Beta 2", "Alpha"}, {"Beta"}, {}},
        {"rename onto a listed name is refused, then cancelled", {"Beta", std::nullopt},
         [] { return settings_cmd_rename_named("Alpha"); }, -998, "Alpha", "alpha", false, start_files,
         {"Alpha", "Beta"}, {}, {1402}},
        {"rename of a setting not listed", {}, [] { return settings_cmd_rename_named("Nobody"); }, -1, "Alpha",
         "alpha", false, start_files, {}, {}, {}},
        {"rename of a category folder", {}, [] { return settings_cmd_rename_named("Web"); }, -1, "Alpha", "alpha",
         false, start_files, {}, {}, {}},
        {"save commits the pending edits",
         {},
         [] {
             edit_pending("edited");
             return settings_cmd_save();
         },
         0, "Alpha", "edited", false, start_files, {"Alpha"}, {}, {},
         [](commands_test& t) {
             EXPECT_EQ(t.read("Alpha").find("settings.modified"), std::string::npos);
             EXPECT_NE(t.read("Alpha").find("edited"), std::string::npos);
         }},
        {"save as: an existing setting is loaded", {}, [] { return settings_save_as("Web", "Beta"); }, 0, "Beta",
         "beta", false, start_files, {"Beta"}, {}, {},
         [](commands_test&) { EXPECT_FALSE(settings_saved); }},
        {"save as: a new setting is made in its category", {}, [] { return settings_save_as("Web", "Web Two"); }, 0,
         "Web Two", "alpha", false, {"Alpha", "Web/", "Web/Beta", "Web/Web Two"}, {"Web Two"}, {}, {},
         [](commands_test&) { EXPECT_FALSE(settings_saved); }},
        {"save as: a name that leaves the folder", {}, [] { return settings_save_as("Web", "../x"); }, -37, "Alpha",
         "alpha", false, start_files, {}, {}, {}},
        {"revert drops the pending edits",
         {},
         [] {
             // The edit is already in the file when the revert runs, so both the record in memory
             // and the file have to go back. The file is compared in full with the original
             // document.
             edit_pending("edited");
             return settings_revert_named();
         },
         0, "Alpha", "alpha", false, start_files, {"Alpha"}, {}, {},
         [](commands_test& t) { EXPECT_EQ(t.read("Alpha"), titled("alpha")); }},
        {"revert without pending edits rewrites the file unchanged", {}, [] { return settings_revert_named(); }, 0,
         "Alpha", "alpha", false, start_files, {"Alpha"}, {}, {},
         [](commands_test& t) { EXPECT_EQ(t.read("Alpha"), titled("alpha")); }},
        {"delete", {}, [] { return settings_cmd_delete("Beta"); }, 0, "Alpha", "alpha", false, {"Alpha", "Web/"},
         {"Alpha"}, {"Beta"}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        start();
        // Must follow start(), which replaces the script and would drop these answers.
        script.answers = r.dialog;
        EXPECT_EQ(r.act(), r.result);
        EXPECT_STREQ(settings_current_name, r.current);
        EXPECT_STREQ(g_settings_current.metadata_title_value, r.title);
        EXPECT_EQ(settings_modified, r.modified);
        EXPECT_EQ(listing(), r.files);
        for (const char* name : r.listed)
            EXPECT_TRUE(listed(name)) << name;
        for (const char* name : r.not_listed)
            EXPECT_FALSE(listed(name)) << name;
        EXPECT_EQ(notes(), r.notes);
        // Answers left over mean the command asked fewer times than the row expects, for example
        // by accepting a name it should refuse.
        EXPECT_TRUE(script.answers.empty()) << "dialog answers left over";
        // Runs last because it may act again: the Delta row makes and saves another pending edit,
        // which would upset the modified check above.
        if (r.also)
            r.also(*this);
    }
}

// A read-only setting file: saving and reverting are refused with the file as it was and the
// edits kept in memory; a rename moves it all the same (the folder allows it).
TEST_F(commands_test, a_read_only_setting_file_keeps_its_contents)
{
    start();
    edit_pending("pending");
    // Read after the pending save, so the text compared below includes the settings.modified
    // section.
    const std::string before = read("Alpha");
    st::fs::permissions(st::fs::path(folder()) / "Alpha", st::fs::perms::owner_read);
    {
        st::report_catcher reports;
        EXPECT_EQ(settings_cmd_save(), -54);
        // Counted between the two calls, so the single report belongs to the save and not to the
        // revert.
        EXPECT_EQ(reports.reports().size(), 1u);
        EXPECT_EQ(settings_revert_named(), -54);
    }
    EXPECT_EQ(read("Alpha"), before);
    // A refused revert must not have loaded the committed values: the title would then be alpha
    // again.
    EXPECT_STREQ(g_settings_current.metadata_title_value, "pending");
    script.answers = {"Renamed"};
    EXPECT_EQ(settings_cmd_rename_named("Alpha"), 0);
    EXPECT_EQ(read("Renamed"), before);
    EXPECT_STREQ(settings_current_name, "Renamed");
}

// Two settings of one name in different folders: the one in the chosen folder is renamed, and
// the current one follows only when it is that one.
TEST_F(commands_test, a_rename_acts_on_the_setting_of_the_chosen_folder)
{
    start();
    put("Web/Alpha", titled("web alpha"));
    // The folder is given because the name Alpha alone now fits two settings.
    ASSERT_EQ(settings_load_named("Alpha", settings_top_folder_id), 0);
    // Beta exists only in Web, so its list entry supplies the id of that folder without relying on
    // the ambiguous name.
    const int16_t web = settings_list_find_in("Beta", 0);
    ASSERT_GE(web, 0);
    const int32_t web_folder = settings_list_at(web)->folder_id;
    script.answers = {"Web Alpha"};
    EXPECT_EQ(settings_cmd_rename_named("Alpha", web_folder), 0);
    // Only Web/Alpha has moved. The Alpha at the top keeps its file and, as checked next, stays
    // current.
    EXPECT_EQ(listing(), (std::vector<std::string>{"Alpha", "Web/", "Web/Beta", "Web/Web Alpha"}));
    EXPECT_STREQ(settings_current_name, "Alpha");
    EXPECT_EQ(read("Web/Web Alpha"), titled("web alpha"));
}

}  // namespace TEST_FILE_NAMESPACE
