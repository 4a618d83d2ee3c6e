#include "app/batch_destinations.h"

#include "app/app_prefs.h"
#include "base/text_res.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class batch_destinations : public testing::Test {
protected:
    void SetUp() override
    {
        app_res_open();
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
    EXPECT_STREQ(ftp.password, "");
    prefs_close("", 164, 0);
    const std::string stored = zt::read_text(zt::home_dir() / (std::string(prefs_file_name) + ".#res"));
    EXPECT_EQ(stored.find("topsecret"), std::string::npos);
    ASSERT_EQ(prefs_init(nullptr), 0);
    EXPECT_EQ(batch_destination_read_ftp_by_index(&ftp, 1), 0);
    EXPECT_STREQ(ftp.label, "/a on host");
}
