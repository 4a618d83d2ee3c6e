// The RealMedia event outputs: the image map and URL events as the engine receives them (over
// the recording engine: this build's engine has no such streams), and the SMIL and RealText
// files written beside the output.
#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_oval.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "annotations/open_url_ano.h"
#include "annotations/pause_ano.h"
#include "annotations/text_ano.h"
#include "events/eventstream.h"
#include "events/eventstream_rm.h"
#include "platform/realmedia/rm_fake_engine.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

media_ano* caption(int32_t ms, int32_t span, const char* text)
{
    auto* c = new text_ano(ms, 1000, text, "");
    c->set_effective_duration(span, 1000);
    return c;
}

media_ano* link(int32_t ms, int32_t span, const char* href)
{
    auto* u = new open_url_ano(ms, 1000, href, "", "");
    u->set_effective_duration(span, 1000);
    return u;
}

hotspot_ano* hotspot(hotspot_ano::hotspot_shape* shape, const maml& actions, int32_t ms = 100, int32_t span = 900)
{
    auto* h = new hotspot_ano(ms, 1000, ms + span, 1000, 0, actions, shape, nullptr, "");
    h->set_effective_duration(span, 1000);
    return h;
}

hotspot_ano::hotspot_shape* oval(int16_t l, int16_t t, int16_t r, int16_t b)
{
    auto* o = new hotspot_ano::hotspot_oval;
    o->left = l;
    o->top = t;
    o->right = r;
    o->bottom = b;
    return o;
}

class eventstream_rm_test : public ::testing::Test {
protected:
    rm_fake_engine engine;
    zt::temp_dir dir;
    eventstream_rm_target target;

    void SetUp() override
    {
        g_event_stream.clear();
        for (const char* mime : {rm_mime_audio, rm_mime_video, rm_mime_events, rm_mime_image_map})
            engine.enable_mime_type(mime, true);
        engine.calls.clear();
        target.engine = &engine;
        target.image_map_enabled = true;
        target.events_enabled = true;
        target.video_on = true;
        target.source_present = true;
        target.width = 320;
        target.height = 240;
        target.duration = 4000;
        target.last_sent_ms = 4000;
        target.rt_path = (dir / "clip.rt").string();
        target.smil_path = (dir / "clip.smil").string();
        target.video_name = "clip.rm";
    }
    void TearDown() override { g_event_stream.clear(); }
};

}  // namespace

// 320 x 240 with "Hello" from 1500 ms for 2000 ms: font 3 at 14 points, RealText size 2,
// begin 1.5, end 3.5, "Helvetica"; every line ends in a carriage return alone; the SMIL lays
// the text area under the video and names both files.
TEST_F(eventstream_rm_test, smil_and_realtext_for_a_caption)
{
    g_event_stream.add(caption(1500, 2000, "Hello"));
    eventstream_write_smil_realtext(target);
    const std::string rt = zt::read_text(dir / "clip.rt");
    const std::string smil = zt::read_text(dir / "clip.smil");
    EXPECT_EQ(rt.find('\n'), std::string::npos);
    EXPECT_EQ(smil.find('\n'), std::string::npos);
    const int16_t t = eventstream_text_area_height(3, 14, 320);
    EXPECT_GT(t, 0);
    EXPECT_EQ(rt, "<window type=\"generic\" duration=\"4\" height=\"" + std::to_string(t) +
                      "\" width=\"320\">\r\t<time begin=\"1.5\" end=\"3.5\"/><clear><center><font size=\"2\" "
                      "face=\"Helvetica\">Hello</center><br/>\r</window>\r");
    EXPECT_NE(smil.find("<root-layout width=\"320\" height=\"" + std::to_string(240 + t) + "\""), std::string::npos);
    EXPECT_NE(smil.find("<region id=\"text_area\" width=\"320\" height=\"" + std::to_string(t) +
                        "\" left=\"0\" top=\"240\"/>\r"),
              std::string::npos);
    EXPECT_NE(smil.find("<textstream src=\"clip.rt\" region=\"text_area\" fill=\"freeze\"/>\r"), std::string::npos);
    EXPECT_NE(smil.find("<video src=\"clip.rm\" region=\"video_area\" fill=\"freeze\"/>\r"), std::string::npos);
    EXPECT_EQ(eventstream_smil_spec(), target.smil_path);
    // Well-formed once the carriage returns are lines.
    EXPECT_EQ(zt::run("tr '\\r' '\\n' < '" + target.smil_path + "' | xmllint --noout -"), 0);
}

// Without display texts no SMIL or RealText file is written and the last SMIL name stays;
// the run empties the list and has the item's events read back.
TEST_F(eventstream_rm_test, no_display_text_no_smil_and_the_events_come_back)
{
    g_event_stream.add(link(0, 0, "a.html"));
    const std::string before = eventstream_smil_spec();
    int reloads = 0;
    target.reload = [&] {
        ++reloads;
        g_event_stream.add(caption(0, 100, "back"));
    };
    eventstream_write_smil(target);
    EXPECT_FALSE(zt::fs::exists(dir / "clip.smil"));
    EXPECT_FALSE(zt::fs::exists(dir / "clip.rt"));
    EXPECT_EQ(eventstream_smil_spec(), before);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(eventstream_has_text_events());
    EXPECT_FALSE(eventstream_has_url_events());
}

TEST(eventstream_rm, font_sizes_seconds_and_caption_lines)
{
    for (const auto& [points, size] : {std::pair{10, 1}, {12, 1}, {14, 2}, {16, 3}, {20, 4}, {24, 5}, {36, 6}, {48, 7}})
        EXPECT_EQ(eventstream_realtext_font_size(int16_t(points)), size) << points;
    EXPECT_EQ(eventstream_rm_seconds(1500), "1.5");
    EXPECT_EQ(eventstream_rm_seconds(3000), "3");
    EXPECT_EQ(eventstream_rm_seconds(0), "0");
    EXPECT_STREQ(eventstream_realtext_face(7), "Helvetica");
    // An empty caption needs one line; one a whole output wide needs two.
    g_event_stream.clear();
    g_event_stream.add(caption(0, 100, ""));
    const int16_t one = eventstream_text_area_height(3, 14, 320);
    EXPECT_GT(one, 0);
    g_event_stream.clear();
    g_event_stream.add(caption(0, 100, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
    EXPECT_GE(eventstream_text_area_height(3, 14, 320), 2 * one);
    g_event_stream.clear();
}

// The image map: a circle for an oval as wide as high, twenty points for another oval, the
// area's times and actions; a hotspot with no action is left out of the map.
TEST_F(eventstream_rm_test, image_map_shapes_and_actions)
{
    maml seek;
    seek.add(new go_to_time_ano(0, 1000, 2500, 1000, ""));
    maml url;
    url.add(new open_url_ano(0, 1000, "http://example.org/", "", ""));
    maml pause_only;
    pause_only.add(new pause_ano(0, 1000, ""));
    g_event_stream.add(hotspot(oval(10, 20, 110, 120), seek));
    g_event_stream.add(hotspot(oval(0, 0, 100, 50), url, 200, 300));
    g_event_stream.add(hotspot(oval(0, 0, 10, 10), pause_only, 300));
    eventstream_write_rm_image_map(target);
    const std::vector<std::string>& c = engine.calls;
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c[0], "map_create");
    EXPECT_EQ(c[1], "map_time 0 0");
    EXPECT_EQ(c[2], "map_rect 0 0 320 240");
    const std::vector<std::string> first(c.begin() + 3, c.begin() + 12);
    EXPECT_EQ(first, (std::vector<std::string>{"area_begin", "area_shape 2", "area_xy 60", "area_xy 70", "area_xy 50",
                                               "area_time 100 1000", "area_seek 2500", "area_status Goto Time: 2500",
                                               "area_commit"}));
    EXPECT_EQ(c[12], "area_begin");
    EXPECT_EQ(c[13], "area_shape 3");
    EXPECT_EQ(c[14], "area_xy 50");
    EXPECT_EQ(c[15], "area_xy 50");
    EXPECT_EQ(c[16], "area_xy 65");
    EXPECT_EQ(c[17], "area_xy 48");
    EXPECT_EQ(engine.calls_starting("area_xy").size(), 3u + 40u + 3u);
    EXPECT_EQ(engine.calls_starting("area_begin").size(), 3u);
    EXPECT_EQ(engine.calls_starting("area_commit").size(), 2u) << "the pause-only hotspot is not committed";
    EXPECT_EQ(engine.calls_starting("map_encode").size(), 1u);
    EXPECT_EQ(engine.calls_starting("area_url"), (std::vector<std::string>{"area_url http://example.org/"}));

    // Not enabled for the job (no hotspot at its start): nothing is sent.
    engine.calls.clear();
    target.image_map_enabled = false;
    eventstream_write_rm_image_map(target);
    EXPECT_TRUE(engine.calls.empty());
    // No action anywhere: no sample.
    g_event_stream.clear();
    g_event_stream.add(hotspot(oval(0, 0, 10, 10), pause_only));
    target.image_map_enabled = true;
    eventstream_write_rm_image_map(target);
    EXPECT_TRUE(engine.calls_starting("map_encode").empty());
}

// URL events last at least 200 ms and are followed by a closing event.
TEST_F(eventstream_rm_test, url_events_and_the_closing_event)
{
    g_event_stream.add(link(1000, 50, "a.html"));
    g_event_stream.add(link(2000, 700, "b.html"));
    eventstream_write_rm_url_events(target);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"event_action 0 a.html", "event_time 1000 1200", "event_encode",
                                                      "event_action 0 b.html", "event_time 2000 2700", "event_encode",
                                                      "event_action 3  ", "event_time 3800 0", "event_encode"}));
    engine.calls.clear();
    g_event_stream.clear();
    g_event_stream.add(caption(0, 100, "x"));
    eventstream_write_rm_url_events(target);
    EXPECT_TRUE(engine.calls.empty()) << "no link: no closing event";
}

}  // namespace TEST_FILE_NAMESPACE
