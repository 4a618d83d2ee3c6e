// The event-stream window's list beside a plain QTableView showing the same three texts per
// row, on an event stream of 9,999 display rows (1,000 hotspots with two actions each, the rest
// markers and texts): opening the window, a row selection, a scroll step and New at 9,999 rows.
// The table's model answers each cell from the same list through the same row texts, so both
// sides do the same work per row they paint; each step ends when the program's events are
// handled (the paints done). Prints each step's median time on both sides and their ratio, the
// first open apart from the later ones (the window kept from its Close shown again), the list's
// paints on an opening, and the paints one invalidation of every row leads to (they coalesce
// into one). Before the first open the program's own step for a program that waits with nothing
// to do runs, as it does on the desktop: the window is made ahead, hidden (its time is printed).
// EVENTS_BENCH_COLD=1 leaves that out, so the first open makes the window. The table's first
// open follows the window's and finds what Qt makes once made already;
// EVENTS_BENCH_TABLE_FIRST=1 opens the table first instead, in a program that has shown neither.
// Run it on a display (Xvfb) or offscreen (QT_QPA_PLATFORM=offscreen). EVENTS_BENCH_RUNS sets
// the runs (31); EVENTS_BENCH_PAINTS=1 first logs what each first opening, a selection and a
// scroll step paint and send to the display. Each side's step is a function of its own (measured_window_open and so
// on), so that callgrind can count one step's instructions with --toggle-collect.
#include "events_bench_stream.h"

#include "annotations/maml.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_shell_hooks.h"
#include "app/windows/events/events_list.h"
#include "app/windows/events/win_events.h"
#include "app/windows/events/win_events_view.h"
#include "events/event_list_row.h"
#include "events/eventstream.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using events_bench::median;
using events_bench::now_ms;
using events_bench::settle;

int runs = 31;  // a shared machine: the median of many runs holds still

// The plain side: the same three texts of each display row, asked for as the view paints.
class event_rows_model : public QAbstractTableModel {
public:
    int rows = 0;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole)
            return {};
        char texts[3][256];
        event_list_row_texts(g_event_stream.get_row(index.row()), texts[0], texts[1], texts[2]);
        return QString::fromUtf8(texts[index.column()]);
    }
    void add_row()
    {
        beginInsertRows({}, rows, rows);
        ++rows;
        endInsertRows();
    }
    void remove_row()
    {
        beginRemoveRows({}, rows - 1, rows - 1);
        --rows;
        endRemoveRows();
    }
};

class paint_counter : public QObject {
public:
    long long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Paints of the rows' viewport of any table view (the window's list is one), over the program.
class viewport_paint_counter : public QObject {
public:
    long long paints = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto* view = qobject_cast<QAbstractScrollArea*>(object->parent()); view && view->viewport() == object)
                paints += qobject_cast<QTableView*>(view) != nullptr;
        return false;
    }
};

// Every widget painted during one step, with its region's area in pixels, each repaint of the
// top-level window (each one a flush to the display) and the union of the painted regions over
// the top-level window (what its backing store sends).
class paint_log : public QObject {
public:
    QRegion flushed;
    int flushes = 0;
    double start = now_ms();
    std::vector<std::string> lines;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::UpdateRequest && widget && widget->isWindow()) {
            ++flushes;
            char line[80];
            std::snprintf(line, sizeof line, " (repaint of the top-level window at %.3f ms)", now_ms() - start);
            lines.emplace_back(line);
        }
        if (event->type() != QEvent::Paint || !widget)
            return false;
        const QRegion& region = static_cast<QPaintEvent*>(event)->region();
        long long area = 0;
        for (const QRect& r : region)
            area += static_cast<long long>(r.width()) * r.height();
        const QRect b = region.boundingRect();
        char line[256];
        std::snprintf(line, sizeof line, "  %-22s %5lld px in %d rects, bounds %dx%d+%d+%d",
                      widget->metaObject()->className(), area, int(region.rectCount()), b.width(), b.height(), b.x(),
                      b.y());
        lines.emplace_back(line);
        flushed += region.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
        return false;
    }
};

long long area_of(const QRegion& region)
{
    long long area = 0;
    for (const QRect& r : region)
        area += static_cast<long long>(r.width()) * r.height();
    return area;
}

// Logs the paints of one call of `step` under `name`, with its time and the process's processor
// time (the rest is waiting, mostly for the display's server).
void log_paints(const char* name, const std::function<void()>& step)
{
    paint_log log;
    qApp->installEventFilter(&log);
    auto cpu_ms = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    const double cpu0 = cpu_ms();
    log.start = now_ms();
    step();
    const double took = now_ms() - log.start;
    const double cpu = cpu_ms() - cpu0;
    qApp->removeEventFilter(&log);
    std::printf("%s: %zu paints in %d repaints of the window, %lld px flushed, %.3f ms (%.3f ms on the processor)\n",
                name, log.lines.size() - size_t(log.flushes), log.flushes, area_of(log.flushed), took, cpu);
    for (const std::string& line : log.lines)
        std::printf("%s\n", line.c_str());
}

// Each side's steps, not inlined, so that callgrind finds them by name.
#define MEASURED extern "C" __attribute__((noinline))
std::function<void()> g_table_open, g_table_add;
QTableView* g_table = nullptr;

}  // namespace

MEASURED void measured_window_open()
{
    win_events_open();
    events_bench::settle();
}
MEASURED void measured_table_open()
{
    g_table_open();
    events_bench::settle();
}
MEASURED void measured_window_first_open()
{
    win_events_open();
    events_bench::settle();
}
MEASURED void measured_table_first_open()
{
    g_table_open();
    events_bench::settle();
}
MEASURED void measured_window_select(int row)
{
    win_events_state& s = win_events_now();
    win_events_select_row(s.window, &s.list, int16_t(row));
    events_bench::settle();
}
MEASURED void measured_table_select(int row)
{
    g_table->selectRow(row);
    events_bench::settle();
}
MEASURED void measured_window_scroll(QAbstractScrollArea* list)
{
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    events_bench::settle();
}
MEASURED void measured_table_scroll()
{
    g_table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    events_bench::settle();
}
MEASURED void measured_window_new()
{
    win_events_command(false);
    events_bench::settle();
}
MEASURED void measured_table_new()
{
    g_table_add();
    events_bench::settle();
}

namespace {

struct step_times {
    std::vector<double> ours, theirs;
};

// One step on each side, `runs` times; `prepare` puts each side back between runs untimed.
void time_step(step_times* t, const std::function<void()>& ours, const std::function<void()>& theirs,
               const std::function<void()>& prepare_ours = {}, const std::function<void()>& prepare_theirs = {})
{
    for (int run = 0; run < runs; ++run) {
        if (prepare_ours)
            prepare_ours();
        settle();
        double t0 = now_ms();
        ours();
        settle();
        t->ours.push_back(now_ms() - t0);
        if (prepare_theirs)
            prepare_theirs();
        settle();
        t0 = now_ms();
        theirs();
        settle();
        t->theirs.push_back(now_ms() - t0);
    }
}

QAbstractScrollArea* list_widget()
{
    window_record* w = win_events_now().window;
    QWidget* native = w ? win_native_of(w)->widget.data() : nullptr;
    return native ? native->findChild<QAbstractScrollArea*>() : nullptr;
}

// What one selection and one scroll step paint and send on each side (EVENTS_BENCH_PAINTS=1),
// with the cost of one question to the display's server (the pointer's place: each one waits for
// the answer) and where the pointer is, since Qt asks for it as a control is shown or scrolled
// while the pointer is over the program's window.
void log_steps()
{
    const double t0 = now_ms();
    for (int i = 0; i < 100; ++i)
        (void)QCursor::pos();
    std::printf("one question to the display (the pointer's place): %.4f ms\n", (now_ms() - t0) / 100);
    if (QAbstractScrollArea* l = list_widget()) {
        const QPoint at = l->mapToGlobal(QPoint(0, 0));
        std::printf("pointer at %d,%d; the list at %d,%d, %dx%d\n", QCursor::pos().x(), QCursor::pos().y(), at.x(),
                    at.y(), l->width(), l->height());
    }
    int row = 50;
    for (int i = 0; i < 8; ++i) {
        row += 37;
        log_paints("window row selection", [&] { measured_window_select(row); });
        log_paints("table row selection", [&] { measured_table_select(row); });
    }
    log_paints("window scroll step", [&] { measured_window_scroll(list_widget()); });
    log_paints("table scroll step", measured_table_scroll);
}

}  // namespace

int main()
{
    if (const char* n = std::getenv("EVENTS_BENCH_RUNS"); n && std::atoi(n) > 0)
        runs = std::atoi(n);
    // 1,000 polygon hotspots and 6,999 markers and texts: 9,999 rows.
    if (!events_bench::start_with_stream(events_bench::event_document(" layer=\"1\"", "polygon=\"3 1 2 3 4 5 6\"", 6999), 9999))
        return 1;
    QApplication::processEvents();

    // The plain table, the window's list size, in the same frame.
    QWidget* frame = app_frame_window()->widget.data();
    event_rows_model model;
    model.rows = 9999;
    QTableView* table = nullptr;
    auto open_table = [&] {
        table = new QTableView(frame);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->verticalHeader()->hide();
        table->setModel(&model);
        table->setColumnWidth(0, 85);
        table->setColumnWidth(1, 113);
        table->setColumnWidth(2, 185);
        table->setGeometry(4, 4, 400, 240);
        table->show();
        table->selectRow(0);
    };
    auto close_table = [&] {
        delete table;
        table = nullptr;
    };
    g_table_open = [&] {
        open_table();
        g_table = table;
    };
    g_table_add = [&] {
        model.add_row();
        table->selectRow(model.rows - 1);
    };

    // The first opening makes the window (and, on both sides, what Qt makes once: styles,
    // fonts, icons); every later one shows the window kept from its Close.
    viewport_paint_counter open_paints;
    qApp->installEventFilter(&open_paints);
    const bool table_first = std::getenv("EVENTS_BENCH_TABLE_FIRST") != nullptr;
    double first_window = 0, first_table = 0;
    long long first_window_paints = 0, first_table_paints = 0;
    const auto first_open_window = [&] {
        const double t0 = now_ms();
        if (std::getenv("EVENTS_BENCH_PAINTS"))
            log_paints("window first open", measured_window_first_open);
        else
            measured_window_first_open();
        first_window = now_ms() - t0;
        first_window_paints = std::exchange(open_paints.paints, 0);
    };
    const auto first_open_table = [&] {
        const double t0 = now_ms();
        measured_table_first_open();
        first_table = now_ms() - t0;
        first_table_paints = std::exchange(open_paints.paints, 0);
    };
    // The program makes the window ahead, hidden, the first time it waits with nothing to do
    // (EVENTS_BENCH_COLD=1 leaves that out: the first opening then makes it).
    double made_ahead = -1;
    const auto make_ahead = [&] {
        if (std::getenv("EVENTS_BENCH_COLD") || !app_shell_hooks().prepare_windows)
            return;
        settle();
        const double t0 = now_ms();
        app_shell_hooks().prepare_windows();
        settle();
        made_ahead = now_ms() - t0;
        open_paints.paints = 0;
    };
    if (table_first) {
        first_open_table();
        close_table();
        make_ahead();
        first_open_window();
        g_table_open();
        settle();
        open_paints.paints = 0;
    } else {
        make_ahead();
        first_open_window();
        first_open_table();
    }
    win_events_close();
    close_table();
    settle();
    open_paints.paints = 0;
    if (std::getenv("EVENTS_BENCH_PAINTS"))
        log_paints("window opened again", measured_window_open);
    else
        measured_window_open();
    const long long again_window_paints = std::exchange(open_paints.paints, 0);
    measured_table_open();
    const long long again_table_paints = std::exchange(open_paints.paints, 0);
    qApp->removeEventFilter(&open_paints);

    if (std::getenv("EVENTS_BENCH_PAINTS"))
        log_steps();

    step_times open, select, scroll, add;
    time_step(&open, measured_window_open, measured_table_open, [] { win_events_close(); }, close_table);
    int row = 100;
    time_step(&select, [&] { measured_window_select(row += 37); }, [&] { measured_table_select(row); });
    QAbstractScrollArea* list = list_widget();
    if (!list) {
        std::fprintf(stderr, "no list control\n");
        return 1;
    }
    time_step(&scroll, [&] { measured_window_scroll(list); }, measured_table_scroll);
    // New at 9,999 rows; the new row is taken away again between runs (untimed).
    win_events_state& s = win_events_now();
    const int32_t before = g_event_stream.count_rows();
    time_step(&add, measured_window_new, measured_table_new,
              [&] {
                  if (g_event_stream.count_rows() > before)
                      win_events_delete();
              },
              [&] {
                  if (model.rows > before)
                      model.remove_row();
              });

    paint_counter paints;
    list->viewport()->installEventFilter(&paints);
    settle();
    paints.paints = 0;
    events_list_invalidate_all(s.window, &s.list);
    settle();

    std::printf("event list of %d display rows (%s), median of %d runs\n", int(before),
                bench::where_drawn(), runs);
    std::printf("%-22s %10s %10s %7s\n", "step", "window ms", "table ms", "ratio");
    const std::pair<const char*, step_times*> steps[] = {
        {"open", &open}, {"row selection", &select}, {"scroll step", &scroll}, {"New at 9,999 rows", &add}};
    for (const auto& [name, t] : steps) {
        const double ours = median(t->ours), theirs = median(t->theirs);
        std::printf("%-22s %10.3f %10.3f %7.2f   (window worst %.3f ms)\n", name, ours, theirs, ours / theirs,
                    *std::max_element(t->ours.begin(), t->ours.end()));
    }
    if (made_ahead >= 0)
        std::printf("window made ahead while the program waits: %.3f ms\n", made_ahead);
    std::printf("first open (%s): window %.3f ms, table %.3f ms%s, ratio %.2f\n",
                made_ahead >= 0 ? "the window made ahead" : "the window made", first_window, first_table,
                table_first ? " (in a program that had shown nothing of it)" : "", first_window / first_table);
    std::printf("rows' paints on opening: first window %lld, table %lld; again window %lld, table %lld\n",
                first_window_paints, first_table_paints, again_window_paints, again_table_paints);
    std::printf("paints after invalidating all %d rows: %lld\n", int(before), paints.paints);
    win_events_close();
    close_table();
    return 0;
}
