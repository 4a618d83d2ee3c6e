// The SAMI caption page: the event table's captions on the output's timeline, the page and the
// caption file written beside the output, and what happens when they cannot be.
#include "annotations/chapter_ano.h"
#include "annotations/maml.h"
#include "annotations/text_ano.h"
#include "events/event_table.h"
#include "events/event_table_loader.h"
#include "events/events_util.h"
#include "events/eventstream_sami.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Captions at (ms, text) loaded into the global table, with a chapter between them that the
// captions page passes over.
void load_captions(const std::vector<std::pair<int32_t, std::string>>& captions)
{
    maml list;
    for (const auto& [ms, text] : captions) {
        auto* caption = new text_ano(ms, 1000, text.c_str(), "");
        caption->set_duration(1000, 1000);
        list.add(caption);
    }
    list.add(new chapter_ano(1000, 1000, "Chapter", ""));
    event_table_load_list(&g_event_table, list, false);
}

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path)
{
    return std::ifstream(path).good();
}

// The SYNC lines of a caption file: "start text" each.
std::vector<std::string> syncs(const std::string& sami)
{
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = sami.find("<SYNC Start=", at)) != std::string::npos) {
        const size_t end = sami.find(">\r\n\t<P Class=ENUSCC>", at);
        const size_t line_end = sami.find("\r\n", end + 3);
        out.push_back(sami.substr(at + 12, end - at - 12) + " " + sami.substr(end + 20, line_end - end - 20));
        at = line_end;
    }
    return out;
}

eventstream_sami_target target_in(const evt::scratch& dir)
{
    eventstream_sami_target t;
    t.title = "Clip & \"Co\".asf";
    t.page_path = dir.path("Clip.html");
    t.caption_path = dir.path("Clip.smi");
    t.width = 320;
    t.height = 240;
    t.time_scale = 600;
    return t;
}

}  // namespace

// Captions in table order at their starts from the in point: one before the in point starts
// at 0, those past the out point are left out, mark-up and empty texts are kept as they are.
TEST(sami_test, captions_start_from_the_in_point_in_milliseconds)
{
    const struct {
        int32_t in600, out600, scale;
        std::vector<std::string> expected;
    } rows[] = {
        {0, 6000, 600, {"2000 <b>bold</b> & more", "4500 ", "7000 last"}},
        {600, 6000, 600, {"1000 <b>bold</b> & more", "3500 ", "6000 last"}},
        // A caption before the in point that lasts past it starts at 0.
        {1500, 6000, 2997, {"0 <b>bold</b> & more", "2000 ", "4499 last"}},
        {0, 4200, 30000, {"2000 <b>bold</b> & more", "4500 "}},
    };
    for (const auto& r : rows) {
        evt::item_timing timing{600, r.in600, r.out600, r.scale};
        load_captions({{2000, "<b>bold</b> & more"}, {4500, ""}, {7000, "last"}});
        const std::string sami = eventstream_sami_caption_text("T", eventstream_sami_captions(r.scale));
        EXPECT_EQ(syncs(sami), r.expected) << r.in600 << " " << r.scale;
    }
}

// The page and the caption file are written beside the output, well-formed, replacing files of
// the same names; the names are escaped where they are attributes.
TEST(sami_test, writes_the_page_and_the_caption_file)
{
    evt::scratch dir;
    evt::item_timing timing{600, 0, 6000, 600};
    load_captions({{2000, "Hello"}});
    const eventstream_sami_target t = target_in(dir);
    std::ofstream(t.page_path) << "old page";
    std::ofstream(t.caption_path) << "old captions";
    eventstream_write_sami(t);
    const std::string page = read(t.page_path), sami = read(t.caption_path);
    EXPECT_EQ(syncs(sami), std::vector<std::string>{"2000 Hello"});
    EXPECT_EQ(sami.rfind("<SAMI>\r\n<HEAD>\r\n<Title>Clip &amp; &quot;Co&quot;.asf</Title>\r\n", 0), 0u) << sami;
    EXPECT_NE(page.find("<TITLE>Clip &amp; &quot;Co&quot;.asf</TITLE>"), std::string::npos) << page;
    EXPECT_NE(page.find("<PARAM name=\"SAMIFileName\" value=\"Clip.smi\">"), std::string::npos) << page;
    EXPECT_NE(page.find("<PARAM name=\"FileName\" value=\"Clip%20%26%20%22Co%22.asf\">"), std::string::npos) << page;
    EXPECT_NE(page.find("width=\"320\" height=\"240\""), std::string::npos);
    EXPECT_NE(page.find("/activex/controls/mplayer/en/nsmp2inf.cab#Version=6,4,5,715\""), std::string::npos);
    if (zt::have_program("xmllint")) {
        std::string complaints;
        EXPECT_EQ(zt::run("xmllint --html --noout '" + t.page_path + "' 2>&1", &complaints), 0);
        EXPECT_EQ(complaints, "");
    }
}

// Without a caption in the item's range nothing is written and an existing page stays.
TEST(sami_test, no_caption_in_range_writes_nothing)
{
    evt::scratch dir;
    evt::item_timing timing{600, 0, 1200, 600};
    load_captions({{3000, "late"}});
    const eventstream_sami_target t = target_in(dir);
    std::ofstream(t.page_path) << "plain page";
    eventstream_write_sami(t);
    EXPECT_EQ(read(t.page_path), "plain page");
    EXPECT_FALSE(exists(t.caption_path));
}

// A page that cannot be created is reported (9015) and the captions are still written; a file
// cut short by the disk (the file size limit) is reported (9017) and removed.
TEST(sami_test, files_that_cannot_be_written_are_reported)
{
    evt::scratch dir;
    evt::item_timing timing{600, 0, 6000, 600};
    load_captions({{2000, std::string(4000, 'x')}});
    evt::report_catcher reports;
    eventstream_sami_target t = target_in(dir);
    t.page_path = dir.path("no/such/folder/Clip.html");
    eventstream_write_sami(t);
    ASSERT_EQ(reports.caught().size(), 1u);
    EXPECT_EQ(reports.caught()[0].second, 9015);
    EXPECT_TRUE(exists(t.caption_path));

    reports.caught().clear();
    t.page_path = dir.path("Clip.html");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 2000;
    setrlimit(RLIMIT_FSIZE, &small);
    eventstream_write_sami(t);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_EQ(reports.caught().size(), 1u);
    EXPECT_EQ(reports.caught()[0], (std::pair<int16_t, int16_t>{-34, 9017}));
    EXPECT_TRUE(exists(t.page_path));
    EXPECT_FALSE(exists(t.caption_path));
}

}  // namespace TEST_FILE_NAMESPACE
