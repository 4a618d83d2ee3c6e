// The program's report of an empty hook slot it reaches: the slot is named once, and a slot
// on the list of slots that wait for a part still to be built is not named at all.
#include "app/start/app_wiring.h"
#include "engine/engine_hooks.h"
#include "engine/still/still.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

TEST(app_wiring, a_reached_empty_slot_is_named_once_unless_it_waits)
{
    engine_ui_hooks& ui = engine_ui();
    const engine_ui_hooks saved = ui;
    still_env& still = still_environment();
    const still_env saved_still = still;
    ui.add_setting_name = nullptr;
    still.display_buffer = nullptr;
    ASSERT_EQ(app_wiring_wait_for("engine_ui.add_setting_name"), nullptr);
    ASSERT_NE(app_wiring_wait_for("still_environment.display_buffer"), nullptr);

    testing::internal::CaptureStderr();
    app_wiring_report_reached(&ui.add_setting_name);
    app_wiring_report_reached(&ui.add_setting_name);
    app_wiring_report_reached(&still.display_buffer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zentrel: the empty hook slot engine_ui.add_setting_name was reached\n");
    ui = saved;
    still = saved_still;
}

}  // namespace TEST_FILE_NAMESPACE
