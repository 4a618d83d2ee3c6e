// The event-stream window's detail pane on an event stream of 10,000 display rows: one
// character typed into the label field of a marker (the field's handler applies it in place,
// the list is invalidated and repaints once) and one kind change by the kind menu (the marker
// replaced by a pause or back, the rows matched, the pane shown again), each beside the same
// character typed into a plain QLineEdit with no handler. Each step ends when the program's
// events are handled (the paints done). Prints the medians, the worst case and the ratios.
// Run it on a display (Xvfb) or offscreen (QT_QPA_PLATFORM=offscreen).
#include "annotations/maml.h"
#include "app/services/app_prefs.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/events/win_events.h"
#include "app/windows/events/win_events_detail.h"
#include "app/windows/events/win_events_view.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "controls/ditem.h"
#include "events/eventstream.h"
#include "events/eventstream_file.h"
#include "platform/win/w32_internal.h"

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

constexpr int runs = 31;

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

// 1,000 hotspots with two actions each (3,000 rows) and 7,000 markers and texts.
std::string event_document()
{
    std::string doc = "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n";
    auto at = [](int ms) {
        return std::to_string(ms / 3600000) + ":" + std::to_string(ms / 60000 % 60) + ":" +
               std::to_string(ms / 1000 % 60) + "." + std::to_string(1000 + ms % 1000).substr(1);
    };
    for (int i = 0; i < 1000; ++i) {
        const int t = i * 3000;
        doc += "\t<hotspot layer=\"1\" time=\"" + at(t) + "\" stop=\"" + at(t + 1000) + "\" rectangle=\"1, 2, 30, 40\">\r\n";
        doc += "\t\t<open_url href=\"http://example.com/" + std::to_string(i) + "\" target=\"_top\" time=\"" + at(t) + "\"/>\r\n";
        doc += "\t\t<open_url href=\"http://example.org/" + std::to_string(i) + "\" target=\"_top\" time=\"" + at(t + 500) + "\"/>\r\n";
        doc += "\t</hotspot>\r\n";
    }
    for (int i = 0; i < 7000; ++i) {
        const int t = i * 431 + 7;
        if (i % 2)
            doc += "\t<marker time=\"" + at(t) + "\" label=\"Marker " + std::to_string(i) + "\"/>\r\n";
        else
            doc += "\t<display_text time=\"" + at(t) + "\" duration=\"0:0:1.000\">Text " + std::to_string(i) + "</display_text>\r\n";
    }
    return doc + "</EventStream>\r\n";
}

void settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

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
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char home[] = "/tmp/zentrel-bench-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("ZENTREL_HOME", home, 1);
    w32_init();
    app_res_open();
    prefs_init(nullptr);
    batch_init();
    win_mdi_init(w32_get_module_handle());
    win_layer_init();
    if (win_mdi_create_frame() != 0)
        return 1;
    w32_show_window(app_frame_window(), SW_SHOWNORMAL);
    ditem_table_init();
    win_events_install();

    const std::string doc = event_document();
    bool left_out = false;
    if (!eventstream_parse(doc.c_str(), doc.size(), &g_event_stream, &left_out) || g_event_stream.count_rows() != 10000) {
        std::fprintf(stderr, "the event stream holds %d rows, not 10000\n", int(g_event_stream.count_rows()));
        return 1;
    }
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
                std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM") ? "on the display" : "offscreen", runs);
    std::printf("%-26s %10s %10s %8s\n", "step", "pane ms", "QLineEdit", "ratio");
    report("typed character", typed, plain_typed);
    report("kind change", kind, plain_typed);
    std::printf("typed label applied: %s (\"%s\"); rows %d = list rows %d\n", applied ? "yes" : "no", label_now.c_str(),
                int(g_event_stream.count_rows()), int(s.list.rows));
    win_events_close();
    delete plain;
    return 0;
}
