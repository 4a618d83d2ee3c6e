// A whole job on a real movie through the driver, the audio chain and the QuickTime movie
// output, checked with ffprobe. The source adapter is stood in for by the movie's own file
// source, as the batch queue's adapter will give it.
#include "audio/audio_chain.h"
#include "base/error_hook.h"
#include "engine/compress.h"
#include "engine/engine_hooks.h"
#include "engine/media_in.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/qt_input.h"
#include "engine/time_stats.h"
#include "framework/audio_prep.h"
#include "framework/qt_file_source.h"
#include "platform/quicktime/movie_fixtures.h"
#include "settings/settings_defaults.h"
#include "engine/media_names.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct movie_job {
    std::unique_ptr<qt_file_source> source;
    tb_fsspec file_spec{};
    std::string dest;
    std::vector<int16_t> done;
    std::vector<std::string> reports;
};

movie_job* g_job = nullptr;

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
        process_init();
    }

    void TearDown() override
    {
        audio_chain_install_source(nullptr);
        job.source.reset();
        qt_media_in_dispose();
        audio_close_buffers();
        compress_shutdown();
        media_shutdown();
        engine_source() = {};
        engine_stages() = {};
        engine_qt_backend() = {};
        engine_avi_backend() = {};
        error_hook_install(nullptr, nullptr);
        g_job = nullptr;
    }

    void open(const zt::fs::path& file)
    {
        const std::string path = file.string();
        job.file_spec.name[0] = uint8_t(path.size());
        std::memcpy(job.file_spec.name + 1, path.data(), path.size());
        job.source = std::make_unique<qt_file_source>(job.file_spec);
        ASSERT_EQ(job.source->analyze(1), 0);
        ASSERT_EQ(qt_media_in_open(&job.file_spec, false, true, true), 0);
        engine_source_hooks& s = engine_source();
        s.present = [] { return true; };
        s.kind = [] { return int16_t(1); };
        s.file_spec = [](tb_fsspec* out) {
            *out = g_job->file_spec;
            return true;
        };
        s.get_duration = [] { return qt_movie_duration(qt_input_state.movie); };
        s.time_scale = [] { return qt_movie_time_scale(qt_input_state.movie); };
        s.has_audio = [] { return qt_input_state.sound_count > 0; };
        s.has_video = [] { return qt_input_state.video_count > 0; };
        s.get_audio_rate = [] { return int32_t(22050); };
        s.init = [] {
            g_time.src_scale = qt_movie_time_scale(qt_input_state.movie);
            g_time.src_duration = qt_movie_duration(qt_input_state.movie);
            g_time.src_duration_out =
                static_cast<int32_t>(double(g_time.src_duration) * g_time.out_scale / g_time.src_scale);
            audio_source_snd_setup(22050, 2);
            g_job->source->init();
            audio_chain_install_source([] { return static_cast<kx_source*>(g_job->source.get()); });
            return int16_t(0);
        };
    }
};

TEST_F(movie_job_test, a_sound_job_writes_a_movie_ffprobe_reads)
{
    const zt::fs::path in = mf::make_sound_only(dir, "Tone.mov", "-c:a pcm_s16le");
    open(in);
    // Sound only: the picture stages are another module's; the default sound codec stays.
    for (uint8_t item : {2, 4, 5, 6, 8})
        settings_option_set(0, 2, item, 0);
    ASSERT_EQ(process_start(), 0) << (job.reports.empty() ? "" : job.reports.front());
    ASSERT_TRUE(media_out_audio());

    int turns = 0;
    while (g_process.state != process_idle_state && turns < 100) {
        process_idle();
        comp_process1();
        time_phase_begin(10);
        ++turns;
    }
    ASSERT_EQ(job.done, std::vector<int16_t>{0}) << (job.reports.empty() ? "" : job.reports.front());
    EXPECT_EQ(turns, 2);  // one second per step
    const zt::fs::path out = job.dest + "/Tone.mov";
    ASSERT_TRUE(zt::fs::exists(out));
    EXPECT_EQ(mf::stream_value(out, "a:0", "codec_name"), "adpcm_ima_qt");
    EXPECT_NEAR(std::stod(mf::stream_value(out, "a:0", "duration")), 2.0, 0.05);
    EXPECT_EQ(media_temp_count(), 0);
}

// Runs the job of the current setting to its end; the item's result.
int16_t run_job(movie_job& job)
{
    if (int16_t error = process_start())
        return error;
    int turns = 0;
    while (g_process.state != process_idle_state && turns < 100) {
        process_idle();
        comp_process1();
        time_phase_begin(10);
        ++turns;
    }
    return job.done.size() == 1 ? job.done[0] : int16_t(-12345);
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
    ASSERT_EQ(run_job(job), 0) << (job.reports.empty() ? "" : job.reports.front());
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
    ASSERT_EQ(run_job(job), 0) << (job.reports.empty() ? "" : job.reports.front());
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

}  // namespace
