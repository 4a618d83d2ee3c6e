// The video path's scalers and converter beside the platform scaler doing the same work in
// the same run, and the whole per-frame path beside the ffmpeg command line on one movie.
// Prints times and ratios (ours / theirs): below 1.0 means ours is faster.
#include "filters/color_converter_filter.h"
#include "filters/sine_filter.h"
#include "framework/crop_filter.h"
#include "framework/frame_format.h"
#include "framework/kx_thread.h"
#include "framework/kx_worker_pool.h"
#include "framework/space_frame.h"
#include "framework/space_video.h"
#include "framework/vid_rdr_cfg.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_picture.h"
#include "platform/quicktime/qt_sws.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Packs four characters with the first in the top byte, so "RGB " becomes 0x52474220; the trailing
// space counts, and the string needs at least four characters. The casts to uint8_t keep a
// character above 0x7F from sign-extending over its neighbours.
uint32_t code(const char* t)
{
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint32_t(uint8_t(t[3]));
}

// Hands out one prepared frame again and again (the reader's cost is left out).
class frame_source : public space_video {
public:
    // The frame is borrowed, so it must outlive this source. Its info becomes the source's own,
    // and so the format and size the next filter sees.
    explicit frame_source(space_frame* frame) : frame(frame) { out_info = frame->get_info(); }
    const char* get_compression_name() override { return "bench"; }
    int32_t get_timescale() override { return 600; }
    int32_t get_duration() override { return 600; }
    int32_t get_frame_count() override { return 1; }
    video_config* get_config() override { return new vid_rdr_cfg(0, 0); }
    void prepare_frame(space_frame& f) override { f.allocate(nullptr, nullptr); }
    // The copy is part of what a filter's pull costs, so it counts in our time, while the platform
    // scaler reads the input picture directly.
    void get_frame(space_frame& f) override
    {
        f.allocate(nullptr, nullptr);
        space_frame::copy_from(f, *frame, true);
    }
    // Not owned. path_row rewrites this frame's pixels between pulls, which feeds new pictures
    // through a chain built once.
    space_frame* frame;
};

// Fills every layer with a fixed pattern, so each run works on the same pixels. At x 10, y 2,
// layer 1 the value is (70 + 6 + 50) ^ 20 = 106; larger results keep their low byte.
std::unique_ptr<space_frame> picture(const char* type, int w, int h)
{
    std::unique_ptr<space_frame> f(frame_format::create_frame(code(type), int16_t(w), int16_t(h), frame_insets(0)));
    f->allocate(nullptr, nullptr);
    const auto& info = f->get_info();
    for (int32_t l = 0; l < int32_t(info.layers.size()); ++l) {
        const auto& layer = info.layers[size_t(l)];
        // A subsampled layer's size rounds up, so an odd edge still gets its samples: 5 rows at
        // v_sub 2 give 3. Samples of a row lie layer.skip bytes apart.
        for (int y = 0; y < (h + layer.v_sub - 1) / layer.v_sub; ++y)
            for (int x = 0; x < (w + layer.h_sub - 1) / layer.h_sub; ++x)
                f->get_rows(l)[y][x * layer.skip] = uint8_t((x * 7 + y * 3 + l * 50) ^ (x * y));
    }
    return f;
}

// Microseconds per call of one run of `n` calls.
double run_of(const std::function<void()>& work, int n)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        work();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / n;
}

// Best runs of two pieces of work timed in turn, so a busy spell of a shared machine slows
// both sides alike rather than one.
void best_of_turns(const std::function<void()>& a, double& best_a, const std::function<void()>& b, double& best_b)
{
    // Each round takes the mean of 10 calls and the lowest of the 15 means stays. The results are
    // lowered in place, so the caller must start them high and may carry one over into a second
    // call.
    for (int round = 0; round < 15; ++round) {
        best_a = std::min(best_a, run_of(a, 10));
        best_b = std::min(best_b, run_of(b, 10));
    }
}

// Plane pointers and strides in the form qt_sws_run takes them; the memory stays with the two
// frames.
struct planes {
    const uint8_t* src[3];
    int32_t src_stride[3];
    uint8_t* dst[3];
    int32_t dst_stride[3];
};

planes planes_of(space_frame& in, space_frame& out)
{
    planes p{};
    for (int l = 0; l < 3; ++l) {
        p.src[l] = in.get_rows(l)[0];
        // The stride is the distance between the first two rows, so padding is included. It needs
        // at least two evenly spaced rows in each of the three layers.
        p.src_stride[l] = int32_t(in.get_rows(l)[1] - in.get_rows(l)[0]);
        p.dst[l] = out.get_rows(l)[0];
        p.dst_stride[l] = int32_t(out.get_rows(l)[1] - out.get_rows(l)[0]);
    }
    return p;
}

// Times the track on one thread and on the pool beside the platform scaler converting the
// same picture between the same formats and sizes, and prints the ratios.
void compare(const char* what, space_video& track, space_frame& input, uint32_t from, uint32_t to)
{
    const space_frame_info& in = input.get_info();
    const space_frame_info& info = track.get_frame_info();
    // The output takes its format and size from the track, so the filter must be initialised
    // before it comes here.
    std::unique_ptr<space_frame> out(frame_format::create_frame_for_info(info));
    out->allocate(nullptr, nullptr);
    auto ours = [&] {
        out->set_time(0);
        track.get_frame(*out);
    };
    qt_sws sws = qt_sws_create(in.width, in.height, from, info.width, info.height, to, 2);
    // The pointers are taken once, before timing; both sides then write into the same output
    // frame.
    planes p = planes_of(input, *out);
    auto theirs = [&] { qt_sws_run(sws, p.src, p.src_stride, p.dst, p.dst_stride); };
    double t_sws = 1e30;
    double t_one = 1e30;
    double t_pool = 1e30;
    // No pool is installed yet, so this is the one-thread figure. t_sws carries on into the second
    // call and ends as the platform scaler's best of both.
    best_of_turns(theirs, t_sws, ours, t_one);
    kx_worker_pool::install_default();
    best_of_turns(theirs, t_sws, ours, t_pool);
    // Removed again so that the next row's first measurement runs without a pool.
    kx_worker_pool::uninstall();
    std::printf("%s %dx%d -> %dx%d: ours %.0f us, pool %.0f us, libswscale %.0f us; ratio %.2f (pool %.2f)\n", what,
                in.width, in.height, info.width, info.height, t_one, t_pool, t_sws, t_one / t_sws, t_pool / t_sws);
    qt_sws_dispose(sws);
}

void scaler_row(const char* type, int sw, int sh, int dw, int dh)
{
    auto input = picture(type, sw, sh);
    frame_source source(input.get());
    sine_filter sine(&source);
    rescale_filter::rescale_config size(int16_t(dw), int16_t(dh), false, 4);
    // Sets the output size that compare reads back from the filter.
    sine.init(&size);
    std::string what = std::string("sinc (lanczos) ") + type;
    compare(what.c_str(), sine, *input, code(type), code(type));
}

void converter_row(const char* from, const char* to, int w, int h)
{
    auto input = picture(from, w, h);
    frame_source source(input.get());
    color_converter_filter convert(&source);
    color_converter_filter::color_converter_config config(int32_t(code(to)));
    convert.init(&config);
    std::string what = std::string("convert ") + from + " -> " + to;
    compare(what.c_str(), convert, *input, code(from), code(to));
}

// Read (decode), crop, scale and convert every frame of the movie.
void path_row(const char* movie_path)
{
    qt_movie movie = nullptr;
    if (qt_open_movie(movie_path, &movie) != 0 || !movie) {
        std::printf("path: cannot open %s\n", movie_path);
        return;
    }
    qt_media media = qt_track_media(qt_movie_ind_track_type(movie, 1, qt_video_type));
    const int32_t samples = qt_media_sample_count(media);
    std::vector<uint8_t> argb;
    int32_t w = 0;
    int32_t h = 0;
    // Decodes the first sample ahead of the timing to learn the picture size, from which the whole
    // chain is built.
    qt_decode_sample_argb(media, 1, &argb, &w, &h);
    auto frame = picture("RGB ", w, h);
    frame_source source(frame.get());
    crop_filter crop(&source);
    // Cuts a sixteenth off each side: a 320x240 picture keeps 280x210 from row 15, column 20. The
    // ffmpeg command below asks for the same cut as crop=280:210:20:15.
    crop_filter::crop_config cut(int16_t(h / 16), int16_t(w / 16), int16_t(h - h / 8), int16_t(w - w / 8));
    crop.init(&cut);
    sine_filter sine(&crop);
    rescale_filter::rescale_config size(320, 240, false, 4);
    sine.init(&size);
    color_converter_filter convert(&sine);
    color_converter_filter::color_converter_config to(int32_t(code("Y22 ")));
    convert.init(&to);
    std::unique_ptr<space_frame> out(frame_format::create_frame_for_info(convert.get_frame_info()));
    kx_worker_pool::install_default();
    auto t0 = std::chrono::steady_clock::now();
    // Samples count from 1. Decoding and the repacking below are inside the timed part.
    for (int32_t s = 1; s <= samples; ++s) {
        if (qt_decode_sample_argb(media, s, &argb, &w, &h) != 0)
            break;
        // Splits packed ARGB into three layers; the + 1 steps over alpha. In a 320-wide picture
        // the red of x 2, y 1 is byte (320 + 2) * 4 + 1 = 1289.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int l = 0; l < 3; ++l)
                    frame->get_rows(l)[y][x] = argb[(size_t(y) * w + x) * 4 + 1 + l];
        out->set_time(0);
        // One pull on the last filter draws the picture through scaler, crop and source.
        convert.get_frame(*out);
    }
    double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kx_worker_pool::uninstall();
    qt_dispose_movie(movie);
    char command[1024];
    std::snprintf(command, sizeof command,
                  "ffmpeg -v error -i '%s' -vf crop=%d:%d:%d:%d,scale=320:240:flags=lanczos -f null -", movie_path,
                  w - w / 8, h - h / 8, w / 16, h / 16);
    // This time also covers starting the process and opening the movie, which ours leaves out.
    auto t1 = std::chrono::steady_clock::now();
    int rc = std::system(command);
    double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    // The exit code is printed because the ratio means nothing when ffmpeg failed.
    std::printf("path %d frames %dx%d: ours %.3f s, ffmpeg %.3f s (exit %d); ratio %.2f\n", samples, w, h, ours, theirs,
                rc, ours / theirs);
}

}  // namespace

int main(int argc, char** argv)
{
    std::printf("processors %d\n", kx_thread::get_processor_count());
    scaler_row("RGB ", 640, 480, 320, 240);
    scaler_row("RGB ", 320, 240, 640, 480);
    scaler_row("Y22 ", 640, 480, 320, 240);
    scaler_row("Y22 ", 320, 240, 640, 480);
    converter_row("RGB ", "Y22 ", 640, 480);
    converter_row("Y22 ", "RGB ", 640, 480);
    // The whole-path row runs when a movie is named on the command line.
    if (argc > 1)
        path_row(argv[1]);
    return 0;
}
