/*
 * Checks what the annotation kinds share and where they differ: codes, type names, event records,
 * cloning, descriptions, time arithmetic and markup parsers. A table of factories drives the tests
 * of common behaviour, while kinds with special rules get their own rows of inputs and expected
 * values. A recording sink takes the place of the event table so that the load hooks can be
 * observed. Two extra kinds defined near the end cover the base parser and the writer's fallback
 * for a kind it has no element for.
 */
#include "annotations/ano_table_sink.h"
#include "annotations/chapter_ano.h"
#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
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

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string str(const kx_string& s)
{
    return s.c_str();
}

// A call to make returns a new object that the caller must delete; the tests wrap it in a
// unique_ptr at once.
struct kind_row {
    std::function<media_ano*()> make;
    int32_t kind;
    const char* type_name;
    int16_t event_type;  // the record its load hook adds to the event table; -1 none
};

// Records what the load hooks hand over: the event type, and whether it is a hotspot action.
class recording_sink : public ano_table_sink {
public:
    int32_t add(int16_t type, const media_ano&) override
    {
        added.push_back({type, in_actions()});
        return 0;
    }
    std::vector<std::pair<int16_t, bool>> added;
};

// Kind codes and event types are numbered independently, and type names mix spaces and
// underscores, so the values are spelled out in full. Tests read the code from the row, not from
// its position.
const kind_row kinds[] = {
    {[] { return new chapter_ano; }, 0, "chapter", 11},
    {[] { return new go_to_time_ano; }, 1, "go_to_time", 8},
    {[] { return new hotspot_ano; }, 2, "hotspot", 5},
    {[] { return new in_point_ano; }, 3, "in_point", -1},
    {[] { return new keyframe_ano; }, 4, "keyframe", 14},
    {[] { return new local_insert_ano(0, 600, 0, 600, "", ""); }, 5, "local_insert", -1},
    {[] { return new open_url_ano; }, 6, "open url", 3},
    {[] { return new out_point_ano; }, 7, "out_point", -1},
    {[] { return new pause_ano; }, 8, "pause", 6},
    {[] { return new play_ano; }, 9, "play", 7},
    {[] { return new poster_frame_ano; }, 10, "web_poster", 12},
    {[] { return new replace_movie_ano; }, 11, "replace_movie", 4},
    {[] { return new text_ano; }, 12, "display text", 9},
    {[] { return new metadata_ano; }, 13, "metadata", -1},
    {[] { return new marker_ano; }, 14, "marker", 0},
};

TEST(media_ano, every_kind_answers_its_code_and_type_name_and_base_defaults)
{
    for (const auto& row : kinds) {
        SCOPED_TRACE(row.type_name);
        std::unique_ptr<media_ano> a(row.make());
        EXPECT_EQ(a->get_kind(), row.kind);
        EXPECT_EQ(str(a->get_type_name()), row.type_name);
        recording_sink sink;
        EXPECT_EQ(a->load_hook(sink), 0);
        std::vector<std::pair<int16_t, bool>> expected;
        if (row.event_type >= 0)
            expected.emplace_back(row.event_type, false);
        // The hook is called directly, not from within a hotspot's actions, so the flag is false;
        // kinds with -1 must add nothing.
        EXPECT_EQ(sink.added, expected);
        EXPECT_EQ(a->get_time().value, 0);
        EXPECT_EQ(a->get_time().scale, 600);
        EXPECT_EQ(a->get_flag(), 0);
        EXPECT_EQ(a->get_effective_duration().scale, 600);
    }
}

TEST(media_ano, clone_copies_base_members_and_shares_nothing)
{
    for (const auto& row : kinds) {
        SCOPED_TRACE(row.type_name);
        std::unique_ptr<media_ano> a(row.make());
        a->set_time(1200, 600);
        a->set_label("Intro");
        a->set_flag(2);
        a->set_effective_duration(30, 600);
        std::unique_ptr<media_ano> c(a->clone());
        a->set_label("changed");
        // The original is changed and then destroyed before the clone is read, so shared storage
        // would show up as a wrong label or a use of freed memory.
        a.reset();
        EXPECT_EQ(c->get_kind(), row.kind);
        EXPECT_EQ(c->get_time().value, 1200);
        EXPECT_EQ(str(c->get_label()), "Intro");
        // A hotspot's clone starts over with display flag 0 and no effective duration.
        EXPECT_EQ(c->get_flag(), row.kind == 2 ? 0 : 2);
        EXPECT_EQ(c->get_effective_duration().value, row.kind == 2 ? 0 : 30);
    }
}

TEST(media_ano, describe_quotes_the_label_unless_the_kind_says_otherwise)
{
    marker_ano m(0, 600, "Intro");
    EXPECT_EQ(str(m.describe()), "\"Intro\"");
    marker_ano empty;
    EXPECT_EQ(str(empty.describe()), "\"\"");
    keyframe_ano q(0, 600, "a\"b");
    // Quotes inside the label are not escaped, so the result holds three quote marks.
    EXPECT_EQ(str(q.describe()), "\"a\"b\"");
    metadata_ano md(0, 600, "title", "value", "lab", 0, 600);
    EXPECT_EQ(str(md.describe()), "\"lab\"");
    local_insert_ano li(0, 600, 0, 600, "http://x", "li");
    EXPECT_EQ(str(li.describe()), "\"li\"");

    EXPECT_EQ(str(chapter_ano(0, 600, "Intro", "A").describe()), "Intro");
    EXPECT_EQ(str(text_ano(0, 600, "Caption", "L").describe()), "Caption");
    EXPECT_EQ(str(replace_movie_ano(0, 600, "m.mov", "L").describe()), "m.mov");
    EXPECT_EQ(str(replace_movie_ano(0, 600, "", "L").describe()), "");
}

TEST(media_ano, open_url_description)
{
    struct row {
        const char *href, *target, *expect;
    };
    // An empty part is left out when the other is set; with both empty the joined form is used,
    // which leaves just the separator and the target prefix.
    const row rows[] = {
        {"http://a", "", "http://a"},
        {"", "_top", "target= _top"},
        {"http://a", "_top", "http://a, target= _top"},
        {"", "", ", target= "},
    };
    for (const auto& r : rows) {
        open_url_ano u(0, 600, r.href, r.target, "label");
        EXPECT_EQ(str(u.describe()), r.expect);
    }
}

TEST(media_ano, go_to_time_describes_its_destination_as_a_time_code)
{
    EXPECT_EQ(str(go_to_time_ano().describe()), "--:--:00.000");
    // 54000/600 is 90 seconds, or 1:30. Leading fields that are zero show as dashes, but once
    // hours are non-zero, zero minutes print as 00, as for 3600000/1000 below.
    EXPECT_EQ(str(go_to_time_ano(0, 600, 54000, 600, "x").describe()), "--:01:30.000");
    EXPECT_EQ(str(go_to_time_ano(0, 600, 3700000, 1000, "").describe()), "01:01:40.000");
    EXPECT_EQ(str(go_to_time_ano(0, 600, 3600000, 1000, "").describe()), "01:00:00.000");
}

TEST(media_ano, rescale_converts_each_time_from_its_own_scale)
{
    marker_ano m(1, 600, "");
    m.rescale(1000);
    EXPECT_EQ(m.get_time().value, 2);
    EXPECT_EQ(m.get_effective_duration().scale, 1000);

    pause_ano p(900, 600, "");
    // The duration has its own scale: 50/1000 becomes 50 * 600 / 1000 = 30, while the time is
    // already in 600ths and stays 900.
    p.set_effective_duration(50, 1000);
    p.rescale(600);
    EXPECT_EQ(p.get_time().value, 900);
    EXPECT_EQ(p.get_effective_duration().value, 30);

    struct row {
        int32_t v, s, n, expect;
    };
    // Results match adding one half and then truncating toward zero: 600.6 gives 601 and 1.67
    // gives 2, but -1.67 gives -1, not -2.
    for (row r : {row{1500, 1000, 600, 900}, row{1001, 1000, 600, 601}, row{1, 600, 1000, 2}, row{-1, 600, 1000, -1}}) {
        text_ano t;
        t.set_duration(r.v, r.s);
        t.rescale(r.n);
        EXPECT_EQ(t.get_duration().value, r.expect);
        open_url_ano u;
        u.set_duration(r.v, r.s);
        u.rescale(r.n);
        EXPECT_EQ(u.get_duration().value, r.expect);
        metadata_ano md(0, 600, "", "", "", r.v, r.s);
        md.rescale(r.n);
        EXPECT_EQ(md.get_duration().value, r.expect);
        go_to_time_ano g(0, 600, r.v, r.s, "");
        g.rescale(r.n);
        EXPECT_EQ(g.get_destination().value, r.expect);
        EXPECT_EQ(g.get_destination().scale, r.n);
    }
}

TEST(media_ano, set_time_stores_the_pair_and_moves_only_stop_times)
{
    text_ano t(600, 600, "c", "");
    t.set_duration(100, 600);
    // The new pair is stored as given, without converting to the old scale; the duration is a
    // length, so it does not move.
    t.set_time(1, 1000);
    EXPECT_EQ(t.get_time().value, 1);
    EXPECT_EQ(t.get_time().scale, 1000);
    EXPECT_EQ(t.get_duration().value, 100);
}

TEST(local_insert_ano, set_time_moves_the_stop)
{
    struct row {
        int32_t tv, ts, sv, ss, nv, ns, stop_v, stop_s;
    };
    // The length from time to stop is kept, and the stop ends up in the larger of the two scales.
    // In the third row the length is 2000/1000 and the new time 1200/600 equals 2000/1000, so the
    // stop is 4000/1000.
    const row rows[] = {
        {600, 600, 1800, 600, 900, 600, 2100, 600},
        {600, 600, 1800, 600, 2500, 1000, 4500, 1000},
        {1000, 1000, 3000, 1000, 1200, 600, 4000, 1000},
        {1000, 1000, 5000, 1000, 1200, 600, 6000, 1000},
    };
    for (const auto& r : rows) {
        local_insert_ano li(r.tv, r.ts, r.sv, r.ss, "u", "l");
        li.set_time(r.nv, r.ns);
        EXPECT_EQ(li.get_time().value, r.nv);
        EXPECT_EQ(li.get_time().scale, r.ns);
        EXPECT_EQ(li.get_stop().value, r.stop_v);
        EXPECT_EQ(li.get_stop().scale, r.stop_s);
    }
    local_insert_ano li(0, 600, 601, 600, "u", "l");
    li.rescale(1000);
    EXPECT_EQ(li.get_stop().value, 1002);
    // Rounding applies even when the scale stays the same: -5 + 0.5 = -4.5 truncates to -4.
    local_insert_ano neg(0, 600, -5, 600, "u", "l");
    neg.rescale(600);
    EXPECT_EQ(neg.get_stop().value, -4);
}

TEST(media_ano, setters_tolerate_their_own_member)
{
    marker_ano m(0, 600, "Intro");
    // If the getter returns a reference, the setter's argument is the very string it is about to
    // overwrite; the value must survive.
    m.set_label(m.get_label());
    EXPECT_EQ(str(m.get_label()), "Intro");
    chapter_ano c(0, 600, "T", "");
    c.set_text(c.get_text());
    EXPECT_EQ(str(c.get_text()), "T");
}

TEST(media_ano, rescale_to_zero_is_a_programming_error)
{
    EXPECT_DEATH(marker_ano().rescale(0), "new_scale");
}

}  // namespace

#include "annotations/maml.h"
#include "annotations/maml_parser.h"
#include "maml_doc.h"
#include "xml/xml_tag.h"
#include "xml/xom_parser.h"

namespace TEST_FILE_NAMESPACE {

namespace {

// A kind of its own that keeps the base's field parser.
class bare_ano : public media_ano {
public:
    kx_string get_type_name() const override { return "bare"; }
    int32_t get_kind() const override { return 99; }
    media_ano* clone() const override { return new bare_ano(*this); }
};

TEST(media_ano, base_field_parser_is_empty_and_never_asked_for_the_markup)
{
    bare_ano a;
    a.set_label("x");
    std::unique_ptr<xom_parser> p(a.get_parser(0x54455854));
    xml_tag tag("bare", nullptr);
    p->write_object(&tag, static_cast<const media_ano*>(&a), 0);
    EXPECT_EQ(tag.attribute_count(), 0u);
    // bare_ano does not override get_parser, so asking for the markup format reaches the base and
    // aborts.
    EXPECT_DEATH(a.get_parser(maml_format), "0");
}

// A kind outside the element table, with a field parser of its own.
class stray_ano : public bare_ano {
public:
    // Without this override a clone would be cut down to a bare_ano, whose get_parser aborts for
    // the markup format.
    media_ano* clone() const override { return new stray_ano(*this); }
    // The caller owns the returned parser; its empty field map gives the written element no
    // attributes.
    xom_parser* get_parser(uint32_t) override { return new maml_parser(xom_field_map()); }
};

TEST(media_ano, kinds_without_an_element_are_written_as_unknown_objects)
{
    maml list;
    list.add(new stray_ano);
    EXPECT_EQ(maml_doc::write(list), "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n\t<unknown_maml_object/>\r\n</EventStream>\r\n");
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
