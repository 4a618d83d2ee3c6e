// The encoding driver run by a test loop with no windows: a job on a source of known length,
// a back end that records what reaches it, and a tick clock the test moves.
#include "base/error_hook.h"
#include "engine/compress.h"
#include "engine/engine_hooks.h"
#include "engine/engine_options.h"
#include "engine/source/media_in.h"
#include "engine/media_out.h"
#include "engine/output_backends.h"
#include "engine/still/still.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/time_stats.h"
#include "framework/audio_prep.h"
#include "framework/qt_engine_input.h"
#include "framework/video_gworld.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "support/test_support.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// Runs whole encoding jobs through the driver with the source, the processing stages and the back
// end replaced by small hooks. The hooks share their state through one global log, which counts
// frames and seconds, keeps results and reports, and holds a tick clock that only this code moves.
// Setup resets the log, installs the hooks and then initialises the engine. A test next changes
// settings, starts a job and makes loop turns until the driver is idle again. Teardown clears the
// hook tables and clock, because they are global and outlive a test.
struct job_log {
    std::vector<int16_t> reports;  // message ids (0 for a report by text)
    std::vector<int16_t> done;     // results handed to the batch run
    int frames = 0;
    int seconds = 0;
    // The number of the video_frame call that fails, counted from 1. The frame counter is raised
    // before it is compared, so -1 matches no call.
    int fail_at_frame = -1;
    bool has_audio = false;
    // The shift is done on an int64_t because shifting a 32-bit int by 40 would overflow. The
    // value is large so that the driver's disk check does not end a job unless a test lowers it.
    int64_t free_space = int64_t(1) << 40;
    std::string dest;
    std::string source;
    // Path of the work file, filled in by out_create. It stays after the job, so a test can check
    // that the file itself is gone.
    std::string work;
    // Ticks as the driver sees them. A turn that encodes a frame costs 4: one in the filter, two
    // in video_frame and one in the loop. A paused turn costs only the loop's one.
    uint32_t clock = 1000;
};

// The hook lambdas capture nothing, so whatever they read or record has to live in a global such
// as this one.
job_log g;

uint32_t fake_clock() { return g.clock; }

void install_source()
{
    engine_source_hooks& s = engine_source();
    // Clearing the whole table first drops any hook an earlier test put there, so only those set
    // below are present.
    s = {};
    s.present = [] { return true; };
    s.file_spec = [](tb_fsspec* out) { return tb_make_fsspec_path(g.source.c_str(), out) == 0; };
    // 1200 units at a scale of 600 make a source of two seconds. The same pair is given again in
    // video_track and init, and the three must agree.
    s.get_duration = [] { return int32_t(1200); };
    s.time_scale = [] { return int32_t(600); };
    s.has_audio = [] { return g.has_audio; };
    s.has_video = [] { return true; };
    s.get_audio_rate = [] { return int32_t(22050); };
    s.video_track = [](int32_t* scale, int32_t* duration) {
        *scale = 600;
        *duration = 1200;
        return true;
    };
    s.init = [] {
        g_time.src_scale = 600;
        g_time.src_duration = 1200;
        g_time.frame_duration = 40;
        // Reads g_time.out_scale, which must therefore hold the job's output scale before init is
        // called. At an output scale of 600 the two seconds stay 1200 units.
        g_time.src_duration_out = scale_time(1200, 600, g_time.out_scale);
        return int16_t(0);
    };
}

void install_stages()
{
    engine_stage_hooks& st = engine_stages();
    st = {};
    // The need counter is left alone, so this stage asks for no memory. Video is switched on only
    // when the chosen output format carries it.
    st.video_preflight = [](int32_t*) {
        g_media_out.video_on = g_media_out.format_video;
        return int16_t(0);
    };
    st.video_start = [] { return int16_t(0); };
    st.video_filter_one_frame = [] {
        g.clock += 1;
        return int16_t(0);
    };
    st.audio_chain_create = [](int32_t, int16_t) { return int16_t(0); };
    st.audio_chain_build = [](const engine_audio_chain_values&) { return int16_t(0); };
    st.audio_fp_chunk = [](int32_t, int32_t) { return int16_t(0); };
    st.audio_running = [] { return true; };
}

// A movie back end that writes one line per frame into the work file and copies the work
// file to the final name when finished.
void install_backend()
{
    engine_backend b;
    b.out_create = [] {
        // The name is a length-prefixed string: byte 0 holds the length and the text starts at
        // byte 1, so it cannot be read as a C string.
        g.work.assign(reinterpret_cast<const char*>(g_media_out.work_spec.name + 1), g_media_out.work_spec.name[0]);
        // Opening without append empties an existing file, so each job's work file starts with
        // exactly this one line.
        std::ofstream(g.work) << "work\n";
        return int16_t(0);
    };
    // The two ticks stand for compression time, so the time statistics have something to count. A
    // frame chosen to fail still counts and still costs its ticks.
    b.video_frame = [] {
        ++g.frames;
        g.clock += 2;
        return int16_t(g.frames == g.fail_at_frame ? -36 : 0);
    };
    b.frame_bytes = [] { return int32_t(100); };
    b.video_write = [] {
        // The file is reopened for each frame, so append mode is needed: without it each frame
        // would wipe the lines before it.
        std::ofstream(g.work, std::ios::app) << "frame\n";
        return int16_t(0);
    };
    b.audio_1sec = [] {
        ++g.seconds;
        return int16_t(0);
    };
    b.finish = [](bool created) {
        // Without a created work file there is nothing to copy, and closing such a job is no
        // error.
        if (!created)
            return int16_t(0);
        std::string final_name(reinterpret_cast<const char*>(g_media_out.final_name + 1), g_media_out.final_name[0]);
        zt::fs::copy_file(g.work, final_name, zt::fs::copy_options::overwrite_existing);
        return int16_t(0);
    };
    b.codec_exists = [](uint32_t, uint32_t, uint32_t) { return true; };
    output_backend_register(format_quicktime, b);
}

class driver_test : public ::testing::Test {
protected:
    zt::temp_dir dir;

    void SetUp() override
    {
        // The log is reset before anything else because the paths below are stored in it and the
        // hooks read it as soon as the engine calls them.
        g = {};
        g.dest = dir.path().string();
        g.source = (dir.path() / "Clip.mov").string();
        zt::write_text(g.source, "source");
        // The first hook takes reports by text and the second those by message id. Calls with
        // error_code_silent are dropped, so a test that expects one report counts only the calls
        // that carry another code.
        error_hook_install([](int16_t code, const char*) { if (code != error_code_silent) g.reports.push_back(0); },
                           [](int16_t code, int16_t id) { if (code != error_code_silent) g.reports.push_back(id); });
        time_stats_set_clock(fake_clock);
        process_set_free_space_probe([](const char*) { return g.free_space; });
        engine_ui() = {};
        engine_ui().command_line_mode = [] { return true; };
        engine_batch() = {};
        engine_batch().default_dest = [](char* out, int32_t size, bool) {
            std::snprintf(out, size_t(size), "%s", g.dest.c_str());
            return int16_t(0);
        };
        // Adds an entry for each result the driver hands over, so tests can tell a job closed once
        // from one closed twice or not at all.
        engine_batch().item_done = [](int16_t result) { g.done.push_back(result); };
        engine_batch().state = [] { return int16_t(1); };
        install_source();
        install_stages();
        install_backend();
        set_curr_deflt(g_settings_current);
        // Must come after the defaults are loaded, which would otherwise undo it.
        settings_option_set(0, 2, 3, 0);  // no sound unless a test asks
        audio_init();
        media_init();
        process_init();
    }

    void TearDown() override
    {
        // Later tests of this runner read the settings copies and the readers' services.
        set_curr_deflt(g_settings_current);
        set_curr_deflt(g_settings_process);
        // These pointers are global too. Left set, they would carry this test's job into the next
        // test that reads a movie or converts a frame.
        vid_set_output_format_source(nullptr);
        qt_engine_input_services().decode_method = nullptr;
        qt_engine_input_services().video_enabled = nullptr;
        qt_engine_input_services().crop_rect = nullptr;
        media_shutdown();
        output_backends_reset();
        process_whole_job_hooks() = {};
        engine_stages() = {};
        engine_source() = {};
        time_stats_set_clock(nullptr);
        process_set_free_space_probe(nullptr);
        error_hook_install(nullptr, nullptr);
    }

    // One main-loop turn as the application's loop makes it.
    void turn()
    {
        process_idle();
        comp_process1();
        // The phase is opened before the clock moves, so the tick below is booked to phase 10, the
        // time between two steps.
        time_phase_begin(10);
        g.clock += 1;
    }

    // Returns the number of turns made. The limit keeps a job that does not finish from hanging
    // the run: the loop gives up, and the caller's check of the results fails instead.
    int run_to_end(int limit = 10000)
    {
        int turns = 0;
        while (g_process.state != process_idle_state && turns < limit) {
            turn();
            ++turns;
        }
        return turns;
    }

    std::string final_name() const
    {
        return std::string(reinterpret_cast<const char*>(g_media_out.final_name + 1), g_media_out.final_name[0]);
    }
};

TEST_F(driver_test, a_job_runs_one_frame_per_turn_to_a_finished_file)
{
    ASSERT_EQ(process_start(), 0);
    // Starting only opens the job. No frame has been taken yet, and the state changes to
    // compressing in the first turn.
    EXPECT_EQ(g_process.state, process_open);
    // 2 s at 15 frames per second: 30 frames, one per turn (the first turn resumes the job
    // and takes its first step).
    const int turns = run_to_end();
    EXPECT_EQ(g.frames, 30);
    EXPECT_EQ(turns, 30);
    EXPECT_EQ(g.done, std::vector<int16_t>{0});
    EXPECT_TRUE(g.reports.empty());
    EXPECT_TRUE(g_process.output_complete);
    // The job writes into the folder that holds its source, where Clip.mov is already taken, so
    // the output gets a number.
    EXPECT_EQ(final_name(), g.dest + "/Clip01.mov");
    // The work file lived in the private temporary folder and is gone.
    EXPECT_NE(g.work.find("/zentrel-"), std::string::npos);
    EXPECT_FALSE(zt::fs::exists(g.work));
    EXPECT_EQ(media_temp_count(), 0);
    const std::string written = zt::read_text(final_name());
    // One line from creating the work file and one for each of the 30 frames. Fewer would mean a
    // lost frame or a copy made too early.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 31);
}

TEST_F(driver_test, time_statistics_add_up_to_the_wall_time)
{
    // Static because the hook captures nothing. The clock is read when the result is handed over,
    // since the loop adds one more tick after the job has closed.
    static uint32_t s_close_clock;
    engine_batch().item_done = [](int16_t result) {
        g.done.push_back(result);
        s_close_clock = g.clock;
    };
    ASSERT_EQ(process_start(), 0);
    const uint32_t start = g.clock;
    run_to_end();
    ASSERT_EQ(g.done, std::vector<int16_t>{0});
    int32_t sum = 0;
    // Starts at 1 because phase 0 is the total of the others; including it would double the sum.
    for (int i = 1; i < time_phase_count; ++i)
        sum += g_time_stats.phases[i].ticks;
    EXPECT_EQ(g_time_stats.phases[0].ticks, sum);
    // Only the first filtered frame comes before the first phase begins.
    EXPECT_NEAR(g_time_stats.phases[0].ticks, int32_t(s_close_clock - start), 1);
    EXPECT_GT(g_time_stats.phases[4].ticks, 0);
    EXPECT_GT(g_time_stats.phases[10].ticks, 0);
}

TEST_F(driver_test, pause_and_resume)
{
    ASSERT_EQ(process_start(), 0);
    turn();
    turn();
    const int before = g.frames;
    // Only a wish: the driver acts on it in the next turn, which goes back to the open state
    // without taking a frame.
    g_process.pause_requested = true;
    turn();
    EXPECT_EQ(g_process.state, process_open);
    // 300 ticks pass here, well over the 120 that allow a resume, yet the job stays paused because
    // the wish still stands.
    for (int i = 0; i < 300; ++i)
        turn();
    EXPECT_EQ(g.frames, before);
    g_process.pause_requested = false;
    // The job resumes only after more than 120 ticks without a pause wish.
    for (int i = 0; i < 100; ++i)
        turn();
    EXPECT_EQ(g_process.state, process_open);
    // The 100 turns gave about 100 ticks. These 30 take the wait past 120, so the next turn
    // resumes the job.
    g.clock += 30;
    turn();
    EXPECT_EQ(g_process.state, process_compressing);
    run_to_end();
    // The pause neither loses nor repeats a frame: those before and after it still add up to 30.
    EXPECT_EQ(g.frames, 30);
    EXPECT_EQ(g.done, std::vector<int16_t>{0});
}

TEST_F(driver_test, stop_closes_the_job_and_leaves_the_driver_ready)
{
    ASSERT_EQ(process_start(), 0);
    for (int i = 0; i < 5; ++i)
        turn();
    process_stop(false);
    EXPECT_EQ(g_process.state, process_idle_state);
    EXPECT_TRUE(process_was_stopped());
    EXPECT_FALSE(g_process.output_complete);
    // A stopped job still hands over one result, with a code of its own instead of 0.
    EXPECT_EQ(g.done, std::vector<int16_t>{process_result_stopped});
    EXPECT_EQ(media_temp_count(), 0);
    EXPECT_FALSE(zt::fs::exists(g.work));
    // The next job starts cleanly.
    g.done.clear();
    // The back end's counter runs on across jobs. Without this reset the five frames of the
    // stopped job would make the total 35.
    g.frames = 0;
    ASSERT_EQ(process_start(), 0);
    run_to_end();
    EXPECT_EQ(g.frames, 30);
    EXPECT_EQ(g.done, std::vector<int16_t>{0});
}

TEST_F(driver_test, a_failed_frame_is_reported_once_and_leaves_no_output)
{
    g.fail_at_frame = 4;
    ASSERT_EQ(process_start(), 0);
    run_to_end();
    // Exactly one report, although the failure passes through both the step and the job's close.
    EXPECT_EQ(g.reports, std::vector<int16_t>{1607});
    ASSERT_EQ(g.done.size(), 1u);
    EXPECT_NE(g.done[0], 0);
    EXPECT_FALSE(zt::fs::exists(final_name()));
    EXPECT_FALSE(zt::fs::exists(g.work));
    EXPECT_EQ(g_process.state, process_idle_state);
    g.fail_at_frame = -1;
    g.reports.clear();
    g.done.clear();
    ASSERT_EQ(process_start(), 0);
    run_to_end();
    EXPECT_EQ(g.done, std::vector<int16_t>{0});
    EXPECT_TRUE(zt::fs::exists(final_name()));
}

TEST_F(driver_test, a_job_that_cannot_open_its_output_is_reported_once)
{
    // Takes the registered table, swaps one entry and registers it again, so everything but the
    // failing call behaves as in the other tests.
    engine_backend failing = output_backend_ops(format_quicktime);
    failing.out_create = [] { return int16_t(-34); };
    output_backend_register(format_quicktime, failing);
    // The error has already been reported by the time this returns. The silent code tells the
    // caller not to report it a second time.
    EXPECT_EQ(process_start_item(), error_code_silent);
    EXPECT_EQ(g.reports, std::vector<int16_t>{1507});
    EXPECT_TRUE(g.done.empty());  // the batch run records a job that did not start
    EXPECT_EQ(g_process.state, process_idle_state);
    EXPECT_EQ(media_temp_count(), 0);
    install_backend();
    g.reports.clear();
    ASSERT_EQ(process_start_item(), 0);
    run_to_end();
    EXPECT_EQ(g.done, std::vector<int16_t>{0});
    EXPECT_TRUE(g.reports.empty());
}

// A two-pass job whose analysis cannot be closed ends there, reported once, without a final
// pass or an output.
TEST_F(driver_test, an_analysis_pass_that_cannot_close_ends_the_job)
{
    g_settings_current.video_encode_quicktime_data_rate_mode = 4;
    settings_option_set(1, 5, 15, 1);
    engine_backend failing = output_backend_ops(format_quicktime);
    // The close fails once, as a compressor that could not write its statistics does; it has
    // let go of them by the job's own close.
    static bool failed;
    // The static outlives the test, so it is reset here for a repeated run in the same process.
    failed = false;
    // std::exchange returns the old value and sets the flag, so the first call gives -34 and later
    // ones give 0.
    failing.video_close = [] { return int16_t(std::exchange(failed, true) ? 0 : -34); };
    output_backend_register(format_quicktime, failing);
    ASSERT_EQ(process_start(), 0);
    run_to_end();
    EXPECT_EQ(g.frames, 30);  // the analysis pass alone
    EXPECT_EQ(g.reports, std::vector<int16_t>{1608});
    ASSERT_EQ(g.done.size(), 1u);
    EXPECT_NE(g.done[0], 0);
    EXPECT_FALSE(zt::fs::exists(final_name()));
}

TEST_F(driver_test, a_full_disk_stops_the_job_on_the_22nd_step)
{
    g.free_space = 1000;
    ASSERT_EQ(process_start(), 0);
    run_to_end();
    // The disk check comes before the frame of the 22nd step is compressed, so 21 frames have
    // reached the back end.
    EXPECT_EQ(g.frames, 21);
    EXPECT_EQ(g.reports, std::vector<int16_t>{2518});
    // A full disk closes the job as stopped, not as failed. The cause is told only by the report.
    EXPECT_EQ(g.done, std::vector<int16_t>{process_result_stopped});
}

TEST_F(driver_test, frame_rate_zero_keeps_the_source_rate)
{
    g_settings_current.video_encode_frame_rate_value = 0;
    // Rates are in ten-thousandths of a frame per second and durations in units of the scale:
    // 150000 is 15 a second, and 600 / 15 = 40. A rate of 0 gives 6 units, or 100 frames a second
    // at 600.
    EXPECT_EQ(compress_out_frame_duration(600, 0), 6);
    EXPECT_EQ(compress_out_frame_duration(600, 150000), 40);
    EXPECT_EQ(compress_out_frame_duration(2997, 299700), 100);
    ASSERT_EQ(process_start(), 0);
    run_to_end();
    EXPECT_EQ(g.frames, 200);  // 1200 units of 6
    EXPECT_EQ(g.done, std::vector<int16_t>{0});
}

TEST_F(driver_test, sound_without_video_advances_one_second_per_step)
{
    // Set before the start, because the source's has_audio hook reads it when the driver asks.
    g.has_audio = true;
    settings_option_set(0, 2, 3, 1);
    for (uint8_t item : {2, 4, 5, 6, 8})
        settings_option_set(0, 2, item, 0);
    ASSERT_EQ(process_start(), 0);
    EXPECT_FALSE(media_out_video());
    ASSERT_TRUE(media_out_audio());
    run_to_end();
    EXPECT_EQ(g.frames, 0);
    // The source lasts two seconds and the back end is called once for each.
    EXPECT_EQ(g.seconds, 2);
    EXPECT_EQ(g.done, std::vector<int16_t>{0});
}

TEST_F(driver_test, formats_without_a_back_end_answer_not_available)
{
    for (uint8_t format : {2, 4, 6, 8, 9, 10, 51, 52, 70, 102, 106, 203}) {
        // Cleared for each format, so a report left by the one before cannot pass for this one's.
        g.reports.clear();
        g_settings_current.output_format = format;
        EXPECT_EQ(process_start_item(), error_code_silent) << int(format);
        // One report: the RealMedia engine's and the export components' own messages, the
        // format named in a text for the others.
        const int16_t message = format == 2 ? 1801 : format == 6 ? 2002 : 0;
        EXPECT_EQ(g.reports, std::vector<int16_t>{message}) << int(format);
        EXPECT_EQ(g_process.state, process_idle_state);
    }
}

TEST_F(driver_test, time_scale_follows_the_frame_rate)
{
    // The scale is picked so that a frame lasts a whole number of units: 2997 gives 100 units at
    // 29.97 a second, and 23976 gives 1000 at 23.976. Rates of 30 and 25 already divide 600, as 20
    // and 24 units.
    EXPECT_EQ(media_out_time_scale(299700), 2997);
    EXPECT_EQ(media_out_time_scale(239760), 23976);
    for (int32_t rate : {300000, 250000, 0})
        EXPECT_EQ(media_out_time_scale(rate), 600);
}

// The pass plans of the edge cases, by output format and options.
struct plan_row {
    const char* name;
    uint8_t format;
    bool audio;
    bool normalise;
    bool palette_wanted;
    int16_t batch_mode;
    int32_t mpeg_mode;
    // In these rows 1 copies a track and 2 processes it, as the AVI rows show.
    uint8_t video_action, audio_action;
    std::vector<int16_t> kinds;
    // Where the driver stands once the plan is made. The normalised row expects 1, the entry after
    // its kind 1 pass; the others start at 0.
    int16_t index;
};

TEST_F(driver_test, pass_plans)
{
    const plan_row rows[] = {
        {"quicktime", 1, false, false, false, 0, 0, 2, 2, {4, 6}, 0},
        {"normalised", 1, true, true, false, 0, 0, 2, 2, {1, 4, 6}, 1},
        {"palette first", 1, false, false, true, 1, 0, 2, 2, {2, 4, 6}, 0},
        {"mpeg 2-pass", 51, false, false, false, 0, 3, 2, 2, {3, 4}, 0},
        {"mpeg 2-pass with palette", 51, false, false, true, 1, 3, 2, 2, {2, 4}, 0},
        {"avi copy both", 9, false, false, false, 0, 0, 1, 1, {7}, 0},
        {"avi copy one", 9, false, false, false, 0, 0, 2, 1, {4, 7}, 0},
        {"avi process", 9, false, false, false, 0, 0, 2, 2, {4}, 0},
    };
    for (const plan_row& r : rows) {
        // Both records are reset for each row because the lines below change both, and a value
        // left over would alter the next plan.
        set_curr_deflt(g_settings_current);
        set_curr_deflt(g_settings_process);
        g_settings_current.output_format = r.format;
        g_settings_process.output_format = r.format;
        g_settings_current.tracks_video_tracks_action = r.video_action;
        g_settings_current.tracks_audio_tracks_action = r.audio_action;
        g_settings_process.video_encode_mpeg_data_rate_mode = r.mpeg_mode;
        g_settings_process.audio_process_volume_type = r.normalise ? 2 : 0;
        uint8_t group = 0, item = 0;
        ASSERT_TRUE(engine_option_pair("audio_process>volume>", &group, &item));
        settings_option_set(1, group, item, r.normalise);
        settings_option_set(0, 2, 12, 1);
        settings_option_set(0, 2, 14, 1);
        // No job is started here. The planner is called directly, so the state that a start would
        // have set is filled in by hand.
        g_media_out.audio_on = r.audio;
        g_process.palette_wanted = r.palette_wanted;
        const int16_t mode = r.batch_mode;
        // Static so that the hook, which captures nothing, can read the row's value when the
        // planner calls it.
        static int16_t s_mode;
        s_mode = mode;
        engine_batch().mode = [] { return s_mode; };
        process_plan_passes();
        std::vector<int16_t> kinds;
        // Only the first pass_count entries belong to the plan; those behind them may be left from
        // an earlier row.
        for (int i = 0; i < g_process.pass_count; ++i)
            kinds.push_back(g_process.passes[i].kind);
        EXPECT_EQ(kinds, r.kinds) << r.name;
        EXPECT_EQ(g_process.pass_index, r.index) << r.name;
    }
}

TEST_F(driver_test, flatten_only_jobs_plan_no_passes)
{
    uint8_t group = 0, item = 0;
    ASSERT_TRUE(engine_option_pair("tracks>flatten_only>", &group, &item));
    settings_option_set(0, group, item, 1);
    still_backend_install();
    // The whole job runs inside the start, so the driver is idle as soon as it returns. The return
    // value of 0 does not mean success: the failure arrives through item_done.
    EXPECT_EQ(process_start(), 0);
    EXPECT_EQ(g_process.state, process_idle_state);
    EXPECT_EQ(g_process.pass_count, 0);
    ASSERT_EQ(g.done.size(), 1u);
    EXPECT_EQ(g.done[0], -2048);  // the test's source is no movie: its flattening fails
}

TEST_F(driver_test, format_flags_follow_the_setting)
{
    struct row {
        uint8_t format;
        bool video, audio, still;
    };
    const row rows[] = {{1, true, false, false}, {201, false, true, false}, {70, true, false, false},
                        {103, true, false, true}, {51, true, true, false}, {203, false, false, false}};
    for (const row& r : rows) {
        g_settings_current.output_format = r.format;
        media_update_format_info(0);
        EXPECT_EQ(g_media_out.format_video, r.video) << int(r.format);
        EXPECT_EQ(g_media_out.format_audio, r.audio) << int(r.format);
        EXPECT_EQ(g_media_out.format_still, r.still) << int(r.format);
    }
    // The flags must not change under a running job. The last row left audio off, and format 201
    // would turn it on when idle, so a flag still off shows that the call changed nothing.
    g_process.state = process_compressing;
    g_settings_current.output_format = 201;
    media_update_format_info(0);
    EXPECT_FALSE(g_media_out.format_audio);
    // The state is global and no job is really running, so it is put back before teardown.
    g_process.state = process_idle_state;
}

TEST(time_stats_test, phases_edge_cases)
{
    static uint32_t clock = 100;
    time_stats_set_clock([] { return clock; });
    // This test has no fixture and sets the global state itself. The ratio is 0 while the driver
    // is idle, so a running state is needed for the figures below.
    g_process.state = process_compressing;
    time_stats_clear();
    time_phase_begin(4);
    clock += 10;
    time_phase_end();
    // A second end without a begin must add nothing: the phase was closed by the first, and both
    // totals stay at 10.
    time_phase_end();
    EXPECT_EQ(g_time_stats.phases[4].ticks, 10);
    EXPECT_EQ(g_time_stats.phases[0].ticks, 10);
    // Numbers on either side of the phase table. The ticks that pass under them must not reach the
    // total or write outside the table.
    for (int16_t bad : {int16_t(11), int16_t(-1)}) {
        time_phase_begin(bad);
        clock += 5;
        time_phase_end();
    }
    EXPECT_EQ(g_time_stats.phases[0].ticks, 10);
    // No pass counts have been set since the clear, so ratio and estimate both answer 0.
    EXPECT_EQ(time_encode_ratio(), 0.0f);
    EXPECT_EQ(time_estimate_remaining(), 0.0f);
    g_time.out_scale = 600;
    g_time.src_duration_out = 600 * 60;
    g_time_stats.pass_total = 100;
    g_time_stats.pass_done = 50;
    g_time_stats.phases[0].ticks = 60 * 60;  // one minute for half of one minute of media
    // 3600 ticks at 60 a second are 60 seconds, spent on 30 seconds of media, which gives 2.0. The
    // other 30 seconds at that ratio leave 60 to go.
    EXPECT_FLOAT_EQ(time_encode_ratio(), 2.0f);
    EXPECT_FLOAT_EQ(time_estimate_remaining(), 60.0f);
    g_process.state = process_idle_state;
    EXPECT_EQ(time_encode_ratio(), 0.0f);
    time_stats_set_clock(nullptr);
    // Clears the lengths set above, which later tests in this process would otherwise find.
    g_time = {};
}

}  // namespace

// The memory need of a job's preflight adds the video codec's estimate to the video path's
// and the sound's: a codec table that writes its own estimate into the counter it is given
// no longer replaces the others.
TEST_F(driver_test, the_memory_need_adds_the_codec_s_estimate_to_the_others)
{
    engine_stages().video_preflight = [](int32_t* need) {
        g_media_out.video_on = true;
        *need += 100;
        return int16_t(0);
    };
    engine_backend qt = output_backend_ops(format_quicktime);
    qt.video_preflight = [](int32_t* need) {
        *need = 5000;
        return int16_t(0);
    };
    output_backend_register(format_quicktime, qt);
    // The preflight is called without a start, so the job's copy of the setting is made by hand.
    g_settings_process = g_settings_current;
    // Starting from 7 instead of 0 shows that the caller's own figure is kept as well: 7 + 100 +
    // 5000 = 5107.
    int32_t need = 7;
    ASSERT_EQ(compress_preflight(&need), 0);
    EXPECT_EQ(need, 7 + 100 + 5000);
}

}  // namespace TEST_FILE_NAMESPACE
