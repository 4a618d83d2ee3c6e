// Parking a child window: it looks hidden (out of its parent's sight, passed over by the
// keyboard, not visible to w32_is_window_visible) while the toolkit keeps it shown, so that
// unparking shows nothing again; a window with the keyboard, or one never shown, is hidden and
// shown the ordinary way.
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// Counts the toolkit's show events of one widget: each is a show that asks the display where
// the pointer is while the pointer is over the window.
class show_counter : public QObject {
public:
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        shows += e->type() == QEvent::Show;
        return false;
    }
};

class park_window : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(w32_controls_init());
        static const bool registered = [] {
            w32_wndclass wc{};
            wc.proc = w32_def_window_proc;
            wc.class_name = "ParkOwner";
            return w32_register_class(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        owner_ = w32_create_window(0, "ParkOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr,
                                   nullptr);
        ASSERT_NE(owner_, nullptr);
        w32_show_window(owner_, SW_SHOWNORMAL);
    }
    void TearDown() override
    {
        if (owner_)
            w32_destroy_window(owner_);
    }
    w32_hwnd child(const char* cls, uint32_t style)
    {
        return w32_create_window(0, cls, "Child", WS_CHILD | style, 40, 30, 90, 20, owner_, 7, nullptr, nullptr);
    }
    static QWidget* widget(w32_hwnd hwnd) { return hwnd->widget.data(); }
    bool inside_owner(w32_hwnd hwnd) const
    {
        return widget(hwnd)->geometry().intersects(QRect(QPoint(0, 0), widget(hwnd)->parentWidget()->size()));
    }

    w32_hwnd owner_ = nullptr;
};

}  // namespace

// Each kind of control parked and unparked: out of sight and off the keyboard's way while
// parked, back at its place with its own keyboard policy after, and never shown again by the
// toolkit in between.
TEST_F(park_window, a_parked_control_looks_hidden_and_comes_back_at_its_place_without_being_shown_again)
{
    const struct {
        const char* cls;
        uint32_t style;
    } cases[] = {{"BUTTON", 0}, {"EDIT", 0}, {"STATIC", 0}, {"QVRPopupMenu", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        w32_hwnd h = child(c.cls, WS_VISIBLE | c.style);
        ASSERT_NE(h, nullptr);
        QWidget* w = widget(h);
        const QRect place = w->geometry();
        const Qt::FocusPolicy policy = w->focusPolicy();
        show_counter counter;
        w->installEventFilter(&counter);

        w32_park_window(h, true);
        EXPECT_FALSE(w32_is_window_visible(h));
        EXPECT_FALSE(inside_owner(h)) << "parked at " << w->x() << "," << w->y();
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(w->isVisible()) << "shown for the toolkit";
        w32_park_window(h, true);  // parking twice keeps the place it came from
        w32_park_window(h, false);
        EXPECT_TRUE(w32_is_window_visible(h));
        EXPECT_EQ(w->geometry(), place);
        EXPECT_EQ(w->focusPolicy(), policy);
        EXPECT_EQ(counter.shows, 0);
        w->removeEventFilter(&counter);
        w32_destroy_window(h);
    }
}

// A move while parked (a window laid out again while some of its controls are out of sight)
// takes effect when the control comes back; before, it stays out of sight.
TEST_F(park_window, a_move_while_parked_lands_when_unparked)
{
    w32_hwnd h = child("EDIT", WS_VISIBLE);
    ASSERT_NE(h, nullptr);
    w32_park_window(h, true);
    ASSERT_TRUE(w32_move_window(h, 100, 120, 60, 18, true));
    EXPECT_FALSE(inside_owner(h));
    EXPECT_FALSE(w32_is_window_visible(h));
    w32_park_window(h, false);
    EXPECT_EQ(widget(h)->geometry(), QRect(100, 120, 60, 18));
    EXPECT_TRUE(w32_is_window_visible(h));
}

// A control never shown, or one that holds the keyboard, is hidden for real: out of sight the
// keyboard would stay on an unseen field. Unparking shows it.
TEST_F(park_window, a_control_never_shown_or_holding_the_keyboard_is_hidden_for_real)
{
    w32_hwnd never = child("EDIT", 0);
    ASSERT_NE(never, nullptr);
    w32_park_window(never, true);
    EXPECT_FALSE(widget(never)->isVisible());
    w32_park_window(never, false);
    EXPECT_TRUE(w32_is_window_visible(never));
    EXPECT_TRUE(inside_owner(never));

    w32_hwnd typed_in = child("EDIT", WS_VISIBLE);
    ASSERT_NE(typed_in, nullptr);
    widget(owner_)->activateWindow();
    QApplication::processEvents();
    w32_set_focus(typed_in);
    if (QApplication::focusWidget() != widget(typed_in))
        GTEST_SKIP() << "this display gives no window the keyboard";
    w32_park_window(typed_in, true);
    EXPECT_FALSE(widget(typed_in)->isVisible());
    EXPECT_NE(QApplication::focusWidget(), widget(typed_in));
    w32_park_window(typed_in, false);
    EXPECT_TRUE(w32_is_window_visible(typed_in));
    EXPECT_TRUE(inside_owner(typed_in));

}

// Another application has the keyboard and the window would give it back to the field when it
// comes to the front: parked, the field is forgotten as the window's last, so the keyboard can
// never come back to it out of sight.
TEST_F(park_window, a_parked_control_is_not_where_the_keyboard_comes_back_to)
{
    w32_hwnd field = child("EDIT", WS_VISIBLE);
    ASSERT_NE(field, nullptr);
    widget(owner_)->activateWindow();
    QApplication::processEvents();
    w32_set_focus(field);
    if (QApplication::focusWidget() != widget(field))
        GTEST_SKIP() << "this display gives no window the keyboard";
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    ASSERT_EQ(widget(owner_)->focusWidget(), widget(field));
    w32_park_window(field, true);
    EXPECT_FALSE(w32_is_window_visible(field));
    EXPECT_NE(widget(owner_)->focusWidget(), widget(field));
    w32_park_window(field, false);
    EXPECT_TRUE(w32_is_window_visible(field));
}

}  // namespace TEST_FILE_NAMESPACE
