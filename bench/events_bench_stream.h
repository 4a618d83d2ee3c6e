// What the event-stream window's benches share: the program's frame with the window installed,
// an event stream of about 10,000 display rows loaded as the program's own, and the clock.
#pragma once

#include "bench_app_frame.h"
#include "bench_timing.h"

#include "app/windows/events/win_events_view.h"
#include "events/eventstream.h"
#include "events/eventstream_file.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace events_bench {

using bench::median;
using bench::now_ms;

// The program's events handled (the paints done): Qt's, and the program's own messages as its
// main loop dispatches them (a window's own paint, WM_PAINT, and the controls' shows and hides,
// which wait for message 1412, are such). EVENTS_BENCH_QT_ONLY=1 handles Qt's alone, as these
// benches did before: the steps' figures then leave out that part of the program's work.
inline void settle()
{
    static const bool qt_only = std::getenv("EVENTS_BENCH_QT_ONLY") != nullptr;
    if (qt_only) {
        QApplication::processEvents();
        QApplication::processEvents();
        return;
    }
    for (int turn = 0; turn < 2; ++turn) {
        QApplication::processEvents();
        w32_msg msg{};
        while (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
    }
    QApplication::processEvents();
}

// 1,000 hotspots with two actions each (3,000 rows), then `texts` markers and texts in turn.
// `layer` (" layer=\"1\"" or nothing) and `shape` (its rectangle or polygon attribute) are the
// hotspots' own.
inline std::string event_document(const std::string& layer, const std::string& shape, int texts)
{
    std::string doc = "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n";
    auto at = [](int ms) {
        return std::to_string(ms / 3600000) + ":" + std::to_string(ms / 60000 % 60) + ":" +
               std::to_string(ms / 1000 % 60) + "." + std::to_string(1000 + ms % 1000).substr(1);
    };
    for (int i = 0; i < 1000; ++i) {
        const int t = i * 3000;
        doc += "\t<hotspot" + layer + " time=\"" + at(t) + "\" stop=\"" + at(t + 1000) + "\" " + shape + ">\r\n";
        doc += "\t\t<open_url href=\"http://example.com/" + std::to_string(i) + "\" target=\"_top\" time=\"" + at(t) + "\"/>\r\n";
        doc += "\t\t<open_url href=\"http://example.org/" + std::to_string(i) + "\" target=\"_top\" time=\"" + at(t + 500) + "\"/>\r\n";
        doc += "\t</hotspot>\r\n";
    }
    for (int i = 0; i < texts; ++i) {
        const int t = i * 431 + 7;
        if (i % 2)
            doc += "\t<marker time=\"" + at(t) + "\" label=\"Marker " + std::to_string(i) + "\"/>\r\n";
        else
            doc += "\t<display_text time=\"" + at(t) + "\" duration=\"0:0:1.000\">Text " + std::to_string(i) + "</display_text>\r\n";
    }
    return doc + "</EventStream>\r\n";
}

// The frame started (on the display where there is one) with the event-stream window installed,
// and the document read as the program's event stream, which must hold `rows` display rows.
// False, said on stderr, when either fails.
inline bool start_with_stream(const std::string& doc, int32_t rows)
{
    if (!bench::start_frame())
        return false;
    win_events_install();
    bool left_out = false;
    if (!eventstream_parse(doc.c_str(), doc.size(), &g_event_stream, &left_out) || g_event_stream.count_rows() != rows) {
        std::fprintf(stderr, "the event stream holds %d rows, not %d\n", int(g_event_stream.count_rows()), int(rows));
        return false;
    }
    return true;
}

}  // namespace events_bench
