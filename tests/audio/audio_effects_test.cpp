// What the notch, high-pass, noise removal, dynamic range and noise gate do to sound made by
// sox and ffmpeg: each measured through the audio chain at 44,100 Hz, away from the first and
// last transform blocks, with what FFmpeg's nearest filter does to the same signal printed
// beside (its filters compute other things, so only ours is held to a figure).
#include "audio/dyn_range_tfilter.h"
#include "chain_run.h"
#include "memory_track.h"
#include "signal_measures.h"
#include "wave_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int32_t rate = 44100;

class audio_effects_test : public ::testing::Test {
protected:
    zt::temp_dir dir;

    // FFmpeg's filter `filter` on the mono signal, as samples.
    std::vector<int16_t> ffmpeg_filtered(const std::vector<int16_t>& in, const std::string& filter)
    {
        const zt::fs::path wav = dir / "in.wav";
        at::write_wave(wav, in, rate, 1);
        return at::ffmpeg_s16(dir, "-i " + at::quoted(wav), "-af " + filter);
    }

    // A signal from ffmpeg's expression source: `expression` of the sample index n, scaled so
    // that 1.0 is 32,768.
    std::vector<int16_t> ffmpeg_signal(const std::string& expression, double seconds)
    {
        return at::ffmpeg_s16(dir, "-f lavfi -i \"aevalsrc='" + expression + "':s=" + std::to_string(rate) +
                                       ":d=" + std::to_string(seconds) + "\"");
    }
};

struct tone_change {
    double hz;
    double db;  // dB down
};

std::vector<tone_change> tone_changes(const std::vector<int16_t>& in, const std::vector<int16_t>& out,
                                      std::initializer_list<double> tones)
{
    std::vector<tone_change> changes;
    // One to three seconds: away from the first and last 8192-sample blocks.
    for (double hz : tones)
        changes.push_back({hz, at::db_down(at::amplitude_at(in, rate, 2 * rate, hz, rate),
                                           at::amplitude_at(out, rate, 2 * rate, hz, rate))});
    return changes;
}

void print_changes(const char* what, const std::vector<tone_change>& changes)
{
    std::printf("%-34s", what);
    for (const tone_change& c : changes)
        std::printf("  %6.0f Hz %7.2f dB down", c.hz, c.db);
    std::printf("\n");
}

// Hum at 60 and 120 Hz under a 1 kHz tone: the default notch (60 Hz, 10 Hz wide, one
// overtone) takes out the hum and leaves the tone; a 100 Hz high-pass takes out 60 Hz only.
TEST_F(audio_effects_test, notch_and_high_pass_remove_hum)
{
    const std::vector<int16_t> in =
        at::sox_signal(dir, "hum", rate, "synth 4 sine 60 synth 4 sine mix 120 synth 4 sine mix 1000 vol 0.5");
    ASSERT_EQ(in.size(), size_t(4 * rate));

    const auto notched = tone_changes(in, at::run_chain(in, rate, at::with([](at::chain_values& v) {
        v.notch_center = 60, v.notch_width = 10, v.notch_overtones = 1;
    })), {60, 120, 1000});
    print_changes("notch 60 Hz, 10 Hz wide, 1 overtone", notched);
    print_changes("  ffmpeg bandreject 60 and 120 Hz",
                  tone_changes(in, ffmpeg_filtered(in, "bandreject=f=60:width_type=h:w=10,bandreject=f=120:width_type=h:w=10"),
                               {60, 120, 1000}));
    EXPECT_GE(notched[0].db, 40.0);
    EXPECT_GE(notched[1].db, 30.0);
    EXPECT_NEAR(notched[2].db, 0.0, 0.5);

    const auto high = tone_changes(in, at::run_chain(in, rate, at::with([](at::chain_values& v) { v.highpass = 100; })),
                                   {60, 120, 1000});
    print_changes("high-pass 100 Hz", high);
    print_changes("  ffmpeg highpass 100 Hz", tone_changes(in, ffmpeg_filtered(in, "highpass=f=100"), {60, 120, 1000}));
    EXPECT_GE(high[0].db, 40.0);
    EXPECT_NEAR(high[1].db, 0.0, 0.5);
    EXPECT_NEAR(high[2].db, 0.0, 0.5);
}

// Two seconds of -44 dBFS noise, then the same noise under a 1 kHz tone: at 100 % the noise
// alone is learned and taken down, and the tone keeps its level.
TEST_F(audio_effects_test, noise_removal_learns_the_noise_and_keeps_the_tone)
{
    std::vector<int16_t> in = at::sox_signal(dir, "noise", rate, "synth 4 whitenoise vol 0.0109");
    const std::vector<int16_t> tone = at::sox_signal(dir, "tone", rate, "synth 2 sine 1000 vol 0.25 pad 2 0");
    ASSERT_EQ(in.size(), size_t(4 * rate));
    ASSERT_EQ(tone.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>(in[i] + tone[i]);
    const double noise_rms = at::rms_of(in, rate / 10, 2 * rate - rate / 10);
    std::printf("noise %.1f dBFS\n", 20 * std::log10(noise_rms / 32768));

    auto measure = [&](const char* what, const std::vector<int16_t>& out) {
        const double noise_db = at::db_down(noise_rms, at::rms_of(out, rate / 10, 2 * rate - rate / 10 - 4096));
        const double tone_db = at::db_down(at::amplitude_at(in, 5 * rate / 2, rate, 1000, rate),
                                           at::amplitude_at(out, 5 * rate / 2, rate, 1000, rate));
        std::printf("%-34s  noise alone %6.2f dB down  1000 Hz %6.2f dB down\n", what, noise_db, tone_db);
        return std::pair{noise_db, tone_db};
    };
    const auto [noise_db, tone_db] = measure("noise removal 100 %", at::run_chain(in, rate, at::with([](at::chain_values& v) {
        v.noise = 100;
    })));
    measure("  ffmpeg afftdn", ffmpeg_filtered(in, "afftdn"));
    EXPECT_GE(noise_db, 10.0);
    EXPECT_NEAR(tone_db, 0.0, 0.5);
}

// Exact squares from ffmpeg: a level of 1,000 raised to a minimum of 4,000 and a level of
// 20,000 lowered to a maximum of 10,000, within one step, from first sample to last.
TEST_F(audio_effects_test, dynamic_range_brings_levels_to_the_bounds)
{
    struct row {
        int level;
        int16_t min, max;
        int expected;
    };
    for (row r : {row{1000, 4000, 10000, 4000}, row{20000, 1000, 10000, 10000}}) {
        const std::vector<int16_t> in = ffmpeg_signal(
            "(" + std::to_string(r.level) + "/32768)*(2*lt(mod(n,441),220.5)-1)", 3);
        ASSERT_EQ(in.size(), size_t(3 * rate));
        ASSERT_EQ(in[0], r.level);
        at::memory_track track({in}, rate);
        dyn_range_tfilter range(&track);
        dyn_range_tfilter::config c;
        c.min_amplitude = r.min;
        c.max_amplitude = r.max;
        c.lookahead = 13106;
        range.set_config(&c);
        std::vector<int16_t> out;
        for (int32_t start = 0; start < 3 * rate; start += range.get_limit()) {
            const int32_t n = std::min(range.get_limit(), 3 * rate - start);
            const int16_t* p = range.get_data(start, n, 0);
            out.insert(out.end(), p, p + n);
        }
        int worst = 0;
        for (int16_t s : out)
            worst = std::max(worst, std::abs(std::abs(int(s)) - r.expected));
        const std::vector<int16_t> theirs = ffmpeg_filtered(in, "acompressor");
        std::printf("square of %5d -> %5d (largest step off %d); ffmpeg acompressor: %.0f RMS\n", r.level, r.expected,
                    worst, at::rms_of(theirs, rate, rate));
        EXPECT_LE(worst, 1) << r.level;
    }
}

// The gate with the setting's defaults (25 per mille, 0.2 s: 8,820 samples held, fades of
// 44): half a second of -50 dBFS noise between two tones becomes silence but for its fades;
// the tones, whose zero crossings are short quiet runs, pass unchanged.
TEST_F(audio_effects_test, noise_gate_silences_the_gap_between_tones)
{
    std::vector<int16_t> tone = at::sox_signal(dir, "tone", rate, "synth 1 sine 440 vol 0.5");
    std::vector<int16_t> gap = at::sox_signal(dir, "gap", rate, "synth 0.5 whitenoise vol 0.0055");
    ASSERT_EQ(gap.size(), size_t(rate / 2));
    std::vector<int16_t> in = tone;
    in.insert(in.end(), gap.begin(), gap.end());
    in.insert(in.end(), tone.begin(), tone.end());
    const std::vector<int16_t> out = at::run_chain(in, rate, at::with([](at::chain_values& v) {
        v.gate_threshold = 25, v.gate_min_duration = 0.2f;
    }));
    ASSERT_EQ(out.size(), in.size());
    // Where the tone meets the gap, its last samples before the noise may be quiet too: the
    // run starts after the last loud sample. The quiet samples at the track's very ends join
    // the silence beyond it and are gated with it.
    auto loud = [&](size_t i) { return std::abs(in[i]) >= 819; };
    size_t first = rate, last = rate + rate / 2, begin = 0, end = in.size();
    while (!loud(first - 1))
        --first;
    while (!loud(last))
        ++last;
    while (!loud(begin))
        ++begin;
    while (!loud(end - 1))
        --end;
    size_t changed_tone = 0, loud_in_gap = 0;
    for (size_t i = begin; i < end; ++i) {
        if (i < first || i >= last)
            changed_tone += out[i] != in[i];
        else if (i >= first + 44 && i < last - 44)
            loud_in_gap += out[i] != 0;
    }
    const std::vector<int16_t> theirs = ffmpeg_filtered(in, "agate");
    std::printf("gate: gap of %zu samples %.1f -> %.1f RMS; ffmpeg agate: %.1f RMS\n", last - first,
                at::rms_of(in, first, last - first), at::rms_of(out, first, last - first),
                at::rms_of(theirs, first, last - first));
    EXPECT_EQ(changed_tone, 0u);
    EXPECT_EQ(loud_in_gap, 0u);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
