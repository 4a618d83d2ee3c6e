/*
 * Runs a zavodoro_source against a peer that plays the other end of the bridge, and checks the
 * audio, video and annotation tracks the source builds from it. The tests share one order: take a
 * tag, start a peer whose options describe the timeline, then let analyze() make the tracks that
 * track_of() looks up. Pictures and sound are read only after init() too, and a new user range
 * goes in between uninit() and init(). Test pictures and samples hold values derived from their
 * position, so a wrong row, channel or offset shows up as a wrong number, while the peer's log
 * tells which requests really crossed the bridge.
 */
#include "annotations/chapter_ano.h"
#include "annotations/open_url_ano.h"
#include "annotations/text_ano.h"
#include "base/kx_exception.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "sources/bridges/zavodoro_ano_track.h"
#include "sources/bridges/zavodoro_rdr.h"
#include "sources/bridges/zavodoro_source.h"
#include "sources/bridges/zavodoro_space_video.h"
#include "sources/bridges/zavodoro_time_audio.h"
#include "bridge_peer.h"

#include <gtest/gtest.h>

#include <memory>

namespace TEST_FILE_NAMESPACE {

using bridge_test::peer;
using bridge_test::use_own_tag;

// The peer's requests of one kind ("2" frames, "0" sound, "6" events, "4" the first info).
int count_requests(const peer& p, const std::string& code)
{
    // A log line is the request code alone or the code, a space and its arguments. Matching the
    // code with its space keeps a longer number that merely starts with the same digit from being
    // counted.
    int n = 0;
    for (const std::string& line : p.log())
        n += line == code || line.rfind(code + " ", 0) == 0;
    return n;
}

// Gives the first track of a media type, or null when the source has none or the track is not a T.
// Callers look the track up again after a new init() instead of keeping the old pointer.
template <class T>
T* track_of(zavodoro_source& s, uint8_t type)
{
    const auto& ids = s.get_source_config().tracks[type];
    return ids.empty() ? nullptr : dynamic_cast<T*>(s.get_source_track(ids.front().id));
}

TEST(zavodoro_source, tracks_follow_the_timeline_s_kinds_and_survive_a_second_analysis)
{
    // The tag is taken before the peer starts and the source connects; the second half of this
    // test takes another one for its second peer.
    use_own_tag();
    {
        // Sound only: one audio track, no preview frame.
        zt::temp_dir dir;
        peer p({"--audio", "48000"}, dir.path());
        zavodoro_source s;
        // Timescale and duration are 0 until analyze() has run.
        EXPECT_EQ(s.get_timescale(), 0);
        EXPECT_EQ(s.get_duration(), 0);
        ASSERT_EQ(s.analyze(kx_source::mixdown_mode), 0);
        EXPECT_NE(track_of<zavodoro_time_audio>(s, kx_track::audio), nullptr);
        EXPECT_TRUE(s.get_source_config().tracks[kx_track::video].empty());
        // With no video track this must return without asking the peer for a picture, which the
        // count of "2" requests confirms.
        s.make_preview_frame();
        EXPECT_EQ(count_requests(p, "2"), 0);
        char name[16];
        s.get_name(name);
        EXPECT_STREQ(name, "Zavodoro");
    }
    use_own_tag();
    zt::temp_dir dir;
    // The timeline runs from frame 100 to 400, so 300 frames of 100 units give the duration of
    // 30000, or 10 seconds at 3000 units a second. The first frame's offset must not be counted
    // in.
    peer p({"--audio", "48000", "--channels", "2", "--video", "16x8", "--events", "2", "--first-frame", "100",
            "--end-frame", "400", "--frame-duration", "100", "--time-scale", "3000"},
           dir.path());
    zavodoro_source s;
    ASSERT_EQ(s.analyze(kx_source::mixdown_mode), 0);
    EXPECT_EQ(s.get_timescale(), 3000);
    EXPECT_EQ(s.get_duration(), 30000);
    // With no range chosen, the user range ends where the timeline does.
    EXPECT_EQ(s.get_user_config().range_end, 30000);
    // Audio, video and annotation, in the order their ids were given.
    const auto& config = s.get_source_config();
    ASSERT_EQ(config.tracks[kx_track::audio].size(), 1u);
    ASSERT_EQ(config.tracks[kx_track::video].size(), 1u);
    ASSERT_EQ(config.tracks[kx_track::annotation].size(), 1u);
    EXPECT_LT(config.tracks[kx_track::audio][0].id, config.tracks[kx_track::video][0].id);
    EXPECT_LT(config.tracks[kx_track::video][0].id, config.tracks[kx_track::annotation][0].id);
    const int events_before = count_requests(p, "6");
    // Again: the tracks are made anew over the same connection; only the events are asked again.
    ASSERT_EQ(s.analyze(kx_source::mixdown_mode), 0);
    // Code 4 opens the info requests of a connection, so a count still at 1 shows that the second
    // analysis did not connect again.
    EXPECT_EQ(count_requests(p, "4"), 1);
    EXPECT_EQ(count_requests(p, "6"), 2 * events_before);
    EXPECT_EQ(s.get_source_config().tracks[kx_track::annotation].size(), 1u);
}

TEST(zavodoro_source, without_the_plug_in_analysis_throws_and_leaves_no_tracks)
{
    use_own_tag();
    zavodoro_source s;
    try {
        s.analyze(kx_source::mixdown_mode);
        ADD_FAILURE() << "no exception";
    } catch (const kx_exception& e) {
        EXPECT_EQ(e.code, -36);
    }
    // A failed connection must leave no reader behind, and no half-built track list either.
    EXPECT_EQ(s.get_reader(), nullptr);
    for (uint8_t type = 0; type < kx_track::num_media_types; ++type)
        EXPECT_TRUE(s.get_source_config().tracks[type].empty());
}

// Frames of the peer made from a pattern: frame f, row r, pixel x has blue f, green r, red x,
// alpha 200 (stored rows bottom-up at a stride wider than the picture).
std::vector<uint8_t> pattern_frames(int w, int h, int frames)
{
    // The bytes run in file order, top row first, 4 * w * h for each frame. Frame number, row and
    // column each have to stay below 256 to be told apart in one byte.
    std::vector<uint8_t> raw;
    for (int f = 0; f < frames; ++f)
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                raw.insert(raw.end(), {uint8_t(f), uint8_t(r), uint8_t(x), 200});
    return raw;
}

TEST(zavodoro_space_video, frames_land_on_frame_boundaries_within_the_range)
{
    use_own_tag();
    zt::temp_dir dir;
    zt::write_file(dir / "f.bgra", pattern_frames(16, 8, 10));
    // The stride of 96 exceeds the 64 bytes of a 16-pixel row, so code that took the rows as
    // packed would read shifted pixels from the second row on.
    peer p({"--video", "16x8", "--stride", "96", "--frames", (dir / "f.bgra").string(), "--first-frame", "0",
            "--end-frame", "10", "--frame-duration", "100", "--time-scale", "1000"},
           dir.path());
    zavodoro_source s;
    ASSERT_EQ(s.analyze(kx_source::mixdown_mode), 0);
    s.init();
    auto* video = track_of<zavodoro_space_video>(s, kx_track::video);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->get_frame_count(), 10);
    EXPECT_EQ(video->get_frame_duration(), -1);
    // What a frame asked at a time shows (the blue byte: the peer's frame) and where its time lands.
    auto frame_at = [&](int32_t t, int32_t* time) {
        // The destination has the picture's own 16x8 size with no insets, so each pixel can be
        // compared directly without scaling.
        std::unique_ptr<space_frame> frame(frame_format::create_frame(rgba_frame::get_type(), 16, 8, frame_insets(0)));
        frame->set_time(t);
        video->get_frame(*frame);
        *time = frame->get_time().get_time();
        // Top row from the stored row with the highest address; red from byte 2 (x), green the row.
        EXPECT_EQ(frame->get_rows(0)[0][5], 5);
        // Row 7 holding green 7 shows that the bottom-up rows were turned over. Planes 0 to 3 are
        // red, green, blue and alpha.
        EXPECT_EQ(frame->get_rows(1)[7][0], 7);
        EXPECT_EQ(frame->get_rows(3)[3][3], 200);
        return frame->get_rows(2)[0][0];
    };
    int32_t time = 0;
    // 250 / 100 rounds down to frame 2, and the frame's time is moved back to that frame's start,
    // 200.
    EXPECT_EQ(frame_at(250, &time), 2);  // between boundaries: the frame that began before
    EXPECT_EQ(time, 200);
    EXPECT_EQ(frame_at(999, &time), 9);  // the last frame
    EXPECT_EQ(frame_at(5000, &time), 9);  // past the range: the last frame
    // A user range from 300: time 0 is the frame at the in point.
    kx_source::user_config range = s.get_user_config();
    range.range_enabled = 1;
    range.range_start = 300;
    range.range_end = 700;
    // The range is changed only while the source is uninitialized, so that init() sets the tracks
    // up with the new in and out points.
    s.uninit();
    s.apply_crop(range);
    s.init();
    // frame_at captures this variable by reference, so its next calls go to the track found here.
    video = track_of<zavodoro_space_video>(s, kx_track::video);
    // From 300 to 700 at 100 units a frame is 4 frames, 3 to 6.
    EXPECT_EQ(video->get_frame_count(), 4);
    EXPECT_EQ(video->get_duration(), 400);
    EXPECT_EQ(frame_at(0, &time), 3);
    // The out point 700 is the start of frame 7, one past the 4 counted frames. With the full
    // range the same request gave 9, because the timeline has no frame 10.
    EXPECT_EQ(frame_at(5000, &time), 7);  // past the range: the frame at the out point
}

TEST(zavodoro_time_audio, sound_before_0_and_past_the_end_is_silence)
{
    use_own_tag();
    zt::temp_dir dir;
    // 1,000 stereo sample frames: left i, right -i.
    std::vector<uint8_t> raw;
    // Each value is stored as 16 bits, low byte first: i = 1 gives 01 00 for the left and FF FF
    // for the right.
    for (int i = 0; i < 1000; ++i)
        for (int v : {i, -i})
            raw.insert(raw.end(), {uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)});
    zt::write_file(dir / "s.raw", raw);
    // 10 frames of 100 units at 1000 units a second last one second, which at 1000 Hz is just the
    // 1,000 sample frames of the file.
    peer p({"--audio", "1000", "--channels", "2", "--samples", (dir / "s.raw").string(), "--first-frame", "0",
            "--end-frame", "10", "--frame-duration", "100", "--time-scale", "1000"},
           dir.path());
    zavodoro_source s;
    ASSERT_EQ(s.analyze(kx_source::mixdown_mode), 0);
    s.init();
    auto* audio = track_of<zavodoro_time_audio>(s, kx_track::audio);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->get_num_samples(0), 1000);
    EXPECT_EQ(audio->get_num_channels(), 2);
    const int asked_before = count_requests(p, "0");
    // Valid positions are 0 to 999, so 1000 is the first one past the end.
    const int16_t* past = audio->get_data(1000, 10, 0);
    EXPECT_EQ(past[0], 0);
    EXPECT_EQ(past[9], 0);
    const int16_t* before = audio->get_data(-20, 10, 0);
    EXPECT_EQ(before[9], 0);
    EXPECT_EQ(count_requests(p, "0"), asked_before);  // neither asked the bridge
    // Positions -3 to -1 are filled with silence and 0 to 2 come from the right channel as 0, -1,
    // -2. The fourth zero is therefore real sound.
    const int16_t* straddle = audio->get_data(-3, 6, 1);
    const int16_t expected[] = {0, 0, 0, 0, -1, -2};
    EXPECT_TRUE(std::equal(straddle, straddle + 6, expected));
    const int16_t* inside = audio->get_data(500, 3, 0);
    EXPECT_EQ(inside[2], 502);
    // An in point past the end leaves no sound, never a negative length.
    kx_source::user_config range = s.get_user_config();
    range.range_enabled = 1;
    range.range_start = 5000;
    range.range_end = 6000;
    s.uninit();
    s.apply_crop(range);
    s.init();
    // The sound is 1,000 units long, so subtracting an in point of 5000 without a floor would give
    // -4,000 samples.
    EXPECT_EQ(track_of<zavodoro_time_audio>(s, kx_track::audio)->get_num_samples(0), 0);
}

TEST(zavodoro_time_audio, mono_sound_is_asked_for_channel_0)
{
    use_own_tag();
    zt::temp_dir dir;
    peer p({"--audio", "8000", "--end-frame", "10"}, dir.path());
    zavodoro_source s;
    ASSERT_EQ(s.analyze(kx_source::mixdown_mode), 0);
    s.init();
    auto* audio = track_of<zavodoro_time_audio>(s, kx_track::audio);
    EXPECT_EQ(audio->get_num_channels(), 1);
    audio->get_data(0, 100, 0);
    // A mono track refuses channel 1 with an exception. The loop below would also catch such a
    // request in the log, so the refusal has to come before anything is sent.
    EXPECT_THROW(audio->get_data(0, 100, 1), kx_exception);
    for (const std::string& line : p.log()) {
        if (line.rfind("0 ", 0) == 0) {
            // The words looked for are the first sample 0, the count 100 and the channel 0.
            EXPECT_NE(line.find(" 0 100 0 "), std::string::npos) << line;
        }
    }
}

// What the marker walk gives, group by group: the group's time and the kinds in it.
std::vector<std::string> walk(zavodoro_ano_track& track)
{
    // Times are counted in 600ths of a second, the timescale the annotation track reports.
    std::vector<std::string> groups;
    media_ano::rtn_time next(0, 600), at;
    std::vector<media_ano*> group;
    while (track.get_next_annotations(next, at, group)) {
        std::string g = std::to_string(at.value) + ":";
        for (media_ano* a : group) {
            if (auto* c = dynamic_cast<chapter_ano*>(a))
                g += " chapter " + std::string(c->get_text().c_str());
            else if (auto* t = dynamic_cast<text_ano*>(a))
                g += " text " + std::string(t->get_text().c_str());
            else if (auto* u = dynamic_cast<open_url_ano*>(a))
                g += " link " + std::string(u->get_href().c_str()) + " [" + u->get_target().c_str() + "] " +
                     std::to_string(u->get_duration().value);
        }
        groups.push_back(g);
        // The search includes the time it starts from, as the group at 0 shows, so the next one
        // starts a unit later; otherwise the same group would come back forever.
        next = media_ano::rtn_time(at.value + 1, 600);
    }
    return groups;
}

TEST(zavodoro_ano_track, markers_become_chapters_texts_and_links_at_their_times)
{
    use_own_tag();
    zt::temp_dir dir;
    peer p({"--events", "rich"}, dir.path());
    zavodoro_source s;
    ASSERT_EQ(s.analyze(kx_source::mixdown_mode), 0);
    // The walk needs no init(): the markers are already read during analyze().
    auto* track = track_of<zavodoro_ano_track>(s, kx_track::annotation);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->get_timescale(), 600);
    // A link's last number is its duration, so 1200 is 2 seconds and 300 half a second. The group
    // at 1800 is returned although it holds none of the three kinds that walk() names.
    const std::vector<std::string> expected = {
        "0: chapter Opening text Hello link http://example.com/a [frame1] 1200",
        "600: link http://example.com/b [] 300",
        "1200: text first at 1200",
        "1800:",
        "2400: chapter End",
    };
    EXPECT_EQ(walk(*track), expected);
}

TEST(zavodoro_ano_track, markers_that_never_end_or_repeat_end_the_analysis)
{
    // Both peers keep event requests from ever reaching a proper end, so the reading itself has to
    // stop with an exception instead of looping.
    for (const char* how : {"events-repeat", "events-endless"}) {
        use_own_tag();
        zt::temp_dir dir;
        peer p({"--events", "1", "--misbehave", how}, dir.path());
        zavodoro_source s;
        try {
            s.analyze(kx_source::mixdown_mode);
            ADD_FAILURE() << how;
        } catch (const kx_exception& e) {
            EXPECT_EQ(e.code, -36) << how;
            EXPECT_NE(std::string(e.message.c_str()).find("zavodoro_ano_track::read_events"), std::string::npos);
        }
        EXPECT_TRUE(s.get_source_config().tracks[kx_track::annotation].empty()) << how;
    }
    // No markers at all: the walk finds nothing.
    use_own_tag();
    zt::temp_dir dir;
    peer p({"--events", "0"}, dir.path());
    zavodoro_source s;
    ASSERT_EQ(s.analyze(kx_source::mixdown_mode), 0);
    // A timeline without markers gets no annotation track at all, so track_of() would give null
    // here.
    EXPECT_TRUE(s.get_source_config().tracks[kx_track::annotation].empty());
}

}  // namespace TEST_FILE_NAMESPACE
