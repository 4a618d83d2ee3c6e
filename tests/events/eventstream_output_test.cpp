// Preparing the event stream for an output: in and out points, trimming by kind, the move to
// the in point, the rescale to the output, hotspot shapes, the end-frame link, the poster time
// and the caption font.
#include "annotations/chapter_ano.h"
#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "annotations/marker_ano.h"
#include "annotations/open_url_ano.h"
#include "annotations/pause_ano.h"
#include "annotations/poster_frame_ano.h"
#include "annotations/text_ano.h"
#include "events/eventstream.h"
#include "events/eventstream_output.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// The engine's answers, as a test sets them.
struct engine_stand_in {
    // The services are plain function pointers that carry no object, so the answers live in one
    // static instance that the static functions below can reach.
    static engine_stand_in& get()
    {
        static engine_stand_in e;
        return e;
    }
    int32_t source_scale = 600;
    int32_t in = 0;
    int32_t out = 6000;
    int32_t output_scale = 600;
    bool video = true;
    // The sides run top, left, bottom, right: this output is 160 wide and 120 high.
    qt_rect output{0, 0, 120, 160};

    static bool source_time_scale(int32_t* scale)
    {
        *scale = get().source_scale;
        return true;
    }
    static bool item_in_out(int32_t* in, int32_t* out)
    {
        *in = get().in;
        *out = get().out;
        return true;
    }
    static qt_rect output_rect() { return get().output; }
    static int32_t output_time_scale() { return get().output_scale; }
    static bool source_has_video() { return get().video; }
};

// The table is filled by position, so the functions must stay in the order of the fields in
// eventstream_output_services.
const eventstream_output_services services{&engine_stand_in::source_time_scale, &engine_stand_in::item_in_out,
                                           &engine_stand_in::output_rect, &engine_stand_in::output_time_scale,
                                           &engine_stand_in::source_has_video};

// Passed as both source and output frame, this makes the hotspot rescale an identity, so such
// tests see only changes in time.
const qt_rect same_frame{0, 0, 120, 160};

class prepare_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The instance outlives each test, so assigning a fresh one restores the default range of
        // 0 to 6000 and both scales of 600.
        engine_stand_in::get() = engine_stand_in{};
        eventstream_output_services_install(&services);
        g_event_stream.clear();
        // The end-frame test copies a link in here; cutting the string at its first byte keeps
        // that text from reaching the next test.
        g_settings_current.begin_end_end_frame_link_url[0] = 0;
    }
    void TearDown() override
    {
        eventstream_output_services_install(nullptr);
        g_event_stream.clear();
    }
    // Sets the points in source units, which equal 600ths at the default source scale. Call it
    // before preparing the stream.
    void range(int32_t in, int32_t out)
    {
        engine_stand_in::get().in = in;
        engine_stand_in::get().out = out;
    }
    // "time+span" of every annotation of the kind, in list order.
    static std::vector<std::string> spans(int32_t kind)
    {
        // Only the values are printed, not their scales. After a rescale to 3000 units a second
        // the numbers are therefore in those units.
        std::vector<std::string> out;
        for (uint32_t i = 0; i < g_event_stream.size(); ++i) {
            const media_ano* a = g_event_stream[i];
            if (a->get_kind() == kind)
                out.push_back(std::to_string(a->get_time().value) + "+" +
                              std::to_string(a->get_effective_duration().value));
        }
        return out;
    }
    static void add(media_ano* a) { g_event_stream.add(a); }
    // Sets the plain duration; the effective duration that spans() reads is worked out when the
    // stream is prepared.
    static text_ano* caption(int32_t at, int32_t duration)
    {
        auto* c = new text_ano(at, 600, "c", "");
        c->set_duration(duration, 600);
        return c;
    }
    static open_url_ano* url(int32_t at, int32_t duration)
    {
        auto* u = new open_url_ano(at, 600, "http://example.com/", "", "");
        u->set_duration(duration, 600);
        return u;
    }
    // `stop` is a point in time, not a length: 3000 and 3300 give a span of 300. A stop of 0 means
    // the hotspot has no end of its own.
    static hotspot_ano* hotspot(int32_t at, int32_t stop, hotspot_ano::hotspot_shape* shape = nullptr)
    {
        maml actions;
        actions.add(new open_url_ano(0, 600, "http://example.com/", "", ""));
        actions.add(new go_to_time_ano(0, 600, 3000, 600, ""));
        actions.add(new marker_ano(0, 600, "kept"));
        // A caller that passes its own shape can keep the pointer and read the scaled coordinates
        // from it later.
        if (!shape)
            shape = new hotspot_ano::hotspot_rect;
        return new hotspot_ano(at, 600, stop, 600, 0, actions, shape, nullptr, "");
    }
};

TEST(eventstream_output, in_and_out_points_round_to_the_nearest_600th)
{
    // The results fit adding a half and cutting toward zero: 1001/1000 gives 600.6 and so 601,
    // while -1/3 is exactly -200 and comes out as -199. A scale of 0 yields 0 instead of a
    // division.
    const struct {
        int32_t value, scale, expected;
    } cases[] = {
        {1000, 1000, 600}, {1001, 1000, 601}, {30000, 2997, 6006}, {-1, 3, -199}, {12345, 600, 12345}, {5, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eventstream_to_600(c.value, c.scale), c.expected) << c.value << "/" << c.scale;
}

TEST(eventstream_output, caption_font_grows_with_the_width)
{
    // The widths sit in pairs on both sides of each limit: 192, 240, 320 and 480 are the last
    // widths for sizes 10, 12, 14 and 16.
    const struct {
        int16_t width, size;
    } cases[] = {{0, 10}, {192, 10}, {193, 12}, {240, 12}, {241, 14}, {320, 14}, {321, 16}, {480, 16}, {481, 24}, {720, 24}};
    for (const auto& c : cases) {
        // Starting from 0 makes the checks fail if the call leaves either value unwritten.
        int16_t font = 0, size = 0;
        eventstream_caption_font(240, c.width, &font, &size);
        EXPECT_EQ(font, 3);
        EXPECT_EQ(size, c.size) << c.width;
    }
}

TEST_F(prepare_test, chapters_start_at_the_in_point_and_run_to_the_next)
{
    // A chapter ending exactly at the in point stays with no length, as in the second case. One
    // ending earlier goes: in the third, the chapter at 0 ends at 600 and is dropped, and the one
    // at 600 is cut to 1200..2400. Chapters starting at or after the out point are removed.
    const struct {
        int32_t in, out;
        std::vector<int32_t> starts;
        std::vector<std::string> expected;
    } cases[] = {
        {0, 6000, {0, 3000, 6000}, {"0+3000", "3000+3000"}},
        {1200, 6000, {0, 1200}, {"0+0", "0+4800"}},
        {1200, 6000, {0, 600, 2400}, {"0+1200", "1200+3600"}},
        {0, 6000, {6000, 7000}, {}},
    };
    for (const auto& c : cases) {
        // Preparing changes the stream in place, so each case has to start from an empty one.
        g_event_stream.clear();
        range(c.in, c.out);
        for (int32_t s : c.starts)
            add(new chapter_ano(s, 600, "x", ""));
        eventstream_prepare_output(same_frame, same_frame);
        EXPECT_EQ(spans(0), c.expected) << c.in << " " << c.starts.size();
    }
}

TEST_F(prepare_test, captions_are_clamped_and_end_where_the_next_starts)
{
    range(1200, 6000);
    add(caption(0, 600));      // ends before in: removed
    add(caption(500, 1000));   // starts at in, 300 left
    add(caption(2000, 600));
    add(caption(2000, 900));   // same start as the one before: that one goes
    add(caption(5000, 4000));  // runs past out
    add(caption(6000, 600));   // at out: removed with everything after
    add(caption(6500, 600));
    eventstream_prepare_output(same_frame, same_frame);
    // Times count from the in point: 2000 becomes 800, and 5000 becomes 3800 with the 1000 units
    // left before 6000.
    EXPECT_EQ(spans(12), (std::vector<std::string>{"0+300", "800+900", "3800+1000"}));
}

TEST_F(prepare_test, urls_and_hotspots_with_and_without_ends)
{
    range(1200, 6000);
    add(url(600, 1200));  // start in, span 600
    add(url(1500, 0));    // until the next URL
    add(url(2000, 0));    // the last one lasts until out
    add(hotspot(0, 600));       // stops before in: removed
    add(hotspot(3000, 3300));   // span 300
    add(hotspot(5990, 0));      // no stop, no next: 10, raised to 30
    eventstream_prepare_output(same_frame, same_frame);
    // The first URL covers 600 to 1800, so 600 units remain after 1200. The second runs from 1500
    // to 2000, the third from 2000 to 6000.
    EXPECT_EQ(spans(6), (std::vector<std::string>{"0+600", "300+500", "800+4000"}));
    // The minimum of 30 wins over the out point: the last hotspot ends at 4820, though the
    // prepared range is only 4800 long.
    EXPECT_EQ(spans(2), (std::vector<std::string>{"1800+300", "4790+30"}));
    // The hotspot's actions are timed over its span and moved with it; a go-to-time also has
    // its destination moved back by the in point; other actions keep their times.
    auto* h = static_cast<hotspot_ano*>(g_event_stream[g_event_stream.size() - 2]);
    // Of the three URLs and two hotspots, the second from the end is the one at 3000. The kind is
    // checked before anything is read through the cast pointer.
    ASSERT_EQ(h->get_kind(), 2);
    maml& actions = h->get_children();
    EXPECT_EQ(actions[0]->get_time().value, 1800);
    EXPECT_EQ(actions[0]->get_effective_duration().value, 300);
    EXPECT_EQ(static_cast<go_to_time_ano*>(actions[1])->get_destination().value, 1800);
    // The marker gets no span or start from the hotspot, but the move to the in point still
    // applies: 0 - 1200.
    EXPECT_EQ(actions[2]->get_time().value, -1200);
    EXPECT_EQ(h->get_stop().value, 2100);
}

TEST_F(prepare_test, instants_go_to_time_and_the_output_scale)
{
    range(1200, 6000);
    engine_stand_in::get().output_scale = 3000;
    add(new pause_ano(1200, 600, ""));
    add(new pause_ano(6000, 600, ""));
    add(new go_to_time_ano(1800, 600, 3000, 600, ""));
    add(new poster_frame_ano(600, 600, ""));
    add(new marker_ano(100, 600, "before the in point"));
    eventstream_prepare_output(same_frame, same_frame);
    // The pause at the in point lasts 150 units at 3000 a second, which is 30 at 600. The one at
    // the out point is gone.
    EXPECT_EQ(spans(8), (std::vector<std::string>{"0+150"}));
    // Markers are not trimmed: this one stays although it lies before the in point.
    EXPECT_EQ(spans(14), (std::vector<std::string>{"-5499+0"}));  // -1100 at 600, rounded
    // Without this check the loop below would pass even if the go-to-time had been removed.
    ASSERT_EQ(spans(1).size(), 1u);
    for (uint32_t i = 0; i < g_event_stream.size(); ++i) {
        if (g_event_stream[i]->get_kind() == 1) {
            // The destination is moved first and then scaled: (3000 - 1200) * 5 = 9000.
            EXPECT_EQ(static_cast<go_to_time_ano*>(g_event_stream[i])->get_destination().value, 9000);
        }
    }
    // The poster frame lay before the in point: the prepared list has none.
    media_ano::rtn_time poster(7, 7);
    // With video but no poster frame the call returns false and still writes 0 at scale 600,
    // replacing the 7/7 set beforehand.
    EXPECT_FALSE(eventstream_get_poster_time(&poster));
    EXPECT_EQ(poster.value, 0);
    EXPECT_EQ(poster.scale, 600);
}

TEST_F(prepare_test, poster_time_needs_source_video)
{
    add(new poster_frame_ano(900, 600, ""));
    media_ano::rtn_time poster(7, 7);
    EXPECT_TRUE(eventstream_get_poster_time(&poster));
    EXPECT_EQ(poster.value, 900);
    engine_stand_in::get().video = false;
    poster = media_ano::rtn_time(7, 7);
    // Without video the call returns false before touching its argument, so 7/7 survives, unlike
    // the case of a missing poster frame.
    EXPECT_FALSE(eventstream_get_poster_time(&poster));
    EXPECT_EQ(poster.value, 7);
    EXPECT_EQ(poster.scale, 7);
}

TEST_F(prepare_test, hotspot_shapes_follow_the_output_frame)
{
    auto* rect = new hotspot_ano::hotspot_rect;
    rect->left = 100, rect->top = 50, rect->right = 300, rect->bottom = 150;
    auto* outside = new hotspot_ano::hotspot_rect;
    outside->left = -20, outside->top = -4, outside->right = 400, outside->bottom = 500;
    auto* poly = new hotspot_ano::hotspot_poly;
    poly->xs = {-10, 320};
    poly->ys = {5, 240};
    add(hotspot(0, 600, rect));
    add(hotspot(0, 600, outside));
    add(hotspot(0, 600, poly));
    // From 320 x 240 to 160 x 120, so both directions are halved.
    const qt_rect source{0, 0, 240, 320}, output{0, 0, 120, 160};
    eventstream_prepare_output(source, output);
    EXPECT_EQ(rect->left, 50);
    EXPECT_EQ(rect->top, 25);
    EXPECT_EQ(rect->right, 150);
    EXPECT_EQ(rect->bottom, 75);
    // Rectangles are clamped to the output after scaling: -20 becomes -10 and then 0, and 400
    // becomes 200 and then 160.
    EXPECT_EQ(outside->left, 0);
    EXPECT_EQ(outside->top, 0);
    EXPECT_EQ(outside->right, 160);
    EXPECT_EQ(outside->bottom, 120);
    // Polygon points are scaled but not clamped, so -5 stays outside the frame. The fraction is
    // dropped: 5 halves to 2.5 and is stored as 2.
    EXPECT_EQ(poly->xs, (std::vector<int16_t>{-5, 160}));
    EXPECT_EQ(poly->ys, (std::vector<int16_t>{2, 120}));

    // A source frame with no size leaves the shapes as they are.
    eventstream_prepare_output(qt_rect{0, 0, 0, 0}, output);
    EXPECT_EQ(rect->right, 150);
}

TEST_F(prepare_test, end_frame_link_covers_the_last_third_of_a_second)
{
    // Both settings records get the same link, so the result does not depend on which of them is
    // read.
    std::strcpy(g_settings_current.begin_end_end_frame_link_url, "http://example.com/next");
    std::strcpy(g_settings_process.begin_end_end_frame_link_url, "http://example.com/next");
    settings_option_set(0, 9, 5, 1);
    eventstream_prepare_output(same_frame, same_frame);
    // The stream was empty, so this hotspot is made by the preparation itself: 200 units at 600 a
    // second, ending at the default out point of 6000.
    ASSERT_EQ(spans(2), (std::vector<std::string>{"5800+200"}));
    auto* h = static_cast<hotspot_ano*>(g_event_stream[0]);
    auto* shape = static_cast<hotspot_ano::hotspot_rect*>(h->get_shape());
    // The link's rectangle covers the whole output frame, so a click anywhere in the picture hits
    // it.
    EXPECT_EQ(shape->right, 160);
    EXPECT_EQ(shape->bottom, 120);
    ASSERT_EQ(h->get_children().size(), 1u);
    EXPECT_STREQ(static_cast<open_url_ano*>(h->get_children()[0])->get_href().c_str(), "http://example.com/next");

    // Switched off: no link.
    g_event_stream.clear();
    // The link text is still set in both records, so the option alone must suppress the hotspot.
    settings_option_set(0, 9, 5, 0);
    eventstream_prepare_output(same_frame, same_frame);
    EXPECT_EQ(g_event_stream.size(), 0u);
}

TEST_F(prepare_test, without_a_source_nothing_changes)
{
    eventstream_output_services_install(nullptr);
    // The pause lies past the out point of 6000 and has no span, so a preparation that ran would
    // show by removing it.
    add(new pause_ano(9000, 600, ""));
    eventstream_prepare_output(same_frame, same_frame);
    EXPECT_EQ(spans(8), (std::vector<std::string>{"9000+0"}));
    // A source without a time scale cannot place the points either.
    eventstream_output_services_install(&services);
    engine_stand_in::get().source_scale = 0;
    eventstream_prepare_output(same_frame, same_frame);
    EXPECT_EQ(spans(8), (std::vector<std::string>{"9000+0"}));
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
