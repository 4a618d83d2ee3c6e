// The hotspot marquee's drag step with the event-stream window open on 10,000 display rows: a
// move of the marquee over a 1280 x 720 picture, each step taking the outline away, moving it,
// putting its corners on the status line, giving the hotspot the new rectangle through the
// window's apply step (the list invalidated) and drawing the outline again. Printed beside the
// same drag doing only the erase and the draw, with the budget of one frame at 60 Hz.
// Run it on a display (Xvfb) or offscreen (QT_QPA_PLATFORM=offscreen).
#include "events_bench_stream.h"

#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_rect.h"
#include "annotations/maml.h"
#include "app/commands/win_process.h"
#include "app/shell/app_frame.h"
#include "app/windows/events/events_list.h"
#include "app/windows/events/win_events.h"
#include "app/windows/events/win_events_detail.h"
#include "app/windows/events/win_events_view.h"
#include "app/windows/input/media_events_marquee.h"
#include "base/text_res.h"
#include "events/eventstream.h"
#include "platform/quicktime/qt_gworld.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using events_bench::median;
using events_bench::now_ms;

constexpr int moves = 400;

// One drag of `moves` steps, 1 pixel right and down each; the time between the mouse's
// readings is one step.
std::vector<double> hmb_drag(media_events_env env, hotspot_marquee_rec& m, const media_events_frame& f)
{
    std::vector<double> steps;
    int step = 0;
    double last = now_ms();
    env.mouse = [&] {
        const double t = now_ms();
        if (step > 0)
            steps.push_back(t - last);
        ++step;
        last = now_ms();
        return win_in_mouse_sample{int16_t(400 + step), int16_t(200 + step / 2), step <= moves};
    };
    env.ticks = [] { return uint32_t(0); };
    m.next_tick = 1000;
    media_events_marqmove(env, m, f, win_in_mouse_sample{400, 200, true});
    return steps;
}

}  // namespace

int main()
{
    // 1,000 rectangle hotspots and 7,000 markers and texts: 10,000 rows.
    if (!events_bench::start_with_stream(events_bench::event_document("", "rectangle=\"100, 200, 300, 500\"", 7000), 10000))
        return 1;
    if (win_events_open() != 0)
        return 1;
    win_events_state& s = win_events_now();
    // A hotspot in the middle of the list.
    int16_t row = 4500;
    while (row < 10000 && g_event_stream.get_row(row)->get_kind() != 2)
        ++row;
    win_events_select_row(s.window, &s.list, row);
    QApplication::processEvents();
    if (win_events_detail().value[detail_shape_menu] != 1) {
        std::fprintf(stderr, "the hotspot's shape menu shows entry %d, not the rectangle\n",
                     int(win_events_detail().value[detail_shape_menu]));
        return 1;
    }

    qt_gworld port = nullptr;
    const qt_rect bounds{0, 0, 736, 1296};
    if (qt_new_gworld(&port, 32, &bounds, nullptr, 0) != 0)
        return 1;
    media_events_frame f;
    f.display = kx_rect{8, 8, 728, 1288};
    f.source_width = 1280;
    f.source_height = 720;

    media_events_env drawing;
    drawing.outline = [port](const kx_rect& r, int16_t phase) {
        gdi_xor_frame_shape(port, shape_rect, {{r.top, r.left}, {r.bottom, r.right}}, phase);
    };
    media_events_env whole = drawing;
    const std::string pattern = text_res_get(23153);
    whole.show_status = [&pattern](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        std::string text = pattern;
        for (int32_t value : {left, top, right, bottom}) {
            const size_t at = text.find("%d");
            if (at != std::string::npos)
                text.replace(at, 2, std::to_string(value));
        }
        win_process_set_status(text.c_str());
    };
    whole.apply = [&s](const kx_rect& r) {
        win_events_marquee().rect = gdi_rect{r.top, r.left, r.bottom, r.right};
        events_list_changed(s.window, &s.list);
    };

    hotspot_marquee_rec m;
    m.rect = kx_rect{100, 200, 300, 500};
    const std::vector<double> full = hmb_drag(whole, m, f);
    const kx_rect moved = m.rect;
    // The hotspot took the last step's rectangle.
    const auto* h = dynamic_cast<const hotspot_ano*>(g_event_stream.get_row(row));
    const auto* shape = h && h->get_shape() && h->get_shape()->get_kind() == 0
                            ? static_cast<const hotspot_ano::hotspot_rect*>(h->get_shape())
                            : nullptr;
    const bool applied = shape && shape->top == moved.top && shape->left == moved.left && shape->bottom == moved.bottom &&
                         shape->right == moved.right;
    hotspot_marquee_rec plain_m;
    plain_m.rect = kx_rect{100, 200, 300, 500};
    const std::vector<double> plain = hmb_drag(drawing, plain_m, f);
    qt_dispose_gworld(port);

    const double a = median(full), b = median(plain);
    const double worst = *std::max_element(full.begin(), full.end());
    std::printf("hotspot marquee drag on a 1280x720 picture, event list of %d display rows (%s), %zu steps\n",
                int(g_event_stream.count_rows()),
                bench::where_drawn(), full.size());
    std::printf("drag step (erase, move, status, apply, draw): median %.3f ms, worst %.3f ms; one frame at 60 Hz 16.7 ms: %s\n",
                a, worst, worst < 16.7 ? "within" : "OVER");
    std::printf("erase and draw alone:                         median %.3f ms; ratio %.2f\n", b, a / b);
    std::printf("marquee after the drag {%d, %d, %d, %d}; the hotspot holds it: %s\n", moved.top, moved.left,
                moved.bottom, moved.right, applied ? "yes" : "no");
    win_events_close();
    return 0;
}
