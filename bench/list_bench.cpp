// The batch list with 10,000 items beside a plain Qt table of the same rows: the time of the
// first paint and of one scroll step (a row down, painted), each the median of several runs.
// Prints both and the ratios. Run it on a display (xvfb-run -a build/bin/bench_list), or
// offscreen.
#include "controls/batch_list.h"
#include "platform/win/w32_internal.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int rows = 10000;
constexpr int steps = 200;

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

std::string name_of(int i)
{
    return "/media/clips/clip" + std::to_string(i) + ".mov*MooV";
}

struct timing {
    double first_paint;
    double scroll_step;
};

// Times the first paint of a view already filled, then single-row scroll steps.
timing time_view(QTableView* view)
{
    // The view is painted into a picture, so that the time is the painting's whatever the
    // display does with the window: from the show (with the layout of every row) to the first
    // picture, then a row's scroll and the picture after it.
    view->resize(680, 380);
    const double t0 = now_ms();
    view->show();
    QApplication::processEvents();
    view->grab();
    const double first = now_ms() - t0;
    std::vector<double> step;
    for (int i = 0; i < steps; ++i) {
        const double s = now_ms();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 1);
        view->grab();
        step.push_back(now_ms() - s);
    }
    return {first, median(step)};
}

w32_lresult owner_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

// Every other item is cropped and has options of its own, every fifth opens a group: the
// rows draw their tags and brackets as a real batch's do.
void row_extra(int32_t row, int32_t* group_mark, std::string*, uint32_t* options)
{
    *group_mark = row % 5 == 0 ? 1 : 0;
    *options = row % 2 ? batch_option_crop | batch_option_modified : batch_option_events;
}

timing time_batch_list()
{
    w32_hwnd window = w32_create_window(0, "BenchListOwner", "Batch", WS_OVERLAPPEDWINDOW, 0, 0, 700, 400, nullptr, 0,
                                        nullptr, nullptr);
    w32_hwnd list = nullptr;
    const int32_t widths[5] = {200, 122, 100, 46, 100};
    win32_create_list_view(&list, window, list_owner::batch, 0, 380, 0, 680, 5, widths, nullptr, 1);
    batch_list_hooks().row_extra = row_extra;
    for (int i = 0; i < rows; ++i)
        batch_list_insert_row(i, 5, name_of(i).c_str(), "Web", "Ready", 1, "/out", 0, false);
    batch_list_init_images(false);  // the rows' height, as the batch window sets it
    const timing t = time_view(qobject_cast<QTableView*>(list->widget.data()));
    batch_list_hooks() = {};
    batch_list_release();
    w32_destroy_window(window);
    return t;
}

timing time_plain_table()
{
    QStandardItemModel model(rows, 5);
    for (int i = 0; i < rows; ++i) {
        model.setItem(i, 0, new QStandardItem(QString::fromStdString("clip" + std::to_string(i) + ".mov")));
        model.setItem(i, 1, new QStandardItem(QStringLiteral("Web")));
        model.setItem(i, 2, new QStandardItem(QStringLiteral("/out")));
        model.setItem(i, 3, new QStandardItem(QStringLiteral("5")));
        model.setItem(i, 4, new QStandardItem(QStringLiteral("Ready")));
    }
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setDefaultSectionSize(38);  // as many rows on the screen as the batch list's
    return time_view(&view);
}

}  // namespace

int main()
{
    w32_init();
    w32_wndclass wc{};
    wc.proc = owner_proc;
    wc.class_name = "BenchListOwner";
    w32_register_class(&wc);
    std::vector<double> ours_first, ours_step, plain_first, plain_step;
    for (int run = 0; run < 5; ++run) {
        const timing ours = time_batch_list();
        const timing plain = time_plain_table();
        ours_first.push_back(ours.first_paint);
        ours_step.push_back(ours.scroll_step);
        plain_first.push_back(plain.first_paint);
        plain_step.push_back(plain.scroll_step);
    }
    const double of = median(ours_first), os = median(ours_step);
    const double pf = median(plain_first), ps = median(plain_step);
    std::printf("platform: %s, %d rows\n", qPrintable(QGuiApplication::platformName()), rows);
    std::printf("first paint: batch list %.2f ms, plain QTableView %.2f ms, ratio %.2f (goal <= 100 ms)\n", of, pf,
                of / pf);
    std::printf("scroll step: batch list %.3f ms, plain QTableView %.3f ms, ratio %.2f (goal <= 16 ms)\n", os, ps,
                os / ps);
    return 0;
}
