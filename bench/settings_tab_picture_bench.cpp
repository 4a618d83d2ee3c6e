// Typing a width into the Image tab's size group with the 4:3 constraint, one keystroke at a
// time: the field's new text, the tab's change handler through the settings window's control
// dispatcher (derive the height, store both, show the height), the redraw of what changed and
// the painted window. Beside it a plain QWidget window with the same widgets at the same places
// whose width QLineEdit runs the same derivation. Prints the median time a keystroke takes on
// each side and their ratio, and the pane area a keystroke invalidates.
// Run it on a display (xvfb-run -a build/bin/bench_settings_tab_picture), or offscreen.
#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_pane_scroll.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_image.h"
#include "controls/ditem.h"
#include "engine/process_state.h"
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"
#include "settings/settings_defaults.h"
#include "settings/settings_formats.h"
#include "settings/settings_record.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/settings_tab_bench.h"

namespace {

constexpr int keystrokes = 200;
constexpr int16_t image_tab = 3;
constexpr int16_t size_group = 3;
const gdi_rect pane{8, 292, 440, 628};
// What typing "640", deleting it and typing it again leaves in the field, keystroke by keystroke.
const char* const typed[] = {"6", "64", "640", "64", "6", "3", "32", "320", "32", "3"};

using tab_bench::median;
using tab_bench::now_ms;
using tab_bench::pump;
using tab_bench::window_proc;

w32_hwnd g_window = nullptr;
double g_invalid_area = 0;

void invalidate(const gdi_rect& r)
{
    g_invalid_area += double(std::max(0, r.right - r.left)) * double(std::max(0, r.bottom - r.top));
    w32_invalidate(g_window);
}

// The plain side's copy of a dialog item.
QWidget* plain_widget(const ditem_rec& r, QWidget* parent)
{
    QWidget* w = nullptr;
    switch (r.kind) {
    case ditem_popup: w = new QComboBox(parent); break;
    case ditem_text_field: w = new QLineEdit(parent); break;
    case ditem_label: w = new QLabel(QString::fromStdString(r.title), parent); break;
    case ditem_push_button: w = new QPushButton(QString::fromStdString(r.title), parent); break;
    case ditem_check_box:
    case ditem_radio: w = new QCheckBox(QString::fromStdString(r.title), parent); break;
    default: w = new QScrollBar(Qt::Horizontal, parent); break;
    }
    w->setFocusPolicy(Qt::StrongFocus);
    w->setGeometry(r.rect.left, r.rect.top, r.rect.right - r.rect.left, r.rect.bottom - r.rect.top);
    w->show();
    return w;
}

// The plain side's handler: the same derivation of the height from a typed width.
struct plain_record {
    int16_t width = 320;
    int16_t height = 240;
};

void plain_width_typed(QLineEdit* width, QLineEdit* height, plain_record* record)
{
    bool ok = false;
    const int w = width->text().toInt(&ok);
    if (!ok)
        return;
    if (w < 0 || w > 9999) {
        width->setText(QString::number(record->width));
        return;
    }
    const int h = int(std::floor(w * 0.75 + 0.5));
    if (h >= 0 && h <= 9999) {
        record->height = int16_t(h);
        if (height->text().toInt() != h)
            height->setText(QString::number(h));
    }
    record->width = int16_t(w);
}

}  // namespace

int main()
{
    w32_init();
    if (ditem_table_init() != 0)
        return 1;
    settings_record& current = settings_copy_by_selector(settings_sel_current);
    set_curr_deflt(current);
    current.output_format = settings_fmt::quicktime;
    current.option_set(image_tab, size_group, 1);
    current.video_encode_image_size_ratio_code = 4;  // 4:3
    g_process.state = process_idle_state;

    w32_wndclass wc{};
    wc.proc = window_proc;
    wc.class_name = "PictureTabBenchWindow";
    w32_register_class(&wc);
    g_window = w32_create_window(0, "PictureTabBenchWindow", "Image", WS_OVERLAPPEDWINDOW, 0, 0, 636, 480, nullptr,
                                 0, nullptr, nullptr);
    w32_show_window(g_window, SW_SHOWNORMAL);
    const ditem_rect bar_rect{int16_t(pane.top), int16_t(pane.right - 16), int16_t(pane.bottom), int16_t(pane.right)};
    int32_t bar = 0;
    ditem_create(&bar, g_window, ditem_scroll_bar, &bar_rect, "", 0, 0, 0, nullptr, 0, 1, true);
    win_set_panes_init();
    win_set_picture_tabs_install();
    win_set_pane_host host;
    host.window = g_window;
    host.pane = pane;
    host.scroll_bar = bar;
    host.invalidate = invalidate;
    win_set_panes_attach(&host);
    win_set_panes_use_layouts(0);
    win_set_build_tab_panes(image_tab);
    pump();
    const int32_t width_field = win_set_find_control(size_group, 1);
    if (!width_field || !ditem_get(width_field)->visible) {
        std::fprintf(stderr, "bench_settings_tab_picture: the Image tab has no width field\n");
        return 1;
    }
    const int32_t id = ditem_get(width_field)->id;

    // The plain window: every shown control of the tab as a plain widget at its place.
    auto* plain = new QWidget();
    plain->resize(636, 480);
    QLineEdit* plain_width = nullptr;
    QLineEdit* plain_height = nullptr;
    int shown = 0;
    for (int32_t i = 1; i <= ditem_table_size; ++i) {
        const ditem_rec* r = ditem_get(i);
        if (!r || !r->visible || r->window != g_window)
            continue;
        QWidget* w = plain_widget(*r, plain);
        ++shown;
        if (i == width_field)
            plain_width = qobject_cast<QLineEdit*>(w);
        if (i == win_set_find_control(size_group, 2))
            plain_height = qobject_cast<QLineEdit*>(w);
    }
    plain_record record;
    QObject::connect(plain_width, &QLineEdit::textEdited,
                     [&] { plain_width_typed(plain_width, plain_height, &record); });
    plain->show();
    QApplication::processEvents();

    std::vector<double> ours, theirs;
    for (int k = -10; k < keystrokes; ++k) {  // the first ten warm up
        const char* text = typed[(k + 10) % 10];
        g_invalid_area = 0;
        double t0 = now_ms();
        ditem_edit_set_text(width_field, text);
        win_set_control_changed(g_window, id, 0);
        pump();
        g_window->widget->grab();
        const double a = now_ms() - t0;
        t0 = now_ms();
        plain_width->setText(QString::fromLatin1(text));
        emit plain_width->textEdited(plain_width->text());
        QApplication::processEvents();
        plain->grab();
        const double b = now_ms() - t0;
        if (k >= 0) {
            ours.push_back(a);
            theirs.push_back(b);
        }
    }
    const double a = median(ours), b = median(theirs);
    const double pane_area = double(pane.right - pane.left) * double(pane.bottom - pane.top);
    std::printf("Image tab, size group, 4:3, %d keystrokes, %d controls shown (stored %dx%d):\n", keystrokes, shown,
                current.video_encode_image_size_width, current.video_encode_image_size_height);
    std::printf("  panes, per keystroke     %8.3f ms (limit 8 ms)\n  plain QLineEdit          %8.3f ms\n"
                "  ratio                    %8.2f\n  last keystroke invalidated %.1f%% of the pane\n",
                a, b, a / b, 100.0 * g_invalid_area / pane_area);
    delete plain;
    win_set_dispose_tab_panes();
    win_set_panes_free();
    ditem_table_free();
    return 0;
}
