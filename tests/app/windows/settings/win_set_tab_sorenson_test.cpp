#include "win_set_tab_video_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using namespace video_tab_test;

// The Sorenson Video tab: the information group alone unless the professional edition is the
// chosen compressor; then the edition's major version decides.
TEST_F(video_tab, the_sorenson_tab_follows_the_compressors_edition)
{
    struct row {
        bool svq1, pro;
        int16_t version;
        std::vector<int16_t> groups;  // the groups shown
        bool scalability_popup;
    };
    const row rows[] = {
        {true, false, 1, {7}, false},
        {false, true, 2, {7}, false},
        {true, true, 2, {1, 2, 3, 4, 5}, false},
        {true, true, 1, {2, 3, 4}, true},
    };
    for (const row& r : rows) {
        edited().video_encode_quicktime_codec_type = r.svq1 ? tb_fourcc("SVQ1") : tb_fourcc("jpeg");
        g_pro = r.pro;
        g_version = r.version;
        build_tab(sorenson_tab);
        std::vector<int16_t> groups;
        for (int16_t item = 1; item <= 7; ++item)
            if (shown(item))
                groups.push_back(item);
        EXPECT_EQ(groups, r.groups) << r.svq1 << r.pro << r.version;
        EXPECT_EQ(wanted(2, 1), r.scalability_popup) << r.svq1 << r.pro << r.version;
    }
    // Switched off, the media key and watermark groups keep their check boxes only.
    toggle(3, 0, sorenson_tab);
    toggle(4, 0, sorenson_tab);
    EXPECT_TRUE(shown(3) && shown(4));
    EXPECT_FALSE(wanted(3, 1) || wanted(4, 1) || wanted(4, 8));
}

// A stored media key that fills its 256 bytes without a terminator is read to 255 bytes.
TEST_F(video_tab, a_media_key_without_terminator_is_read_within_its_field)
{
    edited().video_encode_quicktime_codec_type = tb_fourcc("SVQ1");
    g_pro = true;
    std::memset(edited().video_encode_quicktime_sorenson_access_key, 'k', 256);
    build_tab(sorenson_tab);
    EXPECT_EQ(field(3, 1), std::string(254, 'k'));  // the edit field holds up to 254 here
    type(3, 1, "open sesame", sorenson_tab);
    EXPECT_STREQ(edited().video_encode_quicktime_sorenson_access_key, "open sesame");
}

// A watermark file goes to the current named setting; one that cannot be referenced leaves
// the setting without a watermark file, and a cancelled dialog changes nothing.
TEST_F(video_tab, watermark_files)
{
    edited().video_encode_quicktime_codec_type = tb_fourcc("SVQ1");
    settings_copy_by_selector(2).video_encode_quicktime_codec_type = tb_fourcc("SVQ1");
    g_pro = true;
    static std::string chosen;
    win_set_sorenson_use_file_chooser([](const char*, const char*, char* path, int32_t size) {
        if (chosen == "cancel")
            return false;
        std::snprintf(path, size_t(size), "%s", chosen.c_str());
        return true;
    });
    attach(2);
    build_tab(sorenson_tab);
    chosen = (dir_ / "mark.png").string();
    zt::write_text(dir_ / "mark.png", "x");
    change(4, 1, 0, sorenson_tab);
    EXPECT_NE(current().handles[settings_h_sorenson_watermark], nullptr);
    EXPECT_EQ(settings_copy_by_selector(2).handles[settings_h_sorenson_watermark], nullptr);
    chosen = "cancel";
    change(4, 1, 0, sorenson_tab);
    EXPECT_NE(current().handles[settings_h_sorenson_watermark], nullptr);
    // Nobody is there to answer a box: the note goes to standard error.
    const bool no_user = w32_no_user();
    w32_set_no_user(true);
    chosen = "";
    testing::internal::CaptureStderr();
    change(4, 1, 0, sorenson_tab);
    const std::string note = testing::internal::GetCapturedStderr();
    w32_set_no_user(no_user);
    EXPECT_EQ(current().handles[settings_h_sorenson_watermark], nullptr);
    EXPECT_NE(note.find("The watermark file could not be used"), std::string::npos) << note;

    type(4, 6, "12", sorenson_tab);
    EXPECT_EQ(edited().video_encode_quicktime_sorenson_watermark_offset, 12);
    type(4, 6, "70000", sorenson_tab);
    EXPECT_EQ(edited().video_encode_quicktime_sorenson_watermark_offset, 12);
    EXPECT_EQ(field(4, 6), "12");
}

}  // namespace TEST_FILE_NAMESPACE
