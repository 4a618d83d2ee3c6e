// What the settings tabs' benches share: a millisecond clock, the median of the runs, the test
// window's procedure (the pane's scroll messages and the dialog items) and a turn of the message
// queue and of Qt's own events.
#pragma once

#include "bench_timing.h"

#include "app/windows/settings/win_set_pane_scroll.h"
#include "controls/ditem.h"
#include "platform/win/win.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tab_bench {

using bench::median;
using bench::now_ms;

inline w32_lresult window_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    w32_lresult result = 0;
    if (win_set_panes_scroll_message(message, wparam, lparam))
        return 0;
    if (ditem_window_message(hwnd, message, wparam, lparam, &result))
        return result;
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

inline void pump()
{
    w32_msg msg{};
    while (w32_peek_message(&msg, nullptr, true))
        w32_dispatch_message(&msg);
    QApplication::processEvents();
}

}  // namespace tab_bench
