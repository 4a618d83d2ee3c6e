// The settings wizard in the real program on a desktop (Xvfb with openbox, driven by xdotool
// as a person drives it, with the keyboard only): a clip added over automation, Windows ›
// Settings Wizard; the still-image pages and Finish; then again the web → QuickTime → audiences
// → content pages with Space, Tab and Return, Back twice with the left arrow and Next again
// with the right one keeping the answers, and Quit leaving the program. Pages 2, 18, 22, 23, 24
// and 30 look as their reviewed pictures.
#include "app/desktop_script.h"
#include "wizard_walk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace TEST_FILE_NAMESPACE {

using namespace desktop_script;

TEST(wizard_on_a_display, walks_its_pages_with_the_keyboard_keeps_the_answers_and_quits)
{
    if (!have_desktop_tools() || !zt::have_program("ffmpeg") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    zt::run("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 -c:v mjpeg " +
            quoted((dir / "a.mov").string()));
    const std::string out = run_desktop(
        dir,
        std::string(take_shot) + wizard_walk::script +
            // The wizard's content area: the frame fills the screen's top left and the wizard
            // stands where the preferences place it.
            "grab() { import -window root -crop 602x420+74+201 +repage -colorspace Gray \"$1.png\"; }\n"
            "differs() { compare -metric AE -fuzz 12% \"$1.png\" \"$2.png\" null: 2>&1; }\n"
            // Grabs until the picture stays the same a fifth of a second.
            "steady() { grab \"$1\"; for i in $(seq 100); do cp \"$1.png\" \"$1.was.png\"; sleep 0.2; grab \"$1\"\n"
            "  [ \"$(differs \"$1\" \"$1.was\")\" = 0 ] && break; done; }\n"
            "start\nwmctrl -i -r $wid -e 0,0,0,1000,740; sleep 0.5\n"
            "until_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
            "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
            "mkdir -p out; echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SetDefaultDestination \"'$PWD/out'\")\"\n"
            // Windows, then its mnemonic W; a note the source's opening shows is answered. The
            // shots wait for the picture to be drawn.
            "wizard\n"
            // The still image: its pages, then Finish closes the wizard.
            "moved Tab; moved Tab; moved Tab; step space 'wizard choices 00001'; shot wizard_page2\n"
            "step Return 'wizard page 23'; shot wizard_page23\n"
            "step Return 'wizard page 24'; shot wizard_page24\n"
            "step Return 'wizard closed'; steady finished; echo \"finished $(differs wizard_page24 finished)\"\n"
            // Finish builds the setting and starts the batch: the run ends (or its check's note is
            // answered) before the wizard opens again.
            "save_as; settle\n"
            // The web, QuickTime from a streaming server, one audience, music.
            "wizard\n"
            "step space 'wizard choices 10000'; step Return 'wizard page 4'; step space 'wizard choices 100'\n"
            "step Return 'wizard page 17'; step space 'wizard choices 100'; step Return 'wizard page 18'\n"
            "step space 'wizard choices 1000'; shot wizard_page18\n"
            "step Return 'wizard page 19'\n"
            "moved Tab; moved Tab; moved Tab; moved Tab; moved Tab; step space 'wizard choices 00010100'; steady sound\n"
            "step Return 'wizard page 20'; step Return 'wizard page 22'; shot wizard_page22\n"
            "step Left 'wizard page 20'; step Left 'wizard page 19'; steady sound_again\n"
            "echo \"sound-kept $(differs sound sound_again)\"\n"
            "step Right 'wizard page 20'; step Right 'wizard page 22'; steady options_again\n"
            "echo \"options-kept $(differs wizard_page22 options_again)\"\n"
            "step Return 'wizard page 30'; shot wizard_page30\n"
            // Quit, the control after Save Setting.
            "moved Tab; xdotool key space\n"
            "until_true '! kill -0 $pid 2>/dev/null' || { echo still-running; kill -KILL $pid; }\n"
            "wait $pid; echo \"exit=$?\"\n");
    const auto count = [&](const std::string& key) {
        const size_t at = out.find(key + " ");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 1);
    };
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("no Save As"), std::string::npos) << out << logs(dir);
    // Finish takes the wizard away; Back and Next show the pages as they were left.
    EXPECT_GT(count("finished"), 10000) << out;
    EXPECT_EQ(count("sound-kept"), 0) << out;
    EXPECT_EQ(count("options-kept"), 0) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << logs(dir);
    expect_as_reviewed(dir, {"wizard_page2", "wizard_page23", "wizard_page24", "wizard_page18", "wizard_page22",
                             "wizard_page30"},
                       out);
}

}  // namespace TEST_FILE_NAMESPACE
