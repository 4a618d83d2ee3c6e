/*
 * Tests the SCROLLBAR control, which is a QScrollBar behind a window handle, in both directions.
 * The fixture makes an owner window with one bar; tests set and read the bar by messages, or act
 * on the Qt widget as a user would. Such an action comes back as WM_VSCROLL to owner_proc, which
 * notes it in g_notes and, when g_answer is not negative, moves the bar there. All this happens
 * before the triggering call returns, so the results can be checked at once.
 */
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// The two halves of a WM_VSCROLL wparam: the code from the low word, the position from the high
// word.
struct scroll_note {
    uint16_t code;
    int32_t position;
};
std::vector<scroll_note> g_notes;
// What the owner answers to a line or page action: -1 leaves the bar where it is.
int32_t g_answer = -1;

w32_lresult owner_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message == WM_VSCROLL) {
        const auto code = static_cast<uint16_t>(wparam & 0xFFFF);
        g_notes.push_back({code, static_cast<int32_t>((wparam >> 16) & 0xFFFF)});
        // The end of scroll gets no answer, so the owner places the bar in response to the action
        // itself.
        if (g_answer >= 0 && code != SB_ENDSCROLL) {
            w32_scrollinfo info;
            // With only the position in the mask, range and page stay as they were.
            info.mask = SIF_POS;
            info.pos = g_answer;
            // The lparam of the notification is the bar's handle. This set runs inside the
            // notification, so it must not notify in turn, or the two would call each other
            // without end.
            w32_send_message(reinterpret_cast<w32_hwnd>(lparam), SBM_SETSCROLLINFO, 1,
                             reinterpret_cast<w32_lparam>(&info));
        }
        return 0;
    }
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

class scroll_bar : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_notes.clear();
        g_answer = -1;
        ASSERT_TRUE(w32_controls_init());
        // The static initialiser runs once per process; registering the name again for the next
        // test would return 0 and fail the check.
        static const bool registered = [] {
            w32_wndclass wc{};
            wc.proc = owner_proc;
            wc.class_name = "ScrollOwner";
            return w32_register_class(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        owner_ = w32_create_window(0, "ScrollOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, 0, nullptr,
                                   nullptr);
        bar_ = w32_create_window(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE, 280, 0, 16, 280, owner_, 1, nullptr,
                                 nullptr);
        ASSERT_NE(bar_, nullptr);
        set(0, 22, 1, 0);
        // Drops whatever creation and the first set may have noted.
        g_notes.clear();
    }
    void TearDown() override
    {
        // Destroying the owner takes the child bar with it, so bar_ needs no call of its own.
        w32_destroy_window(owner_);
        g_notes.clear();
    }
    void set(int32_t min, int32_t max, uint32_t page, int32_t pos)
    {
        w32_scrollinfo info;
        info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.min = min;
        info.max = max;
        info.page = page;
        info.pos = pos;
        w32_send_message(bar_, SBM_SETSCROLLINFO, 1, reinterpret_cast<w32_lparam>(&info));
    }
    w32_scrollinfo get()
    {
        w32_scrollinfo info;
        info.mask = SIF_ALL;
        w32_send_message(bar_, SBM_GETSCROLLINFO, 0, reinterpret_cast<w32_lparam>(&info));
        return info;
    }
    // Reaches the Qt widget behind the handle; the cast gives null if it is not a QScrollBar.
    QScrollBar* view() { return qobject_cast<QScrollBar*>(bar_->widget.data()); }

    w32_hwnd owner_ = nullptr;
    w32_hwnd bar_ = nullptr;
};

}  // namespace

// Range, page and position read back as set (the highest position is max - page + 1), and
// setting them tells the owner nothing.
TEST_F(scroll_bar, range_page_and_position_read_back_without_a_notification)
{
    struct row {
        int32_t min, max;
        uint32_t page;
        int32_t pos, kept;
    };
    // For 0 to 99 with page 10 the limit is 99 - 10 + 1 = 90, so 95 is kept as 90. With page 1 the
    // limit is max itself: 40 becomes 22, and in the empty range 3 becomes 0.
    for (const row& r : {row{0, 22, 1, 5, 5}, row{0, 22, 1, 40, 22}, row{0, 99, 10, 95, 90}, row{0, 0, 1, 3, 0}}) {
        set(r.min, r.max, r.page, r.pos);
        const w32_scrollinfo info = get();
        EXPECT_EQ(info.min, r.min);
        EXPECT_EQ(info.max, r.max);
        EXPECT_EQ(info.page, r.page);
        EXPECT_EQ(info.pos, r.kept) << r.pos;
    }
    EXPECT_TRUE(g_notes.empty());
}

// The user's actions reach the owner as scroll codes followed by an end of scroll; the bar
// goes where the owner puts it, and stays when the owner does not move it.
TEST_F(scroll_bar, actions_reach_the_owner_and_the_bar_keeps_the_owners_position)
{
    struct row {
        QAbstractSlider::SliderAction action;
        uint16_t code;
        int32_t answer;
        int32_t after;
    };
    // The rows build on each other, so their order matters: the bar goes from 0 to 8, then to 7,
    // and the last two rows, left unanswered, must find it still at 7.
    for (const row& r : {row{QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN, 8, 8},
                         row{QAbstractSlider::SliderSingleStepSub, SB_LINEUP, 7, 7},
                         row{QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN, -1, 7},
                         row{QAbstractSlider::SliderToMaximum, SB_BOTTOM, -1, 7}}) {
        g_notes.clear();
        g_answer = r.answer;
        view()->triggerAction(r.action);
        ASSERT_EQ(g_notes.size(), 2u) << r.code;
        EXPECT_EQ(g_notes[0].code, r.code);
        EXPECT_EQ(g_notes[1].code, SB_ENDSCROLL);
        EXPECT_EQ(get().pos, r.after) << r.code;
    }
    // A wheel turn over the bar is a line.
    g_notes.clear();
    g_answer = 8;
    // An angle of -120 is one wheel notch towards the user, which scrolls down.
    QWheelEvent wheel(QPointF(8, 100), QPointF(8, 100), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view(), &wheel);
    ASSERT_FALSE(g_notes.empty());
    EXPECT_EQ(g_notes[0].code, SB_LINEDOWN);
    EXPECT_EQ(get().pos, 8);
}

}  // namespace TEST_FILE_NAMESPACE
