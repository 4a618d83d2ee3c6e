// Next from page 2 to page 4 of the settings wizard in its window (the list of page 2
// unloaded, page 4's loaded from its resource, laid out, its controls made, the window drawn
// and shown) beside a plain QWidget showing the same widgets at the same places (the three
// buttons and the three check boxes with their description labels), each the median of
// several runs, and their ratio. Run it on a display: xvfb-run -a build/bin/bench_wizard.
#include "app/services/app_texts.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/windows/wizard/winwiz.h"
#include "app/windows/wizard/winwiz_env.h"
#include "app/windows/wizard/winwiz_view.h"
#include "base/text_res.h"
#include "controls/ditem.h"
#include "platform/win/w32_internal.h"
#include "platform/win/win.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 25;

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

void pump()
{
    w32_msg msg{};
    while (w32_peek_message(&msg, nullptr, true))
        w32_dispatch_message(&msg);
    QApplication::processEvents();
}

// A batch of one movie with video and sound, open.
void install_program()
{
    wizard_env& e = wizard_environment();
    e.idle = [] { return true; };
    e.batch_count = [] { return int16_t(1); };
    e.selected_row = [] { return int16_t(0); };
    e.source_open = [] { return true; };
    e.source_is_row = [](int16_t) { return true; };
    e.source = [] { return wizard_source{true, true, true, true, false}; };
    e.resource = app_resource_bytes;
    e.text = winwiz_app_text;
    winwiz_view_install();
    win_wizard_init();
}

QWidget* g_plain = nullptr;

// The same widgets in a plain window: Quit, Back and Next, and per choice a check box and its
// description, made, shown and painted.
double time_plain()
{
    const double t0 = now_ms();
    std::vector<QWidget*> made;
    const char* titles[] = {"QuickTime", "RealMedia", "Windows Media"};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(titles[i]), g_plain);
        box->setGeometry(189, 15 + 86 * i, 402, 15);
        auto* text = new QLabel(QStringLiteral("Plays in the player of that name, in web browsers with its plug-in."),
                                g_plain);
        text->setWordWrap(true);
        text->setGeometry(208, 31 + 86 * i, 364, 60);
        made.push_back(box);
        made.push_back(text);
    }
    const char* buttons[] = {"Quit", "Back", "Next"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(buttons[i]), g_plain);
        b->setGeometry(342 + 85 * i, 395, 80, 20);
        made.push_back(b);
    }
    for (QWidget* w : made)
        w->show();
    QApplication::processEvents();
    g_plain->grab();
    const double ms = now_ms() - t0;
    for (QWidget* w : made)
        delete w;
    return ms;
}

double time_next(window_record* window)
{
    const double t0 = now_ms();
    winwiz_next();
    pump();
    win_native_of(window)->widget->grab();
    const double ms = now_ms() - t0;
    if (winwiz_now().page != 4)
        std::fprintf(stderr, "Next led to page %d, not 4\n", winwiz_now().page);
    winwiz_back();
    pump();
    return ms;
}

}  // namespace

int main()
{
    if (app_res_open() != 0) {
        std::fprintf(stderr, "the program's resource file is missing beside the bench\n");
        return 1;
    }
    if (win_mdi_init(w32_get_module_handle()) != 0 || (win_layer_init(), win_mdi_create_frame()) != 0) {
        std::fprintf(stderr, "no frame window (is there a display?)\n");
        return 1;
    }
    w32_show_window(app_frame_window(), SW_SHOWNORMAL);
    ditem_table_init();
    install_program();
    if (winwiz_show() != 0 || winwiz_now().page != 2) {
        std::fprintf(stderr, "the wizard did not open on page 2\n");
        return 1;
    }
    winwiz_choice_hit(0, 1);  // the web: Next leads to page 4
    pump();
    window_record* window = app_window_of_kind(6);
    QWidget plain;
    plain.resize(wizard_window_width, wizard_window_height);
    plain.show();
    g_plain = &plain;
    std::vector<double> wizard_ms, plain_ms;
    for (int i = 0; i < runs + 3; ++i) {
        const double w = time_next(window);
        const double p = time_plain();
        if (i >= 3) {  // the first runs warm the caches and the fonts
            wizard_ms.push_back(w);
            plain_ms.push_back(p);
        }
    }
    const double w = median(wizard_ms), p = median(plain_ms);
    std::printf("wizard Next, page 2 to page 4: %.2f ms (median of %d)\n", w, runs);
    std::printf("plain QWidget, the same widgets: %.2f ms\n", p);
    std::printf("ratio wizard / plain: %.2f\n", p > 0 ? w / p : 0.0);
    std::printf("limit 30 ms: %s\n", w <= 30 ? "met" : "missed");
    winwiz_dispose();
    return 0;
}
