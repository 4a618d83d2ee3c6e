// The "real" output over the recording engine: what each pass describes to the engine
// (streams, clip, audiences, pin formats, two-pass modes), the audio buffers and frames it
// hands over, how a pass ends (done, stopped, failed, a full disk), the codec tables and
// the preflight's refusals, the reference files' texts and the preview sink.
#include "base/error_hook.h"
#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/real/real_feed.h"
#include "engine/real/real_out.h"
#include "engine/real/real_preview_sink.h"
#include "engine/real/real_refs.h"
#include "engine/real/real_tables.h"
#include "engine/media_names.h"
#include "framework/video_gworld.h"
#include "platform/realmedia/rm_fake_engine.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"
#include "support/test_support.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

uint32_t fcc(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

rm_codec_info audio_codec(const char* name, const char (&code)[5], uint32_t flavor, uint32_t bits, int32_t channels,
                          int32_t rate, uint32_t compatibility = 4)
{
    rm_codec_info c;
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.code = rm_engine_order(fcc(code));
    c.flavor = flavor;
    c.bit_rate = bits;
    c.channels = channels;
    c.sample_rate = rate;
    c.min_compatibility = compatibility;
    return c;
}

rm_codec_info video_codec(const char* name, const char (&code)[5], int32_t multiple)
{
    rm_codec_info c;
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.code = fcc(code);
    c.size_multiple = multiple;
    return c;
}

struct state {
    bool audio = true;
    bool video = true;
    std::vector<std::string> texts;
    std::vector<int16_t> messages;
};
state g;

class real_out_test : public ::testing::Test {
protected:
    rm_fake_engine engine;
    zt::temp_dir dir;
    std::vector<int16_t> samples;
    qt_gworld picture = nullptr;

    void SetUp() override
    {
        g = state{};
        error_hook_install([](int16_t, const char* text) { g.texts.emplace_back(text); },
                           [](int16_t, int16_t id) { g.messages.push_back(id); });
        engine.audio_codecs = {audio_codec("RealAudio 1.0 14.4 kbps", "lpcJ", 0, 8000, 1, 8000),
                               audio_codec("AC-3 32 kbps Mono", "dnet", 0, 32000, 1, 44100),
                               audio_codec("AC-3 64 kbps Stereo", "dnet", 1, 64000, 2, 44100)};
        engine.video_codecs = {video_codec("RealVideo 2.0 (RV20)", "RV20", 4),
                               video_codec("RealVideo 1.0 (RV10)", "RV10", 16)};
        ASSERT_EQ(comp_RM_init_with(&engine, false), 0);
        settings_record& s = g_settings_process;
        set_curr_deflt(s);
        s.output_format = 2;
        s.output_real_compatibility_version = 6;
        s.output_real_stream_media_tracks = 3;
        for (uint8_t n = 1; n <= 8; ++n) {
            s.option_set(5, uint8_t(22 + n), n == 1);
            s.option_set(8, uint8_t(9 + n), n == 1);
        }
        s.video_encode_real_surestream[0] = {fcc("RV20"), 0};
        s.video_encode_real_surestream_bitrates[0] = 100;
        s.video_encode_real_surestream_max_fps[0] = 15;
        s.audio_encode_real_surestream[0] = {fcc("lpcJ"), 0};
        s.option_set(5, 31, 0);
        s.option_set(3, 3, 1);
        s.video_encode_image_size_width = 320;
        s.video_encode_image_size_height = 240;
        g_settings_current = s;
        // The output's size is the setting's only while the output carries processed video.
        g_media_out.format_video = true;
        g_media_out.video_on = true;
        video_set_crop_rect(qt_rect{0, 0, 240, 320});
        engine_source_hooks& src = engine_source();
        src = {};
        src.present = [] { return true; };
        src.has_audio = [] { return g.audio; };
        src.has_video = [] { return g.video; };
        g_time = {};
        g_time.src_scale = 600;
        g_time.src_duration = 1200;
        g_time.video_scale = 600;
        g_time.frame_duration = 40;
        g_process.pass_kind = pass_final;
        g_process.error = 0;
        g_process.stopped = false;  // a stopped job's file is not renamed
        g_process.last_frame = false;
        g_audio_seconds_done = 0;
        const std::string work = (dir / "clip_Work.rm").string();
        media_set_pstr(g_media_out.work_spec.name, work);
        media_set_pstr(g_media_out.final_name, (dir / "clip.rm").string());
        zt::write_text(work, "work");
    }

    void TearDown() override
    {
        comp_RM_shutdown();
        output_backends_reset();
        engine_source() = {};
        qt_acompress_input() = {};
        if (picture)
            qt_dispose_gworld(picture);
        video_state.final_buffer = nullptr;
        video_set_crop_rect(qt_rect{0, 0, 0, 0});
        g_media_out.format_video = false;
        g_media_out.video_on = false;
        g_media_out.work_spec.name[0] = 0;
        g_media_out.final_name[0] = 0;
        g_media_out.video_on = false;
        g_media_out.audio_on = false;
        g_time = {};
        error_hook_install(nullptr, nullptr);
        g_process.error = 0;
    }

    // One second of sound at `rate` Hz with `channels`, as the sound chain leaves it.
    void sound(int32_t rate, int32_t channels)
    {
        samples.assign(size_t(rate) * channels, 0);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(i);
        qt_sound_input& in = qt_acompress_input();
        in.buffer = &samples;
        in.rate = rate;
        in.channels = channels;
    }

    void frame_picture()
    {
        const qt_rect bounds{0, 0, 240, 320};
        ASSERT_EQ(qt_new_gworld(&picture, 32, &bounds, nullptr, 0), 0);
        video_state.final_buffer = picture;
    }
};

}  // namespace

// What the pass describes to the engine, by compatibility and tracks.
TEST_F(real_out_test, a_pass_describes_its_streams_clip_and_audience)
{
    struct row {
        int8_t compatibility;
        int8_t tracks;
        const char* audio;
        const char* video;
    };
    for (const row& r : {row{6, 3, " 1", " 1"}, row{4, 3, " 1", " 0"}, row{5, 1, " 1", " 0"}, row{6, 2, " 0", " 1"}}) {
        engine.calls.clear();
        g_settings_process.output_real_compatibility_version = r.compatibility;
        g_settings_process.output_real_stream_media_tracks = r.tracks;
        ASSERT_EQ(comp_RM_start(), 0) << int(r.compatibility);
        EXPECT_EQ(engine.clip.path, media_pstr(g_media_out.work_spec.name));
        const std::vector<std::string> enabled = engine.calls_starting("enable ");
        ASSERT_EQ(enabled.size(), 4u);
        EXPECT_EQ(enabled[0], std::string("enable audio/x-pn-realaudio") + r.audio) << int(r.compatibility);
        EXPECT_EQ(enabled[1], std::string("enable video/x-pn-realvideo") + r.video) << int(r.compatibility);
        EXPECT_EQ(enabled[2], "enable application/x-pn-realevent 0");
        EXPECT_EQ(g_media_out.video_on, std::string(r.video) == " 1");
        ASSERT_EQ(comp_RM_close(), 0);
    }
    EXPECT_EQ(engine.target.audiences, (std::vector<int32_t>{0}));
    EXPECT_EQ(engine.target.compatibility, 6);
}

// The audience's total: its audio codec's kbps plus one, and the video rate, clamped at 5000
// with the stored video rate lowered to fit.
TEST_F(real_out_test, an_audience_above_5000_kbps_is_clamped)
{
    settings_record& s = g_settings_process;
    s.audio_encode_real_surestream[0] = {fcc("dnet"), 1};
    s.video_encode_real_surestream_bitrates[0] = 4990;
    ASSERT_EQ(comp_RM_start(), 0);
    EXPECT_FLOAT_EQ(engine.audiences[0].kbps, 5000.0f);
    EXPECT_EQ(s.video_encode_real_surestream_bitrates[0], 4935u);
    EXPECT_EQ(engine.audiences[0].audio_code, rm_engine_order(fcc("dnet")));
    EXPECT_EQ(engine.audiences[0].audio_content, 0) << "the first six codecs are content kind 0";
    EXPECT_EQ(engine.calls_starting("video_format"), (std::vector<std::string>{"video_format 320 240 15"}));
    EXPECT_EQ(s.video_encode_frame_rate_value, 150000);
    comp_RM_close();
}

// A VBR job with video: the analysis pass runs mode 1 and keeps everything; the final pass
// prepares again in mode 2 and ends the file. Without video a single pass in mode 0.
TEST_F(real_out_test, two_pass_modes_follow_the_passes)
{
    g_settings_process.option_set(5, 31, 1);
    g_process.pass_kind = pass_analysis;
    ASSERT_EQ(comp_RM_start(), 0);
    ASSERT_EQ(comp_RM_close(), 0);
    EXPECT_EQ(engine.calls_starting("two_pass"), (std::vector<std::string>{"two_pass 1"}));
    g_process.pass_kind = pass_final;
    ASSERT_EQ(comp_RM_start(), 0);
    ASSERT_EQ(comp_RM_close(), 0);
    EXPECT_EQ(engine.calls_starting("two_pass"), (std::vector<std::string>{"two_pass 1", "two_pass 2"}));
    EXPECT_EQ(engine.calls_starting("clip").size(), 1u) << "the final pass reuses the set-up";
    EXPECT_EQ(engine.calls_starting("end").size(), 2u);
    EXPECT_TRUE(zt::fs::exists(dir / "clip.rm"));

    engine.calls.clear();
    g.video = false;
    ASSERT_EQ(comp_RM_start(), 0);
    EXPECT_EQ(engine.calls_starting("two_pass"), (std::vector<std::string>{"two_pass 0"}));
    comp_RM_close();
}

// Sound in engine buffers: stamped by the bytes already sent (the second 8,192-byte buffer
// of 44.1 kHz stereo at 46 ms), the last part padded and flagged 2.
TEST_F(real_out_test, audio_buffers_carry_times_from_the_bytes_sent)
{
    settings_record& s = g_settings_process;
    s.audio_encode_real_surestream[0] = {fcc("dnet"), 1};
    s.audio_encode_sample_rate_hz = 44100;
    s.audio_encode_stereo_on = 1;
    g_time.src_duration = 600;  // one second
    ASSERT_EQ(comp_RM_start(), 0);
    ASSERT_EQ(comp_RA_start(), 0);
    sound(44100, 2);
    ASSERT_EQ(comp_realaudio(), 0);
    // 176,400 bytes: 21 whole buffers and a padded last one.
    ASSERT_EQ(engine.audio_samples.size(), 22u);
    EXPECT_EQ(engine.audio_samples[1].ms, 46u);
    EXPECT_EQ(engine.audio_samples[1].bytes, 8192);
    EXPECT_EQ(engine.audio_samples.back().flags, 2u);
    const std::vector<uint8_t>& last = engine.audio_data.back();
    const size_t used = 176400 - 21 * 8192;
    EXPECT_TRUE(std::all_of(last.begin() + std::ptrdiff_t(used), last.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_NE(last[used - 1], 0);
    comp_RM_close();
}

// An engine buffer larger than a second of sound: seconds gather until more than a buffer
// is waiting. A last second cut mid-frame rounds down to whole sample frames.
TEST_F(real_out_test, small_seconds_gather_and_the_last_is_whole_frames)
{
    engine.buffer_bytes = 24000;
    g_settings_process.audio_encode_sample_rate_hz = 8000;
    g_time.src_duration = 1801;  // three seconds and a sixth of a tick
    ASSERT_EQ(comp_RM_start(), 0);
    ASSERT_EQ(comp_RA_start(), 0);
    sound(8000, 1);
    for (g_audio_seconds_done = 0; g_audio_seconds_done < 3; ++g_audio_seconds_done)
        ASSERT_EQ(comp_realaudio(), 0);
    // 16,000 bytes a second: the second second makes more than a buffer's worth.
    ASSERT_EQ(engine.audio_samples.size(), 1u);
    ASSERT_EQ(comp_realaudio(), 0);
    // The last 26 bytes (13 whole frames of a sixth of a tick) push out one more buffer, and
    // what is left goes padded with flags 2.
    ASSERT_EQ(engine.audio_samples.size(), 3u);
    EXPECT_EQ(engine.audio_samples[2].flags, 2u);
    EXPECT_EQ(engine.audio_samples[1].ms, 1500u);
    EXPECT_EQ(real_audio_second_bytes(3, 600, 1801, 8000, 1), 26);
    EXPECT_EQ(real_audio_second_bytes(0, 600, 1801, 44100, 2) % 4, 0);
    EXPECT_EQ(real_audio_second_bytes(3, 600, 1801, 44100, 2) % 4, 0);
    comp_RM_close();
}

// Sound that ends before the range (2.000 s of it in 2.010 s of pictures): its second second
// is the job's last, so what is left of it goes out padded and flagged last, and no sound
// is lost (the range's own end comes a second later and never arrives).
TEST_F(real_out_test, the_last_buffer_goes_out_where_the_sound_ends)
{
    g_settings_process.audio_encode_sample_rate_hz = 8000;
    g_time.src_duration = 1206;
    engine_source().audio_length = [](int32_t* samples, int32_t* rate) {
        *samples = 16000;
        *rate = 8000;
        return true;
    };
    ASSERT_EQ(comp_RM_start(), 0);
    ASSERT_EQ(comp_RA_start(), 0);
    sound(8000, 1);
    for (g_audio_seconds_done = 0; g_audio_seconds_done < 2; ++g_audio_seconds_done)
        ASSERT_EQ(comp_realaudio(), 0);
    // 32,000 bytes: three whole 8,192-byte buffers and the 7,424 left, padded.
    ASSERT_EQ(engine.audio_samples.size(), 4u);
    EXPECT_EQ(engine.audio_samples.back().flags, 2u);
    comp_RM_close();
}

// Each frame hands exactly width x height x 3 bytes; with key frames every 10 frames, frames
// 10 and 20 are key frames; the last frame is flagged 2.
TEST_F(real_out_test, frames_carry_their_size_key_frames_and_last_flag)
{
    g_settings_process.option_set(5, 17, 1);
    g_settings_process.video_encode_keyframes_frequency = 10;
    frame_picture();
    g_time.out_video_scale = 1000;
    ASSERT_EQ(comp_RM_start(), 0);
    ASSERT_EQ(comp_RM_video_start(), 0);
    for (int f = 1; f <= 20; ++f) {
        g_time.out_pos = (f - 1) * 67;
        g_process.last_frame = f == 20;
        ASSERT_EQ(comp_RM_video_frame(), 0);
    }
    ASSERT_EQ(engine.video_samples.size(), 20u);
    EXPECT_EQ(engine.video_samples[0].bytes, 320 * 240 * 3);
    EXPECT_EQ(engine.video_samples[9].flags, 1u);
    EXPECT_EQ(engine.video_samples[8].flags, 0u);
    EXPECT_EQ(engine.video_samples[19].flags, 3u);
    EXPECT_EQ(engine.video_samples[1].ms, 67u);
    EXPECT_EQ(engine.calls_starting("check").size(), 20u) << "outside a two-pass final pass: once a frame";
    comp_RM_close();
}

// In a two-pass job's final pass, frame times the engine refuses are passed over.
TEST_F(real_out_test, the_final_pass_skips_frame_times_the_engine_refuses)
{
    g_settings_process.option_set(5, 31, 1);
    frame_picture();
    g_time.out_video_scale = 1000;
    g_process.pass_kind = pass_analysis;
    ASSERT_EQ(comp_RM_start(), 0);
    ASSERT_EQ(comp_RM_close(), 0);
    g_process.pass_kind = pass_final;
    ASSERT_EQ(comp_RM_start(), 0);
    ASSERT_EQ(comp_RM_video_start(), 0);
    engine.frame_time_answers = {false, false, true};
    ASSERT_EQ(comp_RM_video_frame(), 0);
    // Source pictures of 40/600 s begin at 66.7, 133.3 and 200 ms: each step goes to the first
    // whole millisecond at or after the next one's start, never just before it.
    EXPECT_EQ(engine.calls_starting("check"), (std::vector<std::string>{"check 67 0", "check 134 0", "check 200 1"}));
    EXPECT_EQ(g_time.out_frame_duration, 200);
    comp_RM_close();
}

// How a pass ends: done (renamed, reference files), stopped (ended, no event files, stop
// name), failed (cancelled, nothing left), a full disk (the end fails: no file, reported).
TEST_F(real_out_test, pass_close_by_job_result)
{
    g_settings_process.option_set(1, 14, 1);
    ASSERT_EQ(comp_RM_start(), 0);
    ASSERT_EQ(comp_RM_close(), 0);
    EXPECT_TRUE(zt::fs::exists(dir / "clip.rm"));
    EXPECT_TRUE(zt::fs::exists(dir / "clip.html"));

    g_process.error = -36;
    zt::write_text(dir / "clip_Work.rm", "work");
    media_set_pstr(g_media_out.work_spec.name, (dir / "clip_Work.rm").string());
    media_set_pstr(g_media_out.final_name, (dir / "failed.rm").string());
    engine.calls.clear();
    ASSERT_EQ(comp_RM_start(), 0);
    EXPECT_NE(comp_RM_close(), 0);
    EXPECT_EQ(engine.calls_starting("cancel").size(), 1u);
    EXPECT_FALSE(zt::fs::exists(dir / "clip_Work.rm"));
    EXPECT_FALSE(zt::fs::exists(dir / "failed.rm"));
    EXPECT_FALSE(zt::fs::exists(dir / "failed.html"));

    g_process.error = 0;
    engine.end_result = rm_write_failed;
    zt::write_text(dir / "clip_Work.rm", "work");
    media_set_pstr(g_media_out.work_spec.name, (dir / "clip_Work.rm").string());
    g.texts.clear();
    ASSERT_EQ(comp_RM_start(), 0);
    EXPECT_EQ(comp_RM_close(), error_code_silent);
    EXPECT_FALSE(zt::fs::exists(dir / "clip_Work.rm"));
    EXPECT_FALSE(zt::fs::exists(dir / "failed.rm"));
    ASSERT_EQ(g.texts.size(), 1u);
    EXPECT_NE(g.texts[0].find("could not be written"), std::string::npos);
}

// A 0-byte input pin fails the audio start; a missing sound or picture pin fails the pass
// start; a missing event pin only switches events off.
TEST_F(real_out_test, missing_pins_and_empty_buffers)
{
    engine.buffer_bytes = 0;
    ASSERT_EQ(comp_RM_start(), 0);
    EXPECT_EQ(comp_RA_start(), -1);
    comp_RM_close();

    engine.pins = {rm_mime_audio};
    g.texts.clear();
    EXPECT_EQ(comp_RM_start(), error_code_silent);
    ASSERT_EQ(g.texts.size(), 1u);
    EXPECT_NE(g.texts[0].find("pictures"), std::string::npos);
}

// The tables: filled from the engine up to their capacity; lookups; pop-up lists; stream
// options; multi-rate.
TEST_F(real_out_test, codec_tables_and_stream_options)
{
    EXPECT_EQ(real_find_audio_codec(fcc("dnet"), 1), 2);
    EXPECT_EQ(real_find_audio_codec(fcc("cook"), 0), 0) << "a miss stands the first entry in";
    EXPECT_FALSE(real_audio_codec_listed(fcc("cook"), 0));
    char name[32];
    EXPECT_EQ(real_lookup_video_codec_name(fcc("RV10"), 0, name), 0);
    EXPECT_STREQ(name, "RealVideo 1.0 (RV10)");
    EXPECT_EQ(real_lookup_video_codec_name(fcc("RV30"), 0, name), -1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(real_list_codecs(-1, -1).size(), 3u);
    EXPECT_EQ(real_list_codecs(-1, 32000), (std::vector<std::string>{"RealAudio 1.0 14.4 kbps", "AC-3 32 kbps Mono"}));
    EXPECT_EQ(real_list_codecs(3, -1).size(), 0u);
    for (const auto& [index, a, b] : {std::tuple{0, 23, 10}, {7, 30, 17}, {8, 24, 11}, {-1, 24, 11}}) {
        EXPECT_EQ(real_audience_item_a(int16_t(index)), a);
        EXPECT_EQ(real_audience_item_b(int16_t(index)), b);
    }
    EXPECT_EQ(real_connection_video_kbps(1), 12);
    EXPECT_EQ(real_connection_video_kbps(8), 904);
    EXPECT_EQ(real_connection_video_kbps(0), 20);
    EXPECT_EQ(real_connection_video_kbps(9), 20);
    settings_record& s = g_settings_process;
    for (uint8_t n = 1; n <= 8; ++n)
        s.option_set(8, uint8_t(9 + n), 1);
    s.output_real_compatibility_version = 4;
    EXPECT_FALSE(real_is_multi_rate(1));
    for (uint8_t n = 1; n <= 8; ++n)
        s.option_set(8, uint8_t(9 + n), 0);
    s.option_set(5, 24, 1);
    s.output_real_compatibility_version = 5;
    EXPECT_TRUE(real_is_multi_rate(1));

    // More codecs than the tables hold end at their capacity.
    rm_fake_engine many;
    for (int i = 0; i < 60; ++i)
        many.audio_codecs.push_back(audio_codec("x", "lpcJ", uint32_t(i), 8000, 1, 8000));
    for (int i = 0; i < 10; ++i)
        many.video_codecs.push_back(video_codec("v", "RV20", 4));
    ASSERT_EQ(comp_RM_init_with(&many, false), 0);
    EXPECT_EQ(g_real_tables.audio.size(), 50u);
    EXPECT_EQ(g_real_tables.video.size(), 8u);
    EXPECT_EQ(g_real_tables.video_names.size(), 8u);

    // No audio codecs at all: 16-bit mono at 6000 Hz.
    rm_fake_engine none;
    ASSERT_EQ(comp_RM_init_with(&none, false), 0);
    int32_t rate = 0;
    ASSERT_EQ(comp_RM_audio_format(&rate), 0);
    EXPECT_EQ(s.audio_encode_sample_rate_hz, 6000);
    EXPECT_EQ(s.audio_encode_stereo_on, 0);
    EXPECT_EQ(s.audio_encode_sample_depth_bits, 16);
}

// What this build's engine cannot write is refused at the preflight with its name, before a
// file is made; without an engine the format is unavailable (1801) and the preflight says 1803.
TEST_F(real_out_test, the_preflight_refuses_what_the_engine_cannot_write)
{
    struct row {
        const char* what;
        void (*change)(settings_record&);
        const char* text;
    };
    const row rows[] = {
        {"RV30", [](settings_record& s) { s.video_encode_real_surestream[0] = {fcc("RV30"), 0}; },
         "RealVideo 3.0 (RV30) is not installed."},
        {"cook", [](settings_record& s) { s.audio_encode_real_surestream[0] = {fcc("cook"), 2}; },
         "RealAudio G2 (cook) is not installed."},
        {"sipr", [](settings_record& s) { s.audio_encode_real_surestream[0] = {fcc("sipr"), 1}; },
         "RealAudio Voice (sipr) is not installed."},
        {"no audience", [](settings_record& s) { s.option_set(5, 23, 0); }, "chooses no target audience"},
        {"two audiences", [](settings_record& s) { s.option_set(5, 24, 1); }, "writes one target audience"},
        {"322 x 240", [](settings_record& s) { s.video_encode_image_size_width = 322; }, "multiples of 4"},
        {"160 x 120 RV10",
         [](settings_record& s) {
             s.video_encode_real_surestream[0] = {fcc("RV10"), 0};
             s.video_encode_image_size_width = 160;
             s.video_encode_image_size_height = 120;
         },
         "multiples of 16"},
        {"no frame rate", [](settings_record& s) { s.video_encode_real_surestream_max_fps[0] = 0; }, "no frame rate"},
    };
    const settings_record base = g_settings_process;
    for (const row& r : rows) {
        g_settings_process = base;
        r.change(g_settings_process);
        g.texts.clear();
        int32_t rate = 0;
        EXPECT_EQ(real_calc_datarate(&rate), error_code_silent) << r.what;
        ASSERT_EQ(g.texts.size(), 1u) << r.what;
        EXPECT_NE(g.texts[0].find(r.text), std::string::npos) << r.what << ": " << g.texts[0];
    }
    g_settings_process = base;
    int32_t rate = 0;
    EXPECT_EQ(real_calc_datarate(&rate), 0);

    EXPECT_EQ(comp_RM_init_with(nullptr, false), -1);
    EXPECT_FALSE(media_format_available(format_real));
    EXPECT_EQ(real_calc_datarate(&rate), error_code_silent);
    EXPECT_EQ(g.messages.back(), 1803);
    EXPECT_EQ(comp_RM_start(), -1);
    EXPECT_EQ(comp_RA_start(), -1);
}

// The reference files' texts: the anchor escaped and the target percent-encoded; the ".ram"
// name kept to 27 characters; the ".ram" line ends in CR LF.
TEST(real_refs, link_texts_and_targets)
{
    EXPECT_EQ(real_html_link_text("my clip.rm", "Tom & Jerry <3"), "<A HREF=\"my%20clip.rm\">Tom &amp; Jerry &lt;3</A>\r");
    EXPECT_EQ(real_ram_text("rtsp://server/", "my clip.rm"), "rtsp://server/my%20clip.rm\r\n");
    EXPECT_EQ(real_html_link_target("A_very_long_movie_name_here1.rm", true, false, ""), "A_very_long_movie_name_here.ram");
    EXPECT_EQ(real_html_link_target("clip.rm", false, true, "clip.smil"), "clip.smil");
    EXPECT_EQ(real_html_link_target("clip.rm", false, false, "clip.smil"), "clip.rm");
}

// A preview sink only with the drawing limit off, for compatibility 6 or 5 with several
// audiences; it keeps the frame the engine hands it.
TEST(real_preview, sink_rules_and_frames)
{
    EXPECT_FALSE(real_preview_wanted(6, false)) << "the limit is on by default";
    real_preview_set_limit(false);
    EXPECT_TRUE(real_preview_wanted(6, false));
    EXPECT_TRUE(real_preview_wanted(5, true));
    EXPECT_FALSE(real_preview_wanted(5, false));
    EXPECT_FALSE(real_preview_wanted(4, true));
    real_preview_set_limit(true);
    real_preview_sink sink(8, 4);
    std::vector<uint8_t> frame(8 * 4 * 3, 0x80);
    EXPECT_EQ(sink.preview(frame.data(), 8, 4), rm_ok);
    EXPECT_EQ(sink.preview(frame.data(), 16, 4), rm_fail);
    EXPECT_EQ(sink.frames(), 1);
}

TEST(real_dll_paths, entries_fit_or_end_the_list)
{
    char block[512];
    EXPECT_EQ(real_dll_paths_block("/home/me/Zentrel Support/", block, sizeof block), 4);
    EXPECT_STREQ(block, "DT_Plugins=/home/me/Zentrel Support/");
    const std::string long_folder(300, 'x');
    EXPECT_EQ(real_dll_paths_block(long_folder.c_str(), block, sizeof block), 1);
    EXPECT_EQ(block[11 + 300 + 1], '\0') << "the list ends after the one entry that fits";
    const std::string huge(2066, 'y');
    EXPECT_EQ(real_dll_paths_block(huge.c_str(), block, sizeof block), 0);
    EXPECT_EQ(block[0], '\0');
}

}  // namespace TEST_FILE_NAMESPACE
