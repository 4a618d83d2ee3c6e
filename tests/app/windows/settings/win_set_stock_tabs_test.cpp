#include "pane_fixture.h"

#include "settings/settings_stock.h"

namespace TEST_FILE_NAMESPACE {

using namespace pane_test;

// Every tab of every stock setting builds from the application's own layouts beside the
// settings window's nine buttons and scroll bar: a tab that ends early because the dialog-item
// table is full, or at a damaged layout, fails here.
TEST_F(pane_window, every_tab_of_every_stock_setting_builds_whole)
{
    for (int16_t n = 1; n <= 9; ++n) {
        int32_t index = 0;
        const ditem_rect r{int16_t(440 + n), 10, int16_t(460 + n), 80};
        ASSERT_EQ(ditem_create(&index, window_, ditem_push_button, &r, "Button", 0, 0, 0, nullptr, 0, 100 + n, false),
                  0);
    }
    win_set_panes_use_layouts(0);
    settings_record& current = settings_copy_by_selector(settings_sel_current);
    for (int32_t i = 0; i < settings_stock_setting_count(); ++i) {
        const char* name = settings_stock_setting_name(i);
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(settings_stock_apply(name, current)) << name;
        for (int16_t tab = 1; tab <= 11; ++tab) {
            win_set_build_tab_panes(tab);
            EXPECT_EQ(win_set_panes_stop_reason(), "") << name << ", tab " << tab;
        }
    }
    win_set_dispose_tab_panes();
    EXPECT_EQ(settings_stock_setting_name(settings_stock_setting_count()), nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
