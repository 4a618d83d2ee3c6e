// The editing-application preview view beside a local reading of the same pictures:
//  - 300 set_current_time calls to successive frames of a 640 x 480 timeline the peer program
//    serves (each one a frame request, the copy of the bottom-up BGRA rows into the view's
//    32-bit picture and its blit into a 32-bit window port);
//  - the same 300 frames read from a local raw BGRA file (pread) and blitted into the same
//    port with qt_copy_bits.
// Both sides move the same bytes into the same port. 21 runs each; prints the medians, the
// ratio (view / local) and checks the last picture of both sides is the same frame. The sides
// take turns run by run. A view stepping forward asks the peer for the next frame ahead from its
// third step on, so most of the 300 requests are answered while the view draws. Run it
// from the build's bin folder (it starts zentrel-nle-peer from there).
#include "framework/kx_source.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/toolbox/tb_types.h"
#include "sources/bridges/bridges_env.h"
#include "sources/bridges/zavodoro_media_view.h"
#include "sources/bridges/zavodoro_rdr.h"
#include "sources/bridges/zavodoro_source.h"

#include "bench_peer.h"
#include "bench_timing.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::clock_type;
constexpr int bvb_width = 640, bvb_height = 480, bvb_frames = 300, bvb_file_frames = 30, bvb_runs = 21;

std::string g_bvb_folder;
std::string bvb_temp_file(const char* stem, const char* extension)
{
    std::string name = g_bvb_folder + "/" + stem + "XXXXXX" + extension;
    const int fd = mkstemps(name.data(), int(std::strlen(extension)));
    if (fd < 0)
        return {};
    close(fd);
    return name;
}

}  // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bvb-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    g_bvb_folder = dir.string();
    setenv("ZENTREL_BRIDGE_TAG", ("bvb" + std::to_string(getpid())).c_str(), 1);
    bridges_env env;
    env.temp_file = bvb_temp_file;
    bridges_install_env(env);

    // 30 distinct frames; the peer serves frame n as the file's frame n % 30, and so does the
    // local side.
    const size_t frame_bytes = size_t(bvb_width) * bvb_height * 4;
    {
        std::vector<uint8_t> bytes(frame_bytes * bvb_file_frames);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 7 + i / frame_bytes * 13);
        FILE* f = std::fopen((dir / "frames.bgra").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const pid_t peer = bench::start_peer("zentrel-nle-peer", {"--video", "640x480", "--frames", (dir / "frames.bgra").string(), "--end-frame",
                                       std::to_string(bvb_frames + 1), "--time-scale", "3000", "--frame-duration", "100"},
                                      dir / "ready");
    qt_gworld port = nullptr;
    const qt_rect window{0, 0, bvb_height + 16, bvb_width};
    qt_new_gworld(&port, 32, &window, nullptr, 0);

    std::vector<double> view_times, local_times, request_times, convert_times, draw_times;
    uint32_t view_sum = 0, local_sum = 0;
    const auto row_sum = [&] {
        uint32_t sum = 0;
        const uint8_t* base = qt_gworld_base(port);
        for (int i = 0; i < bvb_width * 4; ++i)
            sum += base[qt_gworld_row_bytes(port) * 100 + i];
        return sum;
    };
    {
        zavodoro_source source;
        if (source.analyze(kx_source::mixdown_mode) != 0) {
            std::fprintf(stderr, "the peer offers no timeline\n");
            return 1;
        }
        std::unique_ptr<media_view> view(source.make_media_view());
        view->init(port, 340);
        view->set_rect(kx_rect{0, 0, int16_t(bvb_height + 16), int16_t(bvb_width)});
        auto* reader = static_cast<zavodoro_rdr*>(source.get_reader());

        const int fd = open((dir / "frames.bgra").c_str(), O_RDONLY);
        std::vector<uint8_t> buffer(frame_bytes);
        qt_gworld frame = nullptr;
        const qt_rect bounds{0, 0, bvb_height, bvb_width};
        qt_new_gworld_from_ptr(&frame, tb_fourcc("BGRA"), &bounds, buffer.data(), bvb_width * 4);
        // The two sides take turns, run by run, so that a change of the machine's load falls on
        // both alike.
        for (int run = 0; run < bvb_runs; ++run) {
            view->set_current_time(0);
            auto start = clock_type::now();
            for (int f = 1; f <= bvb_frames; ++f)
                view->set_current_time(reader->frame_to_time(f, 0));
            view_times.push_back(bench::seconds_since(start));
            view_sum = row_sum();

            start = clock_type::now();
            for (int f = 1; f <= bvb_frames; ++f) {
                if (pread(fd, buffer.data(), frame_bytes, off_t(frame_bytes * size_t(f % bvb_file_frames))) !=
                    ssize_t(frame_bytes))
                    return 1;
                qt_copy_bits(frame, port, bounds, bounds, qt_src_copy);
            }
            local_times.push_back(bench::seconds_since(start));
            local_sum = row_sum();
        }
        close(fd);
        qt_dispose_gworld(frame);

        // The requests alone, for the breakdown.
        for (int run = 0; run < bvb_runs; ++run) {
            const auto start = clock_type::now();
            for (int f = 1; f <= bvb_frames; ++f)
                reader->request_frame(f);
            request_times.push_back(bench::seconds_since(start));
        }
        // The conversion of one reply into the view's picture, and the view drawing itself (its
        // bar and the picture's copy into the port), alone.
        const zavodoro_rdr::reply& last = reader->request_frame(bvb_frames);
        qt_gworld picture = nullptr;
        qt_new_gworld(&picture, 32, &bounds, nullptr, 0);
        for (int run = 0; run < bvb_runs; ++run) {
            auto start = clock_type::now();
            for (int f = 1; f <= bvb_frames; ++f)
                zavodoro_media_view::copy_frame(last, picture);
            convert_times.push_back(bench::seconds_since(start));
            start = clock_type::now();
            for (int f = 1; f <= bvb_frames; ++f)
                view->draw();
            draw_times.push_back(bench::seconds_since(start));
        }
        qt_dispose_gworld(picture);
    }
    bench::stop_peer(peer);
    qt_dispose_gworld(port);
    std::filesystem::remove_all(dir);

    const double view = bench::median(view_times), local = bench::median(local_times);
    std::printf("300 frames 640x480: view (request, copy, blit) %.1f ms, local (read, blit) %.1f ms\n", view * 1e3,
                local * 1e3);
    std::printf("per frame: view %.3f ms, local %.3f ms; ratio view/local %.2f\n", view * 1e3 / bvb_frames,
                local * 1e3 / bvb_frames, view / local);
    std::printf("of which alone, a frame: the request %.3f ms, the conversion %.3f ms, the view's drawing %.3f ms\n",
                bench::median(request_times) * 1e3 / bvb_frames, bench::median(convert_times) * 1e3 / bvb_frames,
                bench::median(draw_times) * 1e3 / bvb_frames);
    std::printf("same last picture on both sides: %s\n", view_sum == local_sum ? "yes" : "NO");
    return view_sum == local_sum ? 0 : 1;
}
