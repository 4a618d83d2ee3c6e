/*
 * Checks the table of open program windows: how slots are given out and freed, and which window
 * takes over when one closes. The table is shared by the whole process, so each test takes its
 * windows out again before it ends.
 */
#include "app/shell/app_windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {
struct fake_window {
    int tag;
};
window_record* as_record(fake_window* w)
{
    // Only the address serves as a key here; the record behind it is not real and must not be
    // read.
    return reinterpret_cast<window_record*>(w);
}
}  // namespace

TEST(app_windows, thirty_slots_fill_in_order_and_the_31st_window_stays_unregistered)
{
    std::vector<fake_window> windows(31);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(generic_window_activator(as_record(&windows[i])), i + 1);
        set_window_kind(as_record(&windows[i]), window_kind_input);
    }
    // Registering again gives back the slot already held instead of taking a second.
    EXPECT_EQ(generic_window_activator(as_record(&windows[0])), 1);  // already registered
    EXPECT_EQ(generic_window_activator(as_record(&windows[30])), 0);
    EXPECT_EQ(get_window_kind(as_record(&windows[30])), 0);
    EXPECT_EQ(get_window_index(as_record(&windows[30]), 1), -1);
    app_window_close(as_record(&windows[30]));  // still lets another window take over

    generic_window_deactivator(as_record(&windows[4]));
    EXPECT_EQ(get_window_kind(as_record(&windows[4])), 0);
    // Index 4 was freed, and slot numbers count from 1, hence 5.
    EXPECT_EQ(generic_window_activator(as_record(&windows[30])), 5);  // the freed slot
    for (auto& w : windows)
        generic_window_deactivator(as_record(&w));
    for (int i = 0; i < window_table_size; ++i)
        EXPECT_EQ(window_table()[i].window, nullptr);
}

TEST(app_windows, a_closing_window_is_replaced_by_the_first_open_one_in_order)
{
    fake_window input{1}, output{2}, batch{5};
    generic_window_activator(as_record(&input));
    set_window_kind(as_record(&input), window_kind_input);
    EXPECT_EQ(app_window_forget(as_record(&input)), nullptr);  // no other program window

    generic_window_activator(as_record(&batch));
    set_window_kind(as_record(&batch), window_kind_batch);
    generic_window_activator(as_record(&output));
    set_window_kind(as_record(&output), window_kind_output);
    // The batch window was registered before the output window, yet output is chosen: the order
    // does not follow the slots.
    EXPECT_EQ(app_window_forget(as_record(&input)), as_record(&output));
    EXPECT_EQ(app_window_forget(as_record(&output)), as_record(&batch));
    // Null rules no window out. Output is chosen again, so the call above did not take it from the
    // table.
    EXPECT_EQ(app_window_forget(nullptr), as_record(&output));
    for (fake_window* w : {&input, &output, &batch})
        generic_window_deactivator(as_record(w));
}

}  // namespace TEST_FILE_NAMESPACE
