/*
 * Runs the steps that follow an encoded ASF file against a faked job: the top bitrate, the
 * redirector and HTML page, and the conversion of the target rates. The code under test reaches
 * its settings and paths through one global environment of callbacks, which install points at a
 * fake_setting. Each test therefore installs its own before calling anything, and reads the
 * results from a temporary directory or from the fake's maps.
 */
#include "output/asf_real/asf.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace TEST_FILE_NAMESPACE {

namespace {

// An environment whose options and texts the test sets.
struct fake_setting {
    std::map<std::pair<int, int>, bool> options;
    std::map<std::string, std::string> texts;
    std::map<int, uint32_t> rates;
};

// The callbacks hold s by reference, so it must outlive every call made through the environment.
// The paths and the prefix are captured by value.
void install(fake_setting& s, const zt::fs::path& work, const std::string& prefix)
{
    asf_env& env = asf_environment();
    env = asf_env{};
    // Indexing the map makes an option that was never set read as false.
    env.option_on = [&s](int16_t group, int16_t item) { return s.options[{group, item}]; };
    env.slot_bitrate = [&s](int16_t slot) { return s.rates[slot]; };
    env.setting_text = [&s](const char* key) { return s.texts[key]; };
    env.set_setting_text = [&s](const char* key, const std::string& v) { s.texts[key] = v; };
    env.server_prefix = [prefix] { return prefix; };
    env.work_out_path = [work] { return work.string(); };
    env.final_out_path = [work] { return work.string(); };
    env.output_has_video = [] { return true; };
    env.current_format_is_asf = [] { return true; };
}

}  // namespace

TEST(asf_finish_test, top_rate_in_bytes_per_second)
{
    fake_setting s;
    zt::temp_dir dir;
    install(s, dir / "m.asf", "");
    EXPECT_EQ(asf_max_stream_bitrate(), 0);
    s.options[{5, 33}] = s.options[{5, 35}] = true;
    s.rates[0] = 28;
    s.rates[2] = 56;
    s.rates[1] = 300;  // not enabled
    // Slots 0 and 2 are on through items 33 and 35. The highest enabled rate counts, not the sum:
    // 56 x 1024 / 8 = 7168. Slot 1 would win with 300 if its option were ignored.
    EXPECT_EQ(asf_max_stream_bitrate(), 7168);
}

// Names, prefixes and labels with markup characters stay well-formed and links stay links.
TEST(asf_finish_test, reference_files_escape_what_they_quote)
{
    if (!zt::have_program("xmllint"))
        GTEST_SKIP() << "xmllint is needed";
    fake_setting s;
    zt::temp_dir dir;
    install(s, dir / "Tom & Jerry's \xC3\xA9t\xC3\xA9.asf", "mms://media.example.org/a&b/");
    s.options[{1, 18}] = s.options[{1, 14}] = true;
    s.texts["output>create_html>label_text<"] = "<b>Watch</b> & listen";
    ASSERT_EQ(asf_server(), 0);
    const zt::fs::path asx = dir / "Tom & Jerry's \xC3\xA9t\xC3\xA9.wvx";
    const std::string text = zt::read_text(asx);
    // The server prefix is only escaped for markup, so its & becomes &amp;. The file name is
    // percent-encoded byte by byte, so the two UTF-8 bytes of the accented letter become %C3%A9.
    EXPECT_NE(text.find("href=\"mms://media.example.org/a&amp;b/Tom%20%26%20Jerry%27s%20%C3%A9t%C3%A9.asf\""),
              std::string::npos)
        << text;
    // The real name holds an apostrophe, which would end the quoted argument in the shell command
    // below.
    zt::fs::copy_file(asx, dir / "plain.wvx");
    EXPECT_EQ(zt::run("xmllint --noout '" + (dir / "plain.wvx").string() + "'"), 0);

    ASSERT_EQ(asf_write_html_page(), 0);
    const std::string page = zt::read_text(dir / "Tom & Jerry's \xC3\xA9t\xC3\xA9.html");
    // The label is shown as text, so its own tags are escaped instead of taking effect.
    EXPECT_EQ(page, "<HTML>\r<A HREF=\"Tom%20%26%20Jerry%27s%20%C3%A9t%C3%A9.wvx\">&lt;b&gt;Watch&lt;/b&gt; &amp; "
                    "listen</A>\r</HTML>\r");
}

TEST(asf_finish_test, no_redirector_without_a_server_and_a_stock_label)
{
    fake_setting s;
    zt::temp_dir dir;
    install(s, dir / "clip.asf", "");
    s.options[{1, 18}] = s.options[{1, 14}] = true;
    EXPECT_EQ(asf_server(), 0);
    EXPECT_FALSE(zt::fs::exists(dir / "clip.wvx"));
    ASSERT_EQ(asf_write_html_page(), 0);
    // The page links to the redirector name even though no such file was written.
    EXPECT_NE(zt::read_text(dir / "clip.html").find("HREF=\"clip.wvx\""), std::string::npos);
    // The empty label was filled in the job's setting from the stock text.
    EXPECT_EQ(s.texts.count("output>create_html>label_text<"), 1u);
}

// Every enabled target rate must reach the file: one whose intermediate does not open fails
// the step, whichever slot it is.
TEST(asf_finish_test, a_target_rate_that_does_not_open_fails_the_job)
{
    fake_setting s;
    zt::temp_dir dir;
    install(s, dir / "clip.asf", "");
    s.options[{5, 33}] = s.options[{5, 34}] = true;
    // These overrides must come after install, which replaces the whole environment.
    asf_environment().source_open = [] { return true; };
    asf_environment().slot_path = [&dir](int16_t slot) { return (dir / ("missing" + std::to_string(slot) + ".avi")).string(); };
    std::string made;
    asf_environment().unique_out_path = [&made, &dir](std::string* path) {
        made = *path = (dir / "clip.asf").string();
        return int16_t(0);
    };
    EXPECT_NE(asf_pobrik_converter(), 0);
    // The path callback fills made, so an empty string proves that the step failed before it asked
    // for an output file.
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(asf_preflight(), -999);  // the source has no sound
}

}  // namespace TEST_FILE_NAMESPACE
