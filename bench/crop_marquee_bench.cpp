// The crop marquee's drawing. One animation step on a 1920 x 1080 picture (the outline taken
// away and drawn at the next phase in XOR, four 6 x 6 handles filled) beside a plain QPainter
// on a QImage of the same size doing two drawRect calls and four fillRect calls. Then a drag
// of 200 moves over a 1280 x 720 picture (each move: outline away, rectangle computed, outline
// drawn, the size text made) beside 200 plain QPainter outline redraws. Prints the median
// times and the ratios. Runs offscreen (QT_QPA_PLATFORM=offscreen is set when nothing is).
#include "app/windows/input/win_in_crop.h"
#include "platform/quicktime/qt_gworld.h"
#include "video/gdi_pictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives the marquee code through a table of callbacks and times it against QPainter. drawing_env
// supplies the outline and handle drawing on an off-screen port; each benchmark then feeds
// scripted ticks or mouse samples, collects microseconds for both sides and prints the medians.
// The callbacks hold the port, so it is disposed of only after the last marquee call.
constexpr int runs = 2000;

// Steady clock, so only differences between two readings mean anything.
double now_us()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::micro>(clock::now().time_since_epoch()).count();
}

// Sorts its own copy, so the caller's order survives. The vector must not be empty; an even count
// gives the upper middle value, index 1000 of 2000.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Ends the process with status 1 when the port cannot be made. The caller owns the result.
qt_gworld port_of(int16_t width, int16_t height)
{
    qt_gworld world = nullptr;
    const qt_rect bounds{0, 0, height, width};
    if (qt_new_gworld(&world, 32, &bounds, nullptr, 0) != 0)
        std::exit(1);
    return world;
}

win_in_marq_env drawing_env(qt_gworld port)
{
    win_in_marq_env env;
    env.outline = [port](const kx_rect& r, int16_t phase) {
        gdi_xor_frame_shape(port, shape_rect, {{r.top, r.left}, {r.bottom, r.right}}, phase);
    };
    // Erasing paints in the back colour of the current port, so both are changed and put back in
    // reverse order, leaving the caller's port current.
    env.handles = [port](const kx_rect& r) {
        const qt_gworld saved = qt_get_gworld();
        qt_set_gworld(port);
        const qt_rgb_color back = qt_get_back_color();
        qt_rgb_back_color({0, 0xFFFF, 0});
        // Corners run clockwise from top left, each handle one pixel inside the crop. For right =
        // 1700 the handle covers 1693 to 1698.
        const int16_t lefts[4] = {int16_t(r.left + 1), int16_t(r.right - 7), int16_t(r.right - 7), int16_t(r.left + 1)};
        const int16_t tops[4] = {int16_t(r.top + 1), int16_t(r.top + 1), int16_t(r.bottom - 7), int16_t(r.bottom - 7)};
        for (int i = 0; i < 4; ++i)
            qt_erase_rect({tops[i], lefts[i], int16_t(tops[i] + 6), int16_t(lefts[i] + 6)});
        qt_rgb_back_color(back);
        qt_set_gworld(saved);
    };
    return env;
}

void animation_step()
{
    qt_gworld port = port_of(1920, 1080);
    win_in_marq_frame f;
    f.picture = kx_rect{0, 0, 1080, 1920};
    f.source_width = 1920;
    f.source_height = 1080;
    const win_in_marq_env env = drawing_env(port);
    win_in_marq_state state;
    const kx_rect crop{100, 200, 980, 1700};
    std::vector<double> ours, plain;
    for (int i = 0; i < runs; ++i) {
        // Clears the due tick left by the previous pass, so that it cannot hold back this step.
        state.next_tick = 0;
        const double t0 = now_us();
        win_in_marq_animate(env, state, f, crop, uint32_t(i));
        ours.push_back(now_us() - t0);
    }
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::gray);
    for (int i = 0; i < runs; ++i) {
        const double t0 = now_us();
        QPainter p(&image);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        // A one-pixel pen covers one pixel more than the given size: 1499 by 879 outlines the same
        // 1500 x 880 crop. The second XOR draw undoes the first.
        p.drawRect(200, 100, 1499, 879);
        p.drawRect(200, 100, 1499, 879);
        // Leaves XOR, so the handles are filled with plain green.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (int k = 0; k < 4; ++k)
            p.fillRect(201 + (k % 2) * 1492, 101 + (k / 2) * 872, 6, 6, Qt::green);
        p.end();
        plain.push_back(now_us() - t0);
    }
    qt_dispose_gworld(port);
    const double a = median(ours), b = median(plain);
    std::printf("animation step 1920x1080: marquee %.1f us, QPainter %.1f us, ratio %.2f\n", a, b, a / b);
}

void drag_moves()
{
    qt_gworld port = port_of(1280, 720);
    win_in_marq_frame f;
    f.picture = kx_rect{0, 0, 720, 1280};
    f.source_width = 1280;
    f.source_height = 720;
    win_in_marq_env env = drawing_env(port);
    std::string status;
    env.show_size = [&status](int32_t w, int32_t h) { status = "Crop: " + std::to_string(w) + " x " + std::to_string(h); };
    int32_t step = 0;
    std::vector<double> moves;
    double last = now_us();
    // Doubles as the stopwatch: the time between two polls is one move's work, so the first poll
    // records nothing. Poll 200 is the last with the button down, at 1100, 650, still inside the
    // picture; poll 201 reports the release that ends the drag.
    env.mouse = [&] {
        const double t = now_us();
        if (step > 0)
            moves.push_back(t - last);
        last = t;
        ++step;
        return win_in_mouse_sample{int16_t(100 + step * 5), int16_t(50 + step * 3), step <= 200};
    };
    env.ticks = [] { return uint32_t(0); };
    win_in_marq_state state;
    // With ticks fixed at 0, a due tick of 1000 keeps animation steps out of the measured moves.
    state.next_tick = 1000;
    kx_rect crop{};
    win_in_marqdrag(env, state, f, crop, win_in_mouse_sample{100, 50, true});
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(Qt::gray);
    std::vector<double> plain;
    for (int i = 1; i <= 200; ++i) {
        const double t0 = now_us();
        QPainter p(&image);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        // XOR takes away the previous outline before the next is drawn: at i = 2, 5 x 3 goes and
        // 10 x 6 comes.
        p.drawRect(100, 50, 5 * (i - 1), 3 * (i - 1));
        p.drawRect(100, 50, 5 * i, 3 * i);
        p.end();
        plain.push_back(now_us() - t0);
    }
    qt_dispose_gworld(port);
    const double a = median(moves), b = median(plain);
    std::printf("drag move 1280x720 (%zu moves): marquee %.1f us (slowest %.1f us), QPainter %.1f us, ratio %.2f; %s\n",
                moves.size(), a, *std::max_element(moves.begin(), moves.end()), b, a / b, status.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    // Must precede the QGuiApplication, which picks its platform when constructed; a value already
    // set is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    animation_step();
    drag_moves();
    return 0;
}
