// The event-stream window's detail pane on an event stream of 10,000 display rows: one
// character typed into the label field of a marker (the field's handler applies it in place,
// the list is invalidated and repaints once) and one kind change by the kind menu (the marker
// replaced by a pause or back, the rows matched, the pane shown again), each beside the same
// character typed into a plain QLineEdit with no handler. Each step ends when the program's
// events are handled (the paints done). Prints the medians, the worst case and the ratios.
// Run it on a display (Xvfb) or offscreen (QT_QPA_PLATFORM=offscreen).
#include "events_bench_stream.h"

#include "annotations/maml.h"
#include "app/shell/app_frame.h"
#include "app/windows/events/win_events.h"
#include "app/windows/events/win_events_detail.h"
#include "app/windows/events/win_events_view.h"
#include "events/eventstream.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using events_bench::median;
using events_bench::now_ms;
using events_bench::settle;

constexpr int runs = 31;

void type_character(QWidget* field, char c)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(field, &release);
}

double timed(const std::function<void()>& step)
{
    settle();
    const double t0 = now_ms();
    step();
    settle();
    return now_ms() - t0;
}

void report(const char* name, const std::vector<double>& ours, const std::vector<double>& plain)
{
    const double o = median(ours), p = median(plain);
    std::printf("%-26s %10.3f %10.3f %8.2f   (pane worst %.3f ms)\n", name, o, p, o / p,
                *std::max_element(ours.begin(), ours.end()));
}

}  // namespace

int main()
{
    if (!events_bench::start_with_stream(events_bench::event_document(" layer=\"1\"", "rectangle=\"1, 2, 30, 40\"", 7000), 10000))
        return 1;
    settle();
    if (win_events_open() != 0)
        return 1;
    win_events_state& s = win_events_now();
    // A marker in the middle of the list.
    int16_t row = 5000;
    while (row < 10000 && g_event_stream.get_row(row)->get_kind() != 14)
        ++row;
    win_events_select_row(s.window, &s.list, row);
    settle();
    const ditem_rec* label = ditem_get(ditem_active_edit());
    QWidget* field = label && label->control ? label->control->widget.data() : nullptr;
    if (!field || win_events_detail().focus != detail_label) {
        std::fprintf(stderr, "the marker's label field does not have the focus\n");
        return 1;
    }

    QWidget* frame = app_frame_window()->widget.data();
    auto* plain = new QLineEdit(frame);
    plain->setGeometry(10, 10, 180, 16);
    plain->show();
    settle();

    std::vector<double> typed, kind, plain_typed;
    for (int run = 0; run < runs; ++run) {
        typed.push_back(timed([&] { type_character(field, char('a' + run % 26)); }));
        plain_typed.push_back(timed([&] { type_character(plain, char('a' + run % 26)); }));
        // Marker to pause (entry 8) and back to marker (entry 6), alternately.
        kind.push_back(timed([&] { win_events_kind_chosen(s.window, run % 2 ? 6 : 8); }));
    }
    const std::string label_now = g_event_stream.get_row(row)->get_label().c_str();
    // Each kind change shows the pane again with the label selected, so the next character
    // replaces it: the label is the last character typed.
    const bool applied = label_now == std::string(1, char('a' + (runs - 1) % 26));
    std::printf("event list of %d display rows (%s), median of %d runs\n", int(g_event_stream.count_rows()),
                bench::where_drawn(), runs);
    std::printf("%-26s %10s %10s %8s\n", "step", "pane ms", "QLineEdit", "ratio");
    report("typed character", typed, plain_typed);
    report("kind change", kind, plain_typed);
    std::printf("typed label applied: %s (\"%s\"); rows %d = list rows %d\n", applied ? "yes" : "no", label_now.c_str(),
                int(g_event_stream.count_rows()), int(s.list.rows));
    win_events_close();
    delete plain;
    return 0;
}
