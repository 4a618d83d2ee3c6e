// The destination dialogs' models over real records in a fresh preferences file: what the
// lists hold, which controls take input, what OK gives, and what the list buttons do to the
// records; and the dialogs' text fields made offscreen, which take no more than their fields
// hold.
#include "app/windows/destinations/batch_edit_destination.h"
#include "app/windows/destinations/custom_destination.h"
#include "app/windows/destinations/dest_dialog_view.h"
#include "app/windows/destinations/destination_dialogs_view.h"
#include "app/windows/destinations/folder_info.h"
#include "app/windows/destinations/ftp_info.h"

#include "app/services/app_errors.h"
#include "app/services/app_prefs.h"
#include "app/commands/win_process_batch.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "base/text_res.h"
#include "platform/win/controls.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

class destination_dialogs : public testing::Test {
protected:
    zt::temp_dir dir;

    void SetUp() override
    {
        app_res_open();
        for (const char* name : {prefs_file_name, "Zentrel 5 VO Prefs.#res", "Site Passwords"})
            zt::fs::remove(zt::home_dir() / name);
        ASSERT_EQ(prefs_init(nullptr), 0);
    }
    void TearDown() override { prefs_close("", 164, 0); }

    zt::fs::path folder(const std::string& name)
    {
        const zt::fs::path p = dir / name;
        zt::fs::create_directories(p);
        return p;
    }
    void write_folder(const std::string& label, const zt::fs::path& path)
    {
        batch_folder_record r{};
        ASSERT_EQ(tb_make_fsspec_path((path.string() + "/").c_str(), &r.folder), 0);
        std::snprintf(r.label, sizeof r.label, "%s", label.c_str());
        ASSERT_EQ(batch_destination_write_folder(&r), 0);
    }
    static void write_site(const std::string& label, const char* password)
    {
        batch_ftp_record r{};
        std::snprintf(r.server, sizeof r.server, "%s", "files.example");
        std::snprintf(r.password, sizeof r.password, "%s", password);
        std::snprintf(r.path, sizeof r.path, "%s", "/");
        std::snprintf(r.label, sizeof r.label, "%s", label.c_str());
        ASSERT_EQ(batch_destination_write_ftp(&r), 0);
    }
    static std::vector<std::string> folder_records()
    {
        std::vector<std::string> out;
        batch_folder_record r{};
        for (int16_t i = 1; batch_destination_read_folder_by_index(&r, i) == 0; ++i)
            out.emplace_back(r.label);
        return out;
    }
    static batch_destination entry(int16_t kind, const char* label, bool custom, const char* name)
    {
        batch_destination d;
        d.kind = kind;
        std::snprintf(d.label, sizeof d.label, "%s", label);
        d.custom_name_flag = custom ? 1 : 0;
        std::snprintf(d.custom_name, sizeof d.custom_name, "%s", name);
        return d;
    }
};

}  // namespace

// Start-up: both lists from the records, the entry's radio and label chosen; a label that
// names no record leaves Default on. The Default radio's text is plain: an "&" in the folder
// shows as it is.
TEST_F(destination_dialogs, the_dialog_starts_from_the_records_and_the_entry)
{
    write_folder("Web & Mobile/", folder("web"));
    write_folder("Archive/", folder("archive"));
    write_site("Site A", "pa");
    write_site("Site B", "pb");
    custom_destination_model m;
    custom_destination_load(&m, entry(batch_dest_ftp, "Site B", true, "clip.mov"), 1, "/out/R&D/");
    EXPECT_EQ(dest_label_list_labels(m.folders), (std::vector<std::string>{"Web & Mobile/", "Archive/"}));
    EXPECT_EQ(m.folders.selected, 0);  // the first label added to the empty list
    EXPECT_EQ(dest_label_list_labels(m.ftp_sites), (std::vector<std::string>{"Site A", "Site B"}));
    EXPECT_EQ(m.ftp_sites.selected, 1);
    EXPECT_EQ(m.choice, batch_dest_ftp);
    EXPECT_TRUE(m.custom_on);
    EXPECT_EQ(m.custom_name, "clip.mov");
    EXPECT_EQ(m.default_text, "Default: Currently /out/R&D/");
    EXPECT_EQ(dest_dialog_plain(m.default_text), "Default: Currently /out/R&&D/");

    custom_destination_load(&m, entry(batch_dest_folder, "Gone/", false, ""), 1, "");
    EXPECT_EQ(m.choice, batch_dest_folder);  // the list's first label is chosen
    custom_destination_model empty;
    prefs_close("", 164, 0);
    for (const char* name : {prefs_file_name, "Zentrel 5 VO Prefs.#res"})
        zt::fs::remove(zt::home_dir() / name);
    ASSERT_EQ(prefs_init(nullptr), 0);
    custom_destination_load(&empty, entry(batch_dest_folder, "Gone/", false, ""), 1, "");
    EXPECT_EQ(empty.choice, batch_dest_default);
    const custom_destination_enabling e = custom_destination_enable(empty);
    EXPECT_FALSE(e.folder_radio || e.folder_edit || e.folder_remove || e.ftp_radio || e.ftp_edit || e.ftp_remove);
}

// The lists over the records read a row's label by index and find an entry's label in place,
// whole labels only; the first change takes every label in hand with the selection kept. An
// entry going to the last of many sites starts with that site chosen.
TEST_F(destination_dialogs, the_lists_read_the_records_by_row)
{
    const std::string longest(batch_dest_label_max, 'L');
    for (const std::string& label : {std::string("Site B"), std::string("Site"), longest, std::string("R&D site")})
        write_site(label, "pw");
    for (int i = 0; i < 300; ++i)
        write_site("Many " + std::to_string(i), "pw");
    write_folder("Only/", folder("only"));
    custom_destination_model m;
    custom_destination_load(&m, entry(batch_dest_ftp, "Many 299", false, ""), 1, "");
    EXPECT_EQ(dest_label_list_count(m.ftp_sites), 304);
    EXPECT_EQ(m.ftp_sites.selected, 303);
    EXPECT_EQ(dest_label_list_selection(m.ftp_sites), "Many 299");
    EXPECT_EQ(dest_label_list_count(m.folders), 1);
    EXPECT_EQ(dest_label_list_label(m.folders, 0), "Only/");
    struct row {
        std::string label;
        int32_t found;
    } rows[] = {
        {"Site B", 0}, {"Site", 1}, {longest, 2}, {"R&D site", 3}, {"Site C", -1}, {"Sit", -1},
        {"", -1},      {longest + "L", -1},       {"Many 0", 4},   {"site b", -1},
    };
    for (const row& r : rows) {
        EXPECT_EQ(dest_label_list_find(m.ftp_sites, r.label), r.found) << r.label;
        if (r.found >= 0) {
            EXPECT_EQ(dest_label_list_label(m.ftp_sites, r.found), r.label);
        }
    }
    EXPECT_EQ(dest_label_list_label(m.ftp_sites, 304), "");
    EXPECT_EQ(dest_label_list_label(m.ftp_sites, -1), "");

    // Removing a site takes the labels in hand: the others stay in order, the chosen one chosen.
    m.ftp_sites.selected = 2;
    dest_label_list_remove(&m.ftp_sites, "Site");
    EXPECT_EQ(m.ftp_sites.records, 0);
    EXPECT_EQ(dest_label_list_count(m.ftp_sites), 303);
    EXPECT_EQ(dest_label_list_selection(m.ftp_sites), longest);
    EXPECT_EQ(dest_label_list_label(m.ftp_sites, 1), longest);
    EXPECT_EQ(dest_label_list_labels(m.ftp_sites).back(), "Many 299");
}

// OK and the custom name's controls, case by case; a refused name says why.
TEST_F(destination_dialogs, ok_follows_the_custom_name)
{
    struct row {
        int32_t rows;
        bool custom_on;
        const char* name;
        bool ok, edit, problem;
    } rows[] = {
        {1, false, "", true, false, false},
        {1, true, "", false, true, false},
        {1, true, "clip.mov", true, true, false},
        {1, true, "a/b.mov", false, true, true},
        {1, true, "..", false, true, true},
        {1, true, ".", false, true, true},
        {0, true, "x.mov", true, true, false},
        {2, true, "", true, false, false},  // several rows: the name is not theirs to change
        {3, true, "..", true, false, false},
    };
    for (const row& r : rows) {
        custom_destination_model m;
        m.selected_rows = r.rows;
        m.custom_on = r.custom_on;
        m.custom_name = r.name;
        const custom_destination_enabling e = custom_destination_enable(m);
        EXPECT_EQ(e.ok, r.ok) << r.rows << " " << r.name;
        EXPECT_EQ(e.custom_edit, r.edit) << r.rows << " " << r.name;
        EXPECT_EQ(e.custom_check, r.rows < 2) << r.rows;
        EXPECT_EQ(!e.name_problem.empty(), r.problem) << r.name;
        batch_destination out;
        EXPECT_EQ(custom_destination_result(m, &out), r.ok);
        if (r.ok && r.rows >= 2) {
            EXPECT_EQ(out.custom_name_flag, 0);
        }
    }
}

// The list buttons: Edit under a new label leaves one entry (and one record) under it; Remove
// of the last folder while Folder is on turns Default on; an edit of a record that is gone
// says so and changes nothing; Add puts the new label in and chooses it.
TEST_F(destination_dialogs, the_list_buttons_change_the_records)
{
    const zt::fs::path web = folder("web");
    write_folder("Web/", web);
    custom_destination_model m;
    custom_destination_load(&m, entry(batch_dest_folder, "Web/", false, ""), 1, "");
    ASSERT_EQ(m.choice, batch_dest_folder);
    int16_t error = 0;

    const auto rename = [&](batch_folder_record* r) {
        std::snprintf(r->label, sizeof r->label, "%s", "Renamed/");
        return true;
    };
    EXPECT_EQ(custom_destination_edit_folder(&m, rename, &error), dest_record_outcome::changed);
    EXPECT_EQ(dest_label_list_labels(m.folders), std::vector<std::string>{"Renamed/"});
    EXPECT_EQ(dest_label_list_selection(m.folders), "Renamed/");
    EXPECT_EQ(folder_records(), std::vector<std::string>{"Renamed/"});

    const auto cancel = [](batch_folder_record*) { return false; };
    EXPECT_EQ(custom_destination_edit_folder(&m, cancel, &error), dest_record_outcome::unchanged);
    EXPECT_EQ(folder_records(), std::vector<std::string>{"Renamed/"});

    ASSERT_EQ(batch_destination_delete_folder("Renamed/"), 0);  // gone behind the dialog's back
    EXPECT_EQ(custom_destination_edit_folder(&m, rename, &error), dest_record_outcome::not_found);
    EXPECT_EQ(dest_label_list_labels(m.folders), std::vector<std::string>{"Renamed/"});

    EXPECT_EQ(custom_destination_remove_folder(&m), dest_record_outcome::changed);
    EXPECT_TRUE(dest_label_list_labels(m.folders).empty());
    EXPECT_EQ(m.choice, batch_dest_default);

    const auto add = [&](batch_folder_record* r) {
        tb_make_fsspec_path((web.string() + "/").c_str(), &r->folder);
        std::snprintf(r->label, sizeof r->label, "%s", "Added/");
        return true;
    };
    EXPECT_EQ(custom_destination_add_folder(&m, add, &error), dest_record_outcome::changed);
    EXPECT_EQ(m.choice, batch_dest_folder);
    EXPECT_EQ(dest_label_list_selection(m.folders), "Added/");

    const auto add_site = [](batch_ftp_record* r) {
        std::snprintf(r->server, sizeof r->server, "%s", "files.example");
        std::snprintf(r->password, sizeof r->password, "%s", "s3cret");
        std::snprintf(r->label, sizeof r->label, "%s", "Site");
        return true;
    };
    EXPECT_EQ(custom_destination_add_ftp(&m, add_site, &error), dest_record_outcome::changed);
    EXPECT_EQ(m.choice, batch_dest_ftp);
    batch_destination out;
    ASSERT_TRUE(custom_destination_result(m, &out));
    EXPECT_EQ(out.kind, batch_dest_ftp);
    EXPECT_STREQ(out.label, "Site");
    batch_ftp_record read{};
    ASSERT_EQ(batch_destination_read_ftp_by_name(&read, "Site"), 0);
    EXPECT_STREQ(read.password, "s3cret");
}

// Removing moves the selection to the same place, or to the last label.
TEST_F(destination_dialogs, removing_a_label_keeps_a_selection_near_it)
{
    dest_label_list list;
    for (const char* label : {"a", "b", "c", "b"})
        dest_label_list_add(&list, label);
    EXPECT_EQ(dest_label_list_labels(list), (std::vector<std::string>{"a", "c", "b"}));
    list.selected = 1;
    dest_label_list_remove(&list, "c");
    EXPECT_EQ(dest_label_list_selection(list), "b");
    dest_label_list_remove(&list, "b");
    EXPECT_EQ(dest_label_list_selection(list), "a");
    dest_label_list_remove(&list, "a");
    EXPECT_EQ(list.selected, -1);
}

// The folder dialog's OK needs a folder that exists and a label; Browse fills the label only
// when it is empty.
TEST_F(destination_dialogs, the_folder_dialog_needs_a_folder_and_a_label)
{
    const zt::fs::path web = folder("web");
    struct row {
        std::string path, label;
        bool ok;
    } rows[] = {
        {web.string(), "Web", true},
        {web.string() + "/", "Web", true},
        {web.string(), "", false},
        {(dir / "missing").string(), "Web", false},
        {"", "Web", false},
        {web.string(), std::string(batch_dest_label_max + 1, 'l'), false},
    };
    for (const row& r : rows)
        EXPECT_EQ(folder_info_ok({r.path, r.label}), r.ok) << r.path << " " << r.label.size();

    folder_info_model m;
    folder_info_browsed(&m, web.string());
    EXPECT_EQ(m.label, web.string() + "/");
    folder_info_browsed(&m, dir.path().string());
    EXPECT_EQ(m.path, dir.path().string());
    EXPECT_EQ(m.label, web.string() + "/");
    batch_folder_record r{};
    ASSERT_TRUE(folder_info_store(m, &r));
    EXPECT_EQ(folder_info_load(r).path, dir.path().string() + "/");
}

// The FTP site dialog's OK needs a label; a field longer than its record field is refused,
// not cut.
TEST_F(destination_dialogs, the_ftp_dialog_needs_a_label_and_fields_that_fit)
{
    ftp_info_model m;
    m.server = "files.example";
    EXPECT_FALSE(ftp_info_ok(m));
    m.label = "Site";
    EXPECT_TRUE(ftp_info_ok(m));
    batch_ftp_record r{};
    ASSERT_TRUE(ftp_info_store(m, &r));
    EXPECT_STREQ(r.path, "/");
    m.user = std::string(batch_dest_user_max, 'u');
    m.password = std::string(batch_dest_password_max, 'p');
    ASSERT_TRUE(ftp_info_store(m, &r));
    EXPECT_EQ(std::strlen(r.user), size_t(batch_dest_user_max));
    m.user += "u";
    EXPECT_FALSE(ftp_info_ok(m));
    m.user.pop_back();
    m.password += "p";
    EXPECT_FALSE(ftp_info_store(m, &r));
}

// Each text field of the three dialogs, made as the dialog makes it, takes at most one
// character less than its record field.
TEST_F(destination_dialogs, text_fields_stop_one_short_of_their_record_fields)
{
    ASSERT_TRUE(w32_controls_init());
    struct field {
        const std::vector<dest_control>* layout;
        int32_t id;
        size_t record_field;
    };
    const std::vector<dest_control> ftp = ftp_info_layout();
    const field fields[] = {
        {&custom_destination_layout(), dest_item_custom_name, sizeof(batch_destination::custom_name)},
        {&folder_info_layout(), folder_item_label, sizeof(batch_folder_record::label)},
        {&folder_info_layout(), folder_item_path, 256},
        {&ftp, ftp_item_label, sizeof(batch_ftp_record::label)},
        {&ftp, ftp_item_server, sizeof(batch_ftp_record::server)},
        {&ftp, ftp_item_user, sizeof(batch_ftp_record::user)},
        {&ftp, ftp_item_password, 32},
        {&ftp, ftp_item_path, sizeof(batch_ftp_record::path)},
    };
    for (const field& f : fields) {
        dest_dialog d;
        ASSERT_TRUE(d.open("limits", 300, 250, *f.layout, nullptr));
        d.set_text(f.id, std::string(600, 'x'));
        EXPECT_EQ(d.text(f.id).size(), f.record_field - 1) << f.id;
    }
}

// The Destination command with the dialog answered in a person's place: over two selected
// rows each keeps its own custom name, over one row the whole block is given; a cancel, and
// the OK of an unattended run that chose nothing, change nothing.
TEST_F(destination_dialogs, the_destination_command_gives_the_rows_what_the_dialog_chose)
{
    struct answer {
        int32_t button = IDCANCEL;
        std::string text;
        int asked = 0;
        static int32_t hook(const w32_modal_request& request, void* user)
        {
            auto* self = static_cast<answer*>(user);
            if (std::strcmp(request.kind, "custom_destination") != 0)
                return IDCANCEL;  // the folder chooser: no default folder is kept
            ++self->asked;
            std::snprintf(request.answer, size_t(request.answer_size), "%s", self->text.c_str());
            return self->button;
        }
    } person;
    batch_init();
    win_process_batch_install();
    EXPECT_EQ(batch_edit_destination(), -1);  // no batch file
    tb_fsspec jobs{};
    tb_make_fsspec_path((dir / "Jobs").c_str(), &jobs);
    ASSERT_EQ(win_process_open_batch(jobs), 0);
    for (const char* name : {"one.mov", "two.mov"}) {
        batch_entry e;
        std::snprintf(e.source_path, sizeof e.source_path, "%s", (dir / name).c_str());
        e.destination.custom_name_flag = 1;
        std::snprintf(e.destination.custom_name, sizeof e.destination.custom_name, "own-%s", name);
        g_batch.entries.push_back(e);
    }
    EXPECT_EQ(batch_edit_destination(), -1);  // no row selected
    w32_set_modal_hook(answer::hook, &person);
    win_process_select_all();

    person.button = IDOK;  // nothing chosen: as a cancel
    EXPECT_EQ(batch_edit_destination(), 0);
    person.button = IDCANCEL;
    person.text = "ftp://files.example/web/chosen.mov";
    EXPECT_EQ(batch_edit_destination(), 0);
    EXPECT_EQ(g_batch.entries[0].destination.kind, batch_dest_default);
    EXPECT_STREQ(g_batch.entries[1].destination.custom_name, "own-two.mov");

    person.button = IDOK;
    EXPECT_EQ(batch_edit_destination(), 0);
    for (const batch_entry& e : g_batch.entries) {
        EXPECT_EQ(e.destination.kind, batch_dest_ftp);
        EXPECT_STREQ(e.destination.label, "/web on files.example");
        EXPECT_EQ(std::string(e.destination.custom_name).rfind("own-", 0), 0u);
    }
    win_process_select_none();
    batch_window().select_row(1);
    person.text = "/data/out/only.mov";
    EXPECT_EQ(batch_edit_destination(), 0);
    EXPECT_EQ(g_batch.entries[1].destination.kind, batch_dest_folder);
    EXPECT_STREQ(g_batch.entries[1].destination.custom_name, "only.mov");
    EXPECT_STREQ(g_batch.entries[0].destination.custom_name, "own-one.mov");
    EXPECT_EQ(person.asked, 4);
    w32_set_modal_hook(nullptr, nullptr);

    // Nobody there to answer: at once, and nothing changes (the first row's destination is
    // not given to the second).
    win_process_select_all();
    setenv("ZENTREL_ANSWER_DIALOGS", "1", 1);
    const batch_destination before = g_batch.entries[1].destination;
    EXPECT_EQ(batch_edit_destination(), 0);
    unsetenv("ZENTREL_ANSWER_DIALOGS");
    EXPECT_EQ(std::memcmp(&g_batch.entries[1].destination, &before, sizeof before), 0);
    batch_close();
    batch_init();
    batch_window_install({});
}

}  // namespace TEST_FILE_NAMESPACE
