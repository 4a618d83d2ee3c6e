// The display lost under the real program while the settings window is open: the program says
// so and ends by itself, without touching a window of the display that is gone (the toolkit
// ends the process through exit(), after the window layer's own tables have been destroyed).
#include "app/desktop_script.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

using namespace desktop_script;

TEST(settings_window_on_a_desktop, losing_the_display_with_the_window_open_ends_the_program_cleanly)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "the desktop tools or the pinned font are missing";
    zt::temp_dir dir;
    const std::string out = run_desktop(dir, "start\n"
                                             "xdotool key ctrl+t; sleep 1.5\n"
                                             "kill $xvfb; wait $pid; echo \"exit=$?\"\n");
    const std::string err = zt::read_text(dir / "err.txt");
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << err;
    EXPECT_NE(err.find("zentrel: the display was lost"), std::string::npos) << err;
    EXPECT_EQ(err.find("malloc"), std::string::npos) << err;
}

}  // namespace TEST_FILE_NAMESPACE
