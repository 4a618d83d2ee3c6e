/*
 * Builds the audio output chain over sound held in memory and checks which stages it gets, what
 * values they are given and which samples come out. A test opens a source, then calls
 * audio_chain_create, a build helper and audio_fp_chunk in that order; the chain has to be
 * disposed of before the next source is opened, because its stages read from the source's track.
 * The chain, the installed source and the request limits are global state, which the fixture puts
 * back after a test. For the order of stages, the chain is walked from its head down to the source
 * and turned into a list of names. One test also writes the output as WAVE files and compares what
 * sox and ffprobe report about them.
 */
#include "audio/audio_chain.h"
#include "audio/clamp_tfilter.h"
#include "audio/colornoise_filter.h"
#include "audio/dyn_range_tfilter.h"
#include "audio/fade_tfilter.h"
#include "audio/fft_filter.h"
#include "audio/highbp_filter.h"
#include "audio/ifft_filter.h"
#include "audio/lowbp_filter.h"
#include "audio/monotostereo_tfilter.h"
#include "audio/notch_filter.h"
#include "audio/resample_tfilter.h"
#include "audio/reverb_tfilter.h"
#include "audio/stereotomono_tfilter.h"
#include "audio/volume_tfilter.h"
#include "base/audio_exception.h"
#include "framework/audio_request.h"
#include "chain_run.h"
#include "memory_track.h"
#include "wave_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// The adapter installed by open() is a lambda without captures, so it can reach the fixture's
// source only through a global.
kx_source* g_source = nullptr;

class audio_chain_test : public ::testing::Test {
protected:
    // The order matters: the chain goes first, as its stages point into the source's track, then
    // the adapter that hands out the source, and the source itself last.
    void TearDown() override
    {
        audio_chain_dispose();
        audio_chain_install_source(nullptr);
        source.reset();
        // audio_chain_create changes both limits (to 44100 and 132300 in one test below), so they
        // are set back here or the next test would start with them.
        audio_min_request = 1024;
        audio_max_request = 44100;
    }

    // The source owns the track.
    at::memory_track* open(std::vector<std::vector<int16_t>> channels, int32_t rate)
    {
        // The returned pointer is good only until the next open() or TearDown, when the source
        // that owns the track is replaced or reset.
        auto* track = new at::memory_track(std::move(channels), rate);
        source = std::make_unique<at::memory_source>(track);
        EXPECT_EQ(source->analyze(1), 0);
        g_source = source.get();
        audio_chain_install_source([] { return g_source; });
        return track;
    }

    // The defaults ask for nothing: a gain of -1 builds no volume stage, while 1.0 does build one
    // although it leaves the level alone. The parameters here are not in the order of
    // audio_chain_build, where fade_in comes before lowpass.
    int16_t build(int32_t rate, float gain = -1.0f, float lowpass = 0.0f, float fade_in = 0.0f)
    {
        return audio_chain_build(rate, gain, fade_in, 0.0f, lowpass, 0.0f, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0);
    }

    std::unique_ptr<at::memory_source> source;
};

TEST_F(audio_chain_test, without_a_source_adapter_nothing_is_built)
{
    // With no adapter installed, create reports -1 and leaves the global chain null, and a later
    // request for samples also answers -1 instead of using the null chain.
    EXPECT_EQ(audio_chain_create(44100, 2), -1);
    EXPECT_EQ(g_audio_chain, nullptr);
    int16_t out[4];
    EXPECT_EQ(audio_fp_chunk(out, 0, 2), -1);
}

TEST_F(audio_chain_test, nothing_asked_copies_the_source_interleaved)
{
    at::memory_track* track = open({at::ramp(100000), at::ramp(100000, 3)}, 44100);
    ASSERT_EQ(audio_chain_create(44100, 2), 0);
    // With source and output both at 44,100 Hz, the smallest request becomes one second of frames
    // and the largest three: 3 * 44100 = 132300.
    EXPECT_EQ(audio_min_request, 44100);
    EXPECT_EQ(audio_max_request, 132300);
    ASSERT_EQ(build(44100), 0);
    // With no stage to build, the head is the source's own track, so samples are read from it
    // directly.
    EXPECT_EQ(g_audio_chain->p_head, track);
    std::vector<int16_t> out(2 * 50000);
    // Frames 30,000 to 79,999 are asked for, well inside the 100,000 of the track, so the end of
    // the sound plays no part.
    ASSERT_EQ(audio_fp_chunk(out.data(), 30000, 50000), 0);  // more than the head's limit
    for (int32_t i = 0; i < 50000; ++i) {
        ASSERT_EQ(out[2 * static_cast<size_t>(i)], track->channels[0][static_cast<size_t>(30000 + i)]);
        ASSERT_EQ(out[2 * static_cast<size_t>(i) + 1], track->channels[1][static_cast<size_t>(30000 + i)]);
    }
}

TEST_F(audio_chain_test, stage_order_follows_what_is_asked)
{
    // One conversion and the stages it should lead to; the flags follow the order in which the
    // stages are chained.
    struct row {
        int32_t src_channels, out_channels, src_rate, rate;
        float gain, lowpass;
        bool mono_first, eq, volume, resample, stereo_last;
    };
    // Going from 44,100 down to 22,050 Hz needs the low-pass even though none is asked for, while
    // going up does not. The 30,000 Hz low-pass lies above half of either rate and so builds
    // nothing; 5,000 Hz at an unchanged rate does.
    const row rows[] = {
        {2, 1, 44100, 44100, -1.0f, 0.0f, true, false, false, false, false},
        {1, 2, 44100, 44100, 1.0f, 0.0f, false, false, true, false, true},
        {2, 2, 44100, 22050, -1.0f, 0.0f, false, true, false, true, false},
        {2, 2, 22050, 44100, -1.0f, 30000.0f, false, false, false, true, false},
        {2, 2, 44100, 44100, -1.0f, 5000.0f, false, true, false, false, false},
    };
    for (const row& r : rows) {
        open(std::vector<std::vector<int16_t>>(static_cast<size_t>(r.src_channels), at::ramp(50000)), r.src_rate);
        ASSERT_EQ(audio_chain_create(r.rate, r.out_channels), 0);
        ASSERT_EQ(build(r.rate, r.gain, r.lowpass), 0);
        const audio_chain& c = *g_audio_chain;
        EXPECT_EQ(c.p_stereotomono != nullptr, r.mono_first);
        EXPECT_EQ(c.p_eq_fft != nullptr && c.p_lowpass != nullptr && c.p_eq_ifft != nullptr, r.eq);
        EXPECT_EQ(c.p_volume != nullptr, r.volume);
        EXPECT_EQ(c.p_resample != nullptr, r.resample);
        EXPECT_EQ(c.p_monotostereo != nullptr, r.stereo_last);
        // Widening to stereo comes after the other stages, so they work on one channel only.
        if (r.stereo_last) {
            EXPECT_EQ(c.p_head, c.p_monotostereo);
        }
        if (r.eq) {
            auto* low = dynamic_cast<lowbp_filter::config*>(c.p_lowpass_cfg);
            // Without a low-pass of its own, a lowered rate cuts at half the new rate: 22050 * 0.5
            // = 11025 Hz.
            EXPECT_EQ(low->cutoff, r.lowpass > 0 ? r.lowpass : r.rate * 0.5f);
        }
        if (r.resample) {
            // No row both resamples and widens to stereo, so the resampler is the head here and
            // reports the output rate.
            EXPECT_EQ(c.p_head->get_rate(0), r.rate);
        }
        std::vector<int16_t> out(static_cast<size_t>(r.out_channels) * 1000);
        EXPECT_EQ(audio_fp_chunk(out.data(), 0, 1000), 0);
        // Has to happen before the next row's open() destroys the track this chain reads from.
        audio_chain_dispose();
        EXPECT_EQ(g_audio_chain, nullptr);
    }
}

// Rates and channel counts of 0 would be divided by further on: refused.
TEST_F(audio_chain_test, refuses_zero_rates_and_channel_counts)
{
    open({at::ramp(1000)}, 0);
    EXPECT_THROW(audio_chain_create(0, 1), audio_exception);
    EXPECT_THROW(audio_chain_create(44100, 0), audio_exception);
    // The source's own rate of 0 does not stop create; the refusal comes when the stages are
    // built.
    ASSERT_EQ(audio_chain_create(44100, 1), 0);
    EXPECT_THROW(build(22050), audio_exception);
}


using at::build_with;
using at::chain_values;
using at::with;

// The track below a stage, past a buffered stage's own cache.
all_audio* below(all_audio* stage)
{
    // The buffered type is tried first, so that a stage which is also a std_time_audio is followed
    // through its cache to the track behind it.
    if (auto* buffered = dynamic_cast<buf_time_audio*>(stage))
        return buffered->get_cache()->get_upstream();
    if (auto* time = dynamic_cast<std_time_audio*>(stage))
        return time->get_upstream();
    if (auto* spectrum = dynamic_cast<std_freq_audio*>(stage))
        return spectrum->get_upstream();
    if (auto* forward = dynamic_cast<fft_filter*>(stage))
        return forward->get_upstream();
    if (auto* inverse = dynamic_cast<ifft_filter*>(stage))
        return inverse->get_upstream();
    // An unknown type gives null, which ends the walk in stage_line.
    return nullptr;
}

// The chain's stages from the source up to the head, by the name of their field.
std::vector<std::string> stage_line(const audio_chain& c)
{
    // Fields of stages that were not built are null and fall together into one entry. That does no
    // harm, since the walk stops at a null stage before looking it up.
    const std::map<const all_audio*, std::string> names = {
        {c.p_stereotomono, "stereotomono"}, {c.p_noise_fft, "noise_fft"},   {c.p_noise_removal, "noise_removal"},
        {c.p_noise_ifft, "noise_ifft"},     {c.p_eq_fft, "eq_fft"},         {c.p_notch, "notch"},
        {c.p_lowpass, "lowpass"},           {c.p_highpass, "highpass"},     {c.p_eq_ifft, "eq_ifft"},
        {c.p_reverb, "reverb"},             {c.p_dyn_range, "dyn_range"},   {c.p_noise_gate, "noise_gate"},
        {c.p_fade, "fade"},                 {c.p_volume, "volume"},         {c.p_resample, "resample"},
        {c.p_monotostereo, "monotostereo"},
    };
    std::vector<std::string> line;
    // The walk runs from the head towards the source, so each name is put in front to make the
    // list read from source to head. A stage that no field points to shows up as "?", and a chain
    // without stages gives an empty list.
    for (all_audio* stage = c.p_head; stage && stage != c.p_source; stage = below(stage)) {
        auto named = names.find(stage);
        line.insert(line.begin(), named == names.end() ? "?" : named->second);
    }
    return line;
}

std::vector<int16_t> noise_of(int32_t length, uint32_t seed)
{
    // A fixed seed gives the same noise on each run, and different seeds keep two channels from
    // being equal.
    std::mt19937 random(seed);
    std::normal_distribution<double> sample(0.0, 3000.0);
    std::vector<int16_t> v(static_cast<size_t>(length));
    // The distribution has no bounds, and converting a double outside the 16-bit range is
    // undefined, so values are clamped before the cast.
    for (auto& s : v)
        s = static_cast<int16_t>(std::clamp(sample(random), -32768.0, 32767.0));
    return v;
}

// An empty stage list means that the setting is expected to be ignored, not refused: the build
// still has to return 0.
struct chain_row {
    const char* name;
    int16_t src_channels;
    int16_t out_channels;
    chain_values values;
    std::vector<std::string> stages;
};

// Settings to stages in their fixed order; two seconds of each output written as WAVE and
// read back by ffprobe and sox with the right rate, channels and length.
TEST_F(audio_chain_test, each_setting_builds_its_stages_in_order)
{
    zt::temp_dir dir;
    // Several rows sit on or just past a limit and expect no stage: 101 % for noise removal or
    // lookahead, a notch at exactly half the rate (22050 of 44100, 11025 of 22050), a reverb
    // without mix and a gate without duration.
    const chain_row rows[] = {
        {"mono source to stereo", 1, 2, {}, {"monotostereo"}},
        {"stereo source to mono", 2, 1, {}, {"stereotomono"}},
        {"noise removal", 2, 2, with([](chain_values& v) { v.noise = 50; }), {"noise_fft", "noise_removal", "noise_ifft"}},
        {"noise removal above 100 %", 2, 2, with([](chain_values& v) { v.noise = 101; }), {}},
        {"notch", 2, 2, with([](chain_values& v) { v.notch_center = 60, v.notch_width = 10, v.notch_overtones = 1; }),
         {"eq_fft", "notch", "eq_ifft"}},
        {"notch at half the rate", 2, 2, with([](chain_values& v) { v.notch_center = 22050; }), {}},
        {"high-pass", 2, 2, with([](chain_values& v) { v.highpass = 100; }), {"eq_fft", "highpass", "eq_ifft"}},
        {"reverb", 2, 2, with([](chain_values& v) { v.reverb_decay = 70, v.reverb_mix = 10; }), {"reverb"}},
        {"reverb with no mix", 2, 2, with([](chain_values& v) { v.reverb_decay = 70; }), {}},
        {"dynamic range", 2, 2, with([](chain_values& v) { v.dyn_lookahead = 40, v.dyn_min = 20, v.dyn_max = 90; }),
         {"dyn_range"}},
        {"dynamic range looking 101 % ahead", 2, 2, with([](chain_values& v) { v.dyn_lookahead = 101; }), {}},
        {"noise gate", 2, 2, with([](chain_values& v) { v.gate_threshold = 25, v.gate_min_duration = 0.2f; }),
         {"noise_gate"}},
        {"noise gate of no duration", 2, 2, with([](chain_values& v) { v.gate_threshold = 25; }), {}},
        {"a lower rate with a notch", 1, 1, with([](chain_values& v) { v.rate = 22050, v.notch_center = 60; }),
         {"eq_fft", "notch", "lowpass", "eq_ifft", "resample"}},
        {"a lower rate with the notch at its half", 1, 1,
         with([](chain_values& v) { v.rate = 22050, v.notch_center = 11025; }), {"eq_fft", "lowpass", "eq_ifft", "resample"}},
        {"everything", 2, 1,
         with([](chain_values& v) {
             // Filled by position: rate, gain, the two fades, low-pass, high-pass, noise removal,
             // three values for dynamic range, two for the gate, three for the notch and two for
             // the reverb.
             v = {22050, 1.5f, 0.5f, 0.5f, 8000, 100, 50, 40, 20, 90, 25, 0.2f, 60, 10, 1, 95, 10};
         }),
         {"stereotomono", "noise_fft", "noise_removal", "noise_ifft", "eq_fft", "notch", "lowpass", "highpass", "eq_ifft",
          "reverb", "dyn_range", "noise_gate", "fade", "volume", "resample"}},
    };
    std::vector<std::pair<zt::fs::path, std::string>> written;  // each file and its rate, channels, length
    for (const chain_row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::vector<int16_t>> channels;
        for (int16_t c = 0; c < r.src_channels; ++c)
            channels.push_back(noise_of(2 * 44100, 10 + c));
        open(channels, 44100);
        ASSERT_EQ(audio_chain_create(r.values.rate, r.out_channels), 0);
        ASSERT_EQ(build_with(r.values), 0);
        EXPECT_EQ(stage_line(*g_audio_chain), r.stages);

        // Two seconds counted at the output rate, so 44,100 frames for a row at 22,050 Hz. They
        // are pulled one second at a time, from the start onwards.
        const int32_t frames = 2 * r.values.rate;
        std::vector<int16_t> out(static_cast<size_t>(frames * r.out_channels));
        for (int32_t start = 0; start < frames; start += r.values.rate)
            ASSERT_EQ(audio_fp_chunk(out.data() + static_cast<size_t>(start) * r.out_channels, start, r.values.rate), 0);
        const zt::fs::path wav = dir / (std::to_string(written.size()) + ".wav");
        at::write_wave(wav, out, r.values.rate, r.out_channels);
        // Written in the form the ffprobe result is compared with, for example "22050,1,44100" for
        // rate, channels and frames.
        written.push_back({wav, std::to_string(r.values.rate) + "," + std::to_string(r.out_channels) + "," +
                                    std::to_string(frames)});
        const std::string info = at::sox_info(wav);
        // The labels are matched with the padding sox prints, so the spaces in them count.
        EXPECT_NE(info.find("Channels       : " + std::to_string(r.out_channels)), std::string::npos) << info;
        EXPECT_NE(info.find("Sample Rate    : " + std::to_string(r.values.rate)), std::string::npos) << info;
        EXPECT_NE(info.find("= " + std::to_string(frames) + " samples"), std::string::npos) << info;
        audio_chain_dispose();
    }
    // ffprobe takes a second to start: one file of each rate and channel count is enough
    // beside sox, as they are all written the same way.
    std::map<std::string, std::pair<zt::fs::path, std::string>> kinds;
    // The key is the text up to the last comma, "44100,2" out of "44100,2,88200", and emplace
    // keeps the first file of each key.
    for (const auto& file : written)
        kinds.emplace(file.second.substr(0, file.second.rfind(',')), file);
    std::vector<std::pair<zt::fs::path, std::string>> chosen;
    for (const auto& kind : kinds)
        chosen.push_back(kind.second);
    // The rows give 44,100 Hz in stereo, 44,100 Hz in mono and 22,050 Hz in mono.
    EXPECT_EQ(chosen.size(), 3u);
    const std::vector<std::string> probed = at::probe_audio_files(chosen);
    for (size_t i = 0; i < chosen.size(); ++i)
        EXPECT_EQ(probed[i], chosen[i].second);
}

// What each stage is given: the chain's scalings of the setting's values.
TEST_F(audio_chain_test, each_stage_gets_the_scaled_values)
{
    open({noise_of(44100, 1), noise_of(44100, 2)}, 44100);
    ASSERT_EQ(audio_chain_create(44100, 2), 0);
    ASSERT_EQ(build_with(with([](chain_values& v) {
                  v = {44100, -1.0f, 0, 0, 0, 100, 100, 40, 20, 90, 25, 0.2f, 60, 10, 1, 95, 10};
              })),
              0);
    const audio_chain& c = *g_audio_chain;
    auto& noise = dynamic_cast<colornoise_filter::config&>(*c.p_noise_removal_cfg);
    // 100 * 65535 * 0.0005 = 3276.75, which a double holds exactly.
    EXPECT_EQ(noise.threshold, 3276.75);
    EXPECT_EQ(noise.smoothing, 0);
    EXPECT_EQ(noise.average_profile, 1);
    auto& noise_fft = dynamic_cast<fft_filter::fft_filter_config&>(*c.p_noise_fft_cfg);
    EXPECT_EQ(noise_fft.fft_size, 256);
    auto& notch = dynamic_cast<notch_filter::config&>(*c.p_notch_cfg);
    EXPECT_EQ(notch.center, 60.0f);
    EXPECT_EQ(notch.width, 10.0f);
    EXPECT_EQ(notch.overtones, 1);
    EXPECT_EQ(notch.zero_band, 1);
    EXPECT_EQ(notch.odd_only, 0);
    EXPECT_EQ(dynamic_cast<highbp_filter::config&>(*c.p_highpass_cfg).cutoff, 100.0f);
    auto& reverb = dynamic_cast<reverb_tfilter::config&>(*c.p_reverb_cfg);
    EXPECT_EQ(reverb.decay, 80 * 0.01f);  // 95 % acts as 80 %
    EXPECT_EQ(reverb.mix, 10 * 0.01f);
    auto& range = dynamic_cast<dyn_range_tfilter::config&>(*c.p_dyn_range_cfg);
    // Percentages of 32,767 with the fraction dropped: 20 % is 6553.4, 90 % is 29490.3 and the
    // lookahead of 40 % is 13106.8.
    EXPECT_EQ(range.min_amplitude, 6553);
    EXPECT_EQ(range.max_amplitude, 29490);
    EXPECT_EQ(range.lookahead, 13106);
    EXPECT_EQ(range.edge_fill, 1);
    // The hold and the fades come from the source's request limit, 44,100 here.
    auto& gate = dynamic_cast<clamp_tfilter::config&>(*c.p_noise_gate_cfg);
    // A setting of 25 comes out as 2.5 % of full scale, about 819.2, and not as 25 %. The hold is
    // 0.2 * 44100 = 8820 samples and the fade a thousandth of 44,100, cut to 44.
    EXPECT_EQ(gate.threshold, 819);
    EXPECT_EQ(gate.min_samples, 8820);
    EXPECT_EQ(gate.fade_samples, 44);
}

// A maximum of 0 % and minimum and maximum of 255 % (which the 16-bit scaling wraps) still
// give finite gains: the sound comes through, limited, without a NaN reaching a sample.
TEST_F(audio_chain_test, dynamic_range_percentages_out_of_range_stay_finite)
{
    struct row {
        uint32_t min, max;
        int16_t stage_min, stage_max;
    };
    // For 255 %, 32767 * 255 / 100 is 83555, which wraps in 16 bits to 83555 - 65536 = 18019. A
    // value of 0 % is raised to 1, so in the first row the maximum ends up below the minimum.
    for (row r : {row{20, 0, 6553, 1}, row{255, 255, 18019, 18019}, row{0, 0, 1, 1}}) {
        open({noise_of(3 * 44100, 4)}, 44100);
        ASSERT_EQ(audio_chain_create(44100, 1), 0);
        ASSERT_EQ(build_with(with([&](chain_values& v) { v.dyn_lookahead = 40, v.dyn_min = r.min, v.dyn_max = r.max; })),
                  0);
        EXPECT_EQ(g_audio_chain->p_dyn_range->get_settings().min_amplitude, r.stage_min);
        EXPECT_EQ(g_audio_chain->p_dyn_range->get_settings().max_amplitude, r.stage_max);
        std::vector<int16_t> out(3 * 44100);
        for (int32_t start = 0; start < 3 * 44100; start += 44100)
            ASSERT_EQ(audio_fp_chunk(out.data() + start, start, 44100), 0);
        const int16_t loudest = *std::max_element(out.begin(), out.end());
        // Only the row with 0 % for both expects near silence. In the others a peak above 20,000
        // is over six times the noise's deviation of 3,000, so the level must have been raised.
        if (r.stage_min == 1)  // below the minimum is tried first: 20 % and 0 % raise
            EXPECT_LE(loudest, 8) << r.min << " " << r.max;  // the level brought to 1
        else
            EXPECT_GT(loudest, 20000) << r.min << " " << r.max;
        audio_chain_dispose();
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
