#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"
#include "platform/win/w32_windows.h"
#include "platform/win/win.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace TEST_FILE_NAMESPACE {

// Counts the paint events one widget gets.
class paint_count : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The window under the labels hands over one image, a dark blue, at every WM_PAINT.
w32_lresult blue_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message != WM_PAINT)
        return w32_def_window_proc(hwnd, message, wparam, lparam);
    w32_rect r{};
    w32_get_client_rect(hwnd, &r);
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i + 3] = 0x80;
    w32_set_window_image(hwnd, pixels.data(), width * 4, width, height);
    return 0;
}

void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        for (w32_msg msg{}; w32_peek_message(&msg, nullptr, true);)
            w32_dispatch_message(&msg);
    }
}

struct paints_of_a_change {
    int label = 0;
    int view_under = 0;
};

// A new text, painted at once (as the batch window's status box is) and then the events.
paints_of_a_change change_text(w32_hwnd label, w32_hwnd window, const char* text)
{
    paint_count label_paints;
    paint_count view_paints;
    label->widget->installEventFilter(&label_paints);
    window->widget->installEventFilter(&view_paints);
    w32_set_window_text(label, text);
    w32_update_window(label);
    settle();
    label->widget->removeEventFilter(&label_paints);
    window->widget->removeEventFilter(&view_paints);
    return {label_paints.paints, view_paints.paints};
}

uint32_t shown_pixel(w32_hwnd hwnd, int x, int y)
{
    return hwnd->widget->grab().toImage().pixel(x, y) & 0xFFFFFFu;
}

// A plain label shows the window under it, so each new text repaints that window's view too;
// a status label fills its own rectangle in its colour and is painted alone, once a change.
TEST(w32_status_label, a_new_status_repaints_the_label_once_and_not_the_view_under_it)
{
    ASSERT_TRUE(w32_controls_init());
    w32_wndclass owner_class{};
    owner_class.proc = w32_def_window_proc;
    owner_class.class_name = "StatusLabelTestOwner";
    w32_register_class(&owner_class);
    w32_wndclass drawn{};
    drawn.proc = blue_proc;
    drawn.class_name = "StatusLabelTestDrawn";
    w32_register_class(&drawn);
    w32_hwnd owner = w32_create_window(0, "StatusLabelTestOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 320, 260,
                                       nullptr, 0, nullptr, nullptr);
    w32_hwnd window = w32_create_window(0, "StatusLabelTestDrawn", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, owner,
                                        1, nullptr, nullptr);
    w32_hwnd plain = w32_create_window(0, "STATIC", "Plain", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, window, 2,
                                       nullptr, nullptr);
    w32_hwnd status = w32_create_window(0, "STATIC", "Ready.", WS_CHILD | WS_VISIBLE, 10, 60, 200, 32, window, 3,
                                        nullptr, nullptr);
    ASSERT_TRUE(owner && window && plain && status);
    constexpr uint32_t fill = 0xD8E4F0;
    EXPECT_TRUE(w32_make_status_label(status, fill));
    w32_show_window(owner, SW_SHOWNORMAL);
    settle();

    const paints_of_a_change plain_change = change_text(plain, window, "Plain, a longer text");
    EXPECT_GE(plain_change.view_under, 1) << "a see-through label repaints the view under it";
    for (const char* text : {"Encoding frame 1 of clip_1.mov", "Encoding frame 2 of clip_2.mov", "Done.", "A\nB"}) {
        const paints_of_a_change change = change_text(status, window, text);
        EXPECT_EQ(change.label, 1) << text;
        EXPECT_EQ(change.view_under, 0) << text;
    }
    EXPECT_EQ(shown_pixel(window, 205, 88), fill) << "the status label's own fill, where it has no text";
    EXPECT_EQ(shown_pixel(window, 205, 40), 0x000080u) << "the window's image beside the labels";
    EXPECT_EQ(shown_pixel(window, 205, 25), 0x000080u) << "a plain label shows the image under it";

    // A new colour takes effect; only labels become status labels; the plain one keeps taking
    // the focus as every control does.
    EXPECT_TRUE(w32_make_status_label(status, 0x102030));
    settle();
    EXPECT_EQ(shown_pixel(window, 205, 88), 0x102030u);
    EXPECT_EQ(status->widget->focusPolicy(), Qt::NoFocus);
    EXPECT_NE(plain->widget->focusPolicy(), Qt::NoFocus);
    w32_hwnd button = w32_create_window(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 10, 120, 80, 24, window, 4,
                                        nullptr, nullptr);
    EXPECT_FALSE(w32_make_status_label(button, fill));
    EXPECT_FALSE(w32_make_status_label(window, fill));
    EXPECT_FALSE(w32_make_status_label(nullptr, fill));
    w32_destroy_window(owner);
    settle();
}

}  // namespace TEST_FILE_NAMESPACE
