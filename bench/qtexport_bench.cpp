// The movie-export channel against the same copies made locally:
//  - 300 frames of 640 x 480 'BGRA' through get_video_frame (the peer program writes each frame
//    into the data block, the reader wraps the block and copies it into an RGBA frame) beside
//    wrapping the same bytes in a local buffer and copying them into the frame the same way;
//  - ten minutes of 44.1 kHz stereo 'sowt' sound in one-second get_audio_samples requests beside
//    de-interleaving the same bytes from memory into the same two channel buffers.
// Prints each side's time (median of five rounds) and the ratio, the reader's own processor
// time beside the local copy, and the channel beside both copies made in one process (the peer's
// write into the block and the reader's copy out of it). Run it from the build's bin
// folder (it starts zentrel-qtexport-peer from there).
#include "base/kx_exception.h"
#include "framework/frame_format.h"
#include "framework/qt_image_util.h"
#include "framework/space_frame.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/toolbox/tb_types.h"
#include "sources/bridges/kx_ipc.h"
#include "sources/bridges/qt_ipc_src_rdr.h"

#include "bench_peer.h"
#include "bench_timing.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::clock_type;
using bench::median;
using bench::seconds_since;
namespace fs = std::filesystem;

constexpr int width = 640;
constexpr int height = 480;
constexpr int frames = 300;
constexpr int rate = 44100;
constexpr int seconds = 600;
constexpr int rounds = 5;

// The processor time of this thread: the reader's own work, without the peer's.
double thread_cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::unique_ptr<space_frame> rgba_frame()
{
    std::unique_ptr<space_frame> frame(frame_format::create_frame(tb_fourcc("RGBA"), width, height, frame_insets(0)));
    frame->allocate(nullptr, nullptr);
    return frame;
}

void bench_frames(const std::vector<uint8_t>& pixels, kx_ipc& channel)
{
    qt_ipc_src_rdr reader(nullptr, &channel);
    auto frame = rgba_frame();
    frame->get_time().set_scale(600);
    std::vector<double> ours, ours_cpu, local, both;
    const qt_rect bounds{0, 0, height, width};
    for (int r = 0; r < rounds; ++r) {
        auto start = clock_type::now();
        double cpu = thread_cpu_seconds();
        for (int f = 0; f < frames; ++f) {
            frame->set_time(f * 20);
            reader.get_video_frame(0, *frame);
        }
        ours.push_back(seconds_since(start));
        ours_cpu.push_back(thread_cpu_seconds() - cpu);
        std::vector<uint8_t> block(pixels.begin(), pixels.begin() + size_t(4) * width * height);
        start = clock_type::now();
        for (int f = 0; f < frames; ++f) {
            qt_gworld world = nullptr;
            qt_new_gworld_from_ptr(&world, tb_fourcc("BGRA"), &bounds, block.data(), 4 * width);
            qt_lock_pixels(world);
            qt_image_copy_gworld_to_frame(*frame, world);
            qt_unlock_pixels(world);
            qt_dispose_gworld(world);
        }
        local.push_back(seconds_since(start));
        // The same two copies in one process: the frame written into a block, then wrapped and
        // copied out (what the peer and the reader do between them).
        start = clock_type::now();
        for (int f = 0; f < frames; ++f) {
            std::memcpy(block.data(), pixels.data() + size_t(f % 10) * block.size(), block.size());
            qt_gworld world = nullptr;
            qt_new_gworld_from_ptr(&world, tb_fourcc("BGRA"), &bounds, block.data(), 4 * width);
            qt_lock_pixels(world);
            qt_image_copy_gworld_to_frame(*frame, world);
            qt_unlock_pixels(world);
            qt_dispose_gworld(world);
        }
        both.push_back(seconds_since(start));
    }
    std::printf("frames, both copies in one process: %.1f ms, the channel %.2f x that\n", median(both) * 1e3,
                median(ours) / median(both));
    std::printf("frames: %d of %dx%d BGRA  channel %.1f ms wall (%.1f ms this process)  local wrap+copy %.1f ms  "
                "ratio %.2f wall, %.2f this process\n",
                frames, width, height, median(ours) * 1e3, median(ours_cpu) * 1e3, median(local) * 1e3,
                median(ours) / median(local), median(ours_cpu) / median(local));
}

void bench_sound(const std::vector<uint8_t>& bytes, kx_ipc& channel)
{
    qt_ipc_src_rdr reader(nullptr, &channel);
    std::vector<int16_t> left(rate), right(rate);
    int16_t* buffers[2] = {left.data(), right.data()};
    std::vector<double> ours, ours_cpu, local, both;
    long check = 0;
    for (int r = 0; r < rounds; ++r) {
        auto start = clock_type::now();
        double cpu = thread_cpu_seconds();
        for (int s = 0; s < seconds; ++s) {
            reader.get_audio_samples(1, s * rate, rate, buffers);
            check += left[0];
        }
        ours.push_back(seconds_since(start));
        ours_cpu.push_back(thread_cpu_seconds() - cpu);
        start = clock_type::now();
        for (int s = 0; s < seconds; ++s) {
            const uint8_t* p = bytes.data() + size_t(s) * rate * 4;
            for (int i = 0; i < rate; ++i, p += 4) {
                left[size_t(i)] = static_cast<int16_t>(p[0] | p[1] << 8);
                right[size_t(i)] = static_cast<int16_t>(p[2] | p[3] << 8);
            }
            check += left[0];
        }
        local.push_back(seconds_since(start));
        start = clock_type::now();
        std::vector<uint8_t> block(size_t(4) * rate);
        for (int s = 0; s < seconds; ++s) {
            std::memcpy(block.data(), bytes.data() + size_t(s) * rate * 4, block.size());
            const uint8_t* p = block.data();
            for (int i = 0; i < rate; ++i, p += 4) {
                left[size_t(i)] = static_cast<int16_t>(p[0] | p[1] << 8);
                right[size_t(i)] = static_cast<int16_t>(p[2] | p[3] << 8);
            }
            check += left[0];
        }
        both.push_back(seconds_since(start));
    }
    std::printf("sound, both copies in one process: %.1f ms, the channel %.2f x that\n", median(both) * 1e3,
                median(ours) / median(both));
    std::printf("sound: %d s of %d Hz stereo in 1 s requests  channel %.1f ms wall (%.1f ms this process)  "
                "local de-interleave %.1f ms  ratio %.2f wall, %.2f this process  (%ld)\n",
                seconds, rate, median(ours) * 1e3, median(ours_cpu) * 1e3, median(local) * 1e3,
                median(ours) / median(local), median(ours_cpu) / median(local), check & 1);
}

}  // namespace

int main()
{
    const std::string tag = "bench" + std::to_string(getpid());
    setenv("ZENTREL_BRIDGE_TAG", tag.c_str(), 1);
    const fs::path dir = fs::temp_directory_path() / ("zentrel-qtexport-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<uint8_t> pixels(size_t(4) * width * height * 10);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 + i / 4093);
    std::vector<uint8_t> sound(size_t(4) * rate * seconds);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<uint8_t>(i * 13 + i / 65521);
    write_bytes(dir / "frames.bgra", pixels);
    write_bytes(dir / "sound.raw", sound);
    const pid_t peer = bench::start_peer("zentrel-qtexport-peer", {"--vide", (dir / "frames.bgra").string(), "640x480", "BGRA", "--soun",
                                   (dir / "sound.raw").string(), "44100", "2", "sowt", "--data-size", "1228800"},
                                  dir / "ready");
    int status = 0;
    try {
        kx_ipc channel;
        if (channel.open(kx_ipc::ipc_open, 0, 0, "ZentrelQTExport") != kx_ipc::ipc_opened)
            throw kx_exception(-1, -1, "the peer's channel did not open", "bench", __LINE__);
        bench_frames(pixels, channel);
        bench_sound(sound, channel);
    } catch (const kx_exception& e) {
        std::fprintf(stderr, "bench_qtexport: %s\n", e.message.c_str());
        status = 1;
    }
    bench::stop_peer(peer);
    fs::remove_all(dir);
    return status;
}
