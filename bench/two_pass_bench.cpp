// "2-pass VBR" through the whole program beside ffmpeg (bench_two_pass [build folder]).
//
// The source: 60 s of 320 x 240 pictures at 15 fps, 30 s of an easy pattern then 30 s of it
// under heavy moving noise (Photo-JPEG, made at run time). Our side is the program encoding it
// with "QT CD-ROM, Sorenson" (71,680 bytes a second, peak 143,360, the peak limit on; the
// setting's noise reduction off, which ffmpeg's command does not do): an analysis pass and a
// final pass, each frame's size aimed at the plan.
//
// FFmpeg's Sorenson encoder takes no data rate and no passes, only a fixed quantiser: its side
// is two encodes with the quantisers whose sizes lie nearest ours on either side (the same
// work as our two passes). Their PSNR against the source is printed beside ours. FFmpeg's
// MPEG-4 two-pass at the same rate is the yardstick of rate control: its total against the
// rate and its worst second against the peak are printed beside ours.
//
// Before any time is taken, ffprobe must read the same picture stream from all three movies
// (codec, size, layout, rate and the frames counted by decoding). Each side's CPU time is the
// least of three runs, taken in turns, since the machine may be shared.
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "settings/settings_document.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"
#include "xml/xml_tag.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::quoted_path;

constexpr double rate = 71680, peak = 143360, seconds = 60, fps = 15;

struct measured {
    int64_t total = 0;
    int64_t worst_second = 0;
    double psnr = 0;
};

std::vector<int64_t> packet_sizes(const fs::path& movie)
{
    std::vector<int64_t> sizes;
    std::istringstream rows(bench::output_of("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 " +
                                             quoted_path(movie)));
    std::string line;
    while (std::getline(rows, line))
        if (!line.empty()) sizes.push_back(std::stoll(line));
    return sizes;
}

double psnr(const fs::path& movie, const fs::path& source)
{
    const std::string out = bench::output_of("ffmpeg -v info -i " + quoted_path(movie) + " -i " + quoted_path(source) +
                                             " -lavfi '[0:v][1:v]psnr' -f null - 2>&1 | grep -o 'average:[0-9.inf]*'");
    const size_t colon = out.find(':');
    return colon == std::string::npos ? 0.0 : std::atof(out.c_str() + colon + 1);
}

measured measure(const fs::path& movie, const fs::path& source)
{
    measured m;
    const std::vector<int64_t> sizes = packet_sizes(movie);
    for (int64_t s : sizes) m.total += s;
    const size_t window = size_t(fps);
    for (size_t i = 0; i + window <= sizes.size(); ++i) {
        int64_t sum = 0;
        for (size_t j = i; j < i + window; ++j) sum += sizes[j];
        m.worst_second = std::max(m.worst_second, sum);
    }
    m.psnr = psnr(movie, source);
    return m;
}

void print(const char* what, const measured& m)
{
    std::printf("%-34s %9lld bytes (%5.1f %% of the rate), worst second %7lld (%5.1f %% of the peak), PSNR %.2f dB\n",
                what, static_cast<long long>(m.total), 100.0 * m.total / (rate * seconds),
                static_cast<long long>(m.worst_second), 100.0 * m.worst_second / peak, m.psnr);
}

// The setting: the stock one with its peak limit on and its noise reduction off.
bool write_setting(const fs::path& home)
{
    settings_record r;
    if (!settings_stock_apply("QT CD-ROM, Sorenson", r)) return false;
    r.video_encode_quicktime_data_rate_vbr_peak_limit = 1;
    r.option_set(3, 8, 0);
    xml_tag document(kx_string(), nullptr);
    kx_string text;
    if (settings_to_document(r, &document, false, text) != 0) return false;
    fs::create_directories(home / "Zentrel Settings");
    FILE* f = std::fopen((home / "Zentrel Settings" / "CD Bench").c_str(), "w");
    if (!f) return false;
    std::fwrite(text.c_str(), 1, size_t(text.length()), f);
    std::fclose(f);
    return true;
}

std::string svq1_command(const fs::path& source, int q, const fs::path& out)
{
    return "ffmpeg -v error -y -i " + quoted_path(source) + " -threads 1 -c:v svq1 -q:v " + std::to_string(q) +
           " -g 75 " + quoted_path(out);
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path build = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    const bench_temp_dir temp("zentrel_bench_two_pass");
    const fs::path& dir = temp.path();
    const fs::path source = dir / "easy_then_hard.mov";
    if (!fs::exists(source) &&
        !bench::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=15:duration=30 -f lavfi -i "
                    "testsrc2=size=320x240:rate=15:duration=30 -filter_complex "
                    "'[1]noise=alls=25:allf=t[h];[0][h]concat' -c:v mjpeg -q:v 2 " + quoted_path(source))) {
        std::fprintf(stderr, "the source could not be made\n");
        return 1;
    }
    const fs::path home = dir / "home", out = dir / "out";
    fs::create_directories(out);
    if (!write_setting(home)) {
        std::fprintf(stderr, "the setting could not be written\n");
        return 1;
    }
    const fs::path ours_file = out / "easy_then_hard.mov";
    const std::string ours_command = "env QT_QPA_PLATFORM=offscreen ZENTREL_HOME=" + quoted_path(home) + " " +
                                     quoted_path(build / "bin" / "zentrel") + " file " +
                                     quoted_path(source) + " 'CD Bench' -d " + quoted_path(out) + " 2>/dev/null";
    const auto run_ours = [&] {
        fs::remove(ours_file);
        return bench::measure_command(ours_command);
    };
    bench::usage ours = run_ours();
    if (!fs::exists(ours_file)) {
        std::fprintf(stderr, "the program made no movie\n");
        return 1;
    }
    const measured ours_m = measure(ours_file, source);

    // The fixed quantisers whose sizes lie nearest ours, below and above.
    int below = 0, above = 0;
    int64_t below_size = 0, above_size = 0;
    for (int q = 2; q <= 31; ++q) {
        const fs::path f = dir / ("svq1_q" + std::to_string(q) + ".mov");
        bench::run(svq1_command(source, q, f));
        int64_t size = 0;
        for (int64_t s : packet_sizes(f)) size += s;
        if (size >= ours_m.total) {
            below = q, below_size = size;  // a finer quantiser: bigger
        } else {
            above = q, above_size = size;
            break;
        }
    }
    if (below == 0) below = above;
    if (above == 0) above = below;
    bench::usage first = bench::measure_command(svq1_command(source, below, dir / "svq1_below.mov"));
    bench::usage second = bench::measure_command(svq1_command(source, above, dir / "svq1_above.mov"));

    // The same work on both sides, or no ratio.
    const std::string stream = bench::picture_stream_of(ours_file);
    for (const fs::path& theirs : {dir / "svq1_below.mov", dir / "svq1_above.mov"}) {
        if (bench::picture_stream_of(theirs) != stream || stream.find("nb_read_frames=900") == std::string::npos) {
            std::fprintf(stderr, "not the same pictures: ours %s, ffmpeg's %s", stream.c_str(),
                         bench::picture_stream_of(theirs).c_str());
            return 1;
        }
    }
    const auto keep_least = [](bench::usage& best, const bench::usage& now) {
        best.wall = std::min(best.wall, now.wall);
        best.cpu = std::min(best.cpu, now.cpu);
    };
    for (int round = 1; round < 3; ++round) {
        keep_least(ours, run_ours());
        keep_least(first, bench::measure_command(svq1_command(source, below, dir / "svq1_below.mov")));
        keep_least(second, bench::measure_command(svq1_command(source, above, dir / "svq1_above.mov")));
    }
    const double theirs_wall = first.wall + second.wall, theirs_cpu = first.cpu + second.cpu;

    const std::string mpeg4 = "ffmpeg -v error -y -i " + quoted_path(source) +
                              " -threads 1 -c:v mpeg4 -b:v 573440 -maxrate 1146880 -bufsize 1146880 -g 75 -passlogfile " +
                              quoted_path(dir / "mpeg4") + " ";
    bench::run(mpeg4 + "-pass 1 -f null - ");
    bench::run(mpeg4 + "-pass 2 " + quoted_path(dir / "mpeg4.mov"));

    std::printf("\"QT CD-ROM, Sorenson\", 60 s 320x240 at 15 fps, easy then hard (the machine is shared; least of "
                "three runs)\n");
    std::printf("every movie: %s", stream.c_str());
    print("ours, two passes", ours_m);
    std::printf("%-34s %9lld bytes, PSNR %.2f dB\n", ("ffmpeg svq1 -q:v " + std::to_string(below)).c_str(),
                static_cast<long long>(below_size), measure(dir / "svq1_below.mov", source).psnr);
    std::printf("%-34s %9lld bytes, PSNR %.2f dB\n", ("ffmpeg svq1 -q:v " + std::to_string(above)).c_str(),
                static_cast<long long>(above_size), measure(dir / "svq1_above.mov", source).psnr);
    print("ffmpeg mpeg4 two-pass (yardstick)", measure(dir / "mpeg4.mov", source));
    std::printf("time: ours %.2f s wall, %.2f s CPU; ffmpeg's two svq1 encodes %.2f s wall, %.2f s CPU: ratio %.2f "
                "wall, %.2f CPU\n",
                ours.wall, ours.cpu, theirs_wall, theirs_cpu, ours.wall / theirs_wall, ours.cpu / theirs_cpu);
    return 0;
}
