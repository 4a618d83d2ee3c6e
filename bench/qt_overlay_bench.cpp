// The graphics overlay's compression (Animation at 32 bits with alpha, through the layer's
// compression sequence from a 32-bit buffer) beside ffmpeg -threads 1 -c:v qtrle -pix_fmt argb
// on the same pictures, key frames every 12th in both, each reading the raw pictures from the
// file a frame at a time. Both outputs are checked equal (the same packets) before timing;
// prints both times (wall, the best of three: the machine may be shared) and no ratio: ffmpeg's
// time holds its start and its muxing, which ours has not.
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_gworld.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr int width = 640, height = 360, frames = 150, gop = 12;

// Reads the pictures from the file one at a time, as ffmpeg reads them, and compresses each;
// the packets concatenated in *out when given.
double compress_all(const fs::path& raw, std::vector<uint8_t>* out)
{
    const auto start = clock_type::now();
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> picture(size_t(width) * height * 4);
    qt_rect bounds{0, 0, height, width};
    qt_gworld world = nullptr;
    qt_image_sequence seq = nullptr;
    if (qt_new_gworld(&world, 32, &bounds, nullptr, 0) != 0 ||
        qt_compress_sequence_begin(&seq, tb_fourcc("rle "), width, height, 32, 1024, 1024, gop, nullptr) != 0 ||
        qt_compress_sequence_keep_alpha(seq, true) != 0 || qt_compress_sequence_keep_unchanged(seq, true) != 0) {
        std::fprintf(stderr, "the overlay sequence could not be started\n");
        return 0;
    }
    const int32_t row = qt_gworld_row_bytes(world);
    std::vector<uint8_t> packet;
    for (int f = 0; f < frames; ++f) {
        if (!in.read(reinterpret_cast<char*>(picture.data()), std::streamsize(picture.size()))) {
            std::fprintf(stderr, "picture %d could not be read\n", f);
            break;
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(qt_gworld_base(world) + size_t(y) * row, &picture[size_t(y) * width * 4], size_t(width) * 4);
        bool key = false;
        qt_compress_sequence_frame(seq, world, false, &packet, &key);
        if (out) out->insert(out->end(), packet.begin(), packet.end());
    }
    qt_compress_sequence_end(seq);
    qt_dispose_gworld(world);
    return seconds_since(start);
}

}  // namespace

int main()
{
    const bench_temp_dir temp("zentrel_overlay_bench");
    const fs::path& dir = temp.path();
    const fs::path raw = dir / "overlay.argb";
    // A moving picture with varying alpha, as an overlay with a moving title would be.
    run("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v " + std::to_string(frames) +
        " -vf \"format=argb,geq=a='128+127*sin(X/40+T)':r='r(X,Y)':g='g(X,Y)':b='b(X,Y)'\" -f rawvideo -pix_fmt argb " +
        quoted_path(raw));
    if (fs::file_size(raw) != size_t(frames) * width * height * 4) {
        std::fprintf(stderr, "the pictures could not be made\n");
        return 1;
    }
    const std::string ffmpeg = "ffmpeg -v error -y -threads 1 -f rawvideo -pix_fmt argb -s 640x360 -r 25 -i " +
                               quoted_path(raw) + " -c:v qtrle -pix_fmt argb -g " + std::to_string(gop) + " -f rawvideo ";
    std::vector<uint8_t> ours;
    compress_all(raw, &ours);
    run(ffmpeg + quoted_path(dir / "theirs.bin"));
    if (ours != read_all(dir / "theirs.bin")) {
        std::fprintf(stderr, "the two encoders' packets differ: not timed\n");
        return 1;
    }
    // Wall time, and CPU time (ours: this process's; ffmpeg's: the child's, as the kernel
    // counts it), each the best of three.
    double ours_cpu = 1e30, theirs_cpu = 1e30;
    const double ours_time = best_of_three([&] {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const double wall = compress_all(raw, nullptr);
        getrusage(RUSAGE_SELF, &after);
        ours_cpu = std::min(ours_cpu, cpu_seconds(after) - cpu_seconds(before));
        return wall;
    });
    const double theirs_time = best_of_three([&] {
        const usage u = measure_command(ffmpeg + "- > /dev/null");
        theirs_cpu = std::min(theirs_cpu, u.cpu);
        return u.wall;
    });
    std::printf("overlay 'rle ' 32-bit, %d frames %dx%d   wall: ours %.3f s, ffmpeg %.3f s   "
                "CPU: ours %.3f s, ffmpeg %.3f s\n",
                frames, width, height, ours_time, theirs_time, ours_cpu, theirs_cpu);
    return 0;
}
