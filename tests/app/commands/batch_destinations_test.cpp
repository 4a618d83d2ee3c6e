#include "app/commands/batch_destinations.h"

#include "app/services/app_errors.h"
#include "app/services/app_prefs.h"
#include "base/text_res.h"
#include "platform/support/support_passwords.h"
#include "platform/toolbox/tb_resources.h"
#include "platform/win/win.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

class batch_destinations : public testing::Test {
protected:
    void SetUp() override
    {
        app_res_open();
        // Each test starts without records and without stored passwords.
        for (const char* name : {prefs_file_name, "Zentrel 5 VO Prefs.#res", "Site Passwords"})
            zt::fs::remove(zt::home_dir() / name);
        ASSERT_EQ(prefs_init(nullptr), 0);
    }
    void TearDown() override { prefs_close("", 164, 0); }
};

}  // namespace

TEST_F(batch_destinations, the_text_form_gives_kind_label_and_custom_name)
{
    struct row {
        const char* text;
        int16_t kind;
        const char* label;
        const char* name;  // empty: no custom name
        const char* server;
        const char* user;
        const char* password;
        const char* path;
    } rows[] = {
        {"", batch_dest_default, "", "", "", "", "", ""},
        {"movie.mov", batch_dest_default, "", "movie.mov", "", "", "", ""},
        {"/out/web/", batch_dest_folder, "/out/web/", "", "", "", "", ""},
        {"/out/web/final.mov", batch_dest_folder, "/out/web/", "final.mov", "", "", "", ""},
        {"ftp://ann:se:cret@host.example/a/b/clip.mov", batch_dest_ftp, "/a/b on host.example", "clip.mov",
         "host.example", "ann", "se:cret", "/a/b"},
        {"FTP://ann@host.example/a/", batch_dest_ftp, "/a on host.example", "", "host.example", "ann", "", "/a"},
        {"ftp://host.example", batch_dest_ftp, "/ on host.example", "", "host.example", "", "", "/"},
    };
    for (const row& r : rows) {
        batch_destination d;
        batch_ftp_record ftp = {};
        ASSERT_EQ(batch_destination_parse(r.text, &d, &ftp), 0) << r.text;
        EXPECT_EQ(d.kind, r.kind) << r.text;
        EXPECT_STREQ(d.label, r.label) << r.text;
        EXPECT_EQ(d.custom_name_flag, *r.name != 0 ? 1 : 0) << r.text;
        EXPECT_STREQ(d.custom_name, r.name) << r.text;
        if (r.kind == batch_dest_ftp) {
            EXPECT_STREQ(ftp.server, r.server) << r.text;
            EXPECT_STREQ(ftp.user, r.user) << r.text;
            EXPECT_STREQ(ftp.password, r.password) << r.text;
            EXPECT_STREQ(ftp.path, r.path) << r.text;
        }
    }
}

// Records are keyed by label: writing one again replaces it. A password never reaches the
// file.
TEST_F(batch_destinations, records_replace_by_label_and_keep_no_password)
{
    batch_destination d;
    ASSERT_EQ(batch_destination_parse("/out/one/", &d), 0);
    ASSERT_EQ(batch_destination_parse("/out/one/x.mov", &d), 0);
    ASSERT_EQ(batch_destination_parse("/out/two/", &d), 0);
    batch_folder_record folder = {};
    ASSERT_EQ(batch_destination_read_folder_by_name(&folder, "/out/one/"), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(folder.folder.name + 1), folder.folder.name[0]), "/out/one/");
    EXPECT_EQ(batch_destination_read_folder_by_index(&folder, 2), 0);
    EXPECT_EQ(batch_destination_read_folder_by_index(&folder, 3), -1);
    EXPECT_EQ(batch_destination_delete_folder("/out/one/"), 0);
    EXPECT_EQ(batch_destination_read_folder_by_name(&folder, "/out/one/"), -1);

    ASSERT_EQ(batch_destination_parse("ftp://ann:topsecret@host/a/", &d), 0);
    batch_ftp_record ftp = {};
    ASSERT_EQ(batch_destination_read_ftp_by_name(&ftp, "/a on host"), 0);
    EXPECT_STREQ(ftp.user, "ann");
    EXPECT_STREQ(ftp.password, "topsecret");  // from the password store
    prefs_close("", 164, 0);
    for (const char* name : {prefs_file_name, "Zentrel 5 VO Prefs.#res"}) {
        const std::string stored = zt::read_text(zt::home_dir() / name);
        EXPECT_EQ(stored.find("topsecret"), std::string::npos) << name;
    }
    ASSERT_EQ(prefs_init(nullptr), 0);
    EXPECT_EQ(batch_destination_read_ftp_by_index(&ftp, 1), 0);
    EXPECT_STREQ(ftp.label, "/a on host");
    EXPECT_STREQ(ftp.password, "topsecret");
    EXPECT_EQ(batch_destination_delete_ftp("/a on host"), 0);
    std::string left;
    EXPECT_EQ(support_password_read("/a on host", &left), -43);
}

// The password store: one file only its owner reads, written through a temporary file that
// replaces it; labels and passwords of any bytes come back as they went in.
TEST_F(batch_destinations, the_password_store_keeps_each_site_apart_and_private)
{
    const std::string odd_label = "/a\tb%\n on h\xc3\xbcst";
    const std::string odd_password = std::string("p\t%0A\r\n\x01 x", 11);
    ASSERT_EQ(support_password_write(odd_label.c_str(), odd_password), 0);
    ASSERT_EQ(support_password_write("/b on host", "second"), 0);
    ASSERT_EQ(support_password_write("/c on host", std::string(support_password_max + 1, 'x')), -1);
    std::string read;
    EXPECT_EQ(support_password_read(odd_label.c_str(), &read), 0);
    EXPECT_EQ(read, odd_password);
    EXPECT_EQ(support_password_read("/b on host", &read), 0);
    EXPECT_EQ(read, "second");
    EXPECT_EQ(support_password_read("/c on host", &read), -43);

    const zt::fs::path store = support_password_store_path();
    EXPECT_EQ(zt::fs::status(store).permissions() & zt::fs::perms::all, zt::fs::perms::owner_read | zt::fs::perms::owner_write);
    // Nothing of a write is left beside the store.
    for (const auto& e : zt::fs::directory_iterator(store.parent_path()))
        EXPECT_TRUE(e.path() == store || e.path().filename() == "Site Passwords.lock" ||
                    e.path().filename().string().rfind("Site Passwords", 0) != 0)
            << e.path();
    ASSERT_EQ(support_password_delete("/b on host"), 0);
    EXPECT_EQ(support_password_read("/b on host", &read), -43);
    EXPECT_EQ(support_password_read(odd_label.c_str(), &read), 0);
}

// A record written before the password store holds its password itself: it is read with it,
// and its next write moves it into the store.
TEST_F(batch_destinations, a_record_with_its_password_inside_is_read_and_moved_on_its_next_write)
{
    batch_ftp_record old = {};
    std::snprintf(old.server, sizeof old.server, "host");
    std::snprintf(old.user, sizeof old.user, "ann");
    std::snprintf(old.path, sizeof old.path, "/old");
    std::snprintf(old.label, sizeof old.label, "/old on host");
    uint8_t bytes[batch_ftp_record_size];
    batch_ftp_record_pack(old, bytes);
    std::memcpy(bytes + 160, "plainpw", 7);
    const int16_t previous = tb_res_current();
    tb_res_use(g_prefs_res_ref);
    tb_handle h = tb_new_handle(int32_t(sizeof bytes));
    std::memcpy(*h, bytes, sizeof bytes);
    const unsigned char name[] = "\x0c/old on host";
    tb_add_resource(h, tb_fourcc("FTP "), 4000, name);
    tb_write_resource(h);
    tb_res_update(g_prefs_res_ref);
    tb_res_use(previous);

    batch_ftp_record read = {};
    ASSERT_EQ(batch_destination_read_ftp_by_name(&read, "/old on host"), 0);
    EXPECT_STREQ(read.password, "plainpw");
    ASSERT_EQ(batch_destination_write_ftp(&read), 0);
    prefs_close("", 164, 0);
    EXPECT_EQ(zt::read_text(zt::home_dir() / "Zentrel 5 VO Prefs.#res").find("plainpw"), std::string::npos);
    ASSERT_EQ(prefs_init(nullptr), 0);
    ASSERT_EQ(batch_destination_read_ftp_by_name(&read, "/old on host"), 0);
    EXPECT_STREQ(read.password, "plainpw");
}

// A text that names a site without a password keeps the password the site has; one with an
// empty password clears it.
TEST_F(batch_destinations, a_text_without_a_password_keeps_the_sites_password)
{
    batch_destination d;
    batch_ftp_record ftp = {};
    ASSERT_EQ(batch_destination_parse("ftp://ann:first@host/k/", &d, &ftp), 0);
    ASSERT_EQ(batch_destination_parse("ftp://ann@host/k/clip.mov", &d, &ftp), 0);
    EXPECT_STREQ(ftp.password, "first");
    ASSERT_EQ(batch_destination_parse("ftp://ann:@host/k/", &d, &ftp), 0);
    EXPECT_STREQ(ftp.password, "");
    ASSERT_EQ(batch_destination_read_ftp_by_name(&ftp, "/k on host"), 0);
    EXPECT_STREQ(ftp.password, "");
}

// Parts longer than their record fields are refused with a message naming the part; nothing
// is recorded and no part is cut.
TEST_F(batch_destinations, parts_that_do_not_fit_their_fields_are_refused)
{
    std::vector<std::string> shown;
    w32_set_modal_hook(
        [](const w32_modal_request& r, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(r.text);
            return int32_t(IDOK);
        },
        &shown);
    const std::string host128(128, 'h'), user32(32, 'u'), path128 = "/" + std::string(127, 'p');
    const std::string name256(256, 'n'), password256(256, 'w');
    struct row {
        std::string text;
        const char* part;
    } rows[] = {
        {"ftp://" + host128 + "/a/", "server name"},
        {"ftp://" + user32 + "@host/a/", "user name"},
        {"ftp://ann:" + password256 + "@host/a/", "password"},
        {"ftp://host" + path128 + "/", "folder"},
        {"ftp://host/a/" + name256, "file name"},
        {"ftp://" + std::string(127, 'h') + std::string(126, 'p').insert(0, "/") + "/", "label"},
    };
    for (const row& r : rows) {
        shown.clear();
        batch_destination d;
        EXPECT_EQ(batch_destination_parse(r.text.c_str(), &d), err_already_reported) << r.part;
        ASSERT_EQ(shown.size(), 1u) << r.part;
        EXPECT_NE(shown[0].find(r.part), std::string::npos) << shown[0];
        batch_ftp_record ftp = {};
        EXPECT_EQ(batch_destination_read_ftp_by_index(&ftp, 1), -1) << r.part;
    }
    // At the limits everything is taken.
    batch_destination d;
    EXPECT_EQ(batch_destination_parse(("ftp://" + user32.substr(1) + ":" + password256.substr(1) + "@" +
                                       host128.substr(1) + "/a/" + name256.substr(1))
                                          .c_str(),
                                      &d),
              0);
    w32_set_modal_hook(nullptr, nullptr);
}

// A password on a command line leaves the argument in place before anything reads it, and goes
// to the store under its site's label.
TEST_F(batch_destinations, hiding_a_password_moves_it_to_the_store_and_out_of_the_text)
{
    struct row {
        const char* text;
        const char* hidden;
        const char* label;     // where the password went (none when null)
        const char* password;
    } rows[] = {
        {"ftp://ann:se:cr@et@host:2121/a/b/clip.mov", "ftp://ann@host:2121/a/b/clip.mov", "/a/b on host:2121", "se:cr@et"},
        {"FTP://ann:x@[::1]:21/", "FTP://ann@[::1]:21/", "/ on [::1]:21", "x"},
        {"ftp://ann@host/a/", "ftp://ann@host/a/", nullptr, nullptr},
        {"ftp://host", "ftp://host", nullptr, nullptr},
        {"/out/web:x@y/", "/out/web:x@y/", nullptr, nullptr},
        {"-d", "-d", nullptr, nullptr},
    };
    for (const row& r : rows) {
        std::vector<char> arg(r.text, r.text + std::strlen(r.text) + 1);
        ASSERT_EQ(batch_destination_hide_password(arg.data()), 0) << r.text;
        EXPECT_STREQ(arg.data(), r.hidden);
        // The bytes after the shortened text are zero: nothing of the password stays.
        for (size_t i = std::strlen(r.hidden); i < arg.size(); ++i)
            EXPECT_EQ(arg[i], 0) << r.text;
        if (r.label) {
            std::string password;
            EXPECT_EQ(support_password_read(r.label, &password), 0) << r.text;
            EXPECT_EQ(password, r.password);
        }
    }
}

}  // namespace TEST_FILE_NAMESPACE
