/*
 * Pins down how annotations become markup and come back. Small lists are written through
 * maml_doc::write and compared as text, or hand-made documents are read through maml_doc::read and
 * the resulting objects examined; some tests drive a single annotation's parser on a bare tag
 * instead. Reading is held to be lenient about foreign elements and odd shape numbers but strict
 * about times, broken XML and nesting depth, where it throws and keeps what it could read of a
 * document that parsed. The last test adds a bound on memory for a very large polygon.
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
#include "annotations/local_insert_ano.h"
#include "annotations/marker_ano.h"
#include "annotations/metadata_ano.h"
#include "annotations/open_url_ano.h"
#include "annotations/out_point_ano.h"
#include "annotations/pause_ano.h"
#include "annotations/play_ano.h"
#include "annotations/poster_frame_ano.h"
#include "annotations/replace_movie_ano.h"
#include "annotations/text_ano.h"
#include "base/xml_exception.h"
#include "support/test_support.h"
#include "xml/xom_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using rect = hotspot_ano::hotspot_rect;
using oval = hotspot_ano::hotspot_oval;
using poly = hotspot_ano::hotspot_poly;

// The one annotation element of a list holding `a`, as its line of the written document.
std::string element_of(media_ano* a)
{
    // The list takes `a` over, so the caller passes a new object and does not delete it.
    maml list;
    list.add(a);
    std::string doc = maml_doc::write(list);
    // The elements directly under EventStream are indented by one tab, so the first tab followed
    // by an opening bracket belongs to the annotation itself and not to anything nested in it. The
    // cut runs from behind that tab to the line break before the closing EventStream tag.
    size_t start = doc.find("\t<");
    size_t end = doc.find("\r\n</EventStream>");
    return doc.substr(start + 1, end - start - 1);
}

hotspot_ano* read_one_hotspot(maml& list, const std::string& attributes, const std::string& inner = "")
{
    // The time is fixed at one second, and `attributes` and `inner` go in as raw markup, so they
    // must be escaped already. The list owns the hotspot returned; it is the last element, which
    // is the one just read when the list was empty before.
    std::string doc = "<?xml version=\"1.0\"?>\r\n<EventStream><hotspot time=\"0:0:1.000\" " + attributes + ">" +
                      inner + "</hotspot></EventStream>";
    maml_doc::read(doc, list);
    return dynamic_cast<hotspot_ano*>(list[list.size() - 1]);
}

template <class S>
S* shape_of(hotspot_ano::hotspot_shape* s)
{
    return dynamic_cast<S*>(s);
}

TEST(maml_markup, each_kind_writes_its_attributes_in_key_order)
{
    struct row {
        // A maker instead of a finished object: each annotation is created only when its row is
        // checked and goes straight to a list that owns it.
        std::function<media_ano*()> make;
        const char* expect;
    };
    // Times of scale 1000 are written with three decimals, 65250 as 0:1:5.250, and those of scale
    // 600 as a count over the scale, 600 as 0:0:1:0/600. Empty labels and null shapes leave no
    // attribute, while a zero duration is still written.
    const row rows[] = {
        {[] { return new chapter_ano(5000, 1000, "Opening titles", "Intro"); },
         "<chapter label=\"Intro\" time=\"0:0:5.000\">Opening titles</chapter>"},
        {[] { return new go_to_time_ano(0, 600, 90000, 1000, "back"); },
         "<go_to_time destination=\"0:1:30.000\" label=\"back\" time=\"0:0:0:0/600\"/>"},
        {[] { return new in_point_ano; }, "<in_point time=\"0:0:0:0/600\"/>"},
        {[] { return new keyframe_ano(600, 600, ""); }, "<keyframe time=\"0:0:1:0/600\"/>"},
        {[] { return new open_url_ano; }, "<open_url duration=\"0:0:0:0/600\" time=\"0:0:0:0/600\"/>"},
        {[] {
             auto* u = new open_url_ano(0, 1000, "a.htm?x=1&y=\"2\"", "_top", "L");
             u->set_duration(1500, 1000);
             return u;
         },
         "<open_url duration=\"0:0:1.500\" href=\"a.htm?x=1&amp;y=&quot;2&quot;\" label=\"L\" target=\"_top\" "
         "time=\"0:0:0.000\"/>"},
        {[] { return new out_point_ano; }, "<out_point time=\"0:0:0:0/600\"/>"},
        {[] { return new pause_ano(0, 600, "stop"); }, "<pause label=\"stop\" time=\"0:0:0:0/600\"/>"},
        {[] { return new play_ano(0, 600, "go"); }, "<play label=\"go\" time=\"0:0:0:0/600\"/>"},
        {[] { return new poster_frame_ano(0, 600, ""); }, "<web_poster time=\"0:0:0:0/600\"/>"},
        {[] { return new replace_movie_ano; }, "<replace_movie time=\"0:0:0:0/600\"/>"},
        {[] { return new text_ano; }, "<display_text duration=\"0:0:0:0/600\" time=\"0:0:0:0/600\"/>"},
        {[] { return new metadata_ano(0, 1000, "title", "My <film>", "", 0, 1000); },
         "<metadata duration=\"0:0:0.000\" time=\"0:0:0.000\" type=\"title\">My &lt;film&gt;</metadata>"},
        {[] { return new marker_ano(65250, 1000, "Cut"); }, "<marker label=\"Cut\" time=\"0:1:5.250\"/>"},
        {[] { return new local_insert_ano(0, 1000, 5000, 1000, "http://x", "li"); },
         "<unknown_maml_object label=\"li\" stop=\"0:0:5.000\" time=\"0:0:0.000\">http://x</unknown_maml_object>"},
        {[] {
             maml none;
             return new hotspot_ano(0, 1000, 2000, 1000, -3, none, nullptr, nullptr, "");
         },
         "<hotspot layer=\"-3\" stop=\"0:0:2.000\" time=\"0:0:0.000\"/>"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expect);
        EXPECT_EQ(element_of(r.make()), r.expect);
    }
}

TEST(maml_markup, texts_with_line_breaks_or_tabs_go_into_cdata)
{
    // The duration was never set and shows its default scale of 600, although the time uses 1000.
    EXPECT_EQ(element_of(new text_ano(0, 1000, "a\r\nb", "")),
              "<display_text duration=\"0:0:0:0/600\" time=\"0:0:0.000\"><![CDATA[a\r\nb]]></display_text>");
    // A tab alone and a line feed alone must come back unchanged, not turned into spaces or into a
    // carriage return and line feed.
    maml list;
    list.add(new metadata_ano(0, 1000, "comment", "one\ttwo", "", 0, 1000));
    list.add(new text_ano(1, 1000, "line\nfeed", ""));
    maml back;
    maml_doc::read(maml_doc::write(list), back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(dynamic_cast<metadata_ano*>(back[0])->get_text(), "one\ttwo");
    EXPECT_EQ(dynamic_cast<text_ano*>(back[1])->get_text(), "line\nfeed");
}

TEST(maml_markup, other_formats_map_no_fields)
{
    const uint32_t reversed = 0x4C4D414D;  // the same four characters the other way round
    marker_ano m(600, 600, "x");
    // The format is chosen when the parser is made. For a format the annotation does not know the
    // parser has no fields, so writing adds no attribute.
    std::unique_ptr<xom_parser> p(m.get_parser(reversed));
    xml_tag tag("marker", nullptr);
    p->write_object(&tag, static_cast<const media_ano*>(&m), 0);
    EXPECT_EQ(tag.attribute_count(), 0u);
    tag.set_attribute("time", "0:0:9.000");
    // The tag does hold a time of nine seconds, but with no field mapped to it the marker stays at
    // 600/600.
    p->read_object(&tag, static_cast<media_ano*>(&m), kx_string());
    EXPECT_EQ(m.get_time().value, 600);

    // The hotspot's hooks still carry its shapes and actions.
    hotspot_ano h;
    h.get_children().add(new marker_ano(1, 600, ""));
    std::unique_ptr<xom_parser> hp(h.get_parser(reversed));
    xml_tag htag("hotspot", nullptr);
    hp->write_object(&htag, static_cast<const media_ano*>(&h), 0);
    // The one attribute is the default zero rectangle; neither time nor stop is written. The one
    // child is the marker.
    EXPECT_EQ(htag.attribute_count(), 1u);
    EXPECT_EQ(htag.find_attribute("rectangle")->get_value(), "0, 0, 0, 0");
    EXPECT_EQ(htag.child_count(), 1u);

    // Two parsers of one annotation are independent.
    std::unique_ptr<xom_parser> a(m.get_parser(maml_format)), b(m.get_parser(maml_format));
    // Destroying the first parser must not disturb the second, which still writes label and time.
    a.reset();
    xml_tag t2("marker", nullptr);
    b->write_object(&t2, static_cast<const media_ano*>(&m), 0);
    EXPECT_EQ(t2.attribute_count(), 2u);
}

TEST(maml_markup, reading_orders_by_time_and_merges_after_equal_times)
{
    maml list;
    // This marker and the two elements a and b all lie at one second, b in another scale. Equal
    // times keep what the list held first and then the order of the document, hence old, a, b, and
    // c at three seconds last.
    list.add(new marker_ano(1000, 1000, "old"));
    maml_doc::read("<?xml version=\"1.0\"?><EventStream>"
                   "<marker label=\"c\" time=\"0:0:3.000\"/>"
                   "<marker label=\"a\" time=\"0:0:1.000\"/>"
                   "<marker label=\"b\" time=\"0:0:1:0/600\"/>"
                   "<unknown_maml_object time=\"0:0:0.000\">skipped</unknown_maml_object>"
                   "</EventStream>",
                   list);
    ASSERT_EQ(list.size(), 4u);
    std::vector<std::string> labels;
    for (uint32_t i = 0; i < list.size(); ++i)
        labels.push_back(list[i]->get_label().c_str());
    EXPECT_EQ(labels, (std::vector<std::string>{"old", "a", "b", "c"}));
}

// Stored streams hold elements of other programs and elements without a time: they load,
// the former skipped, the latter with the kind's creation defaults.
TEST(maml_markup, foreign_elements_are_skipped_and_missing_fields_keep_defaults)
{
    maml list;
    list.add(new marker_ano(0, 600, "there before"));
    // Element names are matched whole and by case: Chapter, chapter2 and bogus are passed over, as
    // is unknown_maml_object. Five elements remain, and with the marker already in the list that
    // makes six. The chapter comes first in the text but is the only one with a time, two seconds,
    // so it ends up last.
    maml_doc::read("<?xml version=\"1.0\"?><EventStream>"
                   "<chapter time=\"0:0:2.000\">second</chapter>"
                   "<Chapter time=\"0:0:0.000\">case differs</Chapter>"
                   "<chapter2 time=\"0:0:0.000\"/>"
                   "<unknown_maml_object time=\"0:0:0.000\"/>"
                   "<bogus/>"
                   "<marker label=\"no time\"/>"
                   "<display_text>x</display_text>"
                   "<hotspot><Marker/><pause/></hotspot>"
                   "<go_to_time/>"
                   "</EventStream>",
                   list);
    ASSERT_EQ(list.size(), 6u);
    std::vector<int32_t> kinds;
    for (uint32_t i = 0; i < list.size(); ++i) {
        kinds.push_back(list[i]->get_kind());
        EXPECT_EQ(list[i]->get_effective_duration().value, 0);
        EXPECT_EQ(list[i]->get_effective_duration().scale, 600);
    }
    // The marker held before and the one without a time (14), the text (12), the hotspot (2), the
    // jump (1) and the chapter (0). The elements without a time all count as time zero and keep
    // the order of the document.
    EXPECT_EQ(kinds, (std::vector<int32_t>{14, 14, 12, 2, 1, 0}));
    EXPECT_EQ(list[0]->get_label(), "there before");
    EXPECT_EQ(list[1]->get_label(), "no time");
    // Indexes 1 to 4 are the elements without a time; 0 was there before and 5 has its own.
    for (uint32_t i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i]->get_time().value, 0);
        EXPECT_EQ(list[i]->get_time().scale, 600);
    }
    auto* text = dynamic_cast<text_ano*>(list[2]);
    EXPECT_EQ(text->get_text(), "x");
    EXPECT_EQ(text->get_duration().value, 0);
    EXPECT_EQ(text->get_duration().scale, 600);

    auto* h = dynamic_cast<hotspot_ano*>(list[3]);
    // Reading marks a hotspot of the list with flag 1 and the actions inside a hotspot with flag
    // 2.
    EXPECT_EQ(h->get_flag(), 1);
    EXPECT_EQ(h->get_layer(), 0);
    EXPECT_EQ(h->get_stop().scale, 600);
    // Unknown names are skipped inside a hotspot too: Marker goes, pause stays.
    ASSERT_EQ(h->get_children().size(), 1u);
    EXPECT_EQ(h->get_children()[0]->get_kind(), 8);
    EXPECT_EQ(h->get_children()[0]->get_flag(), 2);
    auto* start = dynamic_cast<rect*>(h->get_shape());
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->get_kind(), 0);
    EXPECT_EQ(start->top | start->left | start->bottom | start->right, 0);
    EXPECT_EQ(h->get_end_shape(), nullptr);

    EXPECT_EQ(dynamic_cast<go_to_time_ano*>(list[4])->get_destination().scale, 600);
    EXPECT_EQ(dynamic_cast<chapter_ano*>(list[5])->get_text(), "second");

    maml none;
    // Text and comments directly in the stream are no elements and add nothing.
    maml_doc::read("<?xml version=\"1.0\"?><EventStream>just text<!-- and a comment --></EventStream>", none);
    EXPECT_EQ(none.size(), 0u);
}

TEST(maml_markup, round_trip_drops_local_inserts_and_point_labels)
{
    maml list;
    list.add(new marker_ano(1, 600, "m"));
    // Written as unknown_maml_object, which the reader skips, so only three of the four
    // annotations come back.
    list.add(new local_insert_ano(2, 600, 5, 600, "u", "l"));
    auto* in = new in_point_ano;
    in->set_label("abc");
    list.add(in);
    list.add(new text_ano(3, 600, "", "caption"));
    list[0]->set_flag(2);
    list[0]->set_effective_duration(9, 600);
    maml back;
    maml_doc::read(maml_doc::write(list), back);
    ASSERT_EQ(back.size(), 3u);
    // The in point lies at time zero and therefore leads. Its label was never written, so it comes
    // back empty.
    EXPECT_EQ(back[0]->get_kind(), 3);
    EXPECT_TRUE(back[0]->get_label().empty());
    EXPECT_EQ(back[1]->get_kind(), 14);
    // A plain annotation of the list is read with flag 0, unlike hotspots and their actions.
    EXPECT_EQ(back[1]->get_flag(), 0);
    EXPECT_EQ(back[1]->get_effective_duration().value, 0);
    EXPECT_EQ(dynamic_cast<text_ano*>(back[2])->get_text(), "");
}

TEST(maml_markup, writing_sorts_a_flagged_list)
{
    maml list;
    list.add(new marker_ano(1, 600, "a"));
    list.add(new marker_ano(2, 600, "b"));
    maml::iterator it(&list, -1);
    list.replace(&it, new marker_ano(9, 600, "z"));
    std::string doc = maml_doc::write(list);
    // In the document b at 2/600 has to stand before z at 9/600, and the write leaves the list
    // sorted, with its flag cleared.
    EXPECT_LT(doc.find("\"b\""), doc.find("\"z\""));
    EXPECT_FALSE(list.needs_sort);
}

TEST(maml_markup, hotspot_actions_and_display_flags)
{
    maml list;
    // The actions are given out of order, at two, one and three seconds, and must be sorted like
    // the list itself: the jump (kind 1) first, then the link (kind 6), then the inner hotspot.
    hotspot_ano* h = read_one_hotspot(list, "",
                                      "<open_url time=\"0:0:2.000\" href=\"u\"/>"
                                      "<go_to_time time=\"0:0:1.000\" destination=\"0:0:9.000\"/>"
                                      "<hotspot time=\"0:0:3.000\"><pause time=\"0:0:3.000\"/></hotspot>");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(h->get_flag(), 1);
    ASSERT_EQ(h->get_children().size(), 3u);
    EXPECT_EQ(h->get_children()[0]->get_kind(), 1);
    EXPECT_EQ(h->get_children()[1]->get_kind(), 6);
    auto* inner = dynamic_cast<hotspot_ano*>(h->get_children()[2]);
    ASSERT_NE(inner, nullptr);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(h->get_children()[i]->get_flag(), 2);
    EXPECT_EQ(inner->get_children()[0]->get_flag(), 2);
    // Only direct actions are counted; the pause in the inner hotspot is not.
    EXPECT_EQ(std::string(h->describe().c_str()), "3 actions:");

    maml empty;
    hotspot_ano* bare = read_one_hotspot(empty, "");
    EXPECT_EQ(bare->get_flag(), 1);
}

// When an element carries several shape attributes an oval wins over a rectangle and a rectangle
// over a polygon, whatever their order in the text, and the same goes for the end_ names. An oval
// whose value holds no number still wins, with four zeros. Without a shape attribute the start
// keeps its zero rectangle and there is no end shape. Names that differ in case, such as OVAL,
// count as absent.
TEST(maml_markup, hotspot_shapes_read)
{
    // A polygon has no fixed count, so its list ends at the first empty item: "1,2,,3,4" gives one
    // point, ",1,2" none, and a trailing comma adds nothing. A blank after a comma is an item,
    // though, and reads as 0. A point that lacks its y gets 0, so "1, 2, 3" ends with the point
    // 3,0 and "1,2, " with 0,0.
    struct row {
        const char* attributes;
        int32_t start_kind;  // -1: none
        // For rectangles and ovals the order is top, left, bottom, right, as in the attribute; for
        // polygons x and y take turns.
        std::vector<int16_t> start;
        int32_t end_kind;
        std::vector<int16_t> end;
    };
    // A number is read up to the first character that does not belong to it: 10px gives 10 and a
    // gives 0. Rectangles and ovals take four numbers; missing ones are 0 and a fifth is ignored.
    // Values are held within 32 bits and then cut to the low 16: 70000 becomes 70000 - 65536 =
    // 4464 and -40000 becomes 25536, while 2147483648 stops at 2147483647, whose low half is -1,
    // and -2147483649 stops at -2147483648, whose low half is 0.
    const row rows[] = {
        {"", 0, {0, 0, 0, 0}, -1, {}},
        {"rectangle=\"10, 20, 110, 220\"", 0, {10, 20, 110, 220}, -1, {}},
        {"oval=\"10, 20, 110, 220\"", 1, {10, 20, 110, 220}, -1, {}},
        {"rectangle=\"10, 20\"", 0, {10, 20, 0, 0}, -1, {}},
        {"rectangle=\"1, 2, 3, 4, 5\"", 0, {1, 2, 3, 4}, -1, {}},
        {"rectangle=\"\" end_rectangle=\"\"", 0, {0, 0, 0, 0}, 0, {0, 0, 0, 0}},
        {"oval=\"\"", 1, {0, 0, 0, 0}, -1, {}},
        // White space separates nothing; the comma is the only separator.
        {"rectangle=\"10 20 110 220\"", 0, {10, 0, 0, 0}, -1, {}},
        {"rectangle=\"10px, 20px, 110 px, 220px\"", 0, {10, 20, 110, 220}, -1, {}},
        {"rectangle=\"-3, +4, a, 70000\"", 0, {-3, 4, 0, 4464}, -1, {}},
        {"rectangle=\"-40000, 2147483648, -2147483649, 99999999999\"", 0, {25536, -1, 0, -1}, -1, {}},
        {"rectangle=\"-32768, 32767, 0, -1\"", 0, {-32768, 32767, 0, -1}, -1, {}},
        {"rectangle=\"1,2,3,4\" oval=\" -3 ,+4, 5 , 6 \"", 1, {-3, 4, 5, 6}, -1, {}},
        {"rectangle=\"1, 2, 3, 4\" oval=\"none\"", 1, {0, 0, 0, 0}, -1, {}},
        {"rectangle=\"1, 2, 3, 4\" polygon=\"9,9\"", 0, {1, 2, 3, 4}, -1, {}},
        {"polygon=\"1,2\" oval=\"5, 6, 7, 8\" rectangle=\"1, 2, 3, 4\"", 1, {5, 6, 7, 8}, -1, {}},
        {"polygon=\"1,2, 3,4, 5,6\"", 2, {1, 2, 3, 4, 5, 6}, -1, {}},
        {"polygon=\"1,2,3,4,5,6\"", 2, {1, 2, 3, 4, 5, 6}, -1, {}},
        {"polygon=\"\"", 2, {}, -1, {}},
        {"polygon=\",1,2\"", 2, {}, -1, {}},
        {"polygon=\"1, 2, 3\"", 2, {1, 2, 3, 0}, -1, {}},
        {"polygon=\"1,2,,3,4\"", 2, {1, 2}, -1, {}},
        {"polygon=\"1,2, \"", 2, {1, 2, 0, 0}, -1, {}},
        {"polygon=\"1,2,\"", 2, {1, 2}, -1, {}},
        {"polygon=\"1,2 \"", 2, {1, 2}, -1, {}},
        {"polygon=\"1 2 3 4\"", 2, {1, 0}, -1, {}},
        {"end_polygon=\"7,-8\"", 0, {0, 0, 0, 0}, 2, {7, -8}},
        {"end_polygon=\",\"", 0, {0, 0, 0, 0}, 2, {}},
        {"end_polygon=\"1,2\" end_rectangle=\"5, 6, 7, 8\"", 0, {0, 0, 0, 0}, 0, {5, 6, 7, 8}},
        {"oval=\"1, 2, 3, 4\" end_rectangle=\"5, 6, 7, 8\" end_oval=\"1, 1, 1, 1\"", 1, {1, 2, 3, 4}, 1, {1, 1, 1, 1}},
        {"Rectangle=\"1, 2, 3, 4\" rect=\"1\" OVAL=\"1\" end_Polygon=\"1,2\" endoval=\"1\"", 0, {0, 0, 0, 0}, -1, {}},
    };
    auto numbers = [](hotspot_ano::hotspot_shape* s) {
        std::vector<int16_t> n;
        if (auto* p = dynamic_cast<poly*>(s)) {
            EXPECT_EQ(p->xs.size(), p->ys.size());
            for (size_t i = 0; i < p->xs.size(); ++i) {
                n.push_back(p->xs[i]);
                n.push_back(p->ys[i]);
            }
        } else if (auto* r = dynamic_cast<rect*>(s)) {
            n = {r->top, r->left, r->bottom, r->right};
        }
        return n;
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.attributes);
        maml list;
        hotspot_ano* h = read_one_hotspot(list, r.attributes);
        ASSERT_NE(h, nullptr);
        ASSERT_NE(h->get_shape(), nullptr);
        EXPECT_EQ(h->get_shape()->get_kind(), r.start_kind);
        EXPECT_EQ(numbers(h->get_shape()), r.start);
        if (r.end_kind < 0) {
            EXPECT_EQ(h->get_end_shape(), nullptr);
        } else {
            ASSERT_NE(h->get_end_shape(), nullptr);
            EXPECT_EQ(h->get_end_shape()->get_kind(), r.end_kind);
            EXPECT_EQ(numbers(h->get_end_shape()), r.end);
        }
    }
}

TEST(maml_markup, hotspot_shapes_written)
{
    auto make_poly = [](std::vector<int16_t> n) {
        auto* p = new poly;
        // Numbers are taken in pairs, and a last one without a partner is dropped.
        for (size_t i = 0; i + 1 < n.size(); i += 2) {
            p->xs.push_back(n[i]);
            p->ys.push_back(n[i + 1]);
        }
        return p;
    };
    // Takes left, top, right, bottom and fills ovals too. The attribute has another order, so 10,
    // 20, 110, 220 is expected as "20, 10, 220, 110".
    auto make_rect = [](rect* r, int16_t l, int16_t t, int16_t rr, int16_t b) {
        r->left = l;
        r->top = t;
        r->right = rr;
        r->bottom = b;
        return r;
    };
    struct row {
        hotspot_ano::hotspot_shape* start;
        hotspot_ano::hotspot_shape* end;
        const char* expect;
    };
    maml none;
    // The shapes are made here once, and each is handed to the hotspot of its row, which then owns
    // it; a row can therefore be used only once.
    const row rows[] = {
        {make_rect(new rect, 10, 20, 110, 220), make_poly({0, 0, 50, 100, 100, 0}),
         " rectangle=\"20, 10, 220, 110\" end_polygon=\"0,0, 50,100, 100,0\"/>"},
        {make_rect(new oval, -5, -10, 40, 30), nullptr, " oval=\"-10, -5, 30, 40\"/>"},
        {make_poly({7, -8}), make_rect(new rect, -32768, 32767, 0, 0), " polygon=\"7,-8\" end_rectangle=\"32767, -32768, 0, 0\"/>"},
        {make_poly({}), make_poly({}), " polygon=\"\" end_polygon=\"\"/>"},
        {nullptr, make_rect(new oval, 1, 2, 3, 4), " end_oval=\"2, 1, 4, 3\"/>"},
        {nullptr, nullptr, " time=\"0:0:0:0/600\"/>"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expect);
        // Only the end of the element is compared, because the shapes are written after the other
        // attributes. In the last row the time closes the element, which shows that null shapes
        // write nothing. An element shorter than the expected text would make substr throw.
        std::string e = element_of(new hotspot_ano(0, 600, 0, 600, 0, none, r.start, r.end, ""));
        EXPECT_EQ(e.substr(e.size() - std::string(r.expect).size()), r.expect);
    }
}

// What the reader does refuse (times whose scale would trap later arithmetic, markup that
// is not XML) throws, and the list keeps exactly what it held: nothing of the document is
// added, also when the refused value sits deep inside a hotspot.
// A refused element (or the hotspot holding a refused nesting) is left out and reported; the
// elements before and after it are still read.
TEST(maml_markup, refused_element_is_reported_and_the_rest_kept)
{
    struct refusal {
        const char* body;
        // Counts the elements of the list alone: in the last case that is the outer hotspot, which
        // stays although an action two levels down is refused.
        size_t added;  // annotations the body itself adds
    };
    const refusal cases[] = {
        {"<marker time=\"0:0:0:-2147483648/-1\"/>", 0},
        {"<display_text time=\"0:0:1.000\" duration=\"0:0:1:5/-600\">x</display_text>", 0},
        {"<hotspot time=\"0:0:1.000\" stop=\"0:0:0:1/-1\"/>", 0},
        // Only the bad action inside the hotspots goes.
        {"<hotspot time=\"0:0:1.000\"><hotspot><go_to_time destination=\"0:0:0:1/-2\"/></hotspot></hotspot>", 1},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.body);
        maml list;
        list.add(new marker_ano(5, 600, "kept"));
        // Good markers stand on both sides of the refused element, so the final size of three is
        // the one held before and these two.
        std::string doc = std::string("<?xml version=\"1.0\"?><EventStream><marker time=\"0:0:0.000\"/>") + c.body +
                          "<marker time=\"0:0:9.000\"/></EventStream>";
        // The exception comes only after the rest of the stream has been read, otherwise the
        // marker behind the refused element would be missing.
        EXPECT_THROW(maml_doc::read(doc, list), xml_exception);
        ASSERT_EQ(list.size(), 3u + c.added);
        // The order after a read that threw is not relied on; once sorted, the marker at nine
        // seconds must be last.
        list.sort();
        EXPECT_TRUE(list[list.size() - 1]->get_time() == media_ano::rtn_time(9, 1));
    }
    // A document that does not parse adds nothing.
    maml list;
    // The marker is never closed, so parsing fails before the list is touched.
    EXPECT_THROW(maml_doc::read("<?xml version=\"1.0\"?><EventStream><marker time=\"1\"></EventStream>", list),
                 xml_exception);
    EXPECT_EQ(list.size(), 0u);
    // A later read starts with no refusal left over.
    maml_doc::read("<?xml version=\"1.0\"?><EventStream><marker time=\"0:0:1.000\"/></EventStream>", list);
    EXPECT_EQ(list.size(), 1u);
}

// Reading a hotspot's element again never removes a shape: an absent attribute leaves the
// shape the hotspot has.
TEST(maml_markup, hotspot_shapes_absent_from_the_element_stay)
{
    hotspot_ano h;
    // The test keeps the pointer although the hotspot owns the oval, to see that the very same
    // object is still in place after each read.
    auto* o = new oval;
    o->top = 5;
    h.set_shape(o);
    h.set_end_shape(new poly);
    std::unique_ptr<xom_parser> p(h.get_parser(maml_format));
    xml_tag tag("hotspot", nullptr);
    tag.set_attribute("time", "0:0:1.000");
    p->read_object(&tag, static_cast<media_ano*>(&h), kx_string());
    EXPECT_EQ(h.get_shape(), o);
    EXPECT_EQ(o->top, 5);
    ASSERT_NE(h.get_end_shape(), nullptr);
    EXPECT_EQ(h.get_end_shape()->get_kind(), 2);

    // Now one attribute names an end shape: the polygon gives way to an oval, while the start
    // shape, still unnamed, stays. The fourth number is the right side.
    tag.set_attribute("end_oval", "1, 2, 3, 4");
    p->read_object(&tag, static_cast<media_ano*>(&h), kx_string());
    EXPECT_EQ(h.get_shape(), o);
    ASSERT_NE(h.get_end_shape(), nullptr);
    EXPECT_EQ(h.get_end_shape()->get_kind(), 1);
    EXPECT_EQ(dynamic_cast<oval*>(h.get_end_shape())->right, 4);
}

std::string nested_hotspots(int depth)
{
    // Depth 2 gives two opening tags followed by two closing ones, so each hotspot is the only
    // action of the one around it.
    std::string doc = "<?xml version=\"1.0\"?><EventStream>";
    for (int i = 0; i < depth; ++i)
        doc += "<hotspot time=\"0:0:1.000\">";
    for (int i = 0; i < depth; ++i)
        doc += "</hotspot>";
    return doc + "</EventStream>";
}

TEST(maml_markup, nesting_depth_is_limited)
{
    maml ok;
    // One level below max_depth is the deepest nesting accepted; max_depth itself is refused
    // further down.
    maml_doc::read(nested_hotspots(maml::max_depth - 1), ok);
    EXPECT_EQ(ok.size(), 1u);
    std::string back = maml_doc::write(ok);
    maml again;
    maml_doc::read(back, again);
    // Writing, reading and writing again must give the same text, so no level is lost on the way.
    EXPECT_EQ(maml_doc::write(again), back);

    // The first depth that is refused, and one chosen apart from the limit.
    for (int depth : {maml::max_depth, 900}) {
        SCOPED_TRACE(depth);
        maml list;
        // Only the hotspot whose actions nest too deep is refused: the hotspots above it and a
        // marker beside them are kept, and what is kept writes and reads back.
        std::string doc = nested_hotspots(depth);
        // 13 is the length of the EventStream tag, so the marker becomes its first child.
        doc.insert(doc.find("<EventStream>") + 13, "<marker time=\"0:0:2.000\"/>");
        // Caught by hand instead of with EXPECT_THROW, because the message is checked too.
        try {
            maml_doc::read(doc, list);
            ADD_FAILURE() << "accepted";
        } catch (const xml_exception& e) {
            EXPECT_NE(std::string(e.message.c_str()).find("nested deeper"), std::string::npos) << e.message.c_str();
        }
        // The outermost hotspot and the marker; the hotspots that were kept further in do not
        // count here.
        ASSERT_EQ(list.size(), 2u);
        std::string kept = maml_doc::write(list);
        maml again;
        maml_doc::read(kept, again);
        EXPECT_EQ(maml_doc::write(again), kept);
    }

    // A list built in memory cannot be written deeper than it could be read back.
    maml built;
    built.add(new hotspot_ano);
    // Each round wraps the hotspot of the list in a new one, so max_depth rounds give max_depth +
    // 1 levels, more than the writer allows.
    for (int i = 0; i < maml::max_depth; ++i) {
        auto* outer = new hotspot_ano;
        maml inner;
        // The clone has to be taken before clear(), which gives up the hotspot it is made from.
        outer->get_children().add(built[0]->clone());
        built.clear();
        built.add(outer);
    }
    EXPECT_THROW(maml_doc::write(built), xml_exception);
}

}  // namespace

// A polygon of many points writes and reads back whole, in memory proportional to its text.
TEST(maml_markup, large_polygon_writes_and_reads_back)
{
    const int n = 200000;
    maml list;
    auto* h = new hotspot_ano;
    auto* p = new poly;
    for (int i = 0; i < n; ++i) {
        // The counter runs past the range of int16_t and wraps, which does no harm: the points
        // read back are compared with the stored ones, not with the counter.
        p->xs.push_back(static_cast<int16_t>(i));
        p->ys.push_back(static_cast<int16_t>(-i));
    }
    h->set_shape(p);
    list.add(h);
    std::string text = maml_doc::write(list);
    // Even the shortest point takes two digits and two commas, so a shorter text would mean that
    // points were dropped.
    EXPECT_GT(text.size(), static_cast<size_t>(n) * 4);
    maml again;
    maml_doc::read(text, again);
    ASSERT_EQ(again.size(), 1u);
    auto* back = dynamic_cast<poly*>(dynamic_cast<hotspot_ano*>(again[0])->get_shape());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->xs.size(), static_cast<size_t>(n));
    // p belongs to the hotspot in `list`, which is still alive, so it can serve as the reference.
    EXPECT_EQ(back->xs, p->xs);
    EXPECT_EQ(back->ys, p->ys);
    // The bound grows with the length of the text.
    EXPECT_LT(zt::peak_memory_bytes(), zt::memory_bound(static_cast<int64_t>(text.size())));
}

}  // namespace TEST_FILE_NAMESPACE
