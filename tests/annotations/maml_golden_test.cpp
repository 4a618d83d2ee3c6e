/*
 * Compares the written form of a broad list of annotations with a stored document. fill builds the
 * list, maml_doc::write turns it into text, and the tests look at it from three sides: against the
 * golden file, by reading that file and writing it again, and with an outside XML parser. A change
 * to what fill adds calls for a new golden file, and the counts 29 and 14 follow from fill as
 * well.
 */
#include "maml_doc.h"

#include "annotations/chapter_ano.h"
#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_oval.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "annotations/in_point_ano.h"
#include "annotations/keyframe_ano.h"
#include "annotations/marker_ano.h"
#include "annotations/metadata_ano.h"
#include "annotations/open_url_ano.h"
#include "annotations/out_point_ano.h"
#include "annotations/pause_ano.h"
#include "annotations/play_ano.h"
#include "annotations/poster_frame_ano.h"
#include "annotations/replace_movie_ano.h"
#include "annotations/text_ano.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

const char* const golden_name = "annotations/event_stream_all_kinds.xml";

// The four sides differ for every seed, so a swapped pair would show. Seed -40 gives a rectangle
// with left -40, top -39, right 60 and bottom 10, and a polygon through -40,40, -30,60 and -20,80.
hotspot_ano::hotspot_shape* make_shape(int kind, int16_t seed)
{
    if (kind == 2) {
        auto* p = new hotspot_ano::hotspot_poly;
        for (int16_t i = 0; i < 3; ++i) {
            p->xs.push_back(static_cast<int16_t>(seed + 10 * i));
            p->ys.push_back(static_cast<int16_t>(-seed + 20 * i));
        }
        return p;
    }
    hotspot_ano::hotspot_rect* r = kind == 1 ? new hotspot_ano::hotspot_oval : new hotspot_ano::hotspot_rect;
    r->left = seed;
    r->top = static_cast<int16_t>(seed + 1);
    r->right = static_cast<int16_t>(seed + 100);
    r->bottom = static_cast<int16_t>(seed + 50);
    return r;
}

// One annotation of every kind the markup carries, and a hotspot for every combination of
// start shape and end shape (none included), one of them nesting another hotspot.
void fill(maml& list)
{
    list.add(new marker_ano(-5, 1000, "before the start"));
    // Text beyond ASCII, as UTF-8 in two and three byte sequences.
    list.add(new chapter_ano(1000, 1000, "Caf\xc3\xa9 \xe2\x80\x94 \xe5\xba\x8f\xe7\xab\xa0", "Intro"));
    list.add(new go_to_time_ano(2000, 1000, 90000, 1000, "jump"));
    list.add(new in_point_ano);
    auto* out = new out_point_ano;
    out->set_time(600000, 1000);
    list.add(out);
    list.add(new keyframe_ano(3000, 1000, "key"));
    list.add(new pause_ano(4000, 1000, ""));
    list.add(new play_ano(5000, 1000, "go"));
    list.add(new poster_frame_ano(6000, 1000, "poster"));
    auto* url = new open_url_ano(7000, 1000, "http://example.com/a?b=1&c=\"<2>\"", "_blank", "link");
    url->set_duration(2500, 1000);
    list.add(url);
    list.add(new replace_movie_ano(8000, 1000, "next.mov", "swap"));
    auto* caption = new text_ano(9000, 1000, "First line\r\nSecond\tline", "");
    caption->set_duration(3000, 1000);
    list.add(caption);
    list.add(new text_ano(9500, 1000, "a < b & c > d", "plain"));
    list.add(new metadata_ano(0, 1000, "title", "The Film", "meta", 0, 1000));
    list.add(new metadata_ano(0, 1000, "Software", "", "", 1, 600));
    // 900/600 is one second and 300/600; scale 600 is written with its fraction, while scale 1000
    // is written with decimals.
    list.add(new marker_ano(900, 600, "fraction form"));

    int n = 0;
    for (int start = 0; start < 3; ++start) {
        // End shape -1 stands for none, so n runs from 0 to 11 through three start shapes times
        // four ends.
        for (int end = -1; end < 3; ++end, ++n) {
            maml actions;
            actions.add(new open_url_ano(10000 + 1000 * n, 1000, ("http://example.com/" + std::to_string(n)).c_str(), "", ""));
            actions.add(new go_to_time_ano(10000 + 1000 * n, 1000, 500, 1000, ""));
            // n is 5 for an oval start and a rectangle end; the nested hotspot begins at 15000,
            // the time of the outer one.
            if (n == 5) {
                maml inner_actions;
                inner_actions.add(new play_ano(15000, 1000, ""));
                inner_actions.add(new replace_movie_ano(15000, 1000, "inner.mov", ""));
                actions.add(new hotspot_ano(15000, 1000, 16000, 1000, 2, inner_actions, make_shape(1, 7),
                                            make_shape(2, 8), "inner"));
            }
            // Runs from -40 to 70, so negative coordinates are covered; the layers run from -6 to
            // 5.
            int16_t seed = static_cast<int16_t>(10 * n - 40);
            auto* h = new hotspot_ano(10000 + 1000 * n, 1000, 11000 + 1000 * n, 1000, static_cast<int16_t>(n - 6),
                                      actions, make_shape(start, seed), end < 0 ? nullptr : make_shape(end, seed),
                                      (n % 2 ? std::string() : "area " + std::to_string(n)).c_str());
            list.add(h);
        }
    }
    auto* empty_polygon = new hotspot_ano(30000, 1000, 31000, 1000, 0, maml(), new hotspot_ano::hotspot_poly,
                                          new hotspot_ano::hotspot_poly, "empty polygon");
    list.add(empty_polygon);
}

TEST(maml_golden, every_kind_and_shape_combination_matches_the_golden_document)
{
    maml list;
    fill(list);
    std::string written = maml_doc::write(list);
    // With the variable set the golden file is replaced first, so the comparison below then holds
    // as long as the file reads back what was written.
    if (std::getenv("ZENTREL_UPDATE_GOLDEN"))
        zt::write_text(zt::fixture(golden_name), written);
    std::string golden = zt::read_text(zt::fixture(golden_name));
    EXPECT_EQ(written, golden);
}

TEST(maml_golden, golden_document_reads_and_writes_back_byte_identical)
{
    std::string golden = zt::read_text(zt::fixture(golden_name));
    maml list;
    maml_doc::read(golden, list);
    // 16 single annotations, 12 hotspots from the loops and the one with empty polygons; nested
    // ones do not count here.
    EXPECT_EQ(list.size(), 29u);
    EXPECT_EQ(maml_doc::write(list), golden);
}

TEST(maml_golden, written_markup_is_well_formed_xml)
{
    if (!zt::have_program("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    maml list;
    fill(list);
    zt::temp_dir dir;
    zt::write_text(dir / "stream.xml", maml_doc::write(list));
    std::string output;
    EXPECT_EQ(zt::run("xmllint --noout '" + (dir / "stream.xml").string() + "' 2>&1", &output), 0) << output;
    std::string count;
    zt::run("xmllint --xpath 'count(//hotspot)' '" + (dir / "stream.xml").string() + "'", &count);
    // The 13 hotspots of the list and the nested one, found at any depth. Trailing line breaks are
    // cut off first, and empty output gives an empty string.
    EXPECT_EQ(count.substr(0, count.find_last_not_of("\n") + 1), "14");
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
