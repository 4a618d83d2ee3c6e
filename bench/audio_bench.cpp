// The audio path's speed against FFmpeg doing the same work on the same samples: resampling
// beside libswresample, the 8192-point low-pass group beside the same filter on libavutil's
// real transform, and the whole audio path of the default setting on 10 minutes of stereo
// beside ffmpeg decoding the pictures of a 10-minute movie. Each figure is the best of three.
#include "bench/bench_temp_dir.h"
#include "audio/audio_chain.h"
#include "audio/fft_filter.h"
#include "audio/ifft_filter.h"
#include "audio/lowbp_filter.h"
#include "audio/resample_tfilter.h"
#include "audio_bench_track.h"
#include "framework/kx_source.h"
#include "platform/dsp_ref/dsp_ref.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bench_audio::memory_source;
using bench_audio::memory_track;
using bench_audio::sound;

// The callback handed to audio_chain_install_source captures nothing, so it finds its source here.
// bench_default_path points this at one of its own locals, and the pointer is of use only while
// that function runs.
kx_source* g_source = nullptr;

// Puts the two channels into left, right, left, right order, the layout the reference resampler
// and ffmpeg's raw input take. The length comes from l, so r must hold at least as many samples.
std::vector<int16_t> interleave(const std::vector<int16_t>& l, const std::vector<int16_t>& r)
{
    std::vector<int16_t> out(2 * l.size());
    for (size_t i = 0; i < l.size(); ++i) {
        out[2 * i] = l[i];
        out[2 * i + 1] = r[i];
    }
    return out;
}

// Runs the work three times and keeps the shortest time, which is the one least disturbed by other
// load. The work must therefore be repeatable: whatever it builds or fills has to start afresh on
// each run.
double best_seconds(const std::function<void()>& work)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// A ratio below 1 means our side was the faster.
void report(const char* what, double ours, double theirs, const char* whose)
{
    std::printf("%-52s %8.3f s  %s %8.3f s  ratio %.2f\n", what, ours, whose, theirs, ours / theirs);
}

// Pulls every output sample of a stage, channel by channel, in requests of its limit.
void pull(time_audio& head, int32_t frames)
{
    // The last request of a channel is cut to what remains, so no sample past `frames` is asked
    // for.
    for (int16_t c = 0; c < head.get_num_channels(); ++c)
        for (int32_t start = 0; start < frames; start += head.get_limit())
            head.get_data(start, std::min(head.get_limit(), frames - start), c);
}

void bench_resample(const std::vector<int16_t>& left, const std::vector<int16_t>& right, int in_rate, int out_rate)
{
    memory_track track({left, right}, in_rate, 200000);
    // The product is formed in 64 bits: 60 s at 44,100 Hz is 2,646,000 samples, and times 22,050
    // that is far beyond 32 bits. Divided by 44,100 it gives 1,323,000 output frames.
    const auto frames = static_cast<int32_t>(int64_t(left.size()) * out_rate / in_rate);
    double ours = best_seconds([&] {
        // Built inside the timed work, so setting up the filter counts towards our time and each
        // run starts without state from the one before.
        resample_tfilter filter(&track);
        resample_tfilter::config c;
        c.ratio = double(out_rate) / in_rate;
        filter.set_config(&c);
        pull(filter, frames);
    });
    // Interleaved before the clock starts, so the reference is not charged for the change of
    // layout.
    std::vector<int16_t> both = interleave(left, right);
    double theirs = best_seconds([&] { dsp_ref_resample(both, 2, in_rate, out_rate); });
    char what[80];
    std::snprintf(what, sizeof what, "resample %d -> %d Hz stereo, %zu s", in_rate, out_rate, left.size() / in_rate);
    report(what, ours, theirs, "libswresample");
}

void bench_lowpass(const std::vector<int16_t>& left, const std::vector<int16_t>& right)
{
    memory_track track({left, right}, 44100, 200000);
    const auto frames = static_cast<int32_t>(left.size());
    std::vector<int16_t> ours_out;
    double ours = best_seconds([&] {
        // Each stage pulls from the one whose address it is given: track, forward, low, inverse.
        // They are declared in that order so that a stage is destroyed before the one it reads
        // from.
        fft_filter forward(&track);
        fft_filter::fft_filter_config f;
        f.fft_size = 8192;
        f.engine_kind = 0;
        forward.set_config(&f);
        lowbp_filter low(&forward);
        lowbp_filter::config l;
        // 11,025 Hz at a rate of 44,100 Hz falls on bin 11025 / 44100 * 8192 = 2048, the figure
        // the reference filter is given below.
        l.cutoff = 11025.0f;
        low.set_config(&l);
        ifft_filter inverse(&low);
        // Without this the samples of all three runs would pile up; only the last run's are
        // compared.
        ours_out.clear();
        for (int16_t c = 0; c < 2; ++c)
            for (int32_t start = 0; start < frames; start += inverse.get_limit()) {
                int32_t n = std::min(inverse.get_limit(), frames - start);
                const int16_t* p = inverse.get_data(start, n, c);
                // Only the left channel is kept, to match ref_out, but both are pulled so that the
                // time covers stereo.
                if (c == 0)
                    ours_out.insert(ours_out.end(), p, p + n);
            }
    });
    std::vector<int16_t> ref_out;
    double theirs = best_seconds([&] {
        ref_out = dsp_ref_lowpass(left, 8192, 2048);
        // The result is dropped; the call is there so that the reference also does two channels of
        // work.
        dsp_ref_lowpass(right, 8192, 2048);
    });
    int worst = 0;
    // The two outputs may differ in length, so only their common part is compared.
    for (size_t i = 0; i < std::min(ref_out.size(), ours_out.size()); ++i)
        worst = std::max(worst, std::abs(int(ref_out[i]) - int(ours_out[i])));
    report("8192-point low-pass group, stereo 60 s", ours, theirs, "libavutil tx");
    std::printf("  largest difference between the two outputs: %d\n", worst);
}

double run_command(const std::string& command)
{
    // The time covers starting the shell and the program as well as the work itself. A failing
    // command is reported on each of its runs.
    return best_seconds([&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    });
}

void bench_default_path()
{
    const int32_t frames = 600 * 44100;
    auto* track = new memory_track({sound(frames, 1), sound(frames, 2)}, 44100, 200000);
    memory_source source(track);
    source.analyze(1);
    g_source = &source;
    audio_chain_install_source([] { return g_source; });
    // The default setting: 11,025 Hz mono, no other processing.
    const int32_t rate = 11025;
    // One second of mono output, reused for all 600 requests of a run.
    std::vector<int16_t> out(rate);
    double ours = best_seconds([&] {
        // Creating, building and disposing are timed with the 600 chunks, and each run gets a new
        // chain.
        audio_chain_create(rate, 1);
        audio_chain_build(rate, -1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (int32_t start = 0; start < 600 * rate; start += rate)
            audio_fp_chunk(out.data(), start, rate);
        audio_chain_dispose();
    });
    // Taken away before `source` goes out of scope, since the callback would otherwise hand out a
    // pointer to a dead object.
    audio_chain_install_source(nullptr);

    const bench_temp_dir temp("zentrel_audio_bench");
    const std::filesystem::path& dir = temp.path();
    std::string raw = (dir / "sound.raw").string();
    std::string movie = (dir / "movie.mov").string();
    {
        // ffmpeg gets the very samples the chain has read. The block frees this copy of about 106
        // MB before ffmpeg is timed, and closing the file flushes it for the reader.
        std::vector<int16_t> both = interleave(track->channels[0], track->channels[1]);
        FILE* f = std::fopen(raw.c_str(), "wb");
        std::fwrite(both.data(), 2, both.size(), f);
        std::fclose(f);
    }
    if (!std::filesystem::exists(movie))
        std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15:duration=600 -c:v mjpeg -q:v 5 '" +
                     movie + "'").c_str());
    double ffmpeg_audio = run_command("ffmpeg -v error -y -f s16le -ar 44100 -ac 2 -i '" + raw +
                                      "' -ac 1 -ar 11025 -f s16le /dev/null");
    // The decoded frames go to /dev/null, so disk writing stays out of the figure.
    double video = run_command("ffmpeg -v error -y -i '" + movie + "' -f rawvideo -pix_fmt argb /dev/null");
    report("whole default audio path (11025 Hz mono), 10 min", ours, ffmpeg_audio, "ffmpeg audio");
    report("whole default audio path against decoding the pictures", ours, video, "ffmpeg video");
    std::filesystem::remove(raw);
}

}  // namespace

int main()
{
    std::vector<int16_t> left = sound(60 * 44100, 3), right = sound(60 * 44100, 4);
    bench_resample(left, right, 44100, 22050);
    // The first 1,323,000 samples are taken as 22,050 Hz sound: half the data, but again 60 s,
    // which resamples up to 2,646,000 frames.
    std::vector<int16_t> l22(left.begin(), left.begin() + 60 * 22050), r22(right.begin(), right.begin() + 60 * 22050);
    bench_resample(l22, r22, 22050, 44100);
    bench_lowpass(left, right);
    bench_default_path();
    return 0;
}
