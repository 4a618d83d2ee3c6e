#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "settings_doc_util.h"
#include "settings_test_util.h"
#include "support/test_support.h"

namespace TEST_FILE_NAMESPACE {

namespace {

class SettingsBadInput : public ::testing::Test {
protected:
    void SetUp() override { st::reset_copies(); }
    void TearDown() override { st::reset_copies(); }
};

std::string with_section(const std::string& inner)
{
    return "<?xml version=\"1.0\"?><settings>" + inner + "</settings>";
}

TEST_F(SettingsBadInput, DocumentsThatAreNoSettingAreRefusedAndReported)
{
    const char* texts[] = {
        "<?xml version=\"1.0\"?><settings><output></settings>",
        "<?xml version=\"1.0\"?><settings><output format name=\"x\"/></settings>",
        "<?xml version=\"1.0\"?><settings",
        "",
        "<?xml version=\"1.0\"?><other/>",
        "\x01\xff garbage",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        st::report_catcher reports;
        settings_record r;
        bool modified = true;
        EXPECT_EQ(st::load(r, text, &modified), -1);
        EXPECT_TRUE(modified);  // the flag is stored only on success
        EXPECT_EQ(reports.reports().size(), 1u) << reports.all();
    }
}

// A value that is not one its field can hold leaves the field at its default and is named in
// the one report of the read; the values around it load.
TEST_F(SettingsBadInput, BadValuesKeepTheFieldAndAreReported)
{
    struct value_case {
        const char* key_path;
        const char* element;  // inside the section
    };
    const value_case cases[] = {
        {"output>format>name<", "<output><format name=\"bogus\"/></output>"},
        {"video_process>still_source>count<", "<video_process><still_source count=\"300\"/></video_process>"},
        {"video_process>gamma>amount<", "<video_process><gamma amount=\"40000\"/></video_process>"},
        {"video_process>gamma>amount<", "<video_process><gamma amount=\"12abc\"/></video_process>"},
        {"output>real>compatibility>version<", "<output><real><compatibility version=\"\"/></real></output>"},
        {"video_encode>quicktime>codec>type<", "<video_encode><quicktime><codec type=\"4294967296\"/></quicktime></video_encode>"},
        {"video_encode>keyframes>frequency<", "<video_encode><keyframes frequency=\"99999999999999\"/></video_encode>"},
        {"output>create_html>loop<", "<output><create_html loop=\"maybe\"/></output>"},
        {"output>create_html>loop<", "<output><create_html loop=\"1\"/></output>"},
        {"video_process>blur>radius<", "<video_process><blur radius=\"1.5x\"/></video_process>"},
        {"video_process>blur>radius<", "<video_process><blur radius=\"1e99\"/></video_process>"},
        {"begin_end>video>fade>from_color_rgb<", "<begin_end><video><fade from_color_rgb=\"1, 2\"/></video></begin_end>"},
        {"begin_end>video>fade>from_color_rgb<", "<begin_end><video><fade from_color_rgb=\"1, 2, 70000\"/></video></begin_end>"},
        {"video_encode>frame_rate>value<", "<video_encode><frame_rate value=\"29.9.7\"/></video_encode>"},
        {"video_encode>frame_rate>value<", "<video_encode><frame_rate value=\"fast\"/></video_encode>"},
        {"video_encode>frame_rate>value<", "<video_encode><frame_rate value=\"300000\"/></video_encode>"},
        {"output>subformat>value<", "<output><subformat value=\"Base64:AAAA\"/></output>"},
        {"output>subformat>value<", "<output><subformat value=\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\"/></output>"},
    };
    settings_record defaults;
    st::make_default(defaults);
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.element);
        st::report_catcher reports;
        settings_record r;
        ASSERT_EQ(st::load(r, with_section(std::string(c.element) + "<tracks><mpeg action=\"copy\"/></tracks>")), 0);
        EXPECT_TRUE(st::same_bytes(r, defaults, st::field(c.key_path)));
        EXPECT_EQ(r.tracks_mpeg_action, 1);  // the valid value beside it loads
        ASSERT_EQ(reports.reports().size(), 1u) << reports.all();
        EXPECT_NE(reports.all().find(c.key_path), std::string::npos) << reports.all();
    }
}

TEST_F(SettingsBadInput, GoodSpellingsLoadWithoutReport)
{
    st::report_catcher reports;
    settings_record r;
    ASSERT_EQ(st::load(r, with_section("<output><format name=\"AVI\"/><create_html loop=\"true\"/>"
                                       "<quicktime><poster_frame codec=\"4294967295\" quality=\"-1\"/></quicktime></output>"
                                       "<video_encode><frame_rate value=\"29.97\"/><keyframes type=\"3\"/></video_encode>"
                                       "<begin_end><video><fade from_color_rgb=\"65535, 32768, 0\"/></video></begin_end>")),
              0);
    EXPECT_TRUE(reports.reports().empty()) << reports.all();
    EXPECT_EQ(r.output_format, 9);
    EXPECT_EQ(r.output_create_html_loop, 1);
    EXPECT_EQ(r.output_quicktime_poster_frame_codec, 4294967295u);
    EXPECT_EQ(r.output_quicktime_poster_frame_quality, -1);
    EXPECT_EQ(r.video_encode_frame_rate_value, 299700);
    EXPECT_EQ(r.video_encode_keyframes_type, 3);
    EXPECT_EQ(r.begin_end_video_fade_from_color_rgb.green, 32768);
}

// A text longer than its field keeps what fits, is reported, and nothing past the field
// changes.
TEST_F(SettingsBadInput, LongTextsAreCutInsideTheirField)
{
    st::report_catcher reports;
    settings_record r;
    std::string suffix(40, 'x');
    ASSERT_EQ(st::load(r, with_section("<output><file_suffix value=\"" + suffix + "\"/></output>")), 0);
    EXPECT_EQ(st::text(r, "output>file_suffix>value<"), std::string(31, 'x'));
    settings_record defaults;
    st::make_default(defaults);
    EXPECT_EQ(r.output_set_server_url_override_default, defaults.output_set_server_url_override_default);
    EXPECT_EQ(reports.reports().size(), 1u);
    EXPECT_NE(reports.all().find("cut"), std::string::npos) << reports.all();

    // The access key, the last text of the record, is cut inside the record too.
    std::string key(1000, 'k');
    ASSERT_EQ(st::load(r, with_section("<video_encode><quicktime><sorenson access_key=\"" + key +
                                       "\"/></quicktime></video_encode>")),
              0);
    EXPECT_EQ(st::text(r, "video_encode>quicktime>sorenson>access_key<"), std::string(255, 'k'));
}

// Elements, attributes and texts no setting names (a later version's, say) are ignored without
// a report; the known fields around them load.
TEST_F(SettingsBadInput, UnknownPartsAreIgnoredQuietly)
{
    st::report_catcher reports;
    settings_record r;
    ASSERT_EQ(st::load(r, with_section("<output colour=\"red\"><format name=\"avi\" later=\"1\"/>"
                                       "<future_feature><deep a=\"1\"/></future_feature>stray text</output>"
                                       "<video_process><quicktime_effects><effect_5 data_size=\"0\"/></quicktime_effects>"
                                       "</video_process>")),
              0);
    EXPECT_EQ(r.output_format, 9);
    EXPECT_TRUE(reports.reports().empty()) << reports.all();
}

// The deepest nesting the XML reader accepts, all of it unknown: read safely and quietly.
TEST_F(SettingsBadInput, DeepUnknownNestingIsReadSafely)
{
    std::string open, close;
    for (int i = 0; i < 990; ++i) {
        open += "<deep>";
        close = "</deep>" + close;
    }
    st::report_catcher reports;
    settings_record r;
    ASSERT_EQ(st::load(r, with_section("<output>" + open + close + "<format name=\"avi\"/></output>")), 0);
    EXPECT_EQ(r.output_format, 9);
    EXPECT_TRUE(reports.reports().empty()) << reports.all();
}

// A damaged document with many faults: every valid value loads, one report names the
// faults (the first dozen spelt out, the rest counted).
TEST_F(SettingsBadInput, DamagedFixtureLoadsWhatIsValid)
{
    std::string text = zt::read_text(zt::fixture("settings/damaged.xml"));
    st::report_catcher reports;
    settings_record r;
    ASSERT_EQ(st::load(r, text), 0);
    EXPECT_EQ(r.output_format, 10);
    EXPECT_EQ(st::text(r, "metadata>title>value<"), "Kept");
    EXPECT_EQ(r.video_encode_keyframes_frequency, 30);
    EXPECT_TRUE(r.option_is_on(11, 1));
    ASSERT_EQ(reports.reports().size(), 1u);
    EXPECT_NE(reports.all().find("more"), std::string::npos) << reports.all();
}

}  // namespace

// Elements that lead to no setting cost nothing however deep and long their names: the read
// walk does not enter them. A group element below a deep unknown branch is still read.
TEST_F(SettingsBadInput, DeepUnknownBranchesReadInBoundedMemory)
{
    const std::string long_name(8000, 'n');
    for (const char* above : {"", "<video_encode>"}) {
        SCOPED_TRACE(above);
        std::string doc = std::string("<?xml version=\"1.0\"?><settings>") + above;
        const int depth = 990;
        for (int i = 0; i < depth; ++i)
            doc += "<" + long_name + ">";
        for (int i = 0; i < depth; ++i)
            doc += "</" + long_name + ">";
        doc += *above ? "<keyframes active=\"False\"/></video_encode>" : "";
        doc += "<video_process><crop active=\"False\"/></video_process></settings>";
        settings_record r;
        ASSERT_EQ(st::load(r, doc), 0);
        EXPECT_FALSE(r.option_is_on(3, 2));
        if (*above) {
            EXPECT_FALSE(r.option_is_on(5, 17));
        }
        EXPECT_LT(zt::peak_memory_bytes(), zt::memory_bound(static_cast<int64_t>(doc.size())));
    }
}

}  // namespace TEST_FILE_NAMESPACE
