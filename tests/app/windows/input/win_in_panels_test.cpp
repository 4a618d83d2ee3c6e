// The input window's panels without a window: the destination panel's text for each kind of
// destination, and the changes panel's reading of an item's own setting, which leaves the live
// item copy (the one the settings window edits) as it was.
#include "app/windows/input/win_in_panels.h"
#include "base/kx_string.h"
#include "base/text_res.h"
#include "batch/batch_fixture.h"
#include "settings/settings_defaults.h"
#include "settings/settings_document.h"
#include "settings/settings_record.h"
#include "xml/xml_tag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

class win_in_panels : public bt::batch_test {
protected:
    void SetUp() override
    {
        bt::batch_test::SetUp();
        app_res_open();
        const zt::fs::path movie = mf::make_movie(dir, "m.mov", "-c:v mjpeg -q:v 5", "testsrc=size=160x120:rate=10", "1");
        ASSERT_EQ(batch_new_file(bt::file_spec(file)), 0);
        add(movie);
        add(movie);
    }

    void set_destination(int16_t index, int16_t kind, const char* label)
    {
        batch_entry entry;
        ASSERT_EQ(batch_get_item(index, &entry), 0);
        entry.destination = batch_destination{};
        entry.destination.kind = kind;
        std::strncpy(entry.destination.label, label, sizeof entry.destination.label - 1);
        ASSERT_EQ(batch_set_item(index, entry), 0);
    }
};

}  // namespace

TEST_F(win_in_panels, the_destination_panel_names_the_folder_or_the_default)
{
    const std::string default_folder = text_res_get(6028);
    ASSERT_FALSE(default_folder.empty());
    struct row {
        int16_t kind;
        const char* label;
        std::string shown;
    };
    const row rows[] = {
        {batch_dest_default, "", default_folder},
        {batch_dest_default, "/left/over/", default_folder},
        {batch_dest_folder, "/srv/out put/", "/srv/out put/"},
        {batch_dest_ftp, "Upload site", "Upload site"},
        {batch_dest_folder, "", default_folder},
    };
    for (const row& r : rows) {
        set_destination(1, r.kind, r.label);
        EXPECT_EQ(win_in_destination_text(1), r.shown) << r.kind << " " << r.label;
    }
    EXPECT_EQ(win_in_destination_text(-1), "");
    EXPECT_EQ(win_in_destination_text(2), "");
}

TEST_F(win_in_panels, the_changes_panel_reads_the_items_own_setting_into_a_copy_of_its_own)
{
    settings_record own;
    set_curr_deflt(own);
    own.video_encode_image_size_width = 321;
    xml_tag document(kx_string(), nullptr);
    kx_string text;
    ASSERT_EQ(settings_to_document(own, &document, false, text), 0);
    ASSERT_EQ(batch_set_item_modified_setting(0, text.c_str()), 0);

    // The live item copy holds what the settings window would be editing.
    set_curr_deflt(g_settings_item);
    g_settings_item.video_encode_image_size_width = 777;

    settings_record read;
    read.video_encode_image_size_width = 5;
    ASSERT_EQ(win_in_load_item_changes(0, read), 0);
    EXPECT_EQ(read.video_encode_image_size_width, 321);
    EXPECT_EQ(g_settings_item.video_encode_image_size_width, 777);

    // An item without its own setting shows the defaults.
    settings_record defaults;
    set_curr_deflt(defaults);
    ASSERT_EQ(win_in_load_item_changes(1, read), 0);
    EXPECT_EQ(read.video_encode_image_size_width, defaults.video_encode_image_size_width);
    set_curr_deflt(g_settings_item);
}

}  // namespace TEST_FILE_NAMESPACE
