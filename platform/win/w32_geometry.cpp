// Window placement by frame and by client size.
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>

namespace {

// Measures and sets the place of a window by its frame. For an MDI child the frame is the
// sub-window around it, for other windows the view itself; frame_of makes that choice for
// w32_set_window_pos. The frame's extra size comes from the sub-window's margins or from the main
// window's size less its client area.
QWidget* frame_of(w32_hwnd hwnd)
{
    if (!w32_valid(hwnd))
        return nullptr;
    if (hwnd->sub)
        return hwnd->sub;
    return hwnd->widget;
}

}  // namespace

bool w32_window_frame_extra(w32_hwnd hwnd, int32_t* width, int32_t* height)
{
    if (!width || !height || !w32_valid(hwnd))
        return false;
    *width = *height = 0;
    if (hwnd->sub) {
        // The sub-window keeps its caption and borders as its contents margins.
        hwnd->sub->ensurePolished();
        // Read after polishing, because the style may not have set the margins of a sub-window
        // that was never shown.
        const QMargins m = hwnd->sub->contentsMargins();
        *width = m.left() + m.right();
        *height = m.top() + m.bottom();
        return true;
    }
    // A main window of 800 by 600 around a client area of 800 by 550 gives 0 and 50. Other kinds
    // keep the zeros and still succeed.
    if (hwnd->kind == w32_kind::top_level && hwnd->widget && hwnd->client) {
        *width = hwnd->widget->width() - hwnd->client->width();
        *height = hwnd->widget->height() - hwnd->client->height();
    }
    return true;
}

int32_t w32_caption_height()
{
    w32_init();
    return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

bool w32_set_window_pos(w32_hwnd hwnd, w32_hwnd insert_after, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t flags)
{
    QWidget* w = frame_of(hwnd);
    if (!w)
        return false;
    QRect g = w->geometry();
    if (!(flags & SWP_NOMOVE))
        g.moveTo(x, y);
    if (!(flags & SWP_NOSIZE))
        g.setSize(QSize(std::max(0, width), std::max(0, height)));
    if (!(flags & SWP_NOREDRAW))
        w->setGeometry(g);
    else {
        // The earlier setting is put back, so a window whose updates were already off stays that
        // way.
        const bool updates = w->updatesEnabled();
        w->setUpdatesEnabled(false);
        w->setGeometry(g);
        w->setUpdatesEnabled(updates);
    }
    if (!(flags & SWP_NOZORDER)) {
        QWidget* behind = frame_of(insert_after);
        // Qt can stack a widget under a sibling only; without one the window goes to the top.
        if (behind && behind->parentWidget() == w->parentWidget())
            w->stackUnder(behind);
        else
            w->raise();
    }
    if (!(flags & SWP_NOACTIVATE) && hwnd->sub)
        hwnd->sub->setFocus();
    return true;
}
