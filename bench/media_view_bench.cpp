// The input window's movie view beside FFmpeg's libraries in the same process.
// Scrubbing: set_current_frame + draw to 100 random frames (fixed seed) of a 60 s 640 x 480
// MPEG-4 movie with a key frame every 2 s, beside libavformat seek + libavcodec decode +
// conversion to ARGB of the same frames; prints both times and the ratio (ours / FFmpeg's),
// and checks both sides land on the same frame (PSNR of the last frame against the view's
// picture). Playing: 10 s of a 640 x 480, 30 fps movie played through the view's controller
// (each idle steps one frame and draws it into an offscreen 32-bit port, so the figure is the
// most frames the view can show a second); printed beside FFmpeg's decode-only rate of the
// same file. Each part runs five times; the median and range are printed.
#include "base/fsspec.h"
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "engine/source/qt_input.h"
#include "framework/media_view_env.h"
#include "framework/qt_engine_input.h"
#include "framework/qt_file_source.h"
#include "framework/qt_media_view.h"
#include "platform/video_ref/video_ref.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int mvb_runs = 5;

tb_fsspec mvb_movie_file(const std::string& p)
{
    tb_fsspec s{};
    s.name[0] = uint8_t(p.size());
    std::memcpy(s.name + 1, p.data(), p.size());
    return s;
}

double mvb_psnr(const uint8_t* a, const uint8_t* b, size_t pixels)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < pixels * 4; ++i) {
        if (i % 4 == 0)
            continue;  // alpha
        const double d = double(a[i]) - b[i];
        sum += d * d;
        ++n;
    }
    if (sum == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

struct mvb_figures {
    std::vector<double> values;
    void print(const char* name) const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        std::printf("%-34s median %9.3f  range %9.3f .. %9.3f\n", name, v[v.size() / 2], v.front(), v.back());
    }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

// The movie opened as the input window opens it: analysed as a source, its view on a port.
struct mvb_view {
    std::string path;
    tb_fsspec movie_file{};
    std::unique_ptr<qt_file_source> source;
    std::unique_ptr<media_view> view;
    qt_media_view* movie = nullptr;

    mvb_view(const std::string& file, qt_gworld port) : path(file), movie_file(mvb_movie_file(file))
    {
        source = std::make_unique<qt_file_source>(movie_file);
        if (source->analyze(1) != 0)
            return;
        view.reset(source->make_media_view());
        movie = dynamic_cast<qt_media_view*>(view.get());
        if (movie) {
            movie->init(port, 340);
            movie->set_aspect_ratio({7, 0, 0});
        }
    }
};

std::vector<uint8_t> mvb_shown(qt_media_view* v, qt_gworld port)
{
    const kx_rect p = v->get_picture_rect(nullptr);
    std::vector<uint8_t> shown;
    const uint8_t* base = qt_gworld_base(port);
    const int32_t row = qt_gworld_row_bytes(port);
    for (int y = p.top; y < p.bottom; ++y)
        shown.insert(shown.end(), base + y * row + p.left * 4, base + y * row + p.right * 4);
    return shown;
}

bool mvb_scrub(const std::string& file, qt_gworld port)
{
    std::mt19937 random(79);
    std::uniform_int_distribution<int> pick(0, 1799);
    std::vector<int> frames(100);
    for (int& f : frames)
        f = pick(random);
    mvb_figures ours, theirs, ratio;
    double psnr = 0;
    for (int run = 0; run < mvb_runs; ++run) {
        mvb_view v(file, port);
        if (!v.movie || v.movie->get_frame_count() != 1800) {
            std::fprintf(stderr, "scrub: the view did not open the movie\n");
            return false;
        }
        auto start = bench::clock_type::now();
        for (int f : frames) {
            v.movie->set_current_frame(f + 1);
            v.movie->draw();
        }
        const double ours_s = bench::seconds_since(start);
        if (v.movie->get_current_frame() != frames.back() + 1) {
            std::fprintf(stderr, "scrub: the view is on frame %d, not %d\n", v.movie->get_current_frame(),
                         frames.back() + 1);
            return false;
        }
        const std::vector<uint8_t> shown = mvb_shown(v.movie, port);
        video_ref_pictures ref;
        start = bench::clock_type::now();
        if (!video_ref_seek_decode(file, frames, ref)) {
            std::fprintf(stderr, "scrub: FFmpeg could not seek and decode\n");
            return false;
        }
        const double theirs_s = bench::seconds_since(start);
        if (ref.converted != 100 || shown.size() != ref.last.size()) {
            std::fprintf(stderr, "scrub: %lld pictures, %zu vs %zu bytes\n", (long long)ref.converted, shown.size(),
                         ref.last.size());
            return false;
        }
        psnr = mvb_psnr(shown.data(), ref.last.data(), shown.size() / 4);
        ours.values.push_back(ours_s * 1000);
        theirs.values.push_back(theirs_s * 1000);
        ratio.values.push_back(ours_s / theirs_s);
    }
    std::printf("Scrubbing: 100 random frames of 60 s 640x480 MPEG-4, key frame every 2 s (%d runs)\n", mvb_runs);
    ours.print("  view set_current_frame+draw ms");
    theirs.print("  FFmpeg seek+decode+ARGB ms");
    ratio.print("  ratio (view / FFmpeg)");
    std::printf("  last frame %d: PSNR view vs FFmpeg %.2f dB (goal ratio <= 1.3: %s)\n", frames.back() + 1, psnr,
                ratio.median() <= 1.3 ? "met" : "MISSED");
    return psnr > 40;
}

bool mvb_play(const std::string& file, qt_gworld port)
{
    mvb_figures shown_fps, decode_fps;
    double psnr = 0;
    for (int run = 0; run < mvb_runs; ++run) {
        mvb_view v(file, port);
        if (!v.movie || !v.movie->get_controller()) {
            std::fprintf(stderr, "play: the view did not open the movie\n");
            return false;
        }
        qt_movie_controller* c = v.movie->get_controller();
        v.movie->draw();
        const int32_t count = v.movie->get_frame_count();
        int shown = 0, last = v.movie->get_current_frame();
        qt_fixed one = 0x10000;
        const auto start = bench::clock_type::now();
        c->do_action(qt_mc_action_play, &one);
        // Each idle steps one sample and the controller has the view draw it; the loop ends
        // when the controller stops at the end.
        for (int guard = 0; guard < count * 2; ++guard) {
            v.movie->idle();
            const int32_t now = v.movie->get_current_frame();
            if (now != last) {
                ++shown;
                last = now;
            }
            if (last >= count)
                break;
        }
        const double s = bench::seconds_since(start);
        if (shown < count - 1) {
            std::fprintf(stderr, "play: %d of %d frames shown\n", shown, count);
            return false;
        }
        shown_fps.values.push_back(shown / s);
        const std::vector<uint8_t> last_shown = mvb_shown(v.movie, port);
        video_ref_pictures ref;
        const auto decode_start = bench::clock_type::now();
        if (!video_ref_decode_all(file, ref))
            return false;
        decode_fps.values.push_back(double(ref.converted) / bench::seconds_since(decode_start));
        if (ref.converted != count || last_shown.size() != ref.last.size()) {
            std::fprintf(stderr, "play: FFmpeg decoded %lld of %d frames\n", (long long)ref.converted, count);
            return false;
        }
        psnr = mvb_psnr(last_shown.data(), ref.last.data(), last_shown.size() / 4);
    }
    std::printf("Playing: 10 s of 640x480 30 fps MPEG-4 through the view (%d runs)\n", mvb_runs);
    shown_fps.print("  view frames shown per second");
    decode_fps.print("  FFmpeg decode+ARGB frames/s");
    std::printf("  last frame shown vs FFmpeg's last decoded: PSNR %.2f dB\n", psnr);
    std::printf("  goal >= 29 shown when the decoder does >= 60: %s\n",
                shown_fps.median() >= 29 ? "met" : (decode_fps.median() >= 60 ? "MISSED" : "decoder below 60"));
    return psnr > 40;
}

}  // namespace

int main()
{
    bench_temp_dir dir("zentrel-media-view-bench");
    const std::string scrub = (dir.path() / "scrub.mov").string(), play = (dir.path() / "play.mov").string();
    const std::string source = "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=30 -c:v mpeg4 -q:v 4 ";
    if (!bench::run(source + "-g 60 -t 60 " + bench::quoted_path(scrub)) ||
        !bench::run(source + "-g 60 -t 10 " + bench::quoted_path(play))) {
        std::fprintf(stderr, "ffmpeg could not make the movies\n");
        return 1;
    }
    qt_media_init();
    const qt_rect bounds{0, 0, 600, 800};
    qt_gworld port = nullptr;
    if (qt_new_gworld(&port, 32, &bounds, nullptr, 0) != 0)
        return 1;
    media_view_services().front_window = [] { return media_view::port(nullptr); };
    const bool ok = mvb_scrub(scrub, port) && mvb_play(play, port);
    qt_dispose_gworld(port);
    qt_media_in_dispose();
    return ok ? 0 : 1;
}
