// Event times on the output's timeline and the key-frame cursor the video compressors ask.
#include "annotations/go_to_time_ano.h"
#include "annotations/keyframe_ano.h"
#include "annotations/maml.h"
#include "annotations/marker_ano.h"
#include "annotations/text_ano.h"
#include "events/event_table.h"
#include "events/event_table_loader.h"
#include "events/event_timing.h"
#include "events/events_util.h"

#include <climits>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

void load(const std::vector<media_ano*>& annotations)
{
    maml list;
    for (media_ano* a : annotations)
        list.add(a);
    event_table_load_list(&g_event_table, list, false);
}

// The first record of the table, moved onto the output's timeline.
std::unique_ptr<event_table_record> converted()
{
    std::unique_ptr<event_table_record> r = event_copy(0);
    event_to_movie_time(r.get());
    return r;
}

}  // namespace

// Times in 1/600 s on the source timeline become times from the in point at the output's
// scale: (time - in600) x scale / 600, truncated, in 64 bits. The in point is in the source's
// scale (in600 = in x 600 / source scale, truncated).
TEST(event_timing, worked_times_at_output_scales_with_and_without_an_in_point)
{
    const struct {
        int32_t source_scale, in, output_scale;
        int32_t ms;  // the key frame's time in the source, in milliseconds
        int32_t expected;
    } cases[] = {
        {600, 0, 600, 1000, 600},
        {600, 0, 600, 7300, 4380},
        {600, 0, 2997, 2400, 7192},        // 1440 x 2997 / 600 = 7192.8
        {600, 0, 30000, 7300, 219000},
        {600, 900, 600, 2400, 540},        // in at 1.5 s
        {600, 900, 2997, 2400, 2697},      // 540 x 2997 / 600 = 2697.3
        {2997, 2997, 30000, 7300, 189000}, // in at 1 s in the source's own scale
        {30000, 45000, 2997, 7300, 17382}, // in at 1.5 s: 3480 x 2997 / 600 = 17382.6
        {600, 0, 30000, 36000000, 1080000000},  // ten hours: the product needs 64 bits
        {600, 0, 30000, 80000000, INT32_MAX},   // past what 32 bits hold: held at the limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.output_scale) + " " + std::to_string(c.ms));
        evt::item_timing timing(c.source_scale, c.in, INT32_MAX, c.output_scale);
        load({new keyframe_ano(c.ms, 1000, "")});
        EXPECT_EQ(converted()->time(), c.expected);
    }
}

// A span starting before the in point loses the part before it; a go-to destination stays
// inside the in/out range; without a source or an output nothing changes.
TEST(event_timing, spans_and_destinations_follow_the_in_and_out_points)
{
    evt::item_timing timing(600, 1200, 6000, 600);
    auto* caption = new text_ano(600, 600, "", "");
    caption->set_duration(1200, 600);
    load({caption});
    EXPECT_EQ(converted()->time(), 0);
    EXPECT_EQ(converted()->payload_i32(0), 600);
    auto* instant = new text_ano(600, 600, "", "");
    load({instant});
    EXPECT_EQ(converted()->time(), -600);  // no span: left as it is
    const struct {
        int32_t destination, expected;
    } go_to[] = {{3000, 1800}, {600, 0}, {9000, 4800}};
    for (const auto& c : go_to) {
        load({new go_to_time_ano(1200, 600, c.destination, 600, "")});
        EXPECT_EQ(converted()->payload_i32(0), c.expected) << c.destination;
    }
    load({new marker_ano(1800, 600, "")});
    timing.values().output_scale = 0;
    EXPECT_EQ(converted()->time(), 1800);
    timing.values() = {0, 1200, 6000, 600};
    EXPECT_EQ(converted()->time(), 1800);
    event_to_movie_time(nullptr);
}

// The cursor answers true once per key-frame event, on the first frame at or after it.
TEST(event_timing, the_cursor_forces_the_frame_on_or_after_each_key_frame)
{
    evt::item_timing timing(600, 0, 60000, 600);
    EXPECT_EQ(event_keyframe_index, -1);
    EXPECT_FALSE(event_keyframe_due(0, 600));
    const struct {
        const char* name;
        std::vector<int32_t> key_frames;  // 1/600 s
        std::vector<int32_t> frames;      // output times asked in order
        std::string forced;               // one letter per frame
    } cases[] = {
        {"at time 0", {0}, {0, 40, 80}, "y.."},
        {"one unit before is not forced", {100}, {99, 100, 140}, ".y."},
        {"between two frames", {90}, {80, 120, 160}, ".y."},
        {"two at the same time force two frames", {100, 100}, {100, 140, 180}, "yy."},
        {"1.0, 2.4 and 7.3 s at 15 frames a second", {600, 1440, 4380},
         {560, 600, 1400, 1440, 4360, 4400, 4440}, ".y.y.y."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<media_ano*> list;
        for (int32_t t : c.key_frames)
            list.push_back(new keyframe_ano(t, 600, ""));
        load(list);
        std::string forced;
        for (int32_t t : c.frames)
            forced += event_keyframe_due(t, 600) ? 'y' : '.';
        EXPECT_EQ(forced, c.forced);
        // A pass ends: the next one starts again from the first key frame.
        event_keyframe_reset();
        EXPECT_EQ(event_keyframe_index, 0);
    }
}

// The cursor set up before the output existed (the table is loaded when the source opens)
// takes its time again at the scale the compressor asks with.
TEST(event_timing, the_cursor_follows_the_output_scale_it_is_asked_with)
{
    evt::item_timing timing(600, 600, 60000, 0);
    load({new keyframe_ano(1200, 600, ""), new keyframe_ano(1800, 600, "")});
    EXPECT_EQ(event_keyframe_index, 0);
    EXPECT_FALSE(event_keyframe_due(2996, 2997));
    EXPECT_TRUE(event_keyframe_due(2997, 2997));  // 1 s after the in point
    EXPECT_EQ(event_keyframe_time, 5994);
    EXPECT_TRUE(event_keyframe_due(20000, 10000));  // the same key frame, 2 s at 10000
    EXPECT_EQ(event_keyframe_index, -1);
    EXPECT_FALSE(event_keyframe_due(INT32_MAX, 600));
}

}  // namespace TEST_FILE_NAMESPACE
