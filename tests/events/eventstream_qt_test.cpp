// Event tracks written into QuickTime movies: the caption and chapter text tracks, checked in
// the writer's own sample tables and through ffprobe and ffmpeg on the finished file.
#include "annotations/chapter_ano.h"
#include "annotations/text_ano.h"
#include "base/kx_exception.h"
#include "events/eventstream_qt.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/qt_out_movie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Bytes of a text sample besides its text: the length word and the style atom.
constexpr int32_t text_sample_overhead = 2 + 30;

text_ano* caption(int32_t at, int32_t span, const char* text)
{
    auto* c = new text_ano(at, 600, text, "");
    c->set_effective_duration(span, 600);
    return c;
}

chapter_ano* chapter(int32_t at, int32_t span, const char* title)
{
    auto* c = new chapter_ano(at, 600, title, "");
    c->set_effective_duration(span, 600);
    return c;
}

struct sample {
    int64_t time;
    int64_t duration;
    int32_t text_length;
    bool operator==(const sample&) const = default;
};

void PrintTo(const sample& s, std::ostream* out)
{
    *out << "{" << s.time << ", " << s.duration << ", " << s.text_length << "}";
}

std::vector<sample> samples_of(qt_out_media media)
{
    std::vector<sample> out;
    for (int32_t n = 1; n <= qt_out_media_sample_count(media); ++n) {
        sample s{};
        int32_t size = 0;
        bool key = false;
        qt_out_media_sample_info(media, n, &s.time, &s.duration, &size, &key);
        s.text_length = size - text_sample_overhead;
        out.push_back(s);
    }
    return out;
}

// A movie of `seconds` of video at 600 units a second, copied from a clip ffmpeg makes.
struct video_movie {
    video_movie(const zt::temp_dir& dir, const std::string& size, int seconds)
    {
        zt::fs::path clip = dir / "clip.mov";
        EXPECT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=1:duration=" +
                          std::to_string(seconds) + " -c:v mjpeg -q:v 8 " + mf::q(clip)),
                  0);
        work = dir / "work.mov";
        EXPECT_EQ(qt_create_out_movie(work.c_str(), 600, &movie), 0);
        int32_t copied = 0;
        EXPECT_EQ(qt_out_copy_video_tracks(movie, clip.c_str(), &copied), 0);
        EXPECT_EQ(copied, 1);
    }
    ~video_movie() { qt_dispose_out_movie(movie); }
    // Writes the movie atom and flattens the movie into `final_file`.
    void finish(const zt::fs::path& final_file)
    {
        ASSERT_EQ(qt_add_out_movie_resource(movie), 0);
        ASSERT_EQ(qt_flatten_movie_file(work.c_str(), final_file.c_str()), 0);
    }
    zt::fs::path work;
    qt_out_movie movie = nullptr;
};

// Subtitle events of the caption stream as ffmpeg decodes them, "start --> end text" per
// event, the text without the markup ffmpeg adds for its style.
std::vector<std::string> caption_events(const zt::temp_dir& dir, const zt::fs::path& file)
{
    zt::fs::path srt = dir / "captions.srt";
    EXPECT_EQ(zt::run("ffmpeg -v error -y -i " + mf::q(file) + " -map 0:s:0 " + mf::q(srt)), 0);
    std::vector<std::string> events;
    const std::vector<std::string> rows = mf::lines(zt::read_text(srt));
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].find(" --> ") == std::string::npos)
            continue;
        std::string text;
        int depth = 0;
        for (char c : i + 1 < rows.size() ? rows[i + 1] : std::string()) {
            depth += c == '<' || c == '{';
            if (depth == 0)
                text += c;
            depth -= c == '>' || c == '}';
        }
        events.push_back(rows[i] + " " + text);
    }
    return events;
}

}  // namespace

// The finished movie: ffprobe lists the chapters with their titles and times, and the caption
// track shows each caption at its time with blanks between, up to the movie's end.
TEST(eventstream_qt_test, captions_and_chapters_reach_the_finished_movie)
{
    zt::temp_dir dir;
    video_movie m(dir, "320x240", 12);
    ASSERT_EQ(qt_out_movie_duration(m.movie), 7200);
    maml list;
    list.add(chapter(0, 3000, "Opening"));
    list.add(caption(1200, 1800, "Hello there"));
    list.add(chapter(3000, 4200, "Middle part"));
    list.add(caption(6000, 600, "Goodbye"));
    qt_out_track track = nullptr, chapters_track = nullptr;
    qt_out_media media = nullptr, handler = nullptr;
    {
        eventstream_qt writer(m.movie, qt_rect{0, 0, 240, 320}, &list);
        ASSERT_EQ(writer.add_caption_track(&track, &media, &handler), 0);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(handler, media);
        EXPECT_EQ(samples_of(media), (std::vector<sample>{{0, 1200, 1},
                                                          {1200, 1800, 11},
                                                          {3000, 3000, 1},
                                                          {6000, 600, 7},
                                                          {6600, 600, 1}}));
        EXPECT_EQ(qt_out_track_duration(track), 7200);
        EXPECT_TRUE(qt_out_track_enabled(track));
        ASSERT_EQ(writer.add_chapter_track(&chapters_track, &media, &handler), 0);
        EXPECT_EQ(samples_of(media), (std::vector<sample>{{0, 3000, 7}, {3000, 4200, 11}}));
        EXPECT_FALSE(qt_out_track_enabled(chapters_track));
    }
    // Each text track lies below what the movie showed when it was made.
    int32_t matrix[9];
    qt_get_out_track_matrix(track, matrix);
    EXPECT_EQ(matrix[7], 240 << 16);
    qt_fixed caption_width = 0, caption_height = 0;
    qt_out_track_dimensions(track, &caption_width, &caption_height);
    EXPECT_EQ(caption_width, qt_fixed(320) << 16);
    qt_get_out_track_matrix(chapters_track, matrix);
    EXPECT_EQ(matrix[7], int32_t(240 + (caption_height >> 16)) << 16);

    zt::fs::path final_file = dir / "events.mov";
    m.finish(final_file);
    EXPECT_EQ(mf::lines(mf::probe(final_file, "-show_chapters -show_entries chapter=start_time,end_time:chapter_tags=title "
                                              "-of csv=p=0")),
              (std::vector<std::string>{"0.000000,5.000000,Opening", "5.000000,12.000000,Middle part"}));
    EXPECT_EQ(mf::lines(mf::probe(final_file, "-show_entries stream_tags=handler_name -select_streams s -of csv=p=0")).size(),
              1u);
    EXPECT_EQ(caption_events(dir, final_file),
              (std::vector<std::string>{"00:00:00,000 --> 00:00:02,000 ", "00:00:02,000 --> 00:00:05,000 Hello there",
                                        "00:00:05,000 --> 00:00:10,000 ", "00:00:10,000 --> 00:00:11,000 Goodbye",
                                        "00:00:11,000 --> 00:00:12,000 "}));
    EXPECT_EQ(mf::ffmpeg_errors(final_file), "");
}

// Captions that overlap are trimmed to end where the next starts; two with one start keep
// their spans and play one after the other; an empty caption shows nothing over its span;
// one that outlasts the movie is cut at its end.
TEST(eventstream_qt_test, caption_spans_in_the_track)
{
    zt::temp_dir dir;
    video_movie m(dir, "64x48", 4);
    maml list;
    list.add(caption(0, 600, "same"));
    list.add(caption(0, 300, "start"));
    list.add(caption(900, 600, ""));
    list.add(caption(1500, 900, "overlaps"));
    list.add(caption(1800, 3000, "outlasts"));
    qt_out_track track = nullptr;
    qt_out_media media = nullptr, handler = nullptr;
    eventstream_qt writer(m.movie, qt_rect{0, 0, 48, 64}, &list);
    ASSERT_EQ(writer.add_caption_track(&track, &media, &handler), 0);
    EXPECT_EQ(samples_of(media), (std::vector<sample>{{0, 600, 4},
                                                      {600, 300, 5},
                                                      {900, 600, 1},
                                                      {1500, 300, 8},
                                                      {1800, 3000, 8}}));
    EXPECT_EQ(list[3]->get_effective_duration().value, 300);
    EXPECT_EQ(qt_out_track_duration(track), 2400);
}

// Nothing of a kind: no track and the out-parameters untouched. A movie with neither video
// nor sound gets an enabled chapter track that no track refers to. No movie or list: refused.
TEST(eventstream_qt_test, missing_kinds_owners_and_objects)
{
    zt::temp_dir dir;
    qt_out_movie movie = nullptr;
    const zt::fs::path work = dir / "timecode.mov";
    ASSERT_EQ(qt_create_out_movie(work.c_str(), 600, &movie), 0);
    // A movie whose only track is neither picture nor sound, 2 s long.
    qt_out_track other = qt_new_out_track(movie, 0, 0, 0);
    ASSERT_EQ(qt_new_out_track_media(other, tb_fourcc("tmcd"), 600), 0);
    ASSERT_EQ(qt_begin_out_media_edits(other), 0);
    const uint8_t frame[4] = {};
    ASSERT_EQ(qt_add_out_media_sample(other, frame, 4, 1200, std::vector<uint8_t>(34, 0), 1, 0, nullptr), 0);
    ASSERT_EQ(qt_insert_out_media(other, 0, 0, 1200), 0);
    maml list;
    int sentinel = 0;
    auto* marker = reinterpret_cast<qt_out_track>(&sentinel);
    qt_out_track track = marker;
    qt_out_media media = nullptr, handler = nullptr;
    {
        eventstream_qt writer(movie, qt_rect{10, 20, 250, 340}, &list);
        EXPECT_EQ(writer.add_caption_track(&track, &media, &handler), 0);
        EXPECT_EQ(writer.add_chapter_track(&track, &media, &handler), 0);
        EXPECT_EQ(track, marker);
    }
    list.add(chapter(0, 1200, "Only"));
    {
        eventstream_qt writer(movie, qt_rect{0, 0, 240, 320}, &list);
        EXPECT_EQ(writer.add_chapter_track(&track, &media, &handler), 0);
        ASSERT_NE(track, marker);
        EXPECT_TRUE(qt_out_track_enabled(track));
        EXPECT_EQ(samples_of(media), (std::vector<sample>{{0, 1200, 4}}));
    }
    EXPECT_THROW(eventstream_qt(nullptr, qt_rect{0, 0, 1, 1}, &list), kx_exception);
    EXPECT_THROW(eventstream_qt(movie, qt_rect{0, 0, 1, 1}, nullptr), kx_exception);
    ASSERT_EQ(qt_add_out_movie_resource(movie), 0);
    qt_dispose_out_movie(movie);
    EXPECT_EQ(mf::probe(work, "-show_chapters -of csv=p=0"), "");
}

// A chapter without a title still holds its span, so the chapters after it keep their times.
TEST(eventstream_qt_test, an_untitled_chapter_keeps_later_chapters_in_place)
{
    zt::temp_dir dir;
    video_movie m(dir, "64x48", 3);
    maml list;
    list.add(chapter(0, 600, "One"));
    list.add(chapter(600, 600, ""));
    list.add(chapter(1200, 600, "Three"));
    qt_out_track track = nullptr;
    qt_out_media media = nullptr, handler = nullptr;
    {
        eventstream_qt writer(m.movie, qt_rect{0, 0, 48, 64}, &list);
        ASSERT_EQ(writer.add_chapter_track(&track, &media, &handler), 0);
    }
    zt::fs::path final_file = dir / "chapters.mov";
    m.finish(final_file);
    EXPECT_EQ(mf::lines(mf::probe(final_file, "-show_chapters -show_entries chapter=start_time:chapter_tags=title "
                                              "-of csv=p=0")),
              (std::vector<std::string>{"0.000000,One", "1.000000, ", "2.000000,Three"}));
}

}  // namespace TEST_FILE_NAMESPACE
