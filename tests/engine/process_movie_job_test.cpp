// Whole jobs on real movies (made by ffmpeg and by GStreamer) through the driver, the video
// path, the audio chain and the QuickTime, AIFF, AVI and ASF outputs, checked with ffprobe.
// The source adapter is stood in for by the movie's own file source, as the batch queue's
// adapter will give it.
#include "annotations/chapter_ano.h"
#include "annotations/open_url_ano.h"
#include "annotations/text_ano.h"
#include "audio/audio_chain.h"
#include "app/start/app_assembly.h"
#include "base/error_hook.h"
#include "engine/avi/avi_out.h"
#include "engine/compress.h"
#include "engine/file_source_standin.h"
#include "engine/engine_hooks.h"
#include "engine/export/qtx.h"
#include "engine/source/media_in.h"
#include "engine/media_out.h"
#include "engine/output_backends.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qtfx.h"
#include "engine/source/qt_input.h"
#include "engine/still/still.h"
#include "engine/time_stats.h"
#include "engine/image_stage_rows.h"
#include "engine/video_stage_rows.h"
#include "events/event_table.h"
#include "events/event_table_loader.h"
#include "events/eventstream.h"
#include "filters/adapt_deint_filter.h"
#include "filters/color_converter_filter.h"
#include "filters/fade_filter.h"
#include "filters/gauss1D_filter.h"
#include "filters/gauss2D_filter.h"
#include "filters/hsl_adjustment_filter.h"
#include "filters/medianizer_3d_filter.h"
#include "filters/rgb_filter.h"
#include "filters/smartpass_filter.h"
#include "filters/unsharp2D_filter.h"
#include "filters/framerate_filter.h"
#include "filters/half_height_filter.h"
#include "filters/intelecine_filter.h"
#include "filters/performance_tap.h"
#include "filters/qtfx_filter.h"
#include "filters/telecine_filter.h"
#include "filters/thead_filter.h"
#include "filters/vid_cache_filter.h"
#include "filters/watermark_filter.h"
#include "framework/frame_format.h"
#include "framework/source_chain.h"
#include "framework/space_frame.h"
#include "framework/audio_prep.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/qt_atoms.h"
#include "platform/quicktime/qt_effects.h"
#include "platform/toolbox/tb_alias.h"
#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_defaults.h"
#include "engine/media_names.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"
#include "video/quant.h"
#include "video/video_path.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

struct movie_job {
    std::string dest;
    std::vector<int16_t> done;
    std::vector<std::string> reports;
};

movie_job* g_job = nullptr;

std::string report_text(const movie_job& job)
{
    return job.reports.empty() ? std::string() : job.reports.front();
}

// The engine's back ends and stages, from the program's own assembly list.
void install_back_ends()
{
    ASSERT_EQ(app_assemble_range("qt_backend_install", "engine_event_output_install"), 0);
}

// One main-loop turn as the application's loop makes it.
void turn()
{
    process_idle();
    comp_process1();
    time_phase_begin(10);
}

int run_job(int limit = 1000)
{
    int turns = 0;
    while (g_process.state != process_idle_state && turns < limit) {
        turn();
        ++turns;
    }
    return turns;
}

// Starts the job of the current setting and runs it to its end; the item's result.
int16_t run_job(movie_job& job)
{
    if (int16_t error = process_start())
        return error;
    run_job();
    return job.done.size() == 1 ? job.done[0] : int16_t(-12345);
}

class movie_job_test : public ::testing::Test {
protected:
    zt::temp_dir dir;
    movie_job job;

    void SetUp() override
    {
        g_job = &job;
        job.dest = (dir / "out").string();
        zt::fs::create_directory(job.dest);
        error_hook_install([](int16_t code, const char* text) { if (code != -999) g_job->reports.push_back(text); },
                           [](int16_t code, int16_t id) { if (code != -999) g_job->reports.push_back(std::to_string(id)); });
        g_time = {};
        audio_init();
        engine_ui() = {};
        engine_ui().command_line_mode = [] { return true; };
        engine_batch() = {};
        engine_batch().default_dest = [](char* out, int32_t size, bool) {
            std::snprintf(out, size_t(size), "%s", g_job->dest.c_str());
            return int16_t(0);
        };
        engine_batch().item_done = [](int16_t result) { g_job->done.push_back(result); };
        set_curr_deflt(g_settings_current);
        media_init();
        compress_init();
        install_back_ends();
        process_init();
    }

    void TearDown() override
    {
        if (g_process.state != process_idle_state)
            process_stop(true);
        process_shutdown();
        time_stats_set_clock(nullptr);
        standin::close();
        audio_close_buffers();
        compress_shutdown();
        media_shutdown();
        engine_stages() = {};
        output_backends_reset();
        process_whole_job_hooks() = {};
        // The hooks a test installed (an item's events, its in and out points) go with it: a
        // later test of this process must not load them.
        engine_batch() = {};
        engine_ui() = {};
        g_event_stream.clear();
        error_hook_install(nullptr, nullptr);
        g_job = nullptr;
    }

    void open(const zt::fs::path& file)
    {
        ASSERT_TRUE(standin::open(file.string()));
    }
};

TEST_F(movie_job_test, a_sound_job_writes_a_movie_ffprobe_reads)
{
    const zt::fs::path in = mf::make_sound_only(dir, "Tone.mov", "-c:a pcm_s16le");
    open(in);
    // Sound only: the picture stages are another module's; the default sound codec stays.
    for (uint8_t item : {2, 4, 5, 6, 8})
        settings_option_set(0, 2, item, 0);
    ASSERT_EQ(process_start(), 0) << report_text(job);
    ASSERT_TRUE(media_out_audio());

    const int turns = run_job();
    ASSERT_EQ(job.done, std::vector<int16_t>{0}) << report_text(job);
    EXPECT_EQ(turns, 2);  // one second per step
    const zt::fs::path out = job.dest + "/Tone.mov";
    ASSERT_TRUE(zt::fs::exists(out));
    EXPECT_EQ(mf::stream_value(out, "a:0", "codec_name"), "adpcm_ima_qt");
    EXPECT_NEAR(std::stod(mf::stream_value(out, "a:0", "duration")), 2.0, 0.05);
    EXPECT_EQ(media_temp_count(), 0);
}


// A second of 160 x 120 at 15 frames per second with stereo sound, made by each tool.
struct maker {
    const char* name;
    zt::fs::path (*make)(const zt::temp_dir& dir);
};

zt::fs::path make_with_ffmpeg(const zt::temp_dir& dir)
{
    return mf::make_movie(dir, "Clip.mov", "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2",
                          "testsrc=size=160x120:rate=15", "1");
}

zt::fs::path make_with_gstreamer(const zt::temp_dir& dir)
{
    const zt::fs::path out = dir / "Clip.mov";
    const std::string cmd =
        "gst-launch-1.0 -q videotestsrc num-buffers=15 ! video/x-raw,width=160,height=120,framerate=15/1 ! jpegenc ! "
        "queue ! qtmux name=mux ! filesink location=" + mf::q(out) +
        " audiotestsrc num-buffers=22 samplesperbuffer=1000 ! audio/x-raw,format=S16LE,rate=22050,channels=2 ! "
        "queue ! mux.";
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    return out;
}

void PrintTo(const maker& m, std::ostream* out) { *out << m.name; }

class video_job_test : public movie_job_test, public ::testing::WithParamInterface<maker> {};

TEST_P(video_job_test, the_default_setting_makes_a_movie_ffprobe_reads)
{
    open(GetParam().make(dir));
    const settings_record& cur = g_settings_current;
    ASSERT_EQ(process_start(), 0) << report_text(job);
    ASSERT_TRUE(media_out_video());
    ASSERT_TRUE(media_out_audio());
    // No palette for millions of colours: one final pass and the flattening.
    ASSERT_EQ(g_process.pass_count, 2);
    EXPECT_EQ(g_process.passes[0].kind, pass_final);
    EXPECT_EQ(g_process.passes[1].kind, pass_flatten);
    const uint32_t start = time_now();
    const int turns = run_job();
    const uint32_t wall = time_now() - start;
    ASSERT_EQ(job.done, std::vector<int16_t>{0}) << report_text(job);
    EXPECT_TRUE(job.reports.empty()) << report_text(job);
    // One frame per turn at the setting's rate.
    const int frames = int(cur.video_encode_frame_rate_value / 10000.0 + 0.5);
    EXPECT_EQ(turns, frames);

    const zt::fs::path out = job.dest + "/Clip.mov";
    ASSERT_TRUE(zt::fs::exists(out));
    EXPECT_EQ(mf::stream_value(out, "v:0", "codec_name"), "cinepak");
    const bool sized = settings_option_is_on(1, 3, 3);
    EXPECT_EQ(std::stoi(mf::stream_value(out, "v:0", "width")), sized ? cur.video_encode_image_size_width : 160);
    EXPECT_EQ(std::stoi(mf::stream_value(out, "v:0", "height")), sized ? cur.video_encode_image_size_height : 120);
    EXPECT_EQ(std::stoi(mf::stream_value(out, "v:0", "nb_frames")), frames);
    EXPECT_NEAR(std::stod(mf::stream_value(out, "v:0", "duration")), 1.0, 0.07);
    EXPECT_EQ(mf::stream_value(out, "a:0", "codec_name"), "adpcm_ima_qt");
    EXPECT_NEAR(std::stod(mf::stream_value(out, "a:0", "duration")), 1.0, 0.07);
    EXPECT_TRUE(mf::ffmpeg_errors(out).empty()) << mf::ffmpeg_errors(out);
    EXPECT_EQ(media_temp_count(), 0);

    // The phases add up to the job's whole time. That is the wall time of the run but for
    // the job's close (finishing and flattening the movie), which no phase counts: a few
    // ticks, more on a loaded machine.
    int32_t sum = 0;
    for (int i = 1; i < time_phase_count; ++i)
        sum += g_time_stats.phases[i].ticks;
    EXPECT_EQ(g_time_stats.phases[0].ticks, sum);
    EXPECT_LE(uint32_t(g_time_stats.phases[0].ticks), wall);
    EXPECT_GE(double(g_time_stats.phases[0].ticks), 0.95 * wall - 6.0);
}

INSTANTIATE_TEST_SUITE_P(makers, video_job_test,
                         ::testing::Values(maker{"ffmpeg", make_with_ffmpeg}, maker{"gstreamer", make_with_gstreamer}),
                         [](const auto& info) { return std::string(info.param.name); });

uint32_t g_clock = 1000;

TEST_F(movie_job_test, pause_resume_and_stop_on_a_real_movie)
{
    time_stats_set_clock([] { return g_clock; });
    open(make_with_ffmpeg(dir));
    ASSERT_EQ(process_start(), 0) << report_text(job);
    for (int i = 0; i < 3; ++i, ++g_clock)
        turn();
    const int32_t reached = g_time.out_pos;
    EXPECT_GT(reached, 0);
    g_process.pause_requested = true;
    for (int i = 0; i < 20; ++i, ++g_clock)
        turn();
    EXPECT_EQ(g_process.state, process_open);
    EXPECT_EQ(g_time.out_pos, reached);
    // Resumed once more than 120 ticks pass without a pause wish.
    g_process.pause_requested = false;
    turn();
    EXPECT_EQ(g_process.state, process_open);
    g_clock += 121;
    turn();
    EXPECT_EQ(g_process.state, process_compressing);
    EXPECT_GT(g_time.out_pos, reached);
    turn();

    process_stop(false);
    EXPECT_EQ(g_process.state, process_idle_state);
    EXPECT_EQ(job.done, std::vector<int16_t>{process_result_stopped});
    EXPECT_FALSE(g_process.output_complete);
    EXPECT_EQ(media_temp_count(), 0);
    // The stopped movie is kept under a name of its own; the source's name stays free and
    // the part that was encoded opens.
    EXPECT_FALSE(zt::fs::exists(job.dest + "/Clip.mov"));
    std::vector<zt::fs::path> kept;
    for (const auto& entry : zt::fs::directory_iterator(job.dest))
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(mf::stream_value(kept[0], "v:0", "codec_name"), "cinepak");
    EXPECT_LT(std::stod(mf::stream_value(kept[0], "v:0", "duration")), 0.6);

    // The driver takes the next job at once, and it runs to its end.
    job.done.clear();
    ASSERT_EQ(process_start(), 0) << report_text(job);
    for (int i = 0; i < 100 && g_process.state != process_idle_state; ++i, ++g_clock)
        turn();
    EXPECT_EQ(job.done, std::vector<int16_t>{0}) << report_text(job);
    EXPECT_TRUE(zt::fs::exists(job.dest + "/Clip.mov"));
}

TEST_F(movie_job_test, an_8_bit_job_builds_a_palette_first_and_maps_to_it)
{
    open(mf::make_movie(dir, "Clip.mov", "-c:v mjpeg -q:v 3 -an", "testsrc2=size=160x120:rate=15", "1"));
    settings_record& cur = g_settings_current;
    cur.video_encode_quicktime_codec_type = tb_fourcc("smc ");
    cur.video_encode_depth_value = 8;
    cur.video_encode_dither_mode = quant_dither_accurate;
    cur.palette_colors = 64;
    ASSERT_EQ(process_start(), 0) << report_text(job);
    ASSERT_TRUE(g_process.palette_wanted);
    ASSERT_EQ(g_process.pass_count, 3);
    EXPECT_EQ(g_process.passes[0].kind, pass_palette);
    EXPECT_EQ(g_process.passes[1].kind, pass_final);
    const int turns = run_job();
    ASSERT_EQ(job.done, std::vector<int16_t>{0}) << report_text(job);
    EXPECT_EQ(turns, 30);  // 15 frames examined, then 15 mapped and compressed
    ASSERT_NE(video_palette(), nullptr);
    EXPECT_EQ(video_palette()->colors.size(), 64u);

    const zt::fs::path out = job.dest + "/Clip.mov";
    EXPECT_EQ(mf::stream_value(out, "v:0", "codec_name"), "smc");
    EXPECT_EQ(std::stoi(mf::stream_value(out, "v:0", "nb_frames")), 15);
    // Every decoded pixel is one of the palette's colours.
    const std::vector<uint8_t> argb = mf::ffmpeg_argb(dir, out);
    std::vector<uint32_t> palette;
    for (const qt_rgb_color& c : video_palette()->colors)
        palette.push_back(uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8));
    size_t outside = 0;
    for (size_t i = 0; i + 3 < argb.size(); i += 4) {
        const uint32_t rgb = uint32_t(argb[i + 1]) << 16 | uint32_t(argb[i + 2]) << 8 | argb[i + 3];
        outside += std::find(palette.begin(), palette.end(), rgb) == palette.end();
    }
    EXPECT_EQ(outside, 0u);
}
struct aiff_case {
    const char* codec;
    int16_t bits;
    bool stereo;
    const char* codec_name;  // as ffprobe names it
    bool lossless;           // decoded samples equal the source's at the stored depth
};

void PrintTo(const aiff_case& c, std::ostream* out) { *out << c.codec << " " << c.bits << (c.stereo ? " stereo" : " mono"); }

class aiff_job_test : public movie_job_test, public ::testing::WithParamInterface<aiff_case> {};

// A sound job into AIFF and AIFF-C: the rate, channels, sample count and duration as ffprobe
// and sox read them, and the samples where the format keeps them.
TEST_P(aiff_job_test, writes_a_file_ffprobe_and_sox_read)
{
    const aiff_case& c = GetParam();
    const zt::fs::path in = mf::make_sound_only(dir, "Tone.mov", "-c:a pcm_s16le");
    open(in);
    for (uint8_t item : {2, 4, 5, 6, 8})
        settings_option_set(0, 2, item, 0);
    // The output's name is chosen from the job's copy of the setting, made when the item is
    // chosen.
    for (settings_record* s : {&g_settings_current, &g_settings_process}) {
        s->output_format = format_aiff;
        s->audio_encode_quicktime_codec = get_be32(reinterpret_cast<const uint8_t*>(c.codec));
        s->audio_encode_sample_depth_bits = c.bits;
        s->audio_encode_stereo_on = c.stereo;
        s->audio_encode_sample_rate_hz = 22050;
    }
    ASSERT_EQ(process_start(), 0) << report_text(job);
    run_job();
    ASSERT_EQ(job.done, std::vector<int16_t>{0}) << report_text(job);
    // The one file the job left in the destination (its name is the placement's).
    std::vector<zt::fs::path> made;
    for (const auto& entry : zt::fs::directory_iterator(job.dest))
        made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    const zt::fs::path out = made.front();
    const int channels = c.stereo ? 2 : 1;
    EXPECT_EQ(mf::stream_value(out, "a:0", "codec_name"), c.codec_name);
    EXPECT_EQ(mf::stream_value(out, "a:0", "sample_rate"), "22050");
    EXPECT_EQ(mf::stream_value(out, "a:0", "channels"), std::to_string(channels));
    EXPECT_NEAR(std::stod(mf::stream_value(out, "a:0", "duration")), 2.0, 0.01);
    // sox reads plain AIFF only (it knows neither 'ima4' nor 'ulaw' in AIFF-C) and goes by
    // the name's extension.
    const std::string codec = c.codec;
    if (zt::have_program("sox") && (codec == "NONE" || codec == "twos")) {
        const zt::fs::path named = dir / "copy.aif";
        zt::fs::copy_file(out, named);
        std::string info;
        ASSERT_EQ(zt::run("sox --i " + mf::q(named), &info), 0) << info;
        EXPECT_NE(info.find("Channels       : " + std::to_string(channels)), std::string::npos) << info;
        EXPECT_NE(info.find("Sample Rate    : 22050"), std::string::npos) << info;
        EXPECT_NE(info.find("00:00:02.00 = 44100 samples"), std::string::npos) << info;
    }
    if (c.lossless) {
        // The mono source's samples, once in each channel of a stereo file.
        const std::vector<int16_t> source = mf::ffmpeg_s16(dir, in, 1);
        const std::vector<int16_t> written = mf::ffmpeg_s16(dir, out, channels);
        ASSERT_EQ(written.size(), source.size() * size_t(channels));
        const int step = c.bits == 8 ? 256 : 1;
        size_t off = 0;
        for (size_t i = 0; i < written.size(); ++i)
            off += std::abs(written[i] / step - source[i / size_t(channels)] / step) > 1;
        EXPECT_EQ(off, 0u);
    }
    EXPECT_EQ(media_temp_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(formats, aiff_job_test,
                         ::testing::Values(aiff_case{"NONE", 8, false, "pcm_s8", true},
                                           aiff_case{"NONE", 8, true, "pcm_s8", true},
                                           aiff_case{"NONE", 16, false, "pcm_s16be", true},
                                           aiff_case{"twos", 16, true, "pcm_s16be", true},
                                           aiff_case{"ima4", 16, true, "adpcm_ima_qt", false},
                                           aiff_case{"ulaw", 16, false, "pcm_mulaw", false}),
                         [](const auto& info) {
                             std::string name = info.param.codec;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name + std::to_string(info.param.bits) + (info.param.stereo ? "stereo" : "mono");
                         });

// The dynamic range percentages are one byte each; above 100 the chain's 16-bit levels would
// wrap (255 % to 18,019), so the job holds them at 100 %: a quiet sine raised to a minimum
// and maximum of full scale comes out clipped at full scale, not near 18,019.
TEST_F(movie_job_test, dynamic_range_percentages_above_100_are_held_at_100)
{
    const zt::fs::path in = mf::make_sound_only(dir, "Tone.mov", "-c:a pcm_s16le");
    open(in);
    for (uint8_t item : {2, 4, 5, 6, 8})
        settings_option_set(0, 2, item, 0);
    for (settings_record* s : {&g_settings_current, &g_settings_process}) {
        s->output_format = format_aiff;
        s->audio_encode_quicktime_codec = get_be32(reinterpret_cast<const uint8_t*>("NONE"));
        s->audio_encode_sample_depth_bits = 16;
        s->audio_encode_stereo_on = 0;
        s->audio_encode_sample_rate_hz = 22050;
        s->audio_process_dynamic_range_min_amplitude = 255;
        s->audio_process_dynamic_range_max_amplitude = 255;
        s->audio_process_dynamic_range_lookahead = 40;
        s->option_set(8, 24, 1);
    }
    ASSERT_EQ(process_start(), 0) << report_text(job);
    run_job();
    ASSERT_EQ(job.done, std::vector<int16_t>{0}) << report_text(job);
    std::vector<zt::fs::path> made;
    for (const auto& entry : zt::fs::directory_iterator(job.dest))
        made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    const std::vector<int16_t> written = mf::ffmpeg_s16(dir, made.front(), 1);
    ASSERT_GT(written.size(), 22050u);
    double squares = 0;
    for (size_t i = 5000; i < 20000; ++i)
        squares += double(written[i]) * written[i];
    EXPECT_GT(std::sqrt(squares / 15000), 25000.0);
}

// The item's event stream goes into the finished movie: its chapters as the sound track's
// chapter list, its caption as a text track; afterwards the item's own events are back.
TEST_F(movie_job_test, a_job_with_an_event_stream_writes_chapters_and_captions)
{
    const zt::fs::path in = mf::make_sound_only(dir, "Talk.mov", "-c:a pcm_s16le");
    open(in);
    for (uint8_t item : {2, 4, 5, 6, 8})
        settings_option_set(0, 2, item, 0);
    engine_batch().item_in_out = [](int32_t* in, int32_t* out) {
        *in = 0;
        *out = qt_movie_duration(qt_input_state.movie);
        return true;
    };
    // The batch keeps the item's events; loading them fills the global list.
    engine_batch().load_item_events = [] {
        g_event_stream.clear();
        g_event_stream.add(new chapter_ano(0, 1000, "Start", ""));
        g_event_stream.add(new chapter_ano(1000, 1000, "Second half", ""));
        auto* caption = new text_ano(500, 1000, "Spoken words", "");
        caption->set_duration(1000, 1000);
        g_event_stream.add(caption);
    };
    engine_batch().load_item_events();
    ASSERT_EQ(process_start(), 0) << report_text(job);
    for (int turns = 0; g_process.state != process_idle_state && turns < 100; ++turns) {
        process_idle();
        comp_process1();
        time_phase_begin(10);
    }
    ASSERT_EQ(job.done, std::vector<int16_t>{0}) << report_text(job);
    const zt::fs::path out = job.dest + "/Talk.mov";
    EXPECT_EQ(mf::lines(mf::probe(out, "-show_chapters -show_entries chapter=start_time,end_time:chapter_tags=title "
                                       "-of csv=p=0")),
              (std::vector<std::string>{"0.000000,1.000000,Start", "1.000000,2.000000,Second half"}));
    const std::vector<std::string> packets = mf::lines(
        mf::probe(out, "-select_streams s:0 -show_entries packet=pts_time,duration_time,size -of csv=p=0"));
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1], "0.500000,1.000000," + std::to_string(2 + 12 + 30));
    // Back in the item's own form: milliseconds, the caption still at half a second.
    ASSERT_EQ(g_event_stream.size(), 3u);
    EXPECT_EQ(g_event_stream[1]->get_time().value, 500);
    EXPECT_EQ(g_event_stream[1]->get_time().scale, 1000);
    g_event_stream.clear();
}

std::string md5_of(const zt::fs::path& file, const char* map, const char* format)
{
    std::string out;
    zt::run("ffmpeg -v error -i " + mf::q(file) + " -map " + map + " " + format + " - | grep -v '^#'", &out);
    return out;
}

// The stock AVI setting: Cinepak, 22,050 Hz sound, key frames forced.
void avi_setting(uint8_t video_action, uint8_t audio_action)
{
    settings_record& r = g_settings_current;
    r.output_format = format_avi;
    std::snprintf(r.output_file_suffix_value, sizeof r.output_file_suffix_value, ".avi");
    r.video_encode_avi_codec = settings_win_fourcc("cvid");
    r.audio_encode_windows_media_codec = 1;
    r.audio_encode_sample_rate_hz = 22050;
    r.audio_encode_sample_depth_bits = 16;
    r.audio_encode_stereo_on = 1;
    r.audio_encode_data_rate_bits_per_second = 0;
    r.output_avi_interleave_type = 3;
    r.tracks_video_tracks_action = video_action;
    r.tracks_audio_tracks_action = audio_action;
    settings_option_set(0, 2, 12, 1);
    settings_option_set(0, 2, 14, 1);
    settings_option_set(0, 5, 18, 1);
    // The item names its output: the automatic name keeps the source's extension while the
    // job is not yet running.
    engine_batch().item_custom_name = [](char* out, int32_t size) {
        std::snprintf(out, size_t(size), "Clip.avi");
        return true;
    };
}

// Both tracks copied: the finished AVI is built from the source movie's stored samples.
TEST_F(movie_job_test, an_avi_job_copying_both_tracks_keeps_them_bit_for_bit)
{
    const zt::fs::path in = mf::make_movie(dir, "Clip.mov", "-c:v mjpeg -c:a pcm_s16be -ac 2", "testsrc=size=64x48:rate=10", "2");
    open(in);
    avi_setting(1, 1);
    ASSERT_EQ(run_job(job), 0) << report_text(job);
    const zt::fs::path out = job.dest + "/Clip.avi";
    ASSERT_TRUE(zt::fs::exists(out));
    EXPECT_EQ(mf::stream_value(out, "v:0", "codec_name"), "mjpeg");
    EXPECT_EQ(mf::stream_value(out, "a:0", "codec_name"), "pcm_s16le");
    EXPECT_EQ(md5_of(out, "0:v", "-f framemd5"), md5_of(in, "0:v", "-f framemd5"));
    EXPECT_EQ(md5_of(out, "0:a", "-c:a pcm_s16le -f md5"), md5_of(in, "0:a", "-c:a pcm_s16le -f md5"));
    std::string errors;
    zt::run("ffmpeg -v error -i " + mf::q(out) + " -f null - 2>&1", &errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(media_temp_count(), 0);
}

// Sound processed, video copied: the sound goes through the audio chain and the AVI sound
// compressor, and the conversion joins it to the source's stored video.
TEST_F(movie_job_test, an_avi_job_with_processed_sound_joins_it_to_the_copied_video)
{
    const zt::fs::path in = mf::make_movie(dir, "Clip.mov", "-c:v mjpeg -c:a pcm_s16be -ac 2", "testsrc=size=64x48:rate=10", "2");
    open(in);
    avi_setting(1, 2);
    ASSERT_EQ(run_job(job), 0) << report_text(job);
    const zt::fs::path out = job.dest + "/Clip.avi";
    ASSERT_TRUE(zt::fs::exists(out));
    EXPECT_EQ(md5_of(out, "0:v", "-f framemd5"), md5_of(in, "0:v", "-f framemd5"));
    EXPECT_EQ(mf::stream_value(out, "a:0", "codec_name"), "pcm_s16le");
    EXPECT_EQ(mf::stream_value(out, "a:0", "sample_rate"), "22050");
    std::string bytes;
    zt::run("ffmpeg -v error -i " + mf::q(out) + " -map 0:a -f s16le - | wc -c", &bytes);
    EXPECT_NEAR(std::stod(bytes) / (22050 * 4), 2.0, 0.05);
    EXPECT_EQ(media_temp_count(), 0);
}

// The stock "AVI 2X CD-ROM" setting, scaled to a size other than the source's: the video
// path's frames go through the AVI video compressor and the sound through the AVI sound
// compressor, straight into the AVI.
TEST_F(movie_job_test, the_stock_avi_setting_encodes_both_tracks)
{
    const zt::fs::path in = mf::make_movie(dir, "Clip.mov", "-c:v mjpeg -c:a pcm_s16be -ac 2", "testsrc=size=176x144:rate=10", "2");
    open(in);
    ASSERT_TRUE(settings_stock_apply("AVI 2X CD-ROM", g_settings_current));
    settings_record& r = g_settings_current;
    r.video_encode_image_size_width = 160;
    r.video_encode_image_size_height = 120;
    settings_option_set(0, 3, 3, 1);
    engine_batch().item_custom_name = [](char* out, int32_t size) {
        std::snprintf(out, size_t(size), "Clip.avi");
        return true;
    };
    ASSERT_EQ(run_job(job), 0) << report_text(job);
    const zt::fs::path out = job.dest + "/Clip.avi";
    ASSERT_TRUE(zt::fs::exists(out));
    EXPECT_EQ(mf::stream_value(out, "v:0", "codec_name"), "cinepak");
    EXPECT_EQ(mf::stream_value(out, "v:0", "width"), "160");
    EXPECT_EQ(mf::stream_value(out, "v:0", "height"), "120");
    const double fps = r.video_encode_frame_rate_value / 10000.0;
    EXPECT_EQ(std::stoi(mf::stream_value(out, "v:0", "nb_frames")), int(fps * 2 + 0.5));
    EXPECT_NEAR(std::stod(mf::stream_value(out, "v:0", "duration")), 2.0, 0.1);
    EXPECT_EQ(mf::stream_value(out, "a:0", "sample_rate"), "22050");
    std::string errors;
    zt::run("ffmpeg -v error -i " + mf::q(out) + " -f null - 2>&1", &errors);
    EXPECT_EQ(errors, "");
    if (zt::have_program("mediainfo")) {
        std::string info;
        zt::run("mediainfo --Inform='Video;%Format%,%Width%x%Height%,%FrameCount%' " + mf::q(out), &info);
        EXPECT_EQ(info, "Cinepak,160x120," + std::to_string(int(fps * 2 + 0.5)) + "\n");
    }
    EXPECT_EQ(media_temp_count(), 0);
}

// A setting whose AVI codec is not installed is refused before anything opens.
TEST_F(movie_job_test, an_avi_job_with_an_unknown_codec_is_refused)
{
    const zt::fs::path in = mf::make_movie(dir, "Clip.mov", "-c:v mjpeg -c:a pcm_s16be", "testsrc=size=64x48:rate=10", "1");
    open(in);
    avi_setting(2, 2);
    g_settings_current.video_encode_avi_codec = settings_win_fourcc("XVID");
    EXPECT_NE(run_job(job), 0);
    ASSERT_FALSE(job.reports.empty());
    EXPECT_FALSE(zt::fs::exists(job.dest + "/Clip.avi"));
}

// An "asf" setting: two target rates of Cinepak, Windows Media Audio at 32 kbps,
// texts, a redirector through a server address that needs escaping, and a page.
void asf_setting()
{
    settings_record& r = g_settings_current;
    r.output_format = format_asf;
    std::snprintf(r.output_file_suffix_value, sizeof r.output_file_suffix_value, ".asf");
    r.video_encode_avi_codec = settings_win_fourcc("WMV2");
    r.video_encode_windows_media_intelligent_stream_bitrate[0] = 60;
    r.video_encode_windows_media_intelligent_stream_bitrate[1] = 300;
    r.audio_encode_windows_media_codec = 353;
    r.audio_encode_sample_rate_hz = 44100;
    r.audio_encode_sample_depth_bits = 16;
    r.audio_encode_stereo_on = 0;
    r.audio_encode_data_rate_bits_per_second = 32000;
    r.tracks_video_tracks_action = 2;
    r.tracks_audio_tracks_action = 2;
    std::snprintf(r.metadata_title_value, sizeof r.metadata_title_value, "Caf\xC3\xA9 & co");
    std::snprintf(r.metadata_author_value, sizeof r.metadata_author_value, "Author");
    std::snprintf(r.metadata_copyright_value, sizeof r.metadata_copyright_value, "(c) 2026");
    r.output_create_html_label_text[0] = 0;
    for (uint8_t slot = 0; slot < 5; ++slot)
        settings_option_set(0, 5, uint8_t(33 + slot), slot < 2 ? 1 : 0);
    settings_option_set(0, 2, 14, 1);
    settings_option_set(0, 1, 14, 1);  // the page
    settings_option_set(0, 1, 18, 1);  // the redirector
    settings_option_set(0, 3, 3, 1);
    r.video_encode_image_size_width = 176;
    r.video_encode_image_size_height = 144;
    engine_ui().server_url_prefix = [](int16_t, char* out, int32_t size) {
        std::snprintf(out, size_t(size), "mms://media.example.org/a&b/");
    };
    engine_batch().item_custom_name = [](char* out, int32_t size) {
        std::snprintf(out, size_t(size), "Clip.asf");
        return true;
    };
}

// An "asf" setting with two target rates and Windows Media Audio: the job runs as AVI, then
// its intermediate files become one ASF file with a redirector and a page beside it, and the
// intermediates go.
// Disabled: a job that processes its video into AVI stops at the video path's start (its
// filter chains refuse the setup with -50), so no intermediate is written yet.
TEST_F(movie_job_test, an_asf_job_writes_the_file_its_redirector_and_its_page)
{
    if (!zt::have_program("xmllint"))
        GTEST_SKIP() << "xmllint is needed";
    const zt::fs::path in = mf::make_movie(dir, "Clip.mov", "-c:v mjpeg -c:a pcm_s16be -ac 2",
                                           "testsrc=size=176x144:rate=15", "2", 44100);
    open(in);
    asf_setting();
    // A web link at one second becomes the file's script command.
    g_event_stream.clear();
    g_event_stream.add(new open_url_ano(1000, 1000, "http://example.org/a?b=1", "main", ""));
    event_table_load_list(&g_event_table, g_event_stream, false);
    ASSERT_TRUE(media_format_available(format_asf));
    const int16_t result = run_job(job);
    g_event_stream.clear();
    event_table_clear_all();
    ASSERT_EQ(result, 0) << report_text(job);

    const zt::fs::path out = job.dest + "/Clip.asf";
    ASSERT_TRUE(zt::fs::exists(out));
    std::string streams;
    zt::run("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 " + mf::q(out), &streams);
    EXPECT_EQ(streams, "wmav2,audio\nwmv2,video\nwmv2,video\n");
    std::string tags;
    zt::run("ffprobe -v error -show_entries format_tags -of default=nw=1 " + mf::q(out), &tags);
    EXPECT_NE(tags.find("title=Caf\xC3\xA9 & co"), std::string::npos) << tags;
    EXPECT_NE(tags.find("artist=Author"), std::string::npos) << tags;
    EXPECT_NE(tags.find("copyright=(c) 2026"), std::string::npos) << tags;
    // The higher target rate gives the larger stream.
    std::string low = "0", high = "0", sound = "0";
    const std::string sizes = "ffprobe -v error -show_entries packet=size -of csv=p=0 -select_streams ";
    zt::run(sizes + "v:0 " + mf::q(out) + " | awk '{s+=$1} END {print s+0}'", &low);
    zt::run(sizes + "v:1 " + mf::q(out) + " | awk '{s+=$1} END {print s+0}'", &high);
    EXPECT_GT(std::stol(high), std::stol(low));
    zt::run("ffmpeg -v error -i " + mf::q(out) + " -map 0:a -f s16le -ac 1 -ar 44100 - | wc -c", &sound);
    EXPECT_NEAR(std::stod(sound) / (44100 * 2), 2.0, 0.2);
    std::string errors;
    zt::run("ffmpeg -v error -i " + mf::q(out) + " -f null - 2>&1", &errors);
    EXPECT_EQ(errors, "");
    // Another demuxer family reads it too.
    if (zt::run("gst-inspect-1.0 asfdemux >/dev/null 2>&1") == 0) {
        const std::string sink = " ! queue ! fakesink";
        EXPECT_EQ(zt::run("gst-launch-1.0 -q filesrc location=" + mf::q(out) + " ! asfdemux name=d d." + sink + " d." +
                          sink + " d." + sink + " >/dev/null 2>&1"),
                  0);
    }
    // The command's text in the header, as UTF-16 little-endian.
    std::string bytes, wide;
    zt::run("cat " + mf::q(out), &bytes);
    for (char c : std::string("http://example.org/a?b=1&&main"))
        wide += std::string{c, '\0'};
    EXPECT_NE(bytes.find(wide), std::string::npos);

    const zt::fs::path asx = job.dest + "/Clip.wvx";
    ASSERT_TRUE(zt::fs::exists(asx));
    EXPECT_EQ(zt::run("xmllint --noout " + mf::q(asx)), 0);
    std::string page;
    zt::run("cat " + mf::q(job.dest + "/Clip.html"), &page);
    EXPECT_NE(page.find("HREF=\"Clip.wvx\""), std::string::npos) << page;
    // The label, filled in for the setting copy, is the link's text.
    EXPECT_NE(std::string(g_settings_process.output_create_html_label_text), "");

    for (int16_t slot = 0; slot < 2; ++slot)
        EXPECT_FALSE(zt::fs::exists(avi_stream_path(slot))) << slot;
    EXPECT_FALSE(zt::fs::exists(avi_out_path()));
    EXPECT_EQ(media_temp_count(), 0);
}

// Refused before anything opens: a source without sound, and a video codec not installed.
TEST_F(movie_job_test, an_asf_job_without_sound_or_codec_is_refused)
{
    const struct {
        const char* options;
        char codec[5];
        const char* report;
    } cases[] = {
        {"-c:v mjpeg -an", "cvid", "1902"},
        {"-c:v mjpeg -c:a pcm_s16be", "XVID", "1909"},
    };
    for (const auto& c : cases) {
        zt::temp_dir here;
        const zt::fs::path in = mf::make_movie(here, "Clip.mov", c.options, "testsrc=size=64x48:rate=10", "1");
        open(in);
        asf_setting();
        g_settings_current.video_encode_avi_codec = settings_win_fourcc(c.codec);
        job.reports.clear();
        EXPECT_NE(run_job(job), 0) << c.codec;
        EXPECT_EQ(report_text(job), c.report) << c.codec;
        EXPECT_FALSE(zt::fs::exists(job.dest + "/Clip.asf"));
        standin::close();
    }
}

}  // namespace

namespace {

// The label the video path gives a layer of the video chain, told by the layer's class.
std::string stage_label(kx_track* track)
{
    if (dynamic_cast<performance_tap*>(track))
        return "Performance Calculator";
    if (auto* rate = dynamic_cast<framerate_filter*>(track))
        return rate->get_timescale() == 600 ? "framterate-Intelecine" : "framerate-Telecine";
    if (dynamic_cast<intelecine_filter*>(track))
        return "intelecine";
    if (dynamic_cast<vid_cache_filter*>(track))
        return "Cache";
    if (dynamic_cast<half_height_filter*>(track))
        return "half-height deinterlace";
    if (dynamic_cast<adapt_deint_filter*>(track))
        return "adaptive deinterlace";
    if (dynamic_cast<deint_filter*>(track))
        return "deinterlace";
    if (dynamic_cast<telecine_filter*>(track))
        return "Telecine";
    if (dynamic_cast<rescale_filter*>(track))
        return "rescale";
    if (dynamic_cast<color_converter_filter*>(track))
        return "Convert";
    if (dynamic_cast<thead_filter*>(track))
        return "Static Mask";
    if (dynamic_cast<watermark_filter*>(track))
        return "Watermark";
    if (dynamic_cast<qtfx_filter*>(track))
        return "QTEffects";
    if (dynamic_cast<medianizer_3d_filter*>(track))
        return "3d medianizer";
    if (dynamic_cast<smartpass_filter*>(track))
        return "smartpass";
    if (dynamic_cast<gauss1D_filter*>(track))
        return "gauss1D";
    if (dynamic_cast<gauss2D_filter*>(track))
        return "gauss2D";
    if (dynamic_cast<unsharp2D_filter*>(track))
        return "unsharp2D";
    if (dynamic_cast<rgb_filter*>(track))
        return "RGB Adjust";
    if (dynamic_cast<hsl_adjustment_filter*>(track))
        return "HLS Adjustment";
    if (dynamic_cast<fade_filter*>(track))
        return "Fade";
    return "?";
}

}  // namespace

// Each setting of the deinterlacing and telecine stages puts its layers on the video chain in
// order, with the deinterlacer's method and field (for the inverse telecine, its fallback's).
TEST_F(movie_job_test, deinterlace_and_telecine_settings_build_their_stages)
{
    const zt::fs::path film = stage_rows::make_film(dir, "Film.mov");
    const zt::fs::path telecined = stage_rows::make_telecined(dir, "Clip.mov");
    for (const stage_rows::row& r : stage_rows::rows()) {
        SCOPED_TRACE(r.name);
        standin::close();
        open(r.film ? film : telecined);
        set_curr_deflt(g_settings_current);
        r.apply(g_settings_current);
        ASSERT_EQ(process_start(), 0) << report_text(job);
        cae_chain& chain = g_video_filters.video_chain;
        std::vector<std::string> labels;
        stage_rows::deinterlace_values values{-1, -1};
        for (uint32_t layer = 1; layer < chain.layer_count; ++layer) {
            kx_track* track = nullptr;
            kx_track_config* config = nullptr;
            chain.stack->find(int32_t(layer), &track, &config);
            labels.push_back(stage_label(track));
            if (auto* d = dynamic_cast<deint_filter::deint_config*>(config))
                values = {d->method, d->field};
            if (auto* i = dynamic_cast<intelecine_filter::intelecine_config*>(config))
                values = {i->fallback_config.method, i->fallback_config.field};
        }
        EXPECT_EQ(labels, r.labels);
        EXPECT_EQ(values.method, r.values.method);
        EXPECT_EQ(values.field, r.values.field);
        process_stop(true);
    }
}

namespace {

// The rows of each layer of a chain's frame, one after the other.
std::vector<uint8_t> frame_planes(space_frame& f)
{
    std::vector<uint8_t> planes;
    const space_frame_info& info = f.get_info();
    for (int32_t l = 0; l < info.get_layer_count(false); ++l)
        for (int32_t y = 0; y < info.height; ++y)
            planes.insert(planes.end(), f.get_rows(l)[y], f.get_rows(l)[y] + info.width);
    return planes;
}

// The labels of the chain's layers above the reader.
std::vector<std::string> stage_labels(cae_chain& chain)
{
    std::vector<std::string> labels;
    for (uint32_t layer = 1; layer < chain.layer_count; ++layer) {
        kx_track* track = nullptr;
        kx_track_config* config = nullptr;
        chain.stack->find(int32_t(layer), &track, &config);
        labels.push_back(stage_label(track));
    }
    return labels;
}

}  // namespace

// Each setting of the image filter stages puts its layers on the video chain in order; a
// noise-reduction type the stage does not know ends the start with -50.
TEST_F(movie_job_test, image_filter_settings_build_their_stages)
{
    const zt::fs::path film = stage_rows::make_film(dir, "Film.mov");
    for (const image_rows::row& r : image_rows::rows()) {
        SCOPED_TRACE(r.name);
        standin::close();
        open(film);
        set_curr_deflt(g_settings_current);
        r.apply(g_settings_current);
        ASSERT_EQ(process_start(), 0) << report_text(job);
        EXPECT_EQ(stage_labels(g_video_filters.video_chain), r.labels);
        process_stop(true);
    }
    standin::close();
    open(film);
    set_curr_deflt(g_settings_current);
    image_rows::plain(g_settings_current);
    image_rows::noise(g_settings_current, 5);
    EXPECT_NE(process_start(), 0);
    EXPECT_EQ(g_video_filters.video_chain.stack, nullptr);
    process_stop(true);
}

namespace {

// Effects that draw nothing and accept every call: the effects stage can be built.
struct quiet_effects {
    static int16_t describe(uint32_t type, qt_effect_description* out)
    {
        out->effect_type = type;
        return 0;
    }
    static int16_t begin(const qt_effect_description&, const uint8_t*, int32_t, qt_gworld, int16_t, int32_t* id)
    {
        *id = 1;
        return 0;
    }
    static int16_t new_source(int32_t, qt_gworld, int32_t* data_source)
    {
        *data_source = 1;
        return 0;
    }
    static int16_t frame_at(int32_t, int32_t, const uint8_t*, int32_t, int64_t, int32_t) { return 0; }
    static void end(int32_t) {}
};
const qt_effects_ops quiet_effects_ops = {quiet_effects::describe, quiet_effects::begin, quiet_effects::new_source,
                                          quiet_effects::frame_at, quiet_effects::end};

tb_handle alias_of(const zt::fs::path& file)
{
    tb_fsspec location{};
    tb_make_fsspec_path(file.string().c_str(), &location);
    tb_handle alias = nullptr;
    EXPECT_EQ(tb_new_alias(nullptr, &location, &alias), 0);
    return alias;
}

// An effect slot's parameters: a container whose 'what' atom names the effect.
tb_handle effect_params(const char (&type)[5])
{
    qt_atom_container params = nullptr;
    EXPECT_EQ(qt_new_atom_container(&params), 0);
    EXPECT_EQ(qt_insert_child(params, 0, tb_fourcc("what"), 1, 0, 4, type, nullptr), 0);
    return params;
}

}  // namespace

// The static mask, the watermark and the effects each put their layer on the video chain in
// the order of their stages; a mask file that is no picture ends the start ("The video could
// not be set up."), an effect without components is refused before the job with its name.
TEST_F(movie_job_test, picture_and_effect_settings_build_their_stages)
{
    const zt::fs::path film = stage_rows::make_film(dir, "Film.mov");
    const zt::fs::path logo = dir / "logo.png";
    const zt::fs::path text = dir / "logo.txt";
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i color=red@0.5:s=32x24,format=rgba -frames:v 1 -y '" +
                      logo.string() + "'"),
              0);
    zt::write_text(text, "not a picture");
    auto mask = [](settings_record& r, const zt::fs::path& file) {
        r.option_set(3, 9, 1);
        r.handles[settings_h_static_mask] = alias_of(file);
    };
    auto watermark = [&](settings_record& r) {
        r.option_set(3, 10, 1);
        r.handles[settings_h_watermark] = alias_of(logo);
    };
    auto effect = [](settings_record& r) {
        r.option_set(4, 8, 1);
        r.video_process_quicktime_effects_enabled[1] = 1;
        r.video_process_quicktime_effects_type[1] = 1;
        r.handles[settings_h_effect1 + 1] = effect_params("blur");
    };
    const std::string tap = "Performance Calculator";
    struct row {
        const char* name;
        std::function<void(settings_record&)> apply;
        bool effects_drawn;
        std::vector<std::string> labels;  // none: the start fails with `report`
        std::string report;
    } rows[] = {
        {"static mask", [&](settings_record& r) { mask(r, logo); }, false, {tap, "Static Mask"}, ""},
        {"watermark", watermark, false, {tap, "Watermark"}, ""},
        {"effects", effect, true, {tap, "QTEffects"}, ""},
        {"all three", [&](settings_record& r) { mask(r, logo), effect(r), watermark(r); }, true,
         {tap, "Static Mask", "QTEffects", "Watermark"}, ""},
        {"a mask that is no picture", [&](settings_record& r) { mask(r, text); }, false, {}, "1605"},
        {"effects without components", effect, false, {},
         "The video effect 'blur' (slot 2) is not installed on this system, so the job was not started."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        standin::close();
        open(film);
        set_curr_deflt(g_settings_current);
        image_rows::plain(g_settings_current);
        r.apply(g_settings_current);
        qt_effects_set(r.effects_drawn ? &quiet_effects_ops : nullptr);
        // A drawn effect is an installed one: the job's preflight finds it in the table.
        qt_effect_unregister_all();
        if (r.effects_drawn)
            qt_effect_register({tb_fourcc("blur"), tb_fourcc("appl"), "Blur", {}});
        qtfx_build_effects_table();
        job.reports.clear();
        const int16_t started = process_start();
        if (r.labels.empty()) {
            EXPECT_NE(started, 0);
            EXPECT_EQ(report_text(job), r.report);
            EXPECT_EQ(g_video_filters.video_chain.stack, nullptr);
        } else {
            EXPECT_EQ(started, 0) << report_text(job);
            EXPECT_EQ(stage_labels(g_video_filters.video_chain), r.labels);
        }
        process_stop(true);
        qt_effects_set(nullptr);
        qt_effect_unregister_all();
        qtfx_build_effects_table();
        g_settings_current.dispose_handles();
    }
}

// A watermark over a job whose source and compressor are both YUV never takes the pictures
// through RGB: every stage of the chain carries YUV frames, the logo is laid over them as they
// are, and the pictures match ffmpeg's overlay of the same logo on its decode of the source
// (56 dB of luma here; through RGB and back they had 52.7).
TEST_F(movie_job_test, a_watermark_over_yuv_pictures_keeps_them_in_yuv)
{
    // Still bars: every output picture shows the same one, whatever the frame-rate rule.
    const zt::fs::path in = mf::make_movie(dir, "Clip.mov", "-c:v mjpeg -q:v 2 -c:a pcm_s16le -ac 2",
                                           "smptebars=size=320x240:rate=30000/1001", "1", 48000);
    // A logo of the picture's size: an opaque box and a half-transparent square on nothing.
    const zt::fs::path logo = dir / "logo.png";
    const std::string box = "between(X,96,223)*between(Y,64,159)", square = "between(X,32,63)*between(Y,32,63)";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i color=black:s=320x240,format=rgba -vf \"geq=r='255*" + box +
                      "':g='200*" + box + "':b='255*" + square + "':a='255*" + box + "+128*" + square +
                      "'\" -frames:v 1 " + mf::q(logo)),
              0);
    // The program's own decode preference: automatic (the fast paths where they read).
    engine_ui().decode_preference = [] { return uint8_t(1); };
    open(in);
    settings_record& r = g_settings_current;
    ASSERT_TRUE(settings_stock_apply("QT archival", r));
    r.video_encode_quicktime_codec_type = tb_fourcc("jpeg");
    r.video_encode_quicktime_spatial_quality_value = 1023;
    r.option_set(3, 3, 0);
    r.option_set(3, 8, 0);
    r.option_set(3, 10, 1);
    r.handles[settings_h_watermark] = alias_of(logo);
    ASSERT_EQ(process_start(), 0) << report_text(job);
    EXPECT_EQ(g_video_filters.final_format, tb_fourcc("YUV0"));
    cae_chain& chain = g_video_filters.video_chain;
    for (uint32_t layer = 1; layer < chain.layer_count; ++layer) {
        kx_track* track = nullptr;
        kx_track_config* config = nullptr;
        chain.stack->find(int32_t(layer), &track, &config);
        auto* video = dynamic_cast<space_video*>(track);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(frame_format::get_category(video->get_frame_info().type), tb_fourcc("YUV ")) << stage_label(track);
    }
    run_job();
    ASSERT_EQ(job.done, std::vector<int16_t>{0}) << report_text(job);
    const zt::fs::path out = job.dest + "/Clip.mov";
    ASSERT_TRUE(zt::fs::exists(out));
    std::string psnr;
    zt::run("ffmpeg -nostats -i " + mf::q(out) + " -i " + mf::q(in) + " -i " + mf::q(logo) +
                " -filter_complex \"[0:v]format=yuv444p,setsar=1,setpts=N[a];[1:v]format=yuv444p[v];"
                "[2:v]format=yuva444p[l];[v][l]overlay=format=yuv444,format=yuv444p,setsar=1,setpts=N[b];[a][b]psnr\""
                " -frames:v 30 -f null - 2>&1",
            &psnr);
    const size_t at = psnr.find("PSNR y:");
    ASSERT_NE(at, std::string::npos) << psnr;
    EXPECT_GE(std::atof(psnr.c_str() + at + 7), 54.0) << psnr.substr(at);
    r.dispose_handles();
}

// A chain with the inverse telecine over a real movie: 60 frames, then a jump back to frame
// 10 and the rest again; once the window has refilled (two frames) the frames are those of
// the first run. The performance tap books the reading to phase 2.
TEST_F(movie_job_test, inverse_telecine_chain_over_a_real_movie_with_a_jump_back)
{
    static uint32_t clock = 0;
    time_stats_set_clock([] { return ++clock; });
    open(stage_rows::make_telecined(dir, "Clip.mov"));
    settings_record& r = g_settings_current;
    stage_rows::deinterlace(r, 4, false);
    r.video_encode_frame_rate_value = 299700;
    r.video_process_deinterlace_intelecine = 1;
    ASSERT_EQ(process_start(), 0) << report_text(job);
    const engine_stage_hooks& stages = engine_stages();
    auto frame_at = [&](int32_t n) {
        g_time.video_pos = int32_t(int64_t(n) * g_time.video_scale * 1001 / 30000);
        EXPECT_EQ(stages.video_filter_one_frame(), 0) << n;
        return frame_planes(*g_video_filters.p_video_frame);
    };
    std::vector<std::vector<uint8_t>> first;
    for (int32_t n = 0; n < 60; ++n)
        first.push_back(frame_at(n));
    EXPECT_GT(g_time_stats.phases[2].ticks, 0);
    for (int32_t n = 10; n < 60; ++n) {
        const std::vector<uint8_t> again = frame_at(n);
        if (n >= 12) {
            EXPECT_TRUE(again == first[size_t(n)]) << "frame " << n;
        }
    }
    process_stop(true);
    time_stats_set_clock(nullptr);
}

// The temporal noise reduction over a real movie: 60 frames, then a jump back to frame 10 and
// the rest again. The median reads the frames beside the one asked for anew, so every frame
// after the jump is the first run's.
TEST_F(movie_job_test, temporal_noise_reduction_chain_with_a_jump_back)
{
    open(mf::make_movie(dir, "Clip.mov", "-c:v mjpeg -q:v 2 -c:a pcm_s16le", "testsrc2=size=96x72:rate=24", "2.5"));
    image_rows::plain(g_settings_current);
    image_rows::noise(g_settings_current, 4);
    g_settings_current.video_process_noise_reduction_temporal = 1;
    ASSERT_EQ(process_start(), 0) << report_text(job);
    EXPECT_EQ(stage_labels(g_video_filters.video_chain),
              (std::vector<std::string>{"Performance Calculator", "3d medianizer", "smartpass"}));
    const engine_stage_hooks& stages = engine_stages();
    auto frame_at = [&](int32_t n) {
        g_time.video_pos = int32_t(int64_t(n) * g_time.video_scale / 24);
        EXPECT_EQ(stages.video_filter_one_frame(), 0) << n;
        return frame_planes(*g_video_filters.p_video_frame);
    };
    std::vector<std::vector<uint8_t>> first;
    for (int32_t n = 0; n < 60; ++n)
        first.push_back(frame_at(n));
    EXPECT_FALSE(first[20] == first[40]);
    for (int32_t n = 10; n < 60; ++n)
        EXPECT_TRUE(frame_at(n) == first[size_t(n)]) << "frame " << n;
    process_stop(true);
}

// Export jobs (format 6) run whole inside the job's start: a stop, a nearly full disk and a
// write error each end the job with nothing left under the final name.
class export_job_test : public movie_job_test {
protected:
    void SetUp() override
    {
        movie_job_test::SetUp();
        open(mf::make_movie(dir, "Clip.mov", "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2", "testsrc=size=160x120:rate=15",
                            "3", 22050));
        ASSERT_TRUE(settings_stock_apply("WAV Redbook (44-16-stereo)", g_settings_current));
    }
    void TearDown() override
    {
        process_set_free_space_probe(nullptr);
        movie_job_test::TearDown();
    }
    int count(const std::string& report) const { return int(std::count(job.reports.begin(), job.reports.end(), report)); }
};

int g_turns = 0;

std::vector<std::string> files_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : zt::fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST_F(export_job_test, the_export_writes_the_file_and_stop_ends_it_with_nothing_left)
{
    ASSERT_EQ(process_start(), 0) << report_text(job);
    EXPECT_EQ(job.done, std::vector<int16_t>{0});
    // The one file in the destination (its name is the placement's).
    const std::vector<std::string> made = files_in(job.dest);
    ASSERT_EQ(made.size(), 1u);
    const std::string out = job.dest + "/" + made.front();
    EXPECT_EQ(mf::stream_value(out, "a:0", "codec_name"), "pcm_s16le");
    EXPECT_EQ(mf::stream_value(out, "a:0", "sample_rate"), "44100");
    EXPECT_NEAR(std::stod(mf::stream_value(out, "a:0", "duration")), 3.0, 0.01);
    zt::fs::remove(out);

    // The Stop command during the second second's request.
    g_turns = 0;
    engine_ui().loop_turn = [] {
        if (++g_turns == 2)
            process_stop(false);
    };
    job.done.clear();
    EXPECT_EQ(process_start(), process_result_stopped);
    EXPECT_EQ(job.done, std::vector<int16_t>{process_result_stopped});
    EXPECT_EQ(count("2235"), 0) << report_text(job);
    EXPECT_TRUE(files_in(job.dest).empty());
    EXPECT_EQ(media_temp_count(), 0);
}

TEST_F(export_job_test, a_nearly_full_disk_stops_the_export_once_reported)
{
    process_set_free_space_probe([](const char*) { return int64_t(512 * 1024); });
    EXPECT_EQ(process_start(), process_result_stopped);
    EXPECT_EQ(count("2517"), 1);
    EXPECT_EQ(count("2235"), 0);
    EXPECT_TRUE(files_in(job.dest).empty());
}

TEST_F(export_job_test, a_write_error_fails_the_job)
{
    void (*old)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 100 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const int16_t result = process_start();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    EXPECT_NE(result, 0);
    ASSERT_EQ(job.done.size(), 1u);
    EXPECT_NE(job.done[0], 0);
    EXPECT_EQ(count("2235"), 1) << report_text(job);
    EXPECT_TRUE(files_in(job.dest).empty());
}

}  // namespace TEST_FILE_NAMESPACE
