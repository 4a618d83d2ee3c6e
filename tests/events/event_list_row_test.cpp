// The three texts of an event-list row, for every annotation kind, with the kind names from
// the application's resource file.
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
#include "events/event_list_row.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// Gives a default-built annotation its time as value/scale seconds and hands back the same
// pointer, so a table row can build one in a single expression. Ownership passes through to the
// caller.
media_ano* at(media_ano* a, int32_t value, int32_t scale)
{
    a->set_time(value, scale);
    return a;
}

}  // namespace

// Rows use different time scales on purpose: 65250 at 1000 and 3603 at 1 both have to come out as
// clock text. Leading zero hours and minutes show as "--", but once the hour counts, zero minutes
// are written out, as in 01:00:03.000.
TEST(event_list_row, every_kind_shows_its_time_kind_name_and_description)
{
    const struct {
        // Returns a new object that the loop must take over; nothing is built until its row runs.
        std::function<media_ano*()> make;
        const char* time;
        const char* kind;
        // Either the kind's own content, such as a title, address or target time (90 at scale 1
        // gives --:01:30.000), or the label in quotes, which stay even when the label is empty.
        const char* description;
    } cases[] = {
        {[] { return new chapter_ano(65250, 1000, "Intro", ""); }, "--:01:05.250", "Chapter", "Intro"},
        {[] { return new chapter_ano(3603, 1, "Late", ""); }, "01:00:03.000", "Chapter", "Late"},
        {[] { return new go_to_time_ano(600, 600, 90, 1, ""); }, "--:--:01.000", "Go To Time", "--:01:30.000"},
        {[] { return at(new hotspot_ano, 1200, 600); }, "--:--:02.000", "Hotspot", "0 actions:"},
        {[] { return at(new in_point_ano, 300, 600); }, "--:--:00.500", "In Point", "\"\""},
        {[] { return new keyframe_ano(7300, 1000, "K"); }, "--:--:07.300", "Keyframe", "\"K\""},
        {[] { return new local_insert_ano(0, 600, 600, 600, "x.mov", "I"); }, "--:--:00.000", "Local Insert", "\"I\""},
        {[] { return new open_url_ano(0, 600, "http://a/", "_top", ""); }, "--:--:00.000", "Open URL",
         "http://a/, target= _top"},
        {[] { return at(new out_point_ano, 6000, 600); }, "--:--:10.000", "Out Point", "\"\""},
        {[] { return new pause_ano(0, 600, "P"); }, "--:--:00.000", "Pause", "\"P\""},
        {[] { return new play_ano(0, 600, ""); }, "--:--:00.000", "Play", "\"\""},
        {[] { return new poster_frame_ano(0, 600, ""); }, "--:--:00.000", "Poster Frame", "\"\""},
        {[] { return new replace_movie_ano(0, 600, "next.mov", ""); }, "--:--:00.000", "Replace Movie", "next.mov"},
        {[] { return new text_ano(0, 600, "Hello", ""); }, "--:--:00.000", "Display Text", "Hello"},
        {[] { return new metadata_ano(600, 600, "title", "T", "M", 0, 600); }, "", "Metadata", "\"M\""},
        {[] { return new marker_ano(0, 600, "Mark"); }, "--:--:00.000", "Marker", "\"Mark\""},
    };
    for (const auto& c : cases) {
        std::unique_ptr<media_ano> a(c.make());
        char time[256], kind[256], description[256];
        // An assertion, because the buffers start uninitialised and a failed call could leave them
        // without a NUL for the comparisons below.
        ASSERT_EQ(event_list_row_texts(a.get(), time, kind, description), 0);
        EXPECT_STREQ(time, c.time) << c.kind;
        EXPECT_STREQ(kind, c.kind);
        EXPECT_STREQ(description, c.description) << c.kind;
    }
}

// An action listed under its hotspot shows no time; a description longer than the buffer is
// cut to 255 characters; a missing argument writes nothing.
TEST(event_list_row, actions_show_no_time_and_long_texts_are_cut)
{
    text_ano caption(600, 600, std::string(400, 'x').c_str(), "");
    // Without this flag the time 600/600 would read --:--:01.000, so the empty text below comes
    // from the flag.
    caption.set_flag(2);
    char time[256] = "unchanged", kind[256], description[256];
    ASSERT_EQ(event_list_row_texts(&caption, time, kind, description), 0);
    EXPECT_STREQ(time, "");
    // 255 characters and the NUL exactly fill the 256-byte buffer.
    EXPECT_EQ(std::string(description), std::string(255, 'x'));
    char untouched[256] = "unchanged";
    EXPECT_EQ(event_list_row_texts(nullptr, untouched, kind, description), -1);
    // The time buffer is valid here and only the kind is null, so the arguments have to be checked
    // before the first text is written.
    EXPECT_EQ(event_list_row_texts(&caption, untouched, nullptr, description), -1);
    EXPECT_STREQ(untouched, "unchanged");
}

}  // namespace TEST_FILE_NAMESPACE
