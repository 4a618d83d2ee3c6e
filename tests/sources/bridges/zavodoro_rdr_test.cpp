#include "base/kx_exception.h"
#include "sources/bridges/zavodoro_rdr.h"
#include "bridge_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using bridge_test::objects_left;
using bridge_test::peer;
using bridge_test::use_own_tag;

// The reader's reply limit comes from the registry file of $XDG_CONFIG_HOME.
void set_reply_limit(const zt::temp_dir& dir, int seconds)
{
    zt::fs::create_directories(dir / "config/Zentrel");
    zt::write_text(dir / "config/Zentrel/registry.ini", "[Bridges]\nReplyLimit=" + std::to_string(seconds) + "\n");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
}

// What a construction that throws says: its code and message.
std::string refusal(int16_t* code)
{
    try {
        zavodoro_rdr reader;
    } catch (const kx_exception& e) {
        *code = e.code;
        return e.message.c_str();
    }
    *code = 0;
    return "";
}

TEST(zavodoro_rdr, without_the_plug_in_s_objects_it_refuses_and_leaves_nothing_open)
{
    const std::string tag = use_own_tag();
    int16_t code = 0;
    EXPECT_EQ(refusal(&code), "zavodoro_source::zavodoro_source(): could not open shares");
    EXPECT_EQ(code, -36);
    // Blocks but no semaphores: the same, and nothing of the reader's stays open.
    zt::temp_dir dir;
    {
        peer p({"--misbehave", "no-semaphores"}, dir.path());
        ASSERT_TRUE(p.ready());
        EXPECT_EQ(refusal(&code), "zavodoro_source::zavodoro_source(): could not open shares");
        EXPECT_EQ(code, -36);
        EXPECT_EQ(objects_left(tag).size(), 2u);  // the peer's two blocks only
    }
    EXPECT_TRUE(objects_left(tag).empty());
}

TEST(zavodoro_rdr, the_timeline_s_timing_converts_exactly)
{
    use_own_tag();
    zt::temp_dir dir;
    peer p({"--first-frame", "100", "--end-frame", "400", "--frame-duration", "100", "--time-scale", "3000",
            "--video", "8x6", "--audio", "48000", "--channels", "2", "--events", "3"},
           dir.path());
    {
        zavodoro_rdr r;
        EXPECT_EQ(r.get_num_frames(), 300);
        EXPECT_EQ(r.get_duration(), 30000);
        EXPECT_EQ(r.time_to_frame(250, 0), 2);
        EXPECT_EQ(r.frame_to_time(2, 0), 200);
        EXPECT_EQ(r.get_num_samples(), 480000);
        EXPECT_EQ(r.time_to_sample(3000, 0), 48000);
        EXPECT_EQ(r.sample_to_time(48000, 0), 3000);
        EXPECT_EQ(r.get_aud_info().stereo, 1);
        EXPECT_EQ(r.get_vid_info().width, 8);
        EXPECT_EQ(r.request_frame(0).record.row_bytes, 32);
        EXPECT_EQ(r.request_audio(0, 10, 1).record.sample_count, 10);
        // The events, until a negative index ends them.
        int32_t index = -1;
        int events = 0;
        for (;;) {
            const zavodoro_rdr::reply& e = r.request_event(index);
            if (e.record.event_index < 0)
                break;
            EXPECT_STREQ(reinterpret_cast<const char*>(e.data + 12), ("Marker " + std::to_string(++events)).c_str());
            index = e.record.event_index;
        }
        EXPECT_EQ(events, 3);
    }
    EXPECT_EQ(p.wait_exit(), 0);
    // What the peer was asked: the four info requests, frame 100 (the range's first), the sound
    // from sample 160000 (the in-point of 100 frames) of channel 1, four event requests from -1,
    // and the end request.
    const std::vector<std::string> log = p.log();
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log[0] + log[1] + log[2] + log[3], "4137");
    EXPECT_EQ(log[4].substr(0, 2), "2 ");
    EXPECT_NE(log[4].find(" 0 0 100 0 0 -1 -1 0"), std::string::npos) << log[4];
    EXPECT_NE(log[5].find(" 160000 10 1 "), std::string::npos) << log[5];
    EXPECT_NE(log[6].find(" -1 -1 0"), std::string::npos) << log[6];
    EXPECT_EQ(log[10], "9");
}

TEST(zavodoro_rdr, sample_positions_past_32_bit_products_are_exact)
{
    EXPECT_EQ(zavodoro_rdr::muldiv(900000000, 48000, 90000), 480000000);
    EXPECT_EQ(zavodoro_rdr::muldiv(-7, 3, 2), -10);
    EXPECT_EQ(zavodoro_rdr::muldiv(2147483647, 2147483647, 2147483647), 2147483647);
}

TEST(zavodoro_rdr, a_parameter_block_of_1048_bytes_is_the_least_it_takes)
{
    for (int size : {1048, 1047}) {
        use_own_tag();
        zt::temp_dir dir;
        peer p({"--param-size", std::to_string(size)}, dir.path());
        int16_t code = 0;
        const std::string message = refusal(&code);
        if (size == 1048)
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find("fewer than 1048"), std::string::npos) << message;
    }
}

// The pictures come as the peer stored them: bottom-up rows at its stride.
TEST(zavodoro_rdr, frames_read_in_place_match_the_peer_s_frames)
{
    use_own_tag();
    zt::temp_dir dir;
    const int w = 16, h = 8, frames = 3;
    std::vector<uint8_t> raw(static_cast<size_t>(4 * w * h * frames));
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(i * 7 + i / 13);
    zt::write_file(dir / "frames.bgra", raw);
    peer p({"--video", "16x8", "--stride", "80", "--end-frame", "3", "--frames", (dir / "frames.bgra").string()},
           dir.path());
    zavodoro_rdr r;
    for (int f = 0; f < frames; ++f) {
        const zavodoro_rdr::reply& got = r.request_frame(f);
        ASSERT_EQ(got.record.row_bytes, 80);
        for (int row = 0; row < h; ++row) {
            const uint8_t* stored = got.data + static_cast<size_t>(h - 1 - row) * 80;
            EXPECT_EQ(std::memcmp(stored, raw.data() + static_cast<size_t>(4 * w * (h * f + row)), 4 * w), 0)
                << "frame " << f << " row " << row;
        }
    }
}

// Each way a peer can misbehave ends in the reader's refusal (-36, naming the request or the
// field), never in a read outside the blocks.
TEST(zavodoro_rdr, a_misbehaving_peer_is_refused_with_the_reason)
{
    struct row {
        const char* misbehave;
        int request;  // 0 construction, 1 frame, 2 sound, 3 event
        const char* says;
    } rows[] = {
        {"time-scale-0", 0, "time_scale"},
        {"frame-duration-0", 0, "frame_duration"},
        {"end-before-first", 0, "end_frame"},
        {"huge-duration", 0, "duration passes"},
        {"bits-8", 0, "bits_per_sample"},
        {"has-video-2", 0, "has_video"},
        {"width-0", 0, "width"},
        {"size-word-past", 0, "could not open shares"},
        {"frame-offset-past", 1, "request_frame"},
        {"stride-short", 1, "request_frame"},
        {"stride-past", 1, "request_frame"},
        {"audio-offset-past", 2, "request_audio"},
        {"event-offset-past", 3, "request_event"},
    };
    for (const row& c : rows) {
        use_own_tag();
        zt::temp_dir dir;
        peer p({"--video", "16x8", "--audio", "8000", "--events", "2", "--misbehave", c.misbehave}, dir.path());
        std::string said;
        int16_t code = 0;
        try {
            zavodoro_rdr r;
            if (c.request == 1)
                r.request_frame(0);
            else if (c.request == 2)
                r.request_audio(0, 100, 0);
            else if (c.request == 3)
                r.request_event(-1);
        } catch (const kx_exception& e) {
            said = e.message.c_str();
            code = e.code;
        }
        EXPECT_EQ(code, -36) << c.misbehave;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.misbehave << ": " << said;
    }
}

// A peer that stops answering fails the request within the reply limit; the reader is then
// broken and fails at once; the end request still goes out when the peer took the last one.
TEST(zavodoro_rdr, a_peer_that_stops_or_dies_fails_the_request_within_the_limit)
{
    for (const char* how : {"stop-on-frame", "die-on-frame"}) {
        use_own_tag();
        zt::temp_dir dir;
        set_reply_limit(dir, 2);
        peer p({"--video", "16x8", "--misbehave", how}, dir.path());
        zavodoro_rdr r;
        EXPECT_EQ(r.reply_limit_ms(), 2000);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(r.request_frame(0), kx_exception) << how;
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(waited, 3.0) << how;
        EXPECT_GE(waited, 1.9) << how;
        const auto again = std::chrono::steady_clock::now();
        EXPECT_THROW(r.request_frame(1), kx_exception) << how;
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(), 0.5) << how;
    }
    unsetenv("XDG_CONFIG_HOME");
}

// The frames a peer's log shows asked for (the record's frame word), in order; -1 for any other
// request after the four info requests.
std::vector<int> asked_after_info(const peer& p)
{
    std::vector<int> asked;
    const std::vector<std::string> log = p.log();
    for (size_t i = 4; i < log.size(); ++i) {
        std::istringstream line(log[i]);
        std::vector<int> words{std::istream_iterator<int>(line), std::istream_iterator<int>()};
        asked.push_back(words.size() == 15 && words[0] == 2 ? words[9] : -1);
    }
    return asked;
}

// Whether a frame reply holds frame f of `raw` (w x h pictures, top-down; the reply bottom-up).
bool reply_holds(const zavodoro_rdr::reply& got, const std::vector<uint8_t>& raw, int w, int h, int f)
{
    for (int row = 0; row < h; ++row)
        if (std::memcmp(got.data + static_cast<size_t>(h - 1 - row) * got.record.row_bytes,
                        raw.data() + static_cast<size_t>(4 * w * (h * f + row)), static_cast<size_t>(4 * w)) != 0)
            return false;
    return true;
}

// A frame asked for ahead is the reply of the request for that frame, and of no other request:
// any other request first takes it and drops it, and is answered itself. Nothing is asked ahead
// outside the timeline, or twice.
TEST(zavodoro_rdr, a_frame_asked_ahead_answers_only_the_request_for_it)
{
    const int w = 16, h = 8, frames = 4;
    struct ahead_case {
        const char* name;
        std::vector<int> ahead;  // ask_ahead calls, in order
        int then_frame;          // then request_frame (-1: request_event)
        std::vector<int> asked;  // the log after the info requests
        int ahead_left;          // get_frame_ahead() before the request
    };
    const ahead_case cases[] = {
        {"the frame asked ahead", {2}, 2, {2}, 2},
        {"another frame", {2}, 0, {2, 0}, 2},
        {"an event", {1}, -1, {1, -1}, 1},
        {"asked twice", {1, 3}, 1, {1}, 1},
        {"past the end", {frames}, 3, {3}, -1},
        {"before the start", {-1}, 3, {3}, -1},
    };
    for (const ahead_case& c : cases) {
        SCOPED_TRACE(c.name);
        use_own_tag();
        zt::temp_dir dir;
        std::vector<uint8_t> raw(static_cast<size_t>(4 * w * h * frames));
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = static_cast<uint8_t>(i * 5 + i / 11);
        zt::write_file(dir / "frames.bgra", raw);
        peer p({"--video", "16x8", "--end-frame", std::to_string(frames), "--events", "2", "--frames",
                (dir / "frames.bgra").string()},
               dir.path());
        zavodoro_rdr r;
        for (int f : c.ahead)
            r.ask_ahead(f);
        EXPECT_EQ(r.get_frame_ahead(), c.ahead_left);
        if (c.then_frame >= 0) {
            EXPECT_TRUE(reply_holds(r.request_frame(c.then_frame), raw, w, h, c.then_frame));
        } else {
            EXPECT_GE(r.request_event(-1).record.event_index, 0);
        }
        EXPECT_EQ(r.get_frame_ahead(), -1);
        // The next request is answered by its own reply.
        EXPECT_TRUE(reply_holds(r.request_frame(frames - 1), raw, w, h, frames - 1));
        std::vector<int> asked = c.asked;
        asked.push_back(frames - 1);
        EXPECT_EQ(asked_after_info(p), asked);
    }
}

// A reader closed with a frame asked ahead takes that reply before its end request, so the peer
// ends the connection and serves the next one; a peer that stops or dies on the frame asked
// ahead fails the request for it within the limit, and the close does not hang.
TEST(zavodoro_rdr, a_frame_asked_ahead_never_outlives_the_connection)
{
    {
        use_own_tag();
        zt::temp_dir dir;
        peer p({"--video", "16x8", "--connections", "2"}, dir.path());
        {
            zavodoro_rdr r;
            r.ask_ahead(5);
        }
        zavodoro_rdr second;
        EXPECT_EQ(second.request_frame(7).record.row_bytes, 64);
        const std::vector<std::string> log = p.log();
        ASSERT_EQ(log.size(), 11u);
        EXPECT_EQ(log[5], "9");
        EXPECT_EQ(asked_after_info(p), (std::vector<int>{5, -1, -1, -1, -1, -1, 7}));
    }
    for (const char* how : {"stop-on-frame", "die-on-frame"}) {
        SCOPED_TRACE(how);
        for (const bool closed_at_once : {false, true}) {
            use_own_tag();
            zt::temp_dir dir;
            set_reply_limit(dir, 2);
            peer p({"--video", "16x8", "--misbehave", how}, dir.path());
            auto r = std::make_unique<zavodoro_rdr>();
            r->ask_ahead(1);
            const auto start = std::chrono::steady_clock::now();
            if (closed_at_once) {
                // The reply a second at most, the end request's taking another.
                r.reset();
                EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
                continue;
            }
            EXPECT_THROW(r->request_frame(1), kx_exception);
            EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
            const auto again = std::chrono::steady_clock::now();
            EXPECT_THROW(r->request_frame(2), kx_exception);
            EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(), 0.5);
        }
    }
    unsetenv("XDG_CONFIG_HOME");
}

// One peer serves one connection after another: each hand-shake gets its own four answers
// and ends with its end request, which the next connection never overwrites.
TEST(zavodoro_rdr, a_thousand_connections_in_a_row_each_get_their_own_answers)
{
    use_own_tag();
    zt::temp_dir dir;
    const int connections = 1000;
    peer p({"--connections", std::to_string(connections)}, dir.path());
    for (int i = 0; i < connections; ++i) {
        try {
            zavodoro_rdr r;
            ASSERT_EQ(r.get_timescale(), 3000) << i;
        } catch (const kx_exception& e) {
            FAIL() << "connection " << i << ": " << e.message.c_str();
        }
    }
    EXPECT_EQ(p.wait_exit(), 0);
    const std::vector<std::string> log = p.log();
    ASSERT_EQ(log.size(), 5u * connections);
    for (int i = 0; i < connections; ++i)
        ASSERT_EQ(log[5 * i] + log[5 * i + 1] + log[5 * i + 2] + log[5 * i + 3] + log[5 * i + 4], "41379") << i;
}

}  // namespace TEST_FILE_NAMESPACE
