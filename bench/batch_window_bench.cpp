// The batch window's status line beside a plain Qt label: 10,000 status texts, each set and
// painted at once (the window's status box is repainted synchronously, as QLabel::repaint does)
// and the program's events handled after it, as the main loop does between statuses,
// on the batch window shown in the program's frame and on a plain QLabel put over the same
// rectangle of the same window. The window's side also sends each status to the frame's status
// bar and to a controller, as the program does. The plain label is see-through, so Qt repaints
// the window's view under it each time; the status box fills its own rectangle and is repainted
// alone. Prints both times, the ratio, the pixels each side paints per status (counted from the
// paint events' regions), the paints of the window's view under each side, and the pixels of
// the rest of the window that changed (none should).
// Run it offscreen (QT_QPA_PLATFORM=offscreen) or on a display.
#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_prefs.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/batch/win_process_window.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "controls/ditem.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/win/w32_internal.h"

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int statuses = 10000;
constexpr int runs = 5;

double now_ms()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string status_text(int i)
{
    return "Encoding frame " + std::to_string(i) + " of clip_" + std::to_string(i % 37) + ".mov";
}

// Adds up the area of every paint a widget is asked for.
class paint_counter : public QObject {
public:
    long long pixels = 0;
    long long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += static_cast<long long>(r.width()) * r.height();
            ++paints;
        }
        return false;
    }
};

std::vector<uint8_t> port_pixels(window_record* window)
{
    const qt_rect b = qt_gworld_bounds(window->port);
    const uint8_t* base = qt_gworld_base(window->port);
    return std::vector<uint8_t>(base, base + size_t(b.bottom - b.top) * size_t(qt_gworld_row_bytes(window->port)));
}

}  // namespace

int main()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char home[] = "/tmp/zentrel-bench-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("ZENTREL_HOME", home, 1);
    w32_init();
    app_res_open();
    prefs_init(nullptr);
    batch_init();
    win_process_batch_install();
    win_mdi_init(w32_get_module_handle());
    win_layer_init();
    if (win_mdi_create_frame() != 0)
        return 1;
    w32_show_window(app_frame_window(), SW_SHOWNORMAL);
    ditem_table_init();
    win_process_window_install();
    if (win_process_create() != 0 || !win_process_window())
        return 1;
    w32_hwnd box = win_process_status_box();
    if (!box || !box->widget)
        return 1;
    QApplication::processEvents();

    // The window's side: the status set, then its box painted at once.
    paint_counter window_paints;
    box->widget->installEventFilter(&window_paints);
    // The rest of the batch window, and the frame's status bar, which shows each status too.
    paint_counter rest_paints;
    win_native_of(win_process_window())->widget->installEventFilter(&rest_paints);
    const std::vector<uint8_t> before = port_pixels(win_process_window());
    std::vector<double> window_times;
    for (int run = 0; run < runs; ++run) {
        const double t0 = now_ms();
        for (int i = 0; i < statuses; ++i) {
            win_process_set_status(status_text(i).c_str());
            w32_update_window(box);
            QApplication::processEvents();
        }
        window_times.push_back(now_ms() - t0);
    }
    const long long rest_under_window = rest_paints.paints;
    const std::vector<uint8_t> after = port_pixels(win_process_window());
    // What the status costs without its paint, and what a whole redraw of the window costs.
    const double set_start = now_ms();
    for (int i = 0; i < statuses; ++i)
        win_process_set_status(status_text(i).c_str());
    const double set_only = (now_ms() - set_start) * 1000 / statuses;
    QApplication::processEvents();
    const double redraw_start = now_ms();
    for (int i = 0; i < 1000; ++i)
        win_process_update(0);
    const double redraw = (now_ms() - redraw_start) * 1000 / 1000;
    QApplication::processEvents();
    long long port_changed = 0;
    for (size_t i = 0; i + 3 < before.size(); i += 4)
        port_changed += before[i + 1] != after[i + 1] || before[i + 2] != after[i + 2] || before[i + 3] != after[i + 3];

    // A plain label over the same rectangle of the same window: its text set, then repainted.
    const QRect area = box->widget->geometry();
    box->widget->hide();
    QLabel label(box->widget->parentWidget());
    label.move(area.topLeft());
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.resize(area.size());
    label.show();
    QApplication::processEvents();
    paint_counter label_paints;
    label.installEventFilter(&label_paints);
    const long long rest_before_label = rest_paints.paints;
    std::vector<double> label_times;
    for (int run = 0; run < runs; ++run) {
        const double t0 = now_ms();
        for (int i = 0; i < statuses; ++i) {
            label.setText(QString::fromStdString(status_text(i)));
            label.repaint();
            QApplication::processEvents();
        }
        label_times.push_back(now_ms() - t0);
    }
    const long long rest_under_label = rest_paints.paints - rest_before_label;

    const double ours = median(window_times);
    const double theirs = median(label_times);
    const qt_rect content = win_port_rect(win_process_window());
    std::printf("status sets: %d, median of %d runs\n", statuses, runs);
    std::printf("batch window status box: %.1f ms (%.2f us a status)\n", ours, ours * 1000 / statuses);
    std::printf("QLabel setText + repaint: %.1f ms (%.2f us a status)\n", theirs, theirs * 1000 / statuses);
    std::printf("ratio (window / QLabel): %.2f\n", ours / theirs);
    std::printf("painted pixels a status: window %.0f (status box %d x %d; content %d x %d), QLabel %.0f\n",
                double(window_paints.pixels) / double(std::max(1LL, window_paints.paints)), area.width(),
                area.height(), content.right - content.left, content.bottom - content.top,
                double(label_paints.pixels) / double(std::max(1LL, label_paints.paints)));
    std::printf("paints: window %lld, QLabel %lld; window pixels changed outside the status box: %lld\n",
                window_paints.paints, label_paints.paints, port_changed);
    std::printf("paints of the window's view under them: window %lld, QLabel %lld\n",
                rest_under_window, rest_under_label);
    std::printf("a status set without its paint: %.2f us; a whole redraw of the window: %.2f us\n", set_only, redraw);
    win_process_dispose();
    return 0;
}
