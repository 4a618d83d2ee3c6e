// The output window's model of the job, with no window: the figures and the layout terms it
// reads from the driver, the statistics and the job's setting; the per-frame rates the graph
// keeps and the frame the trace names; the before-and-after picture by pass and back end; which
// finished outputs are played; and the engine's notices reaching the view's answers.
#include "app/services/app_prefs.h"
#include "app/windows/output/win_out_job.h"
#include "batch/batch_queue.h"
#include "engine/avi/avi_out.h"
#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/time_stats.h"
#include "platform/quicktime/qt_gworld.h"
#include "settings/settings_record.h"
#include "video/video_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Each test sets the job's records as a job would and puts back what it found.
class win_out_job_test : public ::testing::Test {
protected:
    // Runs before each test body. The records are saved first, and then only the process, time and
    // statistics records are reset. Media output, settings, preferences, video state, AVI state
    // and hooks keep what they held, so a test has to set the fields of those that it depends on.
    void SetUp() override
    {
        process_ = g_process;
        time_ = g_time;
        stats_ = g_time_stats;
        media_out_ = g_media_out;
        process_setting_ = g_settings_process;
        current_setting_ = g_settings_current;
        prefs_ = g_prefs;
        video_ = video_state;
        avi_ = g_avi_out;
        engine_ui_ = engine_ui();
        batch_window_ = batch_window();
        g_process = process_state_rec{};
        g_time = media_time_rec{};
        g_time_stats = time_stats_rec{};
    }
    // Also runs when an ASSERT ends the body early, so a failed test does not leave its records to
    // the next one. The hooks matter here too: the last test connects lambdas of its own to them.
    void TearDown() override
    {
        g_process = process_;
        g_time = time_;
        g_time_stats = stats_;
        g_media_out = media_out_;
        g_settings_process = process_setting_;
        g_settings_current = current_setting_;
        g_prefs = prefs_;
        video_state = video_;
        g_avi_out = avi_;
        engine_ui() = engine_ui_;
        batch_window() = batch_window_;
    }

private:
    // Copies by value. A picture buffer inside the video or AVI record is copied as a handle, so
    // the fixture neither owns nor disposes of it.
    process_state_rec process_;
    media_time_rec time_;
    time_stats_rec stats_;
    media_out_state_rec media_out_;
    settings_record process_setting_;
    settings_record current_setting_;
    prefs_rec prefs_;
    video_state_record video_;
    avi_out_state avi_;
    engine_ui_hooks engine_ui_;
    batch_window_hooks batch_window_;
};

// Fills the global records by hand and reads them back through the two gathering functions. Most
// figures have values of their own, so that one taken from the wrong field shows.
TEST_F(win_out_job_test, figures_and_layout_terms_come_from_the_job)
{
    g_process.state = process_compressing;
    g_process.pass_count = 2;
    g_process.pass_kind = pass_final;
    // A pass entry holds its kind, then its total, then what is done: {pass_final, 100, 40} must
    // come back as pass_done 40 and pass_total 100.
    g_process.passes[0] = {pass_analysis, 100, 100};
    g_process.passes[1] = {pass_final, 100, 40};
    g_time_stats.pass_done = 40;
    g_time_stats.pass_total = 100;
    g_time_stats.video_bytes = 123456;
    // Phase 0 is the job's total, not one share among others. The expected total_ticks is its 600,
    // where a sum over the phases would give 840.
    g_time_stats.phases[0].ticks = 600;
    g_time_stats.phases[3].ticks = 240;
    std::strcpy(g_time_stats.phases[3].name, "Compress");
    g_time.out_pos = 1200;
    g_time.out_total = 3000;
    g_time.out_video_scale = 0;  // no video scale yet: the seconds' scale counts
    g_time.out_scale = 600;
    g_settings_process.output_format = format_avi;
    g_media_out.video_on = false;
    g_media_out.format_video = true;
    g_media_out.audio_on = true;
    g_media_out.format_still = false;
    g_prefs.set_u8(prefs_at_rate_units, 2);

    const win_out_figures f = win_out_job_figures();
    EXPECT_FALSE(f.driver_idle);
    EXPECT_EQ(f.pass_count, 2);
    EXPECT_EQ(f.pass_done[1], 40);
    EXPECT_EQ(f.pass_total[1], 100);
    EXPECT_EQ(f.frames_done, 40);
    EXPECT_EQ(f.frames_total, 100);
    EXPECT_EQ(f.total_ticks, 600);
    EXPECT_EQ(f.video_bytes, 123456);
    EXPECT_EQ(f.out_pos, 1200);
    EXPECT_EQ(f.output_duration, 3000);
    EXPECT_EQ(f.output_scale, 600);
    EXPECT_EQ(f.job_format, format_avi);
    EXPECT_TRUE(f.has_video_track);  // the format makes one though the media layer has none yet
    EXPECT_TRUE(f.has_audio_track);
    EXPECT_EQ(f.phase_ticks[3], 240);
    EXPECT_EQ(f.phase_names[3], "Compress");
    EXPECT_EQ(f.rate_unit, 2);
    // Once the video scale is not zero it wins over out_scale, so the same job now reports 2997
    // instead of 600.
    g_time.out_video_scale = 2997;
    EXPECT_EQ(win_out_job_figures().output_scale, 2997);

    const win_out_layout_terms t = win_out_job_layout_terms();
    EXPECT_TRUE(t.has_video);
    EXPECT_FALSE(t.still);
    EXPECT_EQ(t.job_format, format_avi);
    // Fatal on purpose: the kinds below are indexed, and a wrong count would make those reads
    // meaningless.
    ASSERT_EQ(t.pass_count, 2);
    EXPECT_EQ(t.pass_kinds[0], pass_analysis);
    EXPECT_EQ(t.pass_kinds[1], pass_final);

    // Idleness is judged by the state alone. The final pass still stands at 40 of 100, yet both
    // the direct question and the figures say idle.
    g_process.state = process_idle_state;
    EXPECT_TRUE(win_out_job_idle());
    EXPECT_TRUE(win_out_job_figures().driver_idle);
}

// First checks which redraw requests add a rate to the graph's list and with what value, then the
// list's limit, then the frame number given to the trace.
TEST_F(win_out_job_test, final_pass_frames_feed_the_graph_and_the_trace)
{
    // One redraw request with the statistics it finds. `kept` tells whether a rate is appended;
    // `rate` is compared only then, so the refused cases carry 0.
    struct rate_case {
        const char* name;
        bool throttle;
        uint32_t parts;
        int16_t pass;
        int32_t frame_size, scale, duration;
        bool key;
        bool kept;
        uint32_t rate;
    };
    // With a duration of 1 the rate is the frame size times the scale: 1000 * 30 = 30000. The top
    // bit marks a key frame, which is why the rate itself must fit in 31 bits: 0x7FFFFFFF * 600 is
    // held at 0x7FFFFFFF instead of spilling into the mark. The four refused cases each change one
    // condition of the first.
    const rate_case cases[] = {
        {"a frame of the final pass", true, win_out_dirty_rate, pass_final, 1000, 30, 1, false, true, 30000},
        {"a key frame", true, win_out_dirty_all, pass_final, 1000, 30, 1, true, true, 30000 | 0x80000000u},
        {"no scale or duration yet: 1 each", true, win_out_dirty_rate, pass_final, 1000, 0, 0, false, true, 1000},
        {"held to 31 bits", true, win_out_dirty_rate, pass_final, 0x7FFFFFFF, 600, 1, false, true, 0x7FFFFFFF},
        {"a request drawn at once", false, win_out_dirty_rate, pass_final, 1000, 30, 1, false, false, 0},
        {"not the rate panel", true, win_out_dirty_status, pass_final, 1000, 30, 1, false, false, 0},
        {"an analysis pass", true, win_out_dirty_rate, pass_analysis, 1000, 30, 1, false, false, 0},
        {"no frame made", true, win_out_dirty_rate, pass_final, 0, 30, 1, false, false, 0},
    };
    for (const rate_case& c : cases) {
        SCOPED_TRACE(c.name);
        g_process.pass_kind = c.pass;
        g_time_stats.last_frame_size = c.frame_size;
        g_time_stats.last_key_frame = c.key;
        g_time.out_video_scale = c.scale;
        g_time.out_frame_duration = c.duration;
        // The list starts with one entry, so a kept rate lands at index 1 and a refused one leaves
        // the size at 1.
        std::vector<uint32_t> rates{7};
        EXPECT_EQ(win_out_job_keep_rate(c.throttle, c.parts, &rates), c.kept);
        ASSERT_EQ(rates.size(), c.kept ? 2u : 1u);
        if (c.kept) {
            EXPECT_EQ(rates[1], c.rate);
        }
    }
    // A million frames are the most the graph keeps.
    g_process.pass_kind = pass_final;
    // The last case above left a frame size of 0, which is refused by itself. A real size makes
    // the full list the one reason for the refusal.
    g_time_stats.last_frame_size = 10;
    std::vector<uint32_t> full(1000000, 1);
    EXPECT_FALSE(win_out_job_keep_rate(true, win_out_dirty_rate, &full));
    EXPECT_EQ(full.size(), 1000000u);

    // The trace names the frame of the final pass a picture shows, by the output's time.
    qt_gworld picture = nullptr;
    const qt_rect bounds{0, 0, 8, 8};
    ASSERT_EQ(qt_new_gworld(&picture, 32, &bounds, nullptr, 0), 0);
    // 3003 / 1001 gives frame 3. The -1 below cannot be a result of this division, so it shows
    // that the number was written.
    g_time.out_pos = 3003;
    g_time.out_frame_duration = 1001;
    int64_t frame = -1;
    EXPECT_TRUE(win_out_job_final_frame_shown({picture, nullptr, true}, &frame));
    EXPECT_EQ(frame, 3);
    // The refusals each take away one condition: the flag, then the picture, then the final pass.
    EXPECT_FALSE(win_out_job_final_frame_shown({picture, nullptr, false}, &frame));
    EXPECT_FALSE(win_out_job_final_frame_shown({nullptr, nullptr, true}, &frame));
    g_process.pass_kind = pass_analysis;
    EXPECT_FALSE(win_out_job_final_frame_shown({picture, nullptr, true}, &frame));
    qt_dispose_gworld(picture);
}

// Two separate buffers stand for the source and the decoded picture, so comparing handles is
// enough to tell which one the model hands out.
TEST_F(win_out_job_test, the_after_picture_follows_the_pass_and_the_back_end)
{
    qt_gworld source = nullptr, after = nullptr;
    const qt_rect bounds{0, 0, 24, 32};
    ASSERT_EQ(qt_new_gworld(&source, 32, &bounds, nullptr, 0), 0);
    ASSERT_EQ(qt_new_gworld(&after, 32, &bounds, nullptr, 0), 0);
    video_state.final_buffer = source;
    video_state.frame_shown = 1;
    g_settings_process.output_format = format_avi;
    // The fixture does not reset the AVI record, so the flag is set here rather than left to what
    // ran before.
    g_avi_out.after_image_off = false;

    // The AVI back end decodes into the buffer once it is attached to a job that makes AVI.
    win_out_job_attach_after(after);
    EXPECT_EQ(g_avi_out.after_image, after);
    // `compressing` and `has_after` are separate answers: a job can have a source frame to show
    // without an after picture beside it.
    struct picture_case {
        const char* name;
        int16_t state, pass;
        bool want;
        bool compressing;
        bool has_after;
    };
    // An after picture needs three things together: the panel wants it, the pass is the final one,
    // and the job is compressing or suspended. `compressing` is wider: it holds in the palette and
    // analysis passes and while paused, and drops only when idle. The source is expected in all
    // the cases, idle included.
    const picture_case cases[] = {
        {"compressing the final pass", process_compressing, pass_final, true, true, true},
        {"paused", process_suspended, pass_final, true, true, true},
        {"the movie panel closed", process_compressing, pass_final, false, true, false},
        {"the palette pass", process_compressing, pass_palette, true, true, false},
        {"the analysis pass", process_open, pass_analysis, true, true, false},
        {"idle", process_idle_state, pass_final, true, false, false},
    };
    for (const picture_case& c : cases) {
        SCOPED_TRACE(c.name);
        g_process.state = c.state;
        g_process.pass_kind = c.pass;
        bool valid = false;
        const win_out_picture p = win_out_job_picture(after, c.want, &valid);
        EXPECT_EQ(p.source, source);
        EXPECT_EQ(p.compressing, c.compressing);
        EXPECT_EQ(p.after, c.has_after ? after : nullptr);
    }
    // A frame the video path does not let the windows draw is not shown.
    g_process.state = process_compressing;
    // The table ended with the idle state. Going back to a compressing final pass leaves
    // frame_shown as the sole cause of the refusal.
    g_process.pass_kind = pass_final;
    video_state.frame_shown = 0;
    bool valid = false;
    EXPECT_FALSE(win_out_job_picture(after, true, &valid).compressing);

    // Detached, the back end decodes into nothing; a QuickTime job leaves the AVI back end alone,
    // and without a decoded key frame has no after picture to show.
    win_out_job_detach_after();
    EXPECT_EQ(g_avi_out.after_image, nullptr);
    g_settings_process.output_format = format_quicktime;
    win_out_job_attach_after(after);
    EXPECT_EQ(g_avi_out.after_image, nullptr);
    // Shown again, so that the missing after picture comes from the QuickTime job and not from the
    // hidden frame.
    video_state.frame_shown = 1;
    EXPECT_EQ(win_out_job_picture(after, true, &valid).after, nullptr);
    EXPECT_FALSE(valid);
    // The AVI record let go of `after` when it was detached, so the buffer is disposed of with no
    // handle left there. TearDown then replaces the handle in video_state.
    qt_dispose_gworld(source);
    qt_dispose_gworld(after);
}

// These questions read the current setting, not the process setting that the figures and the after
// picture use.
TEST_F(win_out_job_test, finished_outputs_are_played_or_measured_by_format)
{
    // Being a movie and being showable differ: MPEG-1 is showable without counting as a movie.
    struct format_case {
        uint8_t format;
        bool movie;
        bool showable;
    };
    const format_case cases[] = {
        {format_quicktime, true, true}, {format_mpeg1, false, true}, {2, false, false}, {8, false, false}};
    for (const format_case& c : cases) {
        SCOPED_TRACE(int(c.format));
        g_settings_current.output_format = c.format;
        EXPECT_EQ(win_out_job_output_is_movie(), c.movie);
        // The test creates no file at this path, so the answer rests on the format and on the path
        // not being empty. The empty path is refused even for QuickTime.
        EXPECT_EQ(win_out_job_output_showable("/tmp/out.file"), c.showable);
        EXPECT_FALSE(win_out_job_output_showable(""));
    }
    // The file the job wrote is the media layer's own, until the window forgets it.
    const char name[] = "\x0c/tmp/a/b.mov";
    // The name is a Pascal string: its first byte, 0x0c, is the length 12 of "/tmp/a/b.mov". The
    // copy takes 14 bytes, with the length byte and the closing zero; the path read back must drop
    // the length byte.
    std::memcpy(g_media_out.work_spec.name, name, sizeof name);
    EXPECT_EQ(win_out_job_file_path(), "/tmp/a/b.mov");
    win_out_job_forget_file();
    EXPECT_EQ(win_out_job_file_path(), "");
}

// The log shared by the answers below, which capture nothing. It outlives a test run, hence the
// clear at the start.
std::vector<std::string> g_heard;

// Connects answers that write to the log, calls the hooks as the engine and the batch window
// would, and compares the whole log, so both the routing and the order count.
TEST_F(win_out_job_test, engine_notices_reach_the_view_answers)
{
    g_heard.clear();
    win_out_job_answers answers;
    answers.prepare = [] { g_heard.push_back("prepare"); };
    answers.dispose_movie = [] { g_heard.push_back("dispose movie"); };
    answers.invalidate = [](uint32_t parts, bool now, bool throttle) {
        g_heard.push_back("invalidate " + std::to_string(parts) + (now ? " now" : "") + (throttle ? " throttled" : ""));
    };
    answers.redraw_rate = [] { g_heard.push_back("redraw rate"); };
    answers.stopped = [] { g_heard.push_back("stopped"); };
    answers.close = [] { g_heard.push_back("close"); };
    win_out_job_connect(answers);

    engine_ui().out_prepare();
    // The -1 must widen with its sign to 32 set bits, 4294967295; widened as an unsigned 16-bit
    // value it would arrive as 65535 and miss the higher parts.
    engine_ui().out_invalidate(-1, true, false);  // every part
    engine_ui().out_invalidate(int16_t(win_out_dirty_rate), false, true);
    engine_ui().out_redraw_rate();
    engine_ui().out_stopped();
    engine_ui().out_dispose_movie();
    batch_window().close_output_window();
    // Checked first so that an unset hook ends the test here instead of being called.
    ASSERT_TRUE(engine_ui().close_preview.get());
    engine_ui().close_preview();
    // Eight calls give seven entries: the two closing hooks together log a single "close".
    const std::vector<std::string> expected{"prepare",     "invalidate 4294967295 now", "invalidate 16 throttled",
                                            "redraw rate", "stopped",                   "dispose movie",
                                            "close"};
    EXPECT_EQ(g_heard, expected);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
