// The event table: the records the annotation kinds' load hooks add, the range test its
// readers rely on, the index checked against the block, and the loader of event-stream files
// with damaged, hostile and very large files.
#include "annotations/chapter_ano.h"
#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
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
#include "events/event_table.h"
#include "events/event_table_loader.h"
#include "events/event_timing.h"
#include "events/events_util.h"
#include "platform/toolbox/tb_byte_order.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

std::string i32(int32_t v)
{
    uint8_t b[4];
    put_le32(b, uint32_t(v));
    return std::string(reinterpret_cast<char*>(b), 4);
}

std::string i16(int32_t v)
{
    uint8_t b[2];
    put_le16(b, uint32_t(v));
    return std::string(reinterpret_cast<char*>(b), 2);
}

// A text with its NUL.
std::string txt(const std::string& text)
{
    return text + std::string(1, '\0');
}

std::string hex(const std::string& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// One record as "type child time label payload-in-hex".
std::string line(int16_t type, int16_t child, int32_t time, const std::string& label, const std::string& payload)
{
    return std::to_string(type) + " " + std::to_string(child) + " " + std::to_string(time) + " '" + label + "' " +
           hex(payload);
}

std::string line(const event_table_record& r)
{
    return line(r.type(), r.child(), r.time(), r.text(),
                std::string(reinterpret_cast<const char*>(r.payload()), size_t(r.payload_size())));
}

// Every record of the global table.
std::vector<std::string> records()
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < g_event_table.count; ++i)
        out.push_back(line(*event_copy(int16_t(i))));
    return out;
}

void load(const std::vector<media_ano*>& annotations)
{
    maml list;
    for (media_ano* a : annotations)
        list.add(a);
    event_table_load_list(&g_event_table, list, false);
}

// What a reader gets: "type@time" of every record event_find_next hands out for the set.
std::vector<std::string> read_all(const int16_t* set, int16_t n)
{
    std::vector<std::string> out;
    int16_t cursor = 0;
    while (std::unique_ptr<event_table_record> r = event_find_next(&cursor, set, n)) {
        out.push_back(std::to_string(r->type()) + "@" + std::to_string(r->time()));
        ++cursor;
    }
    return out;
}

hotspot_ano* hotspot(int32_t ms, int32_t stop_ms, hotspot_ano::hotspot_shape* shape, const maml& actions)
{
    return new hotspot_ano(ms, 1000, stop_ms, 1000, 2, actions, shape, nullptr, "H");
}

hotspot_ano::hotspot_shape* rect(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    auto* r = new hotspot_ano::hotspot_rect;
    r->left = left, r->top = top, r->right = right, r->bottom = bottom;
    return r;
}

class table_test : public ::testing::Test {
protected:
    // A source at 600 with the item's range 2 s to 10 s; the output at 600.
    evt::item_timing timing{600, 1200, 6000, 600};
    evt::scratch dir;

    void put(const std::string& name, const std::string& text)
    {
        std::ofstream(dir.path(name), std::ios::binary) << text;
    }
};

}  // namespace

// Each kind the table has a type for adds one record in its layout, timed in 1/600 s; in and
// out points, local inserts and metadata add none.
TEST_F(table_test, each_kind_adds_its_record_in_the_table_layout)
{
    auto* link = new open_url_ano(2000, 1000, "http://a/", "_top", "L");
    link->set_duration(1000, 1000);
    auto* caption = new text_ano(3000, 1000, "Hello", "");
    caption->set_duration(500, 1000);
    const struct {
        std::function<media_ano*()> make;
        std::string expected;  // empty: no record
    } cases[] = {
        {[] { return new marker_ano(1500, 1000, "M"); }, line(0, 0, 900, "M", "")},
        {[link] { return link->clone(); },
         line(3, 0, 1200, "L", i32(600) + i32(10) + i32(5) + txt("http://a/") + txt("_top"))},
        {[] { return new open_url_ano(2000, 1000, "http://b/", "", ""); },
         line(3, 0, 1200, "", i32(0) + i32(10) + i32(0) + txt("http://b/"))},
        {[] { return new replace_movie_ano(600, 600, "next.mov", "R"); },
         line(4, 0, 600, "R", i32(0) + i32(9) + i32(0) + txt("next.mov"))},
        {[] { return new pause_ano(1, 600, ""); }, line(6, 0, 1, "", "")},
        {[] { return new play_ano(2, 600, ""); }, line(7, 0, 2, "", "")},
        {[] { return new go_to_time_ano(0, 600, 3000, 1000, "G"); }, line(8, 0, 0, "G", i32(1800))},
        {[caption] { return caption->clone(); }, line(9, 0, 1800, "", i32(300) + i32(0) + i32(0) + txt("Hello"))},
        {[] { return new chapter_ano(2997, 2997, "Intro", "C"); }, line(11, 0, 600, "C", i32(0) + txt("Intro"))},
        {[] { return new poster_frame_ano(5, 600, ""); }, line(12, 0, 5, "", "")},
        {[] { return new keyframe_ano(7300, 1000, "K"); }, line(14, 0, 4380, "K", "")},
        {[] { return new in_point_ano; }, ""},
        {[] { return new out_point_ano; }, ""},
        {[] { return new local_insert_ano(0, 600, 600, 600, "x.mov", ""); }, ""},
        {[] { return new metadata_ano(0, 600, "title", "T", "", 0, 600); }, ""},
    };
    for (const auto& c : cases) {
        load({c.make()});
        const std::vector<std::string> expected = c.expected.empty() ? std::vector<std::string>{}
                                                                      : std::vector<std::string>{c.expected};
        EXPECT_EQ(records(), expected) << c.expected;
    }
    delete link;
    delete caption;
}

// A hotspot's record holds its span, layer, shape and corners (vertical first); its actions
// follow it as child records. A polygon keeps its points in order.
TEST_F(table_test, a_hotspot_is_followed_by_its_actions)
{
    maml actions;
    actions.add(new open_url_ano(1000, 1000, "u", "", ""));
    actions.add(new go_to_time_ano(1000, 1000, 0, 600, ""));
    auto* poly = new hotspot_ano::hotspot_poly;
    poly->xs = {1, -2, 3};
    poly->ys = {4, 5, -6};
    load({hotspot(1000, 3000, rect(10, 20, 30, 40), actions), hotspot(4000, 5000, poly, maml())});
    // Twelve bytes without a meaning, then no sprite image.
    const std::string gap = std::string(12, '\0') + i16(0);
    EXPECT_EQ(records(), (std::vector<std::string>{
                             line(5, 0, 600, "H", i32(1200) + i16(2) + i16(0) + i16(2) + gap + i16(20) + i16(10) +
                                                      i16(40) + i16(30)),
                             line(3, 1, 600, "", i32(0) + i32(2) + i32(0) + txt("u")),
                             line(8, 1, 600, "", i32(0)),
                             line(5, 0, 2400, "H", i32(600) + i16(2) + i16(2) + i16(3) + gap + i16(4) + i16(1) +
                                                       i16(5) + i16(-2) + i16(-6) + i16(3)),
                         }));
}

// The range test with the item from 2 s to 10 s (1200 to 6000 in 1/600 s): what each reader
// is handed.
TEST_F(table_test, readers_get_the_records_of_the_item_range)
{
    auto caption = [](int32_t t, int32_t duration) {
        auto* c = new text_ano(t, 600, "c", "");
        c->set_duration(duration, 600);
        return c;
    };
    maml actions;
    actions.add(new open_url_ano(7000, 600, "u", "", ""));
    const struct {
        const char* name;
        std::function<std::vector<media_ano*>()> make;
        std::vector<std::string> expected;
    } cases[] = {
        {"key frames at the edges", [] {
             return std::vector<media_ano*>{new keyframe_ano(1199, 600, ""), new keyframe_ano(1200, 600, ""),
                                            new keyframe_ano(5999, 600, ""), new keyframe_ano(6000, 600, "")};
         }, {"14@1200", "14@5999"}},
        {"captions reaching the in point", [&] {
             return std::vector<media_ano*>{caption(600, 600), caption(600, 601), caption(700, 99999)};
         }, {"9@600", "9@700"}},
        {"a hotspot's action after the out point", [&] {
             return std::vector<media_ano*>{hotspot(11000, 12000, rect(0, 0, 1, 1), actions)};
         }, {"3@7000"}},
        {"chapters before the in point", [] {
             return std::vector<media_ano*>{new chapter_ano(300, 600, "", ""), new chapter_ano(1000, 600, "", ""),
                                            new chapter_ano(1300, 600, "", "")};
         }, {"11@1000", "11@1300"}},
        {"the last chapter lasts to the out point", [] {
             return std::vector<media_ano*>{new chapter_ano(600, 600, "", ""), new chapter_ano(7000, 600, "", "")};
         }, {"11@600"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.make());
        EXPECT_EQ(read_all(nullptr, 0), c.expected);
    }
    // The same range held in a source scale of 2997: its points are compared in 1/600 s.
    timing.values() = {2997, 2 * 2997, 10 * 2997, 600};
    load({new keyframe_ano(1199, 600, ""), new keyframe_ano(1200, 600, ""), new keyframe_ano(5999, 600, ""),
          new keyframe_ano(6000, 600, "")});
    EXPECT_EQ(read_all(nullptr, 0), (std::vector<std::string>{"14@1200", "14@5999"}));
}

// A set of none takes every type, an empty set none; the cursor stays on what it found and
// stays put when nothing is found.
TEST_F(table_test, find_next_walks_the_set_and_keeps_the_cursor)
{
    int16_t cursor = 0;
    EXPECT_EQ(event_find_next(&cursor, nullptr, 0), nullptr);
    EXPECT_EQ(cursor, 0);
    load({new keyframe_ano(1200, 600, ""), new marker_ano(1300, 600, ""), new keyframe_ano(1400, 600, "")});
    const int16_t key_frames[] = {14};
    const int16_t markers_and_key_frames[] = {0, 14};
    EXPECT_EQ(read_all(key_frames, 1), (std::vector<std::string>{"14@1200", "14@1400"}));
    EXPECT_EQ(read_all(markers_and_key_frames, 1), (std::vector<std::string>{"0@1300"}));
    EXPECT_EQ(read_all(key_frames, 0), std::vector<std::string>{});
    EXPECT_EQ(read_all(nullptr, 0).size(), 3u);
    cursor = 1;
    ASSERT_NE(event_find_next(&cursor, key_frames, 1), nullptr);
    EXPECT_EQ(cursor, 2);
    cursor = 3;
    EXPECT_EQ(event_find_next(&cursor, nullptr, 0), nullptr);
    EXPECT_EQ(cursor, 3);
    cursor = -1;
    EXPECT_EQ(event_find_next(&cursor, nullptr, 0), nullptr);
    EXPECT_EQ(event_find_next(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(event_get(3), nullptr);
    EXPECT_EQ(event_get(-1), nullptr);
}

// A record whose size, text or payload would pass the block, or whose layout its type does
// not allow, ends the index there: it is never read.
TEST_F(table_test, the_index_ends_at_a_record_that_does_not_fit_the_block)
{
    load({new keyframe_ano(1200, 600, "a"), new open_url_ano(1300, 600, "http://x/", "t", "b"),
          new chapter_ano(1400, 600, "Title", "c")});
    ASSERT_EQ(g_event_table.count, 3);
    const std::vector<uint8_t> good = g_event_table.records;
    const int32_t second = g_event_table.offset[1];
    const int32_t third = g_event_table.offset[2];
    const struct {
        const char* name;
        int32_t at;  // byte position in the block of a 32-bit value
        int32_t value;
        int32_t count;
    } cases[] = {
        {"the second record passes the block's end", second, int32_t(good.size()), 1},
        {"a size below the header", second, 15, 1},
        {"a size of 0 ends the sequence", second, 0, 1},
        {"a negative size", second, -17, 1},
        {"a label longer than its record", second + 12, 1000, 1},
        {"a label without its NUL", second + 12, 1, 1},
        {"a URL length past the payload", second + 16 + 2 + 4, 1000, 1},
        {"a negative target length", second + 16 + 2 + 8, -1, 1},
        {"an unknown type", second + 4, 99, 1},
        {"a chapter title without its NUL", third + 24, 0x41414141, 2},
        {"the third record's size cut", third, 20, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_event_table.records = good;
        put_le32(g_event_table.records.data() + c.at, uint32_t(c.value));
        event_table_rebuild_index();
        EXPECT_EQ(g_event_table.count, c.count);
    }
    // Every single byte changed: whatever stays indexed is whole and inside the block.
    for (size_t at = 0; at < good.size(); ++at) {
        for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
            g_event_table.records = good;
            g_event_table.records[at] ^= flip;
            event_table_rebuild_index();
            int64_t end = 0;
            for (int32_t i = 0; i < g_event_table.count; ++i) {
                const int32_t size = event_record_check(event_get(int16_t(i)), int64_t(good.size()) - end);
                ASSERT_GT(size, 0) << at;
                end += size;
            }
            EXPECT_LE(end, int64_t(good.size()));
            read_all(nullptr, 0);
        }
    }
}

// The table holds as many records as 16-bit indexes reach, and refuses a malformed one.
TEST_F(table_test, append_refuses_a_malformed_record_and_stops_at_the_index_limit)
{
    std::vector<uint8_t> record;
    const std::string bytes = i32(17) + i16(14) + i16(0) + i32(0) + i32(1) + txt("");
    record.assign(bytes.begin(), bytes.end());
    std::vector<uint8_t> short_one(record.begin(), record.end() - 1);
    EXPECT_FALSE(event_table_append(&g_event_table, short_one));
    EXPECT_EQ(g_event_table.count, 0);
    for (int32_t i = 0; i < event_table_max_records; ++i)
        ASSERT_TRUE(event_table_append(&g_event_table, record)) << i;
    EXPECT_FALSE(event_table_append(&g_event_table, record));
    EXPECT_EQ(g_event_table.count, event_table_max_records);
    EXPECT_EQ(g_event_table.records.size(), size_t(17) * event_table_max_records);
}

// The selection keeps the copy it is given; the same copy again, or none when it holds none,
// changes nothing, not even the index.
TEST_F(table_test, the_selection_owns_its_copy)
{
    load({new marker_ano(1200, 600, ""), new marker_ano(1300, 600, "")});
    event_set_selection(-1, nullptr);
    event_selected_index = 5;
    event_set_selection(-1, nullptr);
    EXPECT_EQ(event_selected_index, 5);
    event_table_record* copy = event_copy(1).release();
    event_set_selection(1, copy);
    EXPECT_EQ(event_selected_index, 1);
    EXPECT_EQ(event_selected_copy, copy);
    event_set_selection(0, copy);
    EXPECT_EQ(event_selected_index, 1);
    event_set_selection(2, event_copy(0).release());  // index == count stays
    EXPECT_EQ(event_selected_index, 2);
    event_set_selection(3, event_copy(0).release());  // past the count: nothing selected
    EXPECT_EQ(event_selected_index, -1);
    EXPECT_EQ(event_selected_copy, nullptr);
}

// The loader reports each failure with its message; a file that cannot be read empties the
// table (also when it is kept), one without an event stream empties it unless it is kept; a
// good file fills it.
TEST_F(table_test, the_loader_reports_each_failure_and_loads_a_good_file)
{
    put("good.kxes", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n\t<keyframe time=\"0:0:3.000\"/>\r\n"
                     "\t<marker time=\"0:0:4.000\" label=\"m\"/>\r\n</EventStream>\r\n");
    put("other.kxes", "<?xml version=\"1.0\"?><Other/>");
    put("broken.kxes", "<EventStream><marker time=\"0:0:1.000\"></EventStream>");
    // The refused element is left out (reported by the reader of the event list); the good one
    // is loaded.
    put("one_refused.kxes", "<EventStream><marker time=\"0:0:1:5/-600\"/><keyframe time=\"0:0:3.000\"/></EventStream>");
    const struct {
        const char* file;
        bool keep;
        int16_t result;
        int16_t message;  // 0: none
        int32_t count;    // records after the load, from one already there
    } cases[] = {
        {"missing.kxes", false, -999, 1505, 1},
        {"other.kxes", false, -999, 8005, 0},
        {"other.kxes", true, -999, 8005, 1},
        {"broken.kxes", true, -999, 8006, 0},
        {"one_refused.kxes", false, 0, 0, 1},
        {"good.kxes", false, 0, 0, 2},
        {"good.kxes", true, 0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.keep ? " kept" : ""));
        load({new marker_ano(1500, 600, "before")});
        evt::report_catcher reports;
        const fsspec file = dir.file_spec(c.file);
        EXPECT_EQ(eventstream_load_table(&file, &g_event_table, c.keep), c.result);
        const auto& caught = evt::report_catcher::caught();
        if (c.message) {
            ASSERT_EQ(caught.size(), 1u);
            EXPECT_EQ(caught[0].second, c.message);
        } else {
            EXPECT_TRUE(caught.empty());
        }
        EXPECT_EQ(g_event_table.count, c.count);
    }
    load({});
    const fsspec good = dir.file_spec("good.kxes");
    ASSERT_EQ(eventstream_load_table(&good, &g_event_table, false), 0);
    EXPECT_EQ(records(), (std::vector<std::string>{line(14, 0, 1800, "", ""), line(0, 0, 2400, "m", "")}));
}

// Damaged files, cut at every length and with bytes changed, are refused with one report or
// loaded; a file of 100,000 key frames fills the table to its limit. Nothing is read past a
// record (the sanitizer build runs this too).
TEST_F(table_test, hostile_files_are_refused_or_loaded_whole)
{
    std::string good = "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n";
    good += "\t<hotspot layer=\"1\" time=\"0:0:2.000\" stop=\"0:0:3.000\" polygon=\"3 1 2 3 4 5 6\">\r\n";
    good += "\t\t<open_url href=\"http://x/\" target=\"t\" time=\"0:0:2.000\"/>\r\n\t</hotspot>\r\n";
    good += "\t<display_text duration=\"0:0:1.000\" time=\"0:0:2.500\">caption</display_text>\r\n";
    good += "\t<chapter time=\"0:0:3.000\">title</chapter>\r\n\t<keyframe time=\"0:0:4.000\"/>\r\n";
    good += "</EventStream>\r\n";
    std::mt19937 random(36);
    std::vector<std::string> files;
    for (size_t cut = 0; cut < good.size(); cut += 3)
        files.push_back(good.substr(0, cut));
    for (int i = 0; i < 300; ++i) {
        std::string damaged = good;
        for (int n = 0; n < 4; ++n)
            damaged[random() % damaged.size()] = char(random());
        files.push_back(damaged);
    }
    const fsspec file = dir.file_spec("hostile.kxes");
    for (const std::string& text : files) {
        put("hostile.kxes", text);
        evt::report_catcher reports;
        const int16_t result = eventstream_load_table(&file, &g_event_table, false);
        EXPECT_TRUE(result == 0 || (result == -999 && evt::report_catcher::caught().size() == 1u)) << text;
        for (int32_t i = 0; i < g_event_table.count; ++i)
            ASSERT_GT(event_record_check(event_get(int16_t(i)), int64_t(g_event_table.records.size()) -
                                                                     g_event_table.offset[size_t(i)]),
                      0);
        for (const std::string& r : read_all(nullptr, 0))
            EXPECT_FALSE(r.empty());
    }

    std::string big = "<EventStream>";
    for (int i = 0; i < 100000; ++i)
        big += "<keyframe time=\"0:0:" + std::to_string(2 + i / 1000) + "." + std::to_string(100 + i % 900) + "\"/>";
    big += "</EventStream>";
    put("big.kxes", big);
    const fsspec big_file = dir.file_spec("big.kxes");
    ASSERT_EQ(eventstream_load_table(&big_file, &g_event_table, false), 0);
    EXPECT_EQ(g_event_table.count, event_table_max_records);
    EXPECT_EQ(g_event_table.records.size(), size_t(17) * event_table_max_records);
}

}  // namespace TEST_FILE_NAMESPACE
