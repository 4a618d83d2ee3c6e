// The current setting: loading, saving, start-up and shut-down.
#include "settings/settings_stock.h"
#include "settings_storage_util.h"

namespace st {
namespace TEST_FILE_NAMESPACE {
namespace {

using current_test = storage_test;

void width_111(settings_record& r)
{
    r.video_encode_image_size_width = 111;
}

// A failed load leaves the previous setting current with its own values, so a later save
// writes those values into its own file, never the defaults.
TEST_F(current_test, a_failed_load_changes_nothing)
{
    put("Cat/Previous", document_of(width_111));
    put("Cat/Damaged", "<settings><not closed>");
    ASSERT_EQ(settings_load_file("Previous"), 0);
    ASSERT_EQ(g_settings_current.video_encode_image_size_width, 111);

    report_catcher reports;
    EXPECT_EQ(settings_load_named("Missing"), -43);
    EXPECT_EQ(settings_load_named("Damaged"), -1);
    EXPECT_STREQ(settings_current_name, "Previous");
    EXPECT_EQ(g_settings_current.video_encode_image_size_width, 111);

    g_settings_current.video_encode_image_size_height = 99;
    settings_mark_modified();
    settings_modified = false;
    ASSERT_EQ(settings_save_current(0, true), 0);
    settings_record back;
    set_curr_deflt(back);
    bool modified = true;
    ASSERT_EQ(settings_from_document(back, modified, read("Cat/Previous").c_str()), 0);
    EXPECT_EQ(back.video_encode_image_size_width, 111);
    EXPECT_EQ(back.video_encode_image_size_height, 99);
    EXPECT_EQ(read("Cat/Damaged"), "<settings><not closed>");
}

TEST_F(current_test, loading_the_current_setting_again_does_nothing)
{
    put("Cat/Here", document_of(width_111));
    ASSERT_EQ(settings_load_file("Here"), 0);
    g_settings_current.video_encode_image_size_width = 5;
    settings_mark_modified();
    EXPECT_EQ(settings_load_named("Here"), 0);
    EXPECT_EQ(g_settings_current.video_encode_image_size_width, 5);
    EXPECT_FALSE(settings_saved);  // nothing was saved either
}

// Saving twice without an edit writes once: the second call finds the state saved.
TEST_F(current_test, a_saved_setting_is_not_written_again)
{
    put("Cat/Once", document_of(nullptr));
    ASSERT_EQ(settings_load_file("Once"), 0);
    settings_mark_modified();
    ASSERT_EQ(settings_save_current(0, false), 0);
    EXPECT_TRUE(settings_saved);
    ASSERT_EQ(chmod((folder() + "/Cat/Once").c_str(), 0444), 0);
    EXPECT_EQ(settings_save_current(0, false), 0);
}

// Pending edits are written beside the committed values and come back marked as modified.
TEST_F(current_test, pending_edits_are_kept_beside_the_committed_values)
{
    put("Cat/Both", document_of(width_111));
    ASSERT_EQ(settings_load_file("Both"), 0);
    g_settings_current.video_encode_image_size_width = 222;
    settings_mark_modified();
    settings_flush();
    const std::string text = read("Cat/Both");
    EXPECT_NE(text.find("<settings>"), std::string::npos);
    EXPECT_NE(text.find("<settings.modified>"), std::string::npos);

    settings_model_restart();
    ASSERT_EQ(settings_load_file("Both"), 0);
    EXPECT_EQ(g_settings_current.video_encode_image_size_width, 222);
    EXPECT_TRUE(settings_modified);

    // The committed section still holds the saved values.
    xml_tag doc(kx_string(), nullptr);
    ASSERT_EQ(settings_read_named_into_doc("Both", &doc), 0);
    doc.remove_children("settings.modified");
    kx_string committed;
    doc.to_text(committed);
    settings_record back;
    set_curr_deflt(back);
    bool modified = true;
    ASSERT_EQ(settings_from_document(back, modified, committed.c_str()), 0);
    EXPECT_EQ(back.video_encode_image_size_width, 111);
}

// A modified setting whose file has no committed section is written as the committed one.
TEST_F(current_test, pending_edits_without_a_committed_section_become_committed)
{
    put("Cat/Empty", "");
    ASSERT_EQ(settings_file_create("Cat", "Empty"), 0);
    g_settings_current.video_encode_image_size_width = 77;
    fs::resize_file(folder() + "/Cat/Empty", 0);
    settings_mark_modified();
    ASSERT_EQ(settings_save_current(0, false), 0);
    const std::string text = read("Cat/Empty");
    EXPECT_NE(text.find("<settings>"), std::string::npos);
    EXPECT_EQ(text.find("settings.modified"), std::string::npos);
}

TEST_F(current_test, the_custom_setting_has_no_file)
{
    ASSERT_EQ(settings_load_from_text(document_of(width_111).c_str()), 0);
    EXPECT_STREQ(settings_current_name, settings_custom_name);
    EXPECT_EQ(settings_current_file.name[0], 0);
    EXPECT_EQ(g_settings_current.video_encode_image_size_width, 111);
    settings_mark_modified();
    EXPECT_EQ(settings_save_current(0, false), -43);
}

// A first start makes the stock settings and "Untitled"; an edit saved at exit comes back at
// the next start, still marked as modified, and an edit committed comes back committed.
TEST_F(current_test, edits_survive_a_restart)
{
    use_prefs("");
    settings_init();
    ASSERT_STREQ(settings_current_name, "Untitled");
    EXPECT_EQ(prefs_stand_in::last(), "Untitled");
    ASSERT_TRUE(fs::exists(folder() + "/Untitled"));

    ASSERT_EQ(settings_load_named("QT CD-ROM, Sorenson"), 0);
    EXPECT_EQ(g_settings_current.video_encode_data_rate_bytes_per_second, 71680);
    g_settings_current.video_encode_data_rate_bytes_per_second = 50000;
    settings_mark_modified();
    prefs_stand_in::last() = settings_current_name;
    settings_clean_up();

    settings_model_restart();
    settings_init();
    EXPECT_STREQ(settings_current_name, "QT CD-ROM, Sorenson");
    EXPECT_EQ(g_settings_current.video_encode_data_rate_bytes_per_second, 50000);
    EXPECT_TRUE(settings_modified);

    // Committing: the pending section goes, the values stay.
    settings_modified = false;
    settings_saved = false;
    ASSERT_EQ(settings_save_current(0, false), 0);
    settings_clean_up();
    settings_model_restart();
    settings_init();
    EXPECT_EQ(g_settings_current.video_encode_data_rate_bytes_per_second, 50000);
    EXPECT_FALSE(settings_modified);
    EXPECT_EQ(read("QuickTime CD-ROM & Misc./QT CD-ROM, Sorenson").find("settings.modified"), std::string::npos);
}

TEST_F(current_test, start_up_falls_back_to_untitled)
{
    const struct {
        const char* last;
        bool untitled_file;
    } cases[] = {
        {settings_custom_name, true},
        {"No such setting", true},
        {"No such setting", false},
    };
    for (const auto& c : cases) {
        put("Other", document_of(width_111));
        if (c.untitled_file)
            put("Untitled", document_of(width_111));
        else
            fs::remove(folder() + "/Untitled");
        use_prefs(c.last);
        settings_model_restart();
        report_catcher reports;
        settings_init();
        EXPECT_STREQ(settings_current_name, "Untitled") << c.last;
        EXPECT_EQ(g_settings_current.video_encode_image_size_width, c.untitled_file ? 111 : 320) << c.last;
        EXPECT_TRUE(fs::exists(folder() + "/Untitled"));
        EXPECT_FALSE(fs::exists(folder() + "/QuickTime CD-ROM & Misc.")) << "no stock in an old folder";
    }
}

// Without preferences the last-used name is not known: an existing folder is left as it is
// and "Untitled" opens; a new folder gets the stock settings.
TEST_F(current_test, without_preferences_stock_settings_are_made_only_in_a_new_folder)
{
    settings_init();
    EXPECT_TRUE(fs::exists(folder() + "/DV/DV File (PAL)"));
    put("DV/DV File (PAL)", "edited by the user");
    settings_model_restart();
    settings_init();
    EXPECT_EQ(read("DV/DV File (PAL)"), "edited by the user");
    EXPECT_STREQ(settings_current_name, "Untitled");
}

// A batch of one item, as the batch queue keeps its two setting texts.
struct batch_stand_in {
    static std::string& own()
    {
        static std::string text;
        return text;
    }
    static std::string& modified()
    {
        static std::string text;
        return text;
    }
    static int16_t get_own(int32_t, kx_string& out)
    {
        out = own().c_str();
        return 0;
    }
    static int16_t set_own(int32_t, const char* text)
    {
        own() = text;
        return 0;
    }
    static int16_t get_modified(int32_t, kx_string& out)
    {
        out = modified().c_str();
        return 0;
    }
    static int16_t set_modified(int32_t, const char* text)
    {
        modified() = text;
        return 0;
    }
};

TEST_F(current_test, a_batch_items_own_setting_and_modified_setting)
{
    EXPECT_EQ(settings_load_item_modified(0), -50);
    const settings_batch_services batch{&batch_stand_in::get_own, &batch_stand_in::set_own,
                                        &batch_stand_in::get_modified, &batch_stand_in::set_modified, nullptr};
    settings_batch_services_install(&batch);
    batch_stand_in::own() = document_of(width_111);

    ASSERT_EQ(settings_load_for_item(0, settings_custom_name), 0);
    EXPECT_STREQ(settings_current_name, settings_custom_name);
    EXPECT_EQ(settings_current_file.name[0], 0);
    EXPECT_EQ(g_settings_current.video_encode_image_size_width, 111);

    g_settings_current.video_encode_image_size_width = 444;
    settings_mark_modified();
    ASSERT_EQ(settings_save_to_item(0), 0);
    EXPECT_TRUE(settings_saved);
    EXPECT_NE(batch_stand_in::own().find("444"), std::string::npos);
    EXPECT_NE(batch_stand_in::own().find("<settings>"), std::string::npos);

    g_settings_item.video_encode_image_size_height = 55;
    g_settings_item.option_set(3, 3, 1);
    ASSERT_EQ(settings_save_item_modified(0), 0);
    g_settings_item.video_encode_image_size_height = 1;
    ASSERT_EQ(settings_load_item_modified(0), 0);
    EXPECT_EQ(g_settings_item.video_encode_image_size_height, 55);
    settings_batch_services_install(nullptr);
}

}  // namespace
}  // namespace TEST_FILE_NAMESPACE
}  // namespace st
