// The settings folder, the settings list and setting files.
#include <fcntl.h>
#include <sys/stat.h>

#include "settings_storage_util.h"

namespace st {
namespace TEST_FILE_NAMESPACE {
namespace {

using names_test = storage_test;

TEST(settings_names, only_single_path_components_are_names)
{
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"QT archival", true}, {"a..b", true}, {"..hidden", true}, {"~x~", true},
        {"", false},           {".", false},   {"..", false},      {"a/b", false},
        {"../x", false},       {"/etc", false}, {"x/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings_name_is_valid(c.name), c.valid) << c.name;
    EXPECT_TRUE(settings_name_is_valid(std::string(255, 'n').c_str()));
    EXPECT_FALSE(settings_name_is_valid(std::string(256, 'n').c_str()));
}

// A name or category that would climb out of the settings folder is refused by every call
// that makes, writes, reads or deletes a file, and nothing appears outside it.
TEST_F(names_test, names_that_leave_the_folder_are_refused_everywhere)
{
    put("Cat/x", document_of(nullptr));
    for (const char* name : {"../outside", "..", "a/b", "/tmp/outside"}) {
        report_catcher reports;
        kx_string text;
        EXPECT_EQ(settings_file_create("Cat", name), -37) << name;
        EXPECT_NE(settings_file_save(name, "text"), 0) << name;
        EXPECT_NE(settings_file_load(name, text), 0) << name;
        EXPECT_NE(settings_cmd_delete(name), 0) << name;
    }
    EXPECT_EQ(settings_file_create("..", "x"), -37);
    EXPECT_EQ(settings_file_create(".", "x"), -37);
    // "/" in a category is a character of the folder's name, not a separator.
    ASSERT_EQ(settings_file_create("../..", "inside"), 0);
    EXPECT_TRUE(fs::exists(folder() + "/..~../inside"));
    EXPECT_FALSE(fs::exists(home + "/outside"));
    EXPECT_FALSE(fs::exists("/tmp/outside"));
    std::vector<std::string> above;
    for (const auto& e : fs::directory_iterator(home))
        above.push_back(e.path().filename().string());
    EXPECT_EQ(above, std::vector<std::string>{"Zentrel Settings"});
}

TEST_F(storage_test, the_scan_lists_settings_and_folders_but_not_companions_or_hidden_files)
{
    put("Untitled", "x");
    put("Cat/One", "x");
    put("Cat/One.#res", "x");
    put("Cat/Sub/Two", "x");
    put(".hidden", "x");
    put("Cat/Three.#RES", "x");
    ASSERT_GE(settings_list_find("One"), 0);
    std::vector<std::string> listed;
    for (int16_t i = 0; i < settings_list_count(); ++i) {
        const settings_list_entry* e = settings_list_at(i);
        listed.push_back(std::string(e->name) + (e->kind == 0 ? "/" : ""));
        EXPECT_EQ(e->own_folder_id != 0, e->kind == 0) << e->name;
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Cat/", "One", "Sub/", "Two", "Untitled"}));

    const settings_list_entry* one = settings_list_at(settings_list_find("One"));
    EXPECT_EQ(settings_list_folder_path(one->folder_id), folder() + "/Cat");
    const settings_list_entry* cat = settings_list_at(settings_list_find("Cat"));
    EXPECT_EQ(cat->folder_id, settings_top_folder_id);
    EXPECT_EQ(settings_list_remove("Cat"), -1);
    EXPECT_GE(settings_list_find("Cat"), 0);
}

TEST_F(storage_test, list_additions_and_removals)
{
    put("Only", "x");
    ASSERT_GE(settings_list_find("Only"), 0);
    EXPECT_EQ(settings_list_add("some/folder/New", 1, 1, 0, false), 0);
    EXPECT_GE(settings_list_find("New"), 0);
    EXPECT_EQ(settings_list_add("New", 1, 1, 0, false), -48);
    EXPECT_EQ(settings_list_add("New", 1, 1, 0, true), 0);
    EXPECT_EQ(settings_list_add("x.#res", 1, 1, 0, false), 0);
    EXPECT_EQ(settings_list_count(), 3);
    EXPECT_EQ(settings_list_remove("New"), 0);
    EXPECT_EQ(settings_list_remove("New"), 0);
    EXPECT_EQ(settings_list_remove("Only"), 0);
    EXPECT_EQ(settings_list_count(), 0);
    EXPECT_EQ(settings_list_remove("Only"), -1);

    for (int i = 0; i < settings_list_capacity; ++i)
        ASSERT_EQ(settings_list_add(("s" + std::to_string(i)).c_str(), 1, 1, 0, true), 0);
    EXPECT_EQ(settings_list_add("one too many", 1, 1, 0, true), -1);
}

// A file added or removed anywhere in the tree is seen at the next look-up, however soon;
// a folder whose clock went back keeps the list.
TEST_F(storage_test, look_ups_follow_the_folder_and_ignore_a_clock_set_back)
{
    put("Cat/First", "x");
    // A sub-folder changed later than the top folder is not, by itself, a change.
    const struct timespec earlier[2] = {{2000, 0}, {2000, 0}};
    const struct timespec later[2] = {{3000, 0}, {3000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder().c_str(), earlier, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, (folder() + "/Cat").c_str(), later, 0), 0);
    ASSERT_GE(settings_list_find("First"), 0);
    EXPECT_FALSE(settings_rescan_folder());
    put("Cat/Second", "x");
    EXPECT_GE(settings_list_find("Second"), 0);
    fs::remove(folder() + "/Cat/First");
    EXPECT_LT(settings_list_find("First"), 0);

    const struct timespec past[2] = {{1000, 0}, {1000, 0}};
    put("Cat/Third", "x");
    ASSERT_EQ(utimensat(AT_FDCWD, (folder() + "/Cat").c_str(), past, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, folder().c_str(), past, 0), 0);
    EXPECT_FALSE(settings_rescan_folder());
    EXPECT_LT(settings_list_find("Third"), 0);
}

TEST_F(storage_test, a_file_is_read_up_to_its_first_nul)
{
    put("Cat/Nul", std::string("before\0after", 12));
    kx_string text;
    ASSERT_EQ(settings_file_load("Nul", text), 0);
    EXPECT_STREQ(text.c_str(), "before");
    EXPECT_EQ(settings_file_load("Missing", text), -43);
    EXPECT_EQ(settings_file_load("", text), -1);
}

// A setting file the user made read-only is not written, and the user is told.
TEST_F(storage_test, a_read_only_setting_file_is_not_counted_as_saved)
{
    put("Cat/Locked", "old text");
    ASSERT_EQ(chmod((folder() + "/Cat/Locked").c_str(), 0444), 0);
    report_catcher reports;
    EXPECT_EQ(settings_file_save("Locked", "new text"), -54);
    EXPECT_EQ(read("Cat/Locked"), "old text");
    ASSERT_EQ(reports.reports().size(), 1u);
    EXPECT_NE(reports.reports()[0].find("Locked"), std::string::npos);

    // The current setting stays unsaved, so the next flush tries again.
    ASSERT_EQ(settings_load_file("Locked"), -1);  // not a document: nothing changes
    put("Cat/Doc", document_of(nullptr));
    ASSERT_EQ(settings_load_file("Doc"), 0);
    ASSERT_EQ(chmod((folder() + "/Cat/Doc").c_str(), 0444), 0);
    settings_mark_modified();
    EXPECT_EQ(settings_save_current(0, false), -54);
    EXPECT_FALSE(settings_saved);
}

// The text goes to a hidden work file that is renamed over the setting: a write that fails
// leaves the old file whole and no work file behind.
TEST_F(storage_test, saving_replaces_the_file_in_one_step)
{
    put("Cat/Safe", "old text");
    ASSERT_EQ(settings_file_save("Safe", "new text"), 0);
    EXPECT_EQ(read("Cat/Safe"), "new text");
    EXPECT_EQ(listing(), (std::vector<std::string>{"Cat/", "Cat/Safe"}));

    // A work file that cannot be made (its name is taken by a folder that is not empty).
    put("Cat/.Safe.saving/blocker", "x");
    report_catcher reports;
    EXPECT_NE(settings_file_save("Safe", "newer text"), 0);
    EXPECT_EQ(read("Cat/Safe"), "new text");
}

// Settings of one name in two folders: a look-up that does not say which is refused, one
// that names the folder acts on that file only.
TEST_F(storage_test, same_name_in_two_folders_acts_on_the_chosen_one)
{
    put("A/Twin", document_of([](settings_record& r) { r.video_encode_image_size_width = 111; }));
    put("B/Twin", document_of([](settings_record& r) { r.video_encode_image_size_width = 222; }));
    ASSERT_GE(settings_list_find("Twin"), 0);
    EXPECT_EQ(settings_list_count_named("Twin"), 2);
    const int32_t folder_b = settings_list_folder_id(folder() + "/B");
    ASSERT_NE(folder_b, 0);

    {
        report_catcher reports;
        kx_string text;
        EXPECT_EQ(settings_file_load("Twin", text), -48);
        EXPECT_EQ(settings_load_file("Twin"), -48);
        EXPECT_EQ(settings_cmd_delete("Twin"), -48);
        EXPECT_FALSE(reports.reports().empty());
    }
    ASSERT_EQ(settings_load_file("Twin", folder_b), 0);
    EXPECT_EQ(g_settings_current.video_encode_image_size_width, 222);

    // Saving writes the chosen file, never the other one.
    g_settings_current.video_encode_image_size_width = 333;
    settings_mark_modified();
    settings_modified = false;
    ASSERT_EQ(settings_save_current(0, false), 0);
    EXPECT_NE(read("B/Twin").find("333"), std::string::npos);
    EXPECT_NE(read("A/Twin").find("111"), std::string::npos);

    ASSERT_EQ(settings_cmd_delete("Twin", folder_b), 0);
    EXPECT_FALSE(fs::exists(folder() + "/B/Twin"));
    EXPECT_TRUE(fs::exists(folder() + "/A/Twin"));
    EXPECT_EQ(settings_list_count_named("Twin"), 1);
}

// A setting found by name through the list (scanned once a run) is the file a walk of the
// folder finds, and every change to the tree since the scan is seen at the next look-up.
TEST_F(storage_test, a_look_up_by_name_answers_what_a_walk_of_the_folder_answers)
{
    put("Cat/One", "one");
    put("Cat/Sub/Deep", "deep");
    put("Other/Keep", "keep");
    struct step {
        const char* change;  // a file made (or, starting with "-", removed) before the look-up
        const char* name;
        int16_t result;
        const char* file;  // the file found, relative to the settings folder
    };
    const step steps[] = {
        {"", "One", 0, "Cat/One"},
        {"", "Deep", 0, "Cat/Sub/Deep"},
        {"Other/One", "One", -48, ""},  // a twin in a folder the scan listed
        {"-Other/One", "One", 0, "Cat/One"},
        {"New/Sub/One", "One", -48, ""},  // a twin in a folder made since the scan
        {"-New/Sub/One", "One", 0, "Cat/One"},
        {"-Cat/One", "One", -43, ""},
        {"Cat/Sub/One", "One", 0, "Cat/Sub/One"},
        {".Hidden", ".Hidden", 0, ".Hidden"},  // never listed, found by the walk as before
        {"", "Missing", -43, ""},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(std::string(s.change) + " then " + s.name);
        if (s.change[0] == '-')
            fs::remove(fs::path(folder()) / (s.change + 1));
        else if (s.change[0])
            put(s.change, "x");
        tb_fsspec found{};
        ASSERT_EQ(settings_file_find(s.name, &found, nullptr), s.result);
        if (s.result == 0) {
            EXPECT_EQ(settings_path_text(found.name), folder() + "/" + s.file);
        }
    }
}

TEST_F(storage_test, delete_removes_the_entry_and_the_file)
{
    put("Cat/Gone", "x");
    ASSERT_GE(settings_list_find("Gone"), 0);
    EXPECT_EQ(settings_cmd_delete("Gone"), 0);
    EXPECT_FALSE(fs::exists(folder() + "/Cat/Gone"));
    EXPECT_LT(settings_list_find("Gone"), 0);
    EXPECT_EQ(settings_cmd_delete("Gone"), -1);
}

TEST_F(storage_test, the_locate_callback_finds_a_setting_by_name)
{
    put("Cat/Deep/Wanted", "x");
    settings_locate_rec locate{false, "Wanted"};
    ASSERT_EQ(settings_walk_folder(&locate, settings_locate_file_callback), 0);
    EXPECT_TRUE(locate.found);
    char leaf[256];
    settings_path_last_component(settings_found_file.name, leaf);
    EXPECT_STREQ(leaf, "Wanted");
}

}  // namespace
}  // namespace TEST_FILE_NAMESPACE
}  // namespace st
