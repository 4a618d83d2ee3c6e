// The destination of batch entries: the text form and the block form of an entry's
// destination, the records a dialog renames and a full disk that must keep them, the default
// folder asked for once, and the Destination command's rule for one or several rows.
#include "app/commands/batch_destinations.h"
#include "app/commands/win_process_fixture.h"

#include "app/services/app_errors.h"
#include "platform/support/support_passwords.h"
#include "platform/toolbox/tb_resources.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Answers the folder chooser with `folder` (empty: cancel) and counts the times it was asked.
struct chooser {
    std::string folder;
    int asked = 0;
    static int32_t answer(const w32_modal_request& request, void* user)
    {
        auto* self = static_cast<chooser*>(user);
        if (std::strcmp(request.kind, "choose_folder") != 0)
            return IDCANCEL;
        ++self->asked;
        if (self->folder.empty())
            return IDCANCEL;
        std::snprintf(request.answer, size_t(request.answer_size), "%s", self->folder.c_str());
        return IDOK;
    }
};

// Lowers the largest file this process may write; SIGXFSZ is ignored so a write past it fails
// with an error instead of ending the process. Both come back when it goes.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~file_size_limit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

class batch_destination_command : public win_process_fixture {
protected:
    void SetUp() override
    {
        for (const char* name : {prefs_file_name, "Zentrel 5 VO Prefs.#res", "Site Passwords"})
            zt::fs::remove(zt::home_dir() / name);
        win_process_fixture::SetUp();
    }
    void TearDown() override
    {
        w32_set_modal_hook(nullptr, nullptr);
        win_process_fixture::TearDown();
    }

    static std::vector<std::string> folder_labels()
    {
        std::vector<std::string> out;
        batch_folder_record r{};
        for (int16_t i = 1; batch_destination_read_folder_by_index(&r, i) == 0; ++i)
            out.emplace_back(r.label);
        return out;
    }
    static std::vector<std::string> ftp_labels()
    {
        std::vector<std::string> out;
        batch_ftp_record r{};
        for (int16_t i = 1; batch_destination_read_ftp_by_index(&r, i) == 0; ++i)
            out.emplace_back(r.label);
        return out;
    }
    static zt::fs::path prefs_resources() { return zt::home_dir() / "Zentrel 5 VO Prefs.#res"; }

    static batch_folder_record folder_record(const zt::fs::path& folder, const char* label)
    {
        batch_folder_record r{};
        tb_make_fsspec_path((folder.string() + "/").c_str(), &r.folder);
        std::snprintf(r.label, sizeof r.label, "%s", label);
        return r;
    }
};

}  // namespace

// The text form of an entry's destination, row by row; a refused text leaves the entry on the
// default folder with no record written.
TEST_F(batch_destination_command, the_text_form_sets_an_entrys_destination)
{
    const std::string long_host = std::string(200, 'h');
    struct row {
        std::string text;
        int16_t result;
        int16_t kind;
        const char* label;
        const char* name;  // empty: no custom name
        const char* server;
        const char* user;
        const char* password;
        const char* path;
    } rows[] = {
        {"ftp://u:p@host/a/b/clip.mov", 0, batch_dest_ftp, "/a/b on host", "clip.mov", "host", "u", "p", "/a/b"},
        {"ftp://u:p@host/a/b/", 0, batch_dest_ftp, "/a/b on host", "", "host", "u", "p", "/a/b"},
        {"ftp://host", 0, batch_dest_ftp, "/ on host", "", "host", "", "", "/"},
        {"ftp://solo@host2/x/", 0, batch_dest_ftp, "/x on host2", "", "host2", "solo", "", "/x"},
        {"FtP://u:p@host3/y/z.mp4", 0, batch_dest_ftp, "/y on host3", "z.mp4", "host3", "u", "p", "/y"},
        {"ftp://" + long_host + "/a/", err_already_reported, batch_dest_default, "", "", "", "", "", ""},
        {"ftp://host4/a/..", -37, batch_dest_default, "", "", "", "", "", ""},
        {"/data/out/clip.mov", 0, batch_dest_folder, "/data/out/", "clip.mov", "", "", "", ""},
        {"clip.mov", 0, batch_dest_default, "", "clip.mov", "", "", "", ""},
        {"/data/out/..", -37, batch_dest_default, "", "", "", "", "", ""},
        {"/data/other/.", -37, batch_dest_default, "", "", "", "", "", ""},
        {"", 0, batch_dest_default, "", "", "", "", "", ""},
    };
    for (const row& r : rows) {
        batch_entry entry;
        std::snprintf(entry.destination.label, sizeof entry.destination.label, "%s", "left over");
        EXPECT_EQ(batch_destination_from_string(&entry, nullptr, r.text.c_str()), r.result) << r.text;
        const batch_destination& d = entry.destination;
        EXPECT_EQ(d.kind, r.kind) << r.text;
        EXPECT_STREQ(d.label, r.label) << r.text;
        EXPECT_EQ(d.custom_name_flag, *r.name ? 1 : 0) << r.text;
        EXPECT_STREQ(d.custom_name, r.name) << r.text;
        EXPECT_EQ(batch_destination_is_ftp(&entry), r.kind == batch_dest_ftp) << r.text;
        if (r.kind != batch_dest_ftp)
            continue;
        batch_ftp_record ftp{};
        ASSERT_EQ(batch_destination_read_ftp_by_name(&ftp, r.label), 0) << r.text;
        EXPECT_STREQ(ftp.server, r.server) << r.text;
        EXPECT_STREQ(ftp.user, r.user) << r.text;
        EXPECT_STREQ(ftp.password, r.password) << r.text;
        EXPECT_STREQ(ftp.path, r.path) << r.text;
    }
    // The refused texts wrote nothing: only the sites and the folder of the accepted rows.
    EXPECT_EQ(ftp_labels(), (std::vector<std::string>{"/a/b on host", "/ on host", "/x on host2", "/y on host3"}));
    EXPECT_EQ(folder_labels(), std::vector<std::string>{"/data/out/"});

    // The block form copies the whole block; a null entry is refused.
    batch_destination block;
    block.kind = batch_dest_folder;
    std::snprintf(block.label, sizeof block.label, "%s", "/data/out/");
    block.custom_name_flag = 1;
    std::snprintf(block.custom_name, sizeof block.custom_name, "%s", "mine.mov");
    batch_entry entry;
    ASSERT_EQ(batch_destination_from_string(&entry, &block, "ftp://ignored/"), 0);
    EXPECT_EQ(std::memcmp(&entry.destination, &block, sizeof block), 0);
    EXPECT_EQ(batch_destination_from_string(nullptr, &block, nullptr), -1);
}

// What a custom file name may be.
TEST_F(batch_destination_command, custom_names_that_would_be_renamed_are_refused)
{
    const std::string longest(batch_dest_custom_name_max, 'n');
    for (const char* good : {"clip.mov", "a..b", ".hidden", "x y & z.mov", longest.c_str()})
        EXPECT_TRUE(batch_destination_custom_name_ok(good)) << good;
    const std::string too_long(batch_dest_custom_name_max + 1, 'n');
    for (const char* bad : {"", ".", "..", "a/b", "/", too_long.c_str()})
        EXPECT_FALSE(batch_destination_custom_name_ok(bad)) << bad;
}

// Writing a label that exists replaces its record; an 'FTP ' record's password field in the
// file is all zero while the reader gives the password back from the store.
TEST_F(batch_destination_command, records_are_kept_once_a_label_and_hold_no_password)
{
    batch_ftp_record site{};
    std::snprintf(site.server, sizeof site.server, "%s", "files.example");
    std::snprintf(site.user, sizeof site.user, "%s", "ann");
    std::snprintf(site.password, sizeof site.password, "%s", "Wr0ngH0rse");
    std::snprintf(site.path, sizeof site.path, "%s", "/movies");
    std::snprintf(site.label, sizeof site.label, "%s", "Our site");
    ASSERT_EQ(batch_destination_write_ftp(&site), 0);
    std::snprintf(site.user, sizeof site.user, "%s", "bob");
    ASSERT_EQ(batch_destination_write_ftp(&site), 0);
    EXPECT_EQ(ftp_labels(), std::vector<std::string>{"Our site"});

    const std::vector<uint8_t> file = zt::read_file(prefs_resources());
    const std::string bytes(file.begin(), file.end());
    EXPECT_EQ(bytes.find("Wr0ngH0rse"), std::string::npos);
    const size_t record = bytes.find("files.example");
    ASSERT_NE(record, std::string::npos);
    ASSERT_LE(record + batch_ftp_record_size, bytes.size());
    EXPECT_EQ(bytes.substr(record + 128, 3), "bob");
    EXPECT_EQ(bytes.substr(record + 160, 32), std::string(32, '\0'));  // the password field

    batch_ftp_record read{};
    ASSERT_EQ(batch_destination_read_ftp_by_name(&read, "Our site"), 0);
    EXPECT_STREQ(read.password, "Wr0ngH0rse");
    EXPECT_STREQ(read.user, "bob");

    ASSERT_EQ(batch_destination_delete_ftp("Our site"), 0);
    EXPECT_TRUE(ftp_labels().empty());
    std::string left;
    EXPECT_EQ(support_password_read("Our site", &left), -43);
}

// Renaming a record writes the new one before the old goes. When the file cannot grow (a full
// disk), the old record stays, in the program and in the file read again; with room, the
// rename leaves one record under the new label.
TEST_F(batch_destination_command, a_rename_that_cannot_be_written_keeps_the_old_record)
{
    const zt::fs::path out = dir / "out";
    zt::fs::create_directory(out);
    const batch_folder_record old_record = folder_record(out, "Old name");
    ASSERT_EQ(batch_destination_write_folder(&old_record), 0);
    batch_ftp_record site{};
    std::snprintf(site.server, sizeof site.server, "%s", "files.example");
    std::snprintf(site.password, sizeof site.password, "%s", "kept-secret");
    std::snprintf(site.label, sizeof site.label, "%s", "Old site");
    ASSERT_EQ(batch_destination_write_ftp(&site), 0);

    const batch_folder_record renamed = folder_record(out, "New name");
    batch_ftp_record renamed_site = site;
    std::snprintf(renamed_site.label, sizeof renamed_site.label, "%s", "New site");
    {
        const file_size_limit full(zt::fs::file_size(prefs_resources()));
        EXPECT_NE(batch_destination_replace_folder("Old name", &renamed), 0);
        EXPECT_NE(batch_destination_replace_ftp("Old site", &renamed_site), 0);
    }
    EXPECT_EQ(folder_labels(), std::vector<std::string>{"Old name"});
    EXPECT_EQ(ftp_labels(), std::vector<std::string>{"Old site"});
    prefs_close("", 164, 0);
    ASSERT_EQ(prefs_init(nullptr), 0);
    EXPECT_EQ(folder_labels(), std::vector<std::string>{"Old name"});
    EXPECT_EQ(ftp_labels(), std::vector<std::string>{"Old site"});
    batch_ftp_record read{};
    ASSERT_EQ(batch_destination_read_ftp_by_name(&read, "Old site"), 0);
    EXPECT_STREQ(read.password, "kept-secret");

    ASSERT_EQ(batch_destination_replace_folder("Old name", &renamed), 0);
    ASSERT_EQ(batch_destination_replace_ftp("Old site", &renamed_site), 0);
    EXPECT_EQ(folder_labels(), std::vector<std::string>{"New name"});
    EXPECT_EQ(ftp_labels(), std::vector<std::string>{"New site"});
    ASSERT_EQ(batch_destination_read_ftp_by_name(&read, "New site"), 0);
    EXPECT_STREQ(read.password, "kept-secret");
    std::string left;
    EXPECT_EQ(support_password_read("Old site", &left), -43);
}

// The default folder: missing and not asked for, asked for and cancelled, asked for and
// chosen (kept, asked once), a probe file already there, and a folder the probe cannot fill.
TEST_F(batch_destination_command, the_default_folder_is_asked_for_once_and_checked)
{
    open_jobs_batch();
    chooser person;
    w32_set_modal_hook(chooser::answer, &person);
    tb_fsspec folder{};
    EXPECT_EQ(batch_get_default_dest(&folder, false), -1);
    EXPECT_EQ(person.asked, 0);
    EXPECT_EQ(batch_get_default_dest(&folder, true), -1);  // cancelled
    EXPECT_EQ(person.asked, 1);
    EXPECT_EQ(batch_resolve_default_dest(&folder), -1);  // nothing stored

    const zt::fs::path out = dir / "out";
    zt::fs::create_directory(out);
    person.folder = out.string();
    ASSERT_EQ(batch_get_default_dest(&folder, true), 0);
    EXPECT_EQ(person.asked, 2);
    ASSERT_EQ(batch_get_default_dest(&folder, true), 0);  // kept: not asked again
    EXPECT_EQ(person.asked, 2);
    EXPECT_TRUE(zt::fs::is_empty(out));  // the probe leaves nothing

    // A probe file already there is left as it was.
    const zt::fs::path tester = out / "PobrikTester";
    zt::write_text(tester, "mine");
    const auto written = zt::fs::last_write_time(tester);
    ASSERT_EQ(batch_get_default_dest(&folder, false), 0);
    EXPECT_EQ(zt::fs::last_write_time(tester), written);
    EXPECT_EQ(zt::read_text(tester), "mine");
    zt::fs::remove(tester);

    // A folder that cannot take the 1,024,000-byte probe fails with the file system's error
    // and keeps no probe file.
    {
        const file_size_limit small(512 * 1024);
        const int16_t error = batch_get_default_dest(&folder, false);
        EXPECT_NE(error, 0);
        EXPECT_NE(error, -1);
    }
    EXPECT_TRUE(zt::fs::is_empty(out));
}

// The Destination command's answer for the selected rows: one row takes the whole block, two
// rows take the kind and label and keep their own custom names.
TEST_F(batch_destination_command, several_rows_keep_their_own_custom_names)
{
    for (const char* name : {"one.mov", "two.mov", "three.mov"}) {
        batch_entry e;
        std::snprintf(e.source_path, sizeof e.source_path, "%s", (dir / name).c_str());
        e.destination.custom_name_flag = 1;
        std::snprintf(e.destination.custom_name, sizeof e.destination.custom_name, "own-%s", name);
        g_batch.entries.push_back(e);
    }
    batch_destination block;
    block.kind = batch_dest_ftp;
    std::snprintf(block.label, sizeof block.label, "%s", "/web on host");
    block.custom_name_flag = 1;
    std::snprintf(block.custom_name, sizeof block.custom_name, "%s", "chosen.mov");

    EXPECT_EQ(batch_destination_apply_to_selected(block), -1);  // nothing selected
    win_process_select_all();
    ASSERT_EQ(batch_destination_apply_to_selected(block), 0);
    for (const batch_entry& e : g_batch.entries) {
        EXPECT_EQ(e.destination.kind, batch_dest_ftp);
        EXPECT_STREQ(e.destination.label, "/web on host");
        EXPECT_EQ(std::string(e.destination.custom_name).rfind("own-", 0), 0u) << e.destination.custom_name;
    }
    win_process_select_none();
    batch_window().select_row(1);
    block.kind = batch_dest_folder;
    std::snprintf(block.label, sizeof block.label, "%s", "/data/out/");
    ASSERT_EQ(batch_destination_apply_to_selected(block), 0);
    EXPECT_EQ(std::memcmp(&g_batch.entries[1].destination, &block, sizeof block), 0);
    EXPECT_EQ(g_batch.entries[0].destination.kind, batch_dest_ftp);
    EXPECT_STREQ(g_batch.entries[2].destination.custom_name, "own-three.mov");
}

}  // namespace TEST_FILE_NAMESPACE
