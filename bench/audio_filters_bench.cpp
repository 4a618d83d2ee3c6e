// The noise gate, dynamic range, reverb, equaliser group (notch and high-pass), noise removal
// and all of them together, on 10 minutes of 44,100 Hz stereo (a tone under noise) held in
// memory, each beside the nearest FFmpeg filter on the same samples. A stage's own time is
// the chain with it less the chain without it, pulled one second at a time as the engine
// pulls it; FFmpeg's is `ffmpeg -threads 1 -af F -f null -` less the same with anull. Both
// are processor time (the machine may be shared), each the best of three. The filters compute
// different things (FFmpeg's are biquads and attack/release detectors), so the ratios compare
// cost only.
#include "bench/bench_temp_dir.h"
#include "audio/audio_chain.h"
#include "audio_bench_track.h"
#include "bench_timing.h"

#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using bench_audio::memory_source;
using bench_audio::memory_track;

constexpr int32_t source_rate = 44100;
constexpr int32_t minutes = 10;

kx_source* g_source = nullptr;

// The seventeen values of a build, each option off unless changed; the setting's defaults for
// the options the benchmark turns on.
struct chain_values {
    int32_t rate = source_rate;
    int32_t channels = 2;
    float highpass = 0.0f;
    uint32_t noise = 0, dyn_lookahead = 0, dyn_min = 0, dyn_max = 0, gate_threshold = 0;
    float gate_min_duration = 0.0f, notch_center = 0.0f, notch_width = 0.0f;
    int32_t notch_overtones = 0;
    uint32_t reverb_decay = 0, reverb_mix = 0;

    chain_values& gate() { gate_threshold = 25, gate_min_duration = 0.2f; return *this; }
    chain_values& range() { dyn_lookahead = 40, dyn_min = 20, dyn_max = 90; return *this; }
    chain_values& reverb() { reverb_decay = 70, reverb_mix = 10; return *this; }
    chain_values& equaliser() { notch_center = 60, notch_width = 10, notch_overtones = 1, highpass = 20; return *this; }
    chain_values& noise_removal() { noise = 5; return *this; }
};

// The whole source through the chain, one second of output at a time; the frames made.
int64_t pull_chain(const chain_values& v)
{
    audio_chain_create(v.rate, v.channels);
    audio_chain_build(v.rate, -1.0f, 0, 0, 0, v.highpass, v.noise, v.dyn_lookahead, v.dyn_min, v.dyn_max,
                      v.gate_threshold, v.gate_min_duration, v.notch_center, v.notch_width, v.notch_overtones,
                      v.reverb_decay, v.reverb_mix);
    std::vector<int16_t> out(static_cast<size_t>(v.rate) * v.channels);
    const int64_t frames = int64_t(minutes) * 60 * v.rate;
    for (int64_t start = 0; start < frames; start += v.rate)
        audio_fp_chunk(out.data(), static_cast<int32_t>(start), static_cast<int32_t>(std::min<int64_t>(v.rate, frames - start)));
    audio_chain_dispose();
    return frames;
}

double process_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double time_chain(const chain_values& v)
{
    return bench::best_of_three([&] {
        const double start = process_seconds();
        pull_chain(v);
        return process_seconds() - start;
    });
}

double children_seconds()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

// Processor seconds of one shell command and what it starts.
double command_seconds(const std::string& command)
{
    const double start = children_seconds();
    if (!bench::run(command))
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return children_seconds() - start;
}

class ffmpeg_side {
public:
    explicit ffmpeg_side(const std::string& raw) : raw(raw) {}

    // Seconds for `filter` over the whole sound, less reading and writing it (anull, timed
    // alongside). A cheap filter runs `repeats` times in a chain and its time is divided back,
    // so that its cost stands well above the spread of the two runs it is the difference of.
    double cost(const std::string& filter, const std::string& output = "", int repeats = 1) const
    {
        std::string chain = filter;
        for (int k = 1; k < repeats; ++k)
            chain += "," + filter;
        double best = 1e30, base = 1e30;
        for (int i = 0; i < 3; ++i) {
            best = std::min(best, time_filter(chain, output));
            base = std::min(base, time_filter("anull", output));
        }
        return (best - base) / repeats;
    }

    // The frames ffmpeg makes with `filter` from the first 10 seconds: what it is timed doing.
    int64_t frames_of(const std::string& filter, const std::string& output, int channels) const
    {
        const std::string out = raw + ".check";
        bench::run("ffmpeg -v error -y -threads 1 -f s16le -ar 44100 -ac 2 -t 10 -i '" + raw + "' -af \"" + filter + "\" " +
                   output + " -f s16le '" + out + "'");
        const auto bytes = static_cast<int64_t>(std::filesystem::file_size(out));
        std::filesystem::remove(out);
        return bytes / (2 * channels);
    }

private:
    double time_filter(const std::string& filter, const std::string& output) const
    {
        return command_seconds("ffmpeg -v error -y -threads 1 -f s16le -ar 44100 -ac 2 -i '" + raw + "' -af \"" + filter +
                               "\" " + output + " -f null -");
    }

    std::string raw;
};

// A bound of 0: printed beside, not held to an aim.
void report(const char* what, double ours, double theirs, const std::string& whose, double bound)
{
    std::printf("%-46s %7.3f s   %-20s %7.3f s   ratio %5.2f", what, ours, whose.c_str(), theirs, ours / theirs);
    if (bound > 0)
        std::printf(" (aim <= %.1f)", bound);
    std::printf("\n");
}

// Both sides make the same number of frames from the same 10 seconds before anything is
// timed; an echo may add its longest delay (50 ms) after the end.
bool same_frames(const ffmpeg_side& ffmpeg, const std::string& filter, const std::string& output, const chain_values& v)
{
    const int64_t theirs = ffmpeg.frames_of(filter, output, v.channels);
    const int64_t ours = int64_t(10) * v.rate;
    if (theirs < ours - 64 || theirs > ours + v.rate / 20 + 64) {
        std::printf("  %s makes %lld frames from 10 s, the chain %lld: not the same work\n", filter.c_str(),
                    static_cast<long long>(theirs), static_cast<long long>(ours));
        return false;
    }
    return true;
}

}  // namespace

int main()
{
    const int32_t frames = minutes * 60 * source_rate;
    auto* track = new memory_track({bench_audio::sound(frames, 1), bench_audio::sound(frames, 2)}, source_rate, source_rate);
    memory_source source(track);
    source.analyze(1);
    g_source = &source;
    audio_chain_install_source([] { return g_source; });

    const bench_temp_dir temp("zentrel_audio_filters_bench");
    const std::filesystem::path& dir = temp.path();
    const std::string raw = (dir / "sound.raw").string();
    {
        std::vector<int16_t> both(2 * static_cast<size_t>(frames));
        for (int32_t i = 0; i < frames; ++i) {
            both[2 * static_cast<size_t>(i)] = track->channels[0][static_cast<size_t>(i)];
            both[2 * static_cast<size_t>(i) + 1] = track->channels[1][static_cast<size_t>(i)];
        }
        FILE* f = std::fopen(raw.c_str(), "wb");
        std::fwrite(both.data(), 2, both.size(), f);
        std::fclose(f);
    }
    const ffmpeg_side ffmpeg(raw);
    const double bare = time_chain({});
    std::printf("10 min of 44,100 Hz stereo; the chain with no stage takes %.3f s\n", bare);

    struct stage {
        const char* what;
        chain_values values;
        std::vector<std::pair<std::string, std::string>> theirs;  // filter, output options; the first is held to the aim
        double bound;
        int repeats = 1;  // of FFmpeg's filter in its timed chain
    };
    // The equaliser group with the default notch (bins 10-12 and 21-23 of 4,096) and a 20 Hz
    // high-pass (bins 0-2).
    const std::string afftfilt = "afftfilt=win_size=8192:overlap=0.5:real='if(lt(b,3)+between(b,10,12)+between(b,21,23),0,re)':"
                                 "imag='if(lt(b,3)+between(b,10,12)+between(b,21,23),0,im)'";
    const stage stages[] = {
        {"noise gate (25 per mille, 0.2 s)", chain_values{}.gate(), {{"agate", ""}}, 1.0},
        {"dynamic range (40 %, 20 %, 90 %)", chain_values{}.range(), {{"acompressor", ""}}, 1.0},
        {"reverb (decay 70 %, mix 10 %)", chain_values{}.reverb(), {{"aecho=0.8:0.9:35|40|45|50:0.5|0.5|0.5|0.5", ""}}, 1.5, 8},
        {"equaliser group: notch 60 Hz, high-pass 20 Hz", chain_values{}.equaliser(),
         {{afftfilt, ""}, {"highpass=f=20", ""}, {"bandreject=f=60:width_type=h:w=10", ""}}, 1.5},
        {"noise removal (5 %)", chain_values{}.noise_removal(), {{"afftdn", ""}}, 1.0},
    };
    for (const stage& s : stages) {
        if (!same_frames(ffmpeg, s.theirs.front().first, s.theirs.front().second, s.values))
            continue;
        const double ours = time_chain(s.values) - bare;
        for (size_t i = 0; i < s.theirs.size(); ++i) {
            const std::string& filter = s.theirs[i].first;
            const std::string name = filter.substr(0, filter.find_first_of("=,"));
            report(i == 0 ? s.what : "", ours, ffmpeg.cost(filter, s.theirs[i].second, i == 0 ? s.repeats : 1), name,
                   i == 0 ? s.bound : 0.0);
        }
    }

    // All six with the default setting's resampling to 11,025 Hz mono.
    chain_values all;
    all.gate().range().reverb().equaliser().noise_removal();
    all.rate = 11025;
    all.channels = 1;
    const std::string chain = "afftdn,bandreject=f=60:width_type=h:w=10,highpass=f=20,aecho=0.8:0.9:35|40|45|50:0.5|0.5|0.5|0.5,"
                              "acompressor,agate,aresample=11025";
    if (same_frames(ffmpeg, chain, "-ac 1", all)) {
        const double whole = time_chain(all);
        report("all six, resampled to 11,025 Hz mono", whole - bare, ffmpeg.cost(chain, "-ac 1"), "the same chain", 1.5);
        const std::string movie = (dir / "movie.mov").string();
        if (!std::filesystem::exists(movie))
            bench::run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15:duration=600 -c:v mjpeg -q:v 5 '" + movie + "'");
        const double video = bench::best_of_three(
            [&] { return command_seconds("ffmpeg -v error -y -threads 1 -i '" + movie + "' -f rawvideo -pix_fmt argb /dev/null"); });
        report("the whole audio path against the pictures'", whole, video, "decoding (10 min)", 0.0);
    }
    audio_chain_install_source(nullptr);
    std::filesystem::remove(raw);
    return 0;
}
