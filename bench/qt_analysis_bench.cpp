// The data-rate analysis of a one-hour movie (90,000 pictures at 25 fps, a key frame every 25)
// from its own sample tables, beside ffprobe listing the same packets' sizes, durations and
// key flags. The movie is written by our writer at run time with small samples of varied
// sizes. Both sides must give the same per-frame rates and key marks before the ratio is
// printed. Our side opens the movie and analyses it, as the output window does; ffprobe's is
// its whole run.
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "engine/quicktime/qt_analysis.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_out_movie.h"
#include "platform/toolbox/tb_byte_order.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int frames = 90000;
constexpr int scale = 2500;     // the media's time scale: 100 units a frame
constexpr int per_frame = 100;

// An image description of Sorenson Video pictures (a codec with difference frames, whose key
// flags ffprobe takes from the sync table): ffprobe only lists the packets.
std::vector<uint8_t> description()
{
    std::vector<uint8_t> d(86, 0);
    put_be32(&d[0], 86);
    put_be32(&d[4], tb_fourcc("SVQ1"));
    put_be16(&d[32], 64);
    put_be16(&d[34], 48);
    put_be32(&d[36], 72u << 16);
    put_be32(&d[40], 72u << 16);
    put_be16(&d[48], 1);
    put_be16(&d[82], 24);
    put_be16(&d[84], 0xFFFF);
    return d;
}

bool write_movie(const fs::path& path)
{
    qt_out_movie movie = nullptr;
    if (qt_create_out_movie(path.c_str(), 600, &movie) != 0) return false;
    qt_out_track track = qt_new_out_track(movie, 64 << 16, 48 << 16, 0);
    bool ok = qt_new_out_track_media(track, qt_video_type, scale) == 0 && qt_begin_out_media_edits(track) == 0;
    const std::vector<uint8_t> desc = description();
    std::vector<uint8_t> data(400, 0x5A);
    int64_t first = 0;
    for (int i = 0; ok && i < frames; ++i) {
        // Key frames three times a difference frame; sizes vary with the frame.
        const int32_t size = (i % 25 == 0 ? 300 : 100) + (i * 37) % 97;
        ok = qt_add_out_media_sample(track, data.data(), size, per_frame, desc, 1,
                                     i % 25 == 0 ? 0 : qt_media_sample_not_sync, i == 0 ? &first : nullptr) == 0;
    }
    ok = ok && qt_end_out_media_edits(track) == 0 &&
         qt_insert_out_media(track, 0, first, int64_t(frames) * per_frame) == 0 && qt_add_out_movie_resource(movie) == 0;
    qt_dispose_out_movie(movie);
    return ok;
}

// Our analysis: open, find the first video track, analyse.
bool analyse(const fs::path& path, qt_video_rate_list* list)
{
    qt_movie movie = nullptr;
    if (qt_open_movie(path.c_str(), &movie) != 0) return false;
    qt_video_rate_stats stats;
    const bool ok = qt_analysis_dr(movie, qt_movie_ind_track_type(movie, 1, qt_video_type), list, &stats) == 0;
    qt_dispose_movie(movie);
    return ok;
}

std::string probe_command(const fs::path& path)
{
    return "ffprobe -v error -select_streams v -show_entries packet=size,duration,flags -of csv=p=0 " +
           bench::quoted_path(path);
}

// ffprobe's packets as the analysis states them: size per second, key bit.
std::vector<uint32_t> probed_rates(const fs::path& path)
{
    std::vector<uint32_t> out;
    std::istringstream rows(bench::output_of(probe_command(path)));
    std::string line;
    while (std::getline(rows, line)) {
        // ffprobe's order: duration,size,flags
        const size_t a = line.find(','), b = line.find(',', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const uint64_t duration = std::stoull(line.substr(0, a));
        const uint64_t size = std::stoull(line.substr(a + 1, b - a - 1));
        out.push_back(uint32_t(duration ? size * scale / duration : size) | (line[b + 1] == 'K' ? qt_rate_key_bit : 0));
    }
    return out;
}

}  // namespace

int main()
{
    const bench_temp_dir temp("zentrel_analysis_bench");
    const fs::path& dir = temp.path();
    const fs::path movie = dir / "hour.mov";
    if (!write_movie(movie)) {
        std::fprintf(stderr, "the one-hour movie could not be written\n");
        return 1;
    }
    qt_video_rate_list list;
    const std::vector<uint32_t> probed = probed_rates(movie);
    if (!analyse(movie, &list) || list.rates != probed || list.rates.size() != size_t(frames)) {
        size_t i = 0;
        while (i < list.rates.size() && i < probed.size() && list.rates[i] == probed[i]) ++i;
        std::fprintf(stderr, "the analysis and ffprobe differ: %zu and %zu rates, first at %zu: %08x and %08x\n",
                     list.rates.size(), probed.size(), i, i < list.rates.size() ? list.rates[i] : 0u,
                     i < probed.size() ? probed[i] : 0u);
        return 1;
    }
    const double ours = bench::best_of_three([&] {
        const auto start = bench::clock_type::now();
        qt_video_rate_list l;
        analyse(movie, &l);
        return bench::seconds_since(start);
    });
    const double theirs =
        bench::best_of_three([&] { return bench::time_command(probe_command(movie) + " >/dev/null"); });
    std::printf("qt_analysis_dr, one hour (%d frames): %.4f s; ffprobe -show_packets: %.3f s; ratio %.3f "
                "(best of three; the machine is shared)\n",
                frames, ours, theirs, ours / theirs);
    return 0;
}
