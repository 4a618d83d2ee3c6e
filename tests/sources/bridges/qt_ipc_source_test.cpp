#include "sources/bridges/qt_ipc_source.h"

#include "annotations/media_ano.h"
#include "base/kx_exception.h"
#include "framework/frame_format.h"
#include "framework/space_frame.h"
#include "framework/vid_rdr_cfg.h"
#include "platform/toolbox/tb_types.h"
#include "sources/bridges/qt_ipc_ano_track.h"
#include "sources/bridges/qt_ipc_space_video.h"
#include "sources/bridges/qt_ipc_src_rdr.h"
#include "sources/bridges/qt_ipc_time_audio.h"
#include "sources/bridges/qt_ipc_time_scale.h"

#include "bridge_peer.h"

#include <gtest/gtest.h>

#include <memory>

namespace TEST_FILE_NAMESPACE {

using bridge_test::peer;
using bridge_test::use_own_tag;

constexpr const char* peer_program = "zentrel-qtexport-peer";

// Frames of 8 x 4 'BGRA' pixels, frame f filled with f.
zt::fs::path write_frames(const zt::fs::path& dir, int frames)
{
    std::vector<uint8_t> bytes;
    for (int f = 0; f < frames; ++f)
        bytes.insert(bytes.end(), 8 * 4 * 4, static_cast<uint8_t>(f));
    zt::write_file(dir / "frames.raw", bytes);
    return dir / "frames.raw";
}

// Sound frames numbered: sample n of every channel is n (wrapping at 16 bits).
zt::fs::path write_sound(const zt::fs::path& dir, int frames, int channels)
{
    std::vector<uint8_t> bytes;
    for (int n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c) {
            bytes.push_back(static_cast<uint8_t>(n & 0xFF));
            bytes.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
        }
    zt::write_file(dir / "sound.raw", bytes);
    return dir / "sound.raw";
}

std::vector<std::string> media_requests(const peer& p)
{
    std::vector<std::string> out;
    for (const std::string& line : p.log())
        if (line.rfind("2 ", 0) == 0)
            out.push_back(line);
    return out;
}

int count_lines(const peer& p, const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : p.log())
        n += line == prefix || line.rfind(prefix + " ", 0) == 0;
    return n;
}

template <typename Track>
Track* track_of(qt_ipc_source& source, uint8_t media_type, size_t n = 0)
{
    const auto& ids = source.get_source_config().tracks[media_type];
    return n < ids.size() ? dynamic_cast<Track*>(source.get_track(ids[n].id)) : nullptr;
}

// One track per kind from the first description of that kind, in the component's order; other
// kinds skipped; a second analysis rebuilds them from the kept list with ids from 0 again.
TEST(qt_ipc_source, tracks_come_from_the_first_description_of_each_kind)
{
    use_own_tag();
    zt::temp_dir dir;
    const zt::fs::path sound = write_sound(dir.path(), 44100, 1);
    peer p({"--soun", sound.string(), "44100", "1", "sowt", "--soun", sound.string(), "44100", "1", "sowt", "--vide",
            write_frames(dir.path(), 30).string(), "8x4", "BGRA", "--other", "text"},
           dir.path(), peer_program);
    {
        qt_ipc_source source;
        ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            const auto& tracks = source.get_source_config().tracks;
            ASSERT_EQ(tracks[kx_track::audio].size(), 1u);
            ASSERT_EQ(tracks[kx_track::video].size(), 1u);
            EXPECT_EQ(tracks[kx_track::audio][0].id, 0);
            EXPECT_EQ(tracks[kx_track::video][0].id, 1);
            EXPECT_EQ(track_of<qt_ipc_time_audio>(source, kx_track::audio)->get_track_index(), 0);
            EXPECT_EQ(track_of<qt_ipc_space_video>(source, kx_track::video)->get_track_index(), 2);
            EXPECT_STREQ(track_of<qt_ipc_space_video>(source, kx_track::video)->get_compression_name(), "BGRA");
            EXPECT_EQ(track_of<qt_ipc_space_video>(source, kx_track::video)->get_frame_count(), -1);
            EXPECT_STREQ(track_of<qt_ipc_time_audio>(source, kx_track::audio)->get_compression_name(), "sowt");
            if (pass == 0) {
                ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
            }
        }
        char name[64];
        source.get_name(name);
        EXPECT_STREQ(name, "Quicktime Movie Export");
        EXPECT_EQ(count_lines(p, "0"), 1);
        EXPECT_EQ(count_lines(p, "1"), 4);
    }
    EXPECT_EQ(p.wait_exit(), 0);
    EXPECT_EQ(p.log().back(), "3");
}

// The source's duration is its longest sound or picture track in its own time scale.
TEST(qt_ipc_source, the_duration_is_the_longest_track_in_the_source_s_scale)
{
    struct row {
        int time_scale, frame_duration, frames, rate, samples;
        int32_t expected;
    } rows[] = {
        {600, 20, 300, 44100, 441000, 6000},     // both 10 s
        {2997, 999, 30, 22050, 231525, 31468},   // sound 31,468.5 units, the fraction dropped
        {600, 20, 0, 44100, 0, 0},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.expected);
        use_own_tag();
        zt::temp_dir dir;
        peer p({"--vide", write_frames(dir.path(), c.frames).string(), "8x4", "BGRA", "--soun",
                write_sound(dir.path(), c.samples, 1).string(), std::to_string(c.rate), "1", "sowt", "--time-scale",
                std::to_string(c.time_scale), "--frame-duration", std::to_string(c.frame_duration)},
               dir.path(), peer_program);
        qt_ipc_source source;
        ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
        EXPECT_EQ(source.get_timescale(), c.time_scale);
        EXPECT_EQ(source.get_duration(), c.expected);
    }
    // An overlay of 1,001 units at 1,000 counts as 601 in a source of scale 600; a start of one
    // unit at 600 is 5 at 2,997; 2 s at 600 is 60 at 30; 1 s at 600 is 22,050 samples.
    EXPECT_EQ(qt_ipc_convert_time(1001, 1000, 600), 601);
    EXPECT_EQ(qt_ipc_convert_time(1, 600, 2997), 5);
    EXPECT_EQ(qt_ipc_convert_time(1200, 600, 30), 60);
    EXPECT_EQ(qt_ipc_convert_time(2147483000, 90000, 600), 14316553);  // no 32-bit overflow at 90 kHz
    EXPECT_EQ(qt_ipc_scale_to_samples(600, 600, 22050), 22050);
    EXPECT_EQ(qt_ipc_scale_to_samples(4000000000u, 600, 48000), static_cast<int32_t>(320000000000LL & 0xFFFFFFFF));
}

// Without pictures: time scale 600, no preview frame, nothing but sound.
TEST(qt_ipc_source, a_source_without_pictures_has_scale_600_and_no_preview)
{
    use_own_tag();
    zt::temp_dir dir;
    peer p({"--soun", write_sound(dir.path(), 8000, 1).string(), "8000", "1", "sowt"}, dir.path(), peer_program);
    qt_ipc_source source;
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    EXPECT_EQ(source.get_timescale(), 600);
    EXPECT_EQ(source.get_duration(), 600);
    source.make_preview_frame();
    EXPECT_TRUE(media_requests(p).empty());
}

// With nothing offering a movie the analysis fails with -108 and, destroyed, the source sends
// nothing anywhere.
TEST(qt_ipc_source, without_a_component_the_analysis_fails_and_nothing_is_sent)
{
    const std::string tag = use_own_tag();
    qt_ipc_source source;
    EXPECT_EQ(source.analyze(kx_source::mixdown_mode), -108);
    EXPECT_FALSE(source.get_channel().is_open());
    EXPECT_TRUE(bridge_test::objects_left(tag).empty());
}

// A range from 2 s (scale 600) in a picture track of scale 30: a request for time 0 asks the
// component for 60, and the frame comes back at 0 in the track's scale.
TEST(qt_ipc_source, frames_are_addressed_from_the_start_of_the_range)
{
    use_own_tag();
    zt::temp_dir dir;
    peer p({"--vide", write_frames(dir.path(), 120).string(), "8x4", "BGRA", "--time-scale", "30", "--frame-duration",
            "1"},
           dir.path(), peer_program);
    qt_ipc_source source;
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    kx_source::user_config range;
    range.range_enabled = 1;
    range.range_start = 60;  // in the source's scale, 30 here: 2 s
    range.range_end = 90;
    source.apply_crop(range);
    source.init();
    auto* video = track_of<qt_ipc_space_video>(source, kx_track::video);
    EXPECT_EQ(video->get_start_offset(), 60);
    EXPECT_EQ(video->get_duration(), 30);
    std::unique_ptr<space_frame> frame(frame_format::create_frame_for_info(video->get_frame_info()));
    frame->allocate(nullptr, nullptr);
    frame->set_time(0);
    video->get_frame(*frame);
    EXPECT_EQ(media_requests(p).back(), "2 0 60 1");
    EXPECT_EQ(frame->get_time_value(), 0);
    EXPECT_EQ(frame->get_time().get_scale(), 30);
    EXPECT_EQ(frame->get_rows(0)[0][0], 60);  // the component's frame 60
    source.uninit();
}

// The sound window: one request per second of sound read in small steps, a refill from a read
// before it, a full window sliding by a second, a far jump keeping nothing, and a low rate read
// with the largest calls staying inside its buffers.
TEST(qt_ipc_source, the_sound_window_reads_a_second_ahead_and_slides)
{
    use_own_tag();
    zt::temp_dir dir;
    const int total = 44100 * 20;
    peer p({"--soun", write_sound(dir.path(), total, 2).string(), "44100", "2", "sowt"}, dir.path(), peer_program);
    qt_ipc_source source;
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    source.init();
    auto* audio = track_of<qt_ipc_time_audio>(source, kx_track::audio);
    EXPECT_EQ(audio->window_capacity(), 264600);
    for (int call = 0; call < 45; ++call) {
        const int16_t* samples = audio->get_data(call * 1000, 1000, 1);
        ASSERT_EQ(samples[999], static_cast<int16_t>(call * 1000 + 999)) << call;
        ASSERT_EQ(media_requests(p).size(), call < 44 ? 1u : 2u) << call;
    }
    EXPECT_EQ(media_requests(p)[0], "2 0 0 44100");
    EXPECT_EQ(media_requests(p)[1], "2 0 44100 44100");
    // Read on until the window is full (six seconds), then 1,000 more: a second drops off the
    // front and one second is read.
    audio->get_data(263600, 1000, 0);
    EXPECT_EQ(audio->window_first(), 0);
    EXPECT_EQ(audio->window_count(), 264600);
    const int16_t* slid = audio->get_data(264600, 1000, 0);
    EXPECT_EQ(slid[0], static_cast<int16_t>(264600));
    EXPECT_EQ(audio->window_first(), 44100);
    EXPECT_EQ(media_requests(p).back(), "2 0 264600 44100");
    // A read before the window refills from there.
    EXPECT_EQ(audio->get_data(1000, 10, 0)[0], 1000);
    EXPECT_EQ(audio->window_first(), 1000);
    // A far jump keeps nothing and ends at the end of the request.
    EXPECT_EQ(audio->get_data(700000, 2000, 1)[1999], static_cast<int16_t>(701999));
    EXPECT_EQ(audio->window_first() + audio->window_count(), 702000);
    source.uninit();
}

TEST(qt_ipc_source, a_low_rate_track_takes_the_largest_calls)
{
    use_own_tag();
    zt::temp_dir dir;
    peer p({"--soun", write_sound(dir.path(), 8000 * 30, 1).string(), "8000", "1", "sowt"}, dir.path(), peer_program);
    qt_ipc_source source;
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    source.init();
    auto* audio = track_of<qt_ipc_time_audio>(source, kx_track::audio);
    EXPECT_GE(audio->window_capacity(), audio->get_limit());
    for (int call = 0; call < 5; ++call) {
        const int16_t* samples = audio->get_data(call * 44100, 44100, 0);
        ASSERT_EQ(samples[44099], static_cast<int16_t>(call * 44100 + 44099)) << call;
    }
    source.uninit();
}

// The annotation track hands out one time group per query, walking on from its cursor, and
// records the source's scale and duration as they were when it was made.
TEST(qt_ipc_source, annotations_come_in_groups_of_equal_times)
{
    use_own_tag();
    zt::temp_dir dir;
    std::string doc = "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n";
    for (const char* t : {"0:0:0.000", "0:0:0.000", "0:0:5.000", "0:0:5.000", "0:0:5.000", "0:0:9.000"})
        doc += std::string("\t<display_text time=\"") + t + "\" duration=\"0:0:1.000\">x</display_text>\r\n";
    doc += "</EventStream>\r\n";
    zt::write_text(dir.path() / "e.kxes", doc);
    peer p({"--maml", (dir.path() / "e.kxes").string(), "--vide", write_frames(dir.path(), 3).string(), "8x4", "BGRA",
            "--time-scale", "2997", "--frame-duration", "100"},
           dir.path(), peer_program);
    qt_ipc_source source;
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    source.init();
    auto* events = dynamic_cast<qt_ipc_ano_track*>(
        source.get_track(source.get_source_config().tracks[kx_track::annotation].at(0).id));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->get_timescale(), 600);  // made before the picture track
    EXPECT_EQ(events->get_duration(), 0);
    std::vector<media_ano*> group;
    media_ano::rtn_time at{0, 600};
    const std::pair<int32_t, size_t> queries[] = {{0, 2}, {600, 3}, {3600, 1}, {6000, 0}, {0, 2}};
    for (const auto& [from, size] : queries) {
        const bool found = events->get_next_annotations(media_ano::rtn_time{from, 600}, at, group);
        EXPECT_EQ(found, size > 0) << from;
        EXPECT_EQ(group.size(), size) << from;
    }
    source.uninit();
}

// A range whose end lies before its start is empty for both tracks, not four billion units
// long; a sound request that fails leaves an empty window, never samples that were not filled.
TEST(qt_ipc_source, a_reversed_range_is_empty_and_a_failed_request_empties_the_window)
{
    use_own_tag();
    zt::temp_dir dir;
    // The dead component is given up after a second.
    zt::fs::create_directories(dir.path() / "config/Zentrel");
    zt::write_text(dir.path() / "config/Zentrel/registry.ini", "[Bridges]\nReplyLimit=1\n");
    setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    peer p({"--vide", write_frames(dir.path(), 30).string(), "8x4", "BGRA", "--soun",
            write_sound(dir.path(), 44100, 1).string(), "44100", "1", "sowt", "--misbehave", "die-on-media"},
           dir.path(), peer_program);
    qt_ipc_source source;
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    kx_source::user_config range;
    range.range_enabled = 1;
    range.range_start = 300;
    range.range_end = 100;
    source.apply_crop(range);
    source.init();
    auto* audio = track_of<qt_ipc_time_audio>(source, kx_track::audio);
    EXPECT_EQ(track_of<qt_ipc_space_video>(source, kx_track::video)->get_duration(), 0);
    EXPECT_EQ(audio->get_num_samples(0), 0);
    EXPECT_THROW(audio->get_data(0, 100, 0), kx_exception);
    EXPECT_EQ(audio->window_count(), 0);
    source.uninit();
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace TEST_FILE_NAMESPACE
