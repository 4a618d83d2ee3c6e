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
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <cstdlib>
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
        error_hook_install(nullptr, nullptr);
        g_job = nullptr;
    }

    // Runs the started job one step per loop turn until it closes; the turns it took.
    int run_to_end()
    {
        int turns = 0;
        while (g_process.state != process_idle_state && turns < 100) {
            process_idle();
            comp_process1();
            time_phase_begin(10);
            ++turns;
        }
        return turns;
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

    const int turns = run_to_end();
    ASSERT_EQ(job.done, std::vector<int16_t>{0}) << (job.reports.empty() ? "" : job.reports.front());
    EXPECT_EQ(turns, 2);  // one second per step
    const zt::fs::path out = job.dest + "/Tone.mov";
    ASSERT_TRUE(zt::fs::exists(out));
    EXPECT_EQ(mf::stream_value(out, "a:0", "codec_name"), "adpcm_ima_qt");
    EXPECT_NEAR(std::stod(mf::stream_value(out, "a:0", "duration")), 2.0, 0.05);
    EXPECT_EQ(media_temp_count(), 0);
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
    ASSERT_EQ(process_start(), 0) << (job.reports.empty() ? "" : job.reports.front());
    run_to_end();
    ASSERT_EQ(job.done, std::vector<int16_t>{0}) << (job.reports.empty() ? "" : job.reports.front());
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

}  // namespace
