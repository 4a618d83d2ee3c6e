// A whole job on a real movie through the driver, the audio chain and the QuickTime movie
// output, checked with ffprobe. The source adapter is stood in for by the movie's own file
// source, as the batch queue's adapter will give it.
#include "annotations/chapter_ano.h"
#include "annotations/text_ano.h"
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
#include "events/eventstream.h"
#include "framework/audio_prep.h"
#include "framework/qt_file_source.h"
#include "platform/quicktime/movie_fixtures.h"
#include "settings/settings_defaults.h"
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
    ASSERT_EQ(process_start(), 0) << (job.reports.empty() ? "" : job.reports.front());
    for (int turns = 0; g_process.state != process_idle_state && turns < 100; ++turns) {
        process_idle();
        comp_process1();
        time_phase_begin(10);
    }
    ASSERT_EQ(job.done, std::vector<int16_t>{0}) << (job.reports.empty() ? "" : job.reports.front());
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

}  // namespace
