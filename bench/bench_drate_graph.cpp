// The data-rate graph as the output window redraws it after each encoded frame: a 300 x 105
// graph (75 bars, the average line, 6 grid lines, 7 labels) painted into an offscreen port,
// beside a plain QPainter on a QImage doing the same work (each bar's white part and bar
// filled, the gap and average lines, the current column, the grid lines and the labels).
// Then a finished movie's series of 10,000 frames against one of 100: moving the current
// frame redraws in the same time (only the visible bars are read). Prints each median time
// and the ratios. Runs offscreen (QT_QPA_PLATFORM=offscreen is set when nothing is).
#include "app/windows/graph/drate_graph_view.h"
#include "controls/gdi_port.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int runs = 3000;
constexpr gdi_rect graph{10, 10, 115, 310};

double now_us()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::micro>(clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<uint32_t> series_of(int32_t frames)
{
    std::vector<uint32_t> v(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        v[size_t(i)] = uint32_t(1500 + (i * 7919) % 1400) | (i % 30 == 0 ? drate_key_bit : 0u);
    return v;
}

drate_graph_params params_at(int32_t frame)
{
    drate_graph_params p;
    p.current_frame = frame;
    p.bar_width = 3;
    p.bar_pitch = 4;
    p.peak = 3000;
    return p;
}

// One redraw of the graph at `frame` of the series, in microseconds.
double time_graph(gdi_port* port, const std::vector<uint32_t>& values, int32_t frame)
{
    const drate_series series{values.data(), int32_t(values.size())};
    drate_graph_inputs in;
    in.series = &series;
    drate_graph_params p = params_at(frame);
    const double t0 = now_us();
    drate_graph_paint(port, graph, in, p);
    return now_us() - t0;
}

// The same work with a plain QPainter: 75 white parts and 75 bars, the current column, 74 gap
// lines and 74 average segments, 6 grid lines in three pieces and 7 labels.
double time_qpainter(QImage& image, const std::vector<uint32_t>& values, int32_t frame)
{
    const double t0 = now_us();
    QPainter painter(&image);
    painter.setFont(QFont("DejaVu Sans", 8));
    const int top = graph.top + 1, bottom = graph.bottom - 1, left = graph.left + 1;
    const double scale = double(bottom - top - 2) / 3000.0;
    int previous_x = 0, previous_y = 0;
    const int first = frame - 37;
    for (int b = 0; b < 75; ++b) {
        const int i = first + b;
        const uint32_t raw = i >= 1 && i <= int(values.size()) ? values[size_t(i - 1)] : 0;
        const int value = int(raw & ~drate_key_bit);
        const int y = std::max(top + 1, bottom - int(scale * value));
        const int x = left + b * 4;
        if (i == frame)
            painter.fillRect(QRect(x - 1, top + 1, 5, bottom - top - 1), QColor(255, 48, 48));
        else
            painter.fillRect(QRect(x, top + 1, 3, y - top - 1), Qt::white);
        painter.fillRect(QRect(x, y, 3, bottom - y), (raw & drate_key_bit) ? QColor(0, 0, 125) : QColor(46, 46, 46));
        int sum = 0, n = 0;
        for (int j = std::max(0, i - 10); j <= i && j < int(values.size()); ++j, ++n)
            sum += int(values[size_t(j)] & ~drate_key_bit);
        const int ay = bottom - int(scale * (n ? sum / n : 0));
        painter.setPen(QColor(39, 253, 39));
        if (previous_x)
            painter.drawLine(previous_x, previous_y, x + 4, ay);
        previous_x = x + 4;
        previous_y = ay;
        painter.setPen(Qt::white);
        painter.drawLine(x + 3, top, x + 3, bottom - 1);
    }
    for (int g = 1; g <= 6; ++g) {
        const int y = bottom - int(scale * 500 * g);
        painter.setPen(QColor(207, 207, 214));
        painter.drawLine(left + 1, y, left + 146, y);
        painter.drawLine(left + 153, y, graph.right - 4, y);
        painter.setPen(QColor(255, 48, 48));
        painter.drawLine(left + 147, y, left + 152, y);
    }
    painter.setPen(Qt::black);
    static const char* const labels[] = {"0 KB", "0.5", "1", "1.5", "2", "2.5", "3"};
    for (int l = 0; l < 7; ++l)
        painter.drawText(graph.right + 2, bottom - int(scale * 500 * l) + 3, labels[l]);
    painter.end();
    return now_us() - t0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    gdi_port* port = gdi_port_new(380, 130);
    if (!port) {
        std::fprintf(stderr, "no port\n");
        return 1;
    }
    QImage image(380, 130, QImage::Format_RGB32);
    image.fill(Qt::white);
    const std::vector<uint32_t> short_series = series_of(100);
    const std::vector<uint32_t> long_series = series_of(10000);
    // Warm both sides (fonts, caches).
    for (int i = 0; i < 50; ++i) {
        time_graph(port, short_series, 50);
        time_qpainter(image, short_series, 50);
    }
    std::vector<double> graph_times, painter_times, short_times, long_times;
    for (int r = 0; r < runs; ++r) {
        const int32_t frame = 1 + r % 100;
        graph_times.push_back(time_graph(port, short_series, frame));
        painter_times.push_back(time_qpainter(image, short_series, frame));
        short_times.push_back(time_graph(port, short_series, frame));
        long_times.push_back(time_graph(port, long_series, 5000 + frame * 37));
    }
    const double g = median(graph_times), q = median(painter_times);
    const double s = median(short_times), l = median(long_times);
    std::printf("300 x 105 graph, 75 bars, median of %d: painter %.1f us, plain QPainter %.1f us, ratio %.2f\n", runs, g,
                q, g / q);
    std::printf("series of 100 frames %.1f us, of 10,000 frames %.1f us, ratio %.2f\n", s, l, l / s);
    gdi_port_dispose(port);
    return 0;
}
