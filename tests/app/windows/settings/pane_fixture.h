// A window with a pane area and its scroll bar, the dialog-item table, the group storage, and
// layouts compiled by the resource compiler from a test's source into a resource file of its
// own. The test tab (13, a tab without panes of its own) gets the test's refresh and change
// handlers; what a refresh shows is the test's table of wanted controls per group.
#pragma once

#include "app/windows/settings/win_set_pane_dispatch.h"
#include "app/windows/settings/win_set_pane_redraw.h"
#include "app/windows/settings/win_set_pane_scroll.h"
#include "app/windows/settings/win_set_panes.h"
#include "controls/ditem.h"
#include "engine/process_state.h"
#include "platform/toolbox/tb_resources.h"
#include "platform/win/controls.h"
#include "settings/settings_current.h"
#include "settings/settings_record.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace pane_test {

inline constexpr int16_t test_tab = 13;
inline const gdi_rect test_pane{8, 292, 440, 628};

struct change {
    w32_hwnd window;
    int32_t id;
    int32_t value;
};

struct pane_state {
    // Per item: the controls the refresh shows (from..to), or hidden when absent from `shown`.
    std::map<int16_t, std::pair<int16_t, int16_t>> shown;
    std::vector<int16_t> hidden_groups;
    std::vector<int16_t> refreshed;
    std::vector<change> changes;
    std::vector<gdi_rect> invalidated;
};

inline pane_state& state()
{
    static pane_state s;
    return s;
}

// The test tab's refresh: hides the groups the test hides, else shows the group and the
// controls the test wants (all of them when it names none).
inline void test_refresh(int16_t item)
{
    pane_state& s = state();
    s.refreshed.push_back(item);
    for (int16_t hidden : s.hidden_groups)
        if (hidden == item) {
            win_set_group_show(item, false);
            return;
        }
    win_set_group_show(item, true);
    win_set_controls_show(item, 1, 20, false);
    auto it = s.shown.find(item);
    const std::pair<int16_t, int16_t> range = it == s.shown.end() ? std::pair<int16_t, int16_t>{1, 20} : it->second;
    if (range.first <= range.second)
        win_set_controls_show(item, range.first, range.second, true);
}

inline void test_changed(w32_hwnd window, int32_t id, int32_t value)
{
    state().changes.push_back({window, id, value});
}

inline void record_invalidate(const gdi_rect& r)
{
    state().invalidated.push_back(r);
}

inline w32_lresult pane_window_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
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
}

class pane_window : public ::testing::Test {
protected:
    void SetUp() override
    {
        state() = pane_state{};
        saved_current_ = settings_copy_by_selector(settings_sel_current);
        saved_item_ = settings_copy_by_selector(settings_sel_item);
        saved_modified_ = settings_modified;
        saved_process_state_ = g_process.state;
        g_process.state = process_idle_state;  // changes are taken only while the engine is idle
        // The test tab's option groups start switched on (a test switches off what it needs).
        for (uint8_t selector : {uint8_t(0), uint8_t(2)})
            for (int16_t item = 1; item < win_set_group_capacity + 1; ++item)
                settings_copy_by_selector(selector).option_set(test_tab, uint8_t(item), 1);
        ASSERT_EQ(ditem_table_init(), 0);
        static const bool registered = [] {
            w32_wndclass wc{};
            wc.proc = pane_window_proc;
            wc.class_name = "PaneTestWindow";
            return w32_register_class(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        window_ = w32_create_window(0, "PaneTestWindow", "Panes", WS_OVERLAPPEDWINDOW, 0, 0, 636, 480, nullptr, 0,
                                    nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        const ditem_rect bar{int16_t(test_pane.top), int16_t(test_pane.right - 16), int16_t(test_pane.bottom),
                             int16_t(test_pane.right)};
        ASSERT_EQ(ditem_create(&bar_, window_, ditem_scroll_bar, &bar, "", 0, 0, 0, nullptr, 0, 1, true), 0);
        previous_ = win_set_tab_handlers_replace(test_tab, {test_refresh, test_changed});
        win_set_panes_init();
        attach(0);
    }
    void TearDown() override
    {
        win_set_panes_free();
        win_set_tab_handlers_replace(test_tab, previous_);
        if (layouts_ > 0)
            tb_res_close(layouts_);
        ditem_table_free();
        w32_destroy_window(window_);
        pump();
        settings_copy_by_selector(settings_sel_current) = saved_current_;
        settings_copy_by_selector(settings_sel_item) = saved_item_;
        settings_modified = saved_modified_;
        g_process.state = saved_process_state_;
        state() = pane_state{};
    }

    void attach(uint8_t target, int32_t pane_bottom = test_pane.bottom)
    {
        win_set_pane_host host;
        host.window = window_;
        host.pane = test_pane;
        host.pane.bottom = pane_bottom;
        host.target = target;
        host.scroll_bar = bar_;
        host.invalidate = record_invalidate;
        win_set_panes_attach(&host);
    }

    // Compiles `source` with the resource compiler and reads the layouts from it.
    void use_layouts(const std::string& source)
    {
        if (layouts_ > 0)
            tb_res_close(layouts_);
        zt::write_text(dir_ / "layouts.src", source);
        const zt::fs::path out = dir_ / "layouts.#res";
        zt::fs::remove(out);
        std::string log;
        ASSERT_EQ(zt::run("'" + (zt::bin_dir() / "rescomp").string() + "' -o '" + out.string() + "' '" +
                              (dir_ / "layouts.src").string() + "' 2>&1",
                          &log),
                  0)
            << log;
        const std::string file = (dir_ / "layouts").string();
        tb_fsspec spec{};
        spec.name[0] = static_cast<unsigned char>(file.size());
        std::memcpy(spec.name + 1, file.data(), file.size());
        const int16_t previous = tb_res_current();
        layouts_ = tb_res_open(&spec, tb_perm_read);
        tb_res_use(previous);
        ASSERT_GT(layouts_, 0);
        win_set_panes_use_layouts(layouts_);
    }

    int16_t build()
    {
        state().invalidated.clear();
        const int16_t r = win_set_build_tab_panes(test_tab);
        pump();
        return r;
    }

    const win_set_group& group(int16_t item) { return *win_set_group_at(item); }
    const ditem_rec* control(int16_t item, int16_t k) { return ditem_get(win_set_find_control(item, k)); }
    int32_t bar_position()
    {
        w32_scrollinfo info;
        info.mask = SIF_ALL;
        w32_send_message(ditem_get(bar_)->control, SBM_GETSCROLLINFO, 0, reinterpret_cast<w32_lparam>(&info));
        return info.pos;
    }
    int32_t bar_max()
    {
        w32_scrollinfo info;
        info.mask = SIF_ALL;
        w32_send_message(ditem_get(bar_)->control, SBM_GETSCROLLINFO, 0, reinterpret_cast<w32_lparam>(&info));
        return info.max;
    }

    zt::temp_dir dir_;
    w32_hwnd window_ = nullptr;
    int32_t bar_ = 0;
    int16_t layouts_ = 0;
    win_set_tab_handlers previous_;
    settings_record saved_current_;
    settings_record saved_item_;
    bool saved_modified_ = false;
    int16_t saved_process_state_ = 0;
};

// A group of `n` check boxes one under the other, each 16 high and 20 apart.
inline std::string group_source(int16_t item, int n, const char* title = "Group", bool fixed = false)
{
    std::string s = "PANl " + std::to_string(test_tab * 100 + item) + " \"" + title + " " + std::to_string(item) +
                    "\" fixed=" + (fixed ? "1" : "0") + "\n";
    for (int k = 0; k < n; ++k)
        s += "  check \"c" + std::to_string(k + 1) + "\" 0 " + std::to_string(20 * k) + " 120 " +
             std::to_string(20 * k + 16) + " 0 0\n";
    return s;
}

}  // namespace pane_test
