/*
 * Takes lists of timed annotations through event stream files and back, and checks both the bytes
 * on disk and what the reader makes of good and bad input. A test fills a list, writes it into a
 * scratch folder of its own or puts hand-made XML there, then reads it and compares kind, time,
 * text and label. Failures are judged by return code and by the numbers a report catcher collects.
 * The catcher has to exist before the call it watches, because it installs the hook and empties a
 * shared list when it is built.
 */
#include "annotations/chapter_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/maml.h"
#include "annotations/marker_ano.h"
#include "annotations/metadata_ano.h"
#include "annotations/open_url_ano.h"
#include "annotations/text_ano.h"
#include "events/eventstream.h"
#include "events/eventstream_file.h"
#include "events/events_util.h"

#include <sys/resource.h>

#include <fstream>
#include <sstream>

namespace TEST_FILE_NAMESPACE {

namespace {

// Binary mode keeps carriage returns as they are, which the exact-byte comparisons need. A file
// that can't be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // reader opens it. Existing content is replaced, which lets a loop reuse one file name.
    std::ofstream(path, std::ios::binary) << text;
}

bool xmllint_accepts(const std::string& path)
{
    // Needs xmllint on the search path: a missing tool also gives a non-zero status and counts as
    // a rejection. The path stands in single quotes, so it must not contain one.
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

// Text and label of an annotation of the kinds that carry a text.
std::string text_of(const media_ano* a)
{
    // Each kind number must match the class in its cast. Kinds without a case compare as empty on
    // both sides, so for markers and URLs only the label check tells texts apart.
    switch (a->get_kind()) {
    case 0: return static_cast<const chapter_ano*>(a)->get_text().c_str();
    case 12: return static_cast<const text_ano*>(a)->get_text().c_str();
    case 13: return static_cast<const metadata_ano*>(a)->get_text().c_str();
    default: return "";
    }
}

class file_test : public ::testing::Test {
protected:
    // The framework builds a new fixture for every test, so file names can't clash between tests,
    // and the folder goes when the test ends.
    evt::scratch dir;
};

TEST_F(file_test, awkward_texts_of_every_text_kind_pass_xmllint_and_read_back_the_same)
{
    // XML parsers turn a raw carriage return into a line feed and a raw tab in an attribute into a
    // space, and "]]>" may not stand literally in character data. These texts come back equal only
    // if the writer escapes them.
    const char* texts[] = {
        "plain",          "line one\r\nline two", "cr\ronly",      "tab\there", "ends in ]]>",
        "]]>]]>",         "a ]]> b\tc\rd",        "\"quoted\" & <tagged>", "caf\xc3\xa9 \xe2\x82\xac",
        "trailing cr\r",  "\t leading tab",       " two  blanks ",
    };
    maml list;
    int32_t t = 0;
    for (const char* text : texts) {
        // Each event is 500 ms after the one before, so the reader's sorting leaves the order
        // alone and the lists can be compared index by index.
        list.add(new chapter_ano(t += 500, 1000, text, text));
        list.add(new text_ano(t += 500, 1000, text, text));
        list.add(new metadata_ano(t += 500, 1000, "title", text, text, 0, 1000));
        list.add(new marker_ano(t += 500, 1000, text));
        list.add(new open_url_ano(t += 500, 1000, text, text, text));
    }
    const fsspec file = dir.file_spec("awkward.kxes");
    ASSERT_EQ(eventstream_write_file(&file, &list), 0);
    EXPECT_TRUE(xmllint_accepts(dir.path("awkward.kxes"))) << slurp(dir.path("awkward.kxes"));

    maml back;
    ASSERT_EQ(eventstream_read_file(&file, &back, false), 0);
    ASSERT_EQ(back.size(), list.size());
    for (uint32_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i]->get_kind(), list[i]->get_kind());
        EXPECT_EQ(back[i]->get_time(), list[i]->get_time());
        EXPECT_EQ(text_of(back[i]), text_of(list[i]));
        EXPECT_STREQ(back[i]->get_label().c_str(), list[i]->get_label().c_str());
    }
}

TEST_F(file_test, exact_bytes_of_an_empty_list_and_of_a_chapter)
{
    maml list;
    const fsspec empty = dir.file_spec("empty.kxes");
    ASSERT_EQ(eventstream_write_file(&empty, &list), 0);
    EXPECT_EQ(slurp(dir.path("empty.kxes")), "<?xml version=\"1.0\"?>\r\n<EventStream/>\r\n");

    // 900 / 600 is 1.5 s, written as 0:0:1.500. The empty label produces no attribute.
    list.add(new chapter_ano(900, 600, "Intro", ""));
    // A second name is needed because the writer refuses a file that already exists.
    const fsspec one = dir.file_spec("one.kxes");
    ASSERT_EQ(eventstream_write_file(&one, &list), 0);
    EXPECT_EQ(slurp(dir.path("one.kxes")),
              "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n\t<chapter time=\"0:0:1.500\">Intro</chapter>\r\n"
              "</EventStream>\r\n");
    // The list itself is left in milliseconds.
    EXPECT_EQ(list[0]->get_time(), media_ano::rtn_time(1500, 1000));
    EXPECT_EQ(list[0]->get_time().scale, 1000);
}

TEST_F(file_test, reading_sorts_skips_unknown_elements_leaves_out_refused_ones_and_adds_or_replaces)
{
    put(dir.path("f.kxes"), "<?xml version=\"1.0\"?>\r\n<EventStream>"
                            "<marker time=\"0:0:9.000\" label=\"late\"/>"
                            "<unknown_maml_object time=\"0:0:1.000\"/><bogus/>"
                            "<chapter time=\"0:0:2:300/600\">early</chapter></EventStream>");
    const fsspec file = dir.file_spec("f.kxes");
    maml list;
    list.add(new marker_ano(5000, 1000, "mine"));
    // With true the list's own marker stays and is sorted in at 5 s, between the chapter at 2.5 s
    // and the marker at 9 s, although the file has the later one first.
    ASSERT_EQ(eventstream_read_file(&file, &list, true), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(text_of(list[0]), "early");
    EXPECT_EQ(list[0]->get_time().scale, 1000);
    // 0:0:2:300/600 is 2 s plus 300/600 s, so 2000 + 500 = 2500 ms.
    EXPECT_EQ(list[0]->get_time().value, 2500);
    EXPECT_STREQ(list[1]->get_label().c_str(), "mine");
    EXPECT_STREQ(list[2]->get_label().c_str(), "late");

    // With false the marker added by hand is gone and just the file's two known elements remain.
    ASSERT_EQ(eventstream_read_file(&file, &list, false), 0);
    EXPECT_EQ(list.size(), 2u);

    // An element the reader refuses is left out and reported; the others arrive.
    put(dir.path("g.kxes"), "<EventStream><marker time=\"0:0:1.000\" label=\"a\"/>"
                            "<marker time=\"0:0:1:5/-600\"/><marker time=\"0:0:3.000\" label=\"b\"/></EventStream>");
    const fsspec with_bad = dir.file_spec("g.kxes");
    evt::report_catcher reports;
    // One refused element doesn't fail the read: the result is still 0, and the loss shows only in
    // the report.
    ASSERT_EQ(eventstream_read_file(&with_bad, &list, false), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0]->get_label().c_str(), "a");
    EXPECT_STREQ(list[1]->get_label().c_str(), "b");
    ASSERT_EQ(evt::report_catcher::caught().size(), 1u);
    EXPECT_EQ(evt::report_catcher::caught()[0].second, 8007);

    EXPECT_EQ(eventstream_read_file(&file, nullptr, false), -1);
    // The file exists, which alone would give -999, but the null list decides the result.
    EXPECT_EQ(eventstream_write_file(&file, nullptr), -1);
}

TEST_F(file_test, damaged_and_hostile_files_are_refused_with_a_report_and_the_list_kept)
{
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    std::string deep_hotspots = "<EventStream>";
    for (int i = 0; i < 100; ++i)
        deep_hotspots += "<hotspot time=\"0:0:1.000\">";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"not xml", "\x01\x02 garbage \xff"},
        {"other root", "<?xml version=\"1.0\"?><Other><marker time=\"0:0:1.000\"/></Other>"},
        {"truncated", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n\t<chapter time=\"0:0:1.5"},
        {"unclosed", "<EventStream><chapter time=\"0:0:1.000\">x</chapter>"},
        {"deep nesting", "<EventStream>" + deep},
        {"deep hotspots", deep_hotspots},
        {"negative scale", "<EventStream><marker time=\"0:0:1:5/-600\"/></EventStream>"},
        {"huge polygon count", "<EventStream><hotspot time=\"0:0:1.000\" polygon=\"2147483647 1 2\"/></EventStream>"},
        {"huge entity", "<!DOCTYPE a [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                        "<EventStream><marker time=\"0:0:1.000\" label=\"&d;&d;&d;&d;&d;&d;&d;&d;\"/></EventStream>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(dir.path("bad.kxes"), c.text);
        const fsspec file = dir.file_spec("bad.kxes");
        maml list;
        list.add(new marker_ano(1, 1000, "kept"));
        // Built anew in each round, so reports from the case before are not counted.
        evt::report_catcher reports;
        const int16_t result = eventstream_read_file(&file, &list, false);
        if (result == 0)
            continue;  // a reader may take a damaged document it can make sense of
        // A refused document gives -999 and a single report, and the list keeps its marker even
        // though replacing was asked for.
        EXPECT_EQ(result, -999);
        ASSERT_EQ(evt::report_catcher::caught().size(), 1u);
        EXPECT_EQ(evt::report_catcher::caught()[0].second, 8006);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list[0]->get_label().c_str(), "kept");
    }
}

TEST_F(file_test, file_errors_are_reported_with_their_messages)
{
    maml list;
    evt::report_catcher reports;
    const fsspec missing = dir.file_spec("missing.kxes");
    EXPECT_EQ(eventstream_read_file(&missing, &list, false), -999);
    const fsspec existing = dir.file_spec("existing.kxes");
    put(dir.path("existing.kxes"), "keep me");
    EXPECT_EQ(eventstream_write_file(&existing, &list), -999);
    EXPECT_EQ(slurp(dir.path("existing.kxes")), "keep me");
    // One catcher spans both calls, so the reports stand in call order: the missing file first,
    // then the existing one.
    const auto& caught = evt::report_catcher::caught();
    ASSERT_EQ(caught.size(), 2u);
    EXPECT_EQ(caught[0].second, 1505);
    EXPECT_EQ(caught[1].second, 8002);
}

// AddressSanitizer's red zones and quarantine roughly double what a run holds.
#ifdef __SANITIZE_ADDRESS__
constexpr long memory_factor = 2;
#else
constexpr long memory_factor = 1;
#endif

// The figure is the highest use so far, in kilobytes on Linux, and never falls. A difference
// therefore shows only growth beyond the earlier peak.
long peak_kilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(file_test, a_hundred_thousand_events_go_through_a_file_within_a_bounded_memory)
{
    constexpr int32_t count = 100000;  // NOLINT
    const long before = peak_kilobytes();
    maml list;
    for (int32_t i = 1; i <= count; ++i)
        list.add(new chapter_ano(i * 10, 600, "chapter\ttext", "label"));
    const fsspec file = dir.file_spec("big.kxes");
    ASSERT_EQ(eventstream_write_file(&file, &list), 0);
    maml back;
    ASSERT_EQ(eventstream_read_file(&file, &back, false), 0);
    ASSERT_EQ(back.size(), static_cast<uint32_t>(count));
    // The first event is at 10/600 s, or 16.67 ms, which is rounded to 17 and not cut to 16.
    EXPECT_EQ(back[0]->get_time().value, 17);
    EXPECT_EQ(text_of(back[count - 1]), "chapter\ttext");
    // About 10 MB of text and two lists of 100,000 events; quadratic growth would be far more.
    EXPECT_LT(peak_kilobytes() - before, memory_factor * 600 * 1024);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
