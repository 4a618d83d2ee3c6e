// The settings wizard in the real program on a desktop (Xvfb with openbox, driven by xdotool
// as a person drives it, with the keyboard only): a clip added over automation, Windows ›
// Settings Wizard; the still-image pages and Finish; then again the web → QuickTime → audiences
// → content pages with Space, Tab and Return, Back twice with the left arrow and Next again
// with the right one keeping the answers, and Quit leaving the program. Pages 2, 18, 22, 23, 24
// and 30 look as their reviewed pictures.
#include "app/desktop_script.h"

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
        std::string(take_shot) +
            // The wizard's content area: the frame fills the screen's top left and the wizard
            // stands where the preferences place it.
            "grab() { import -window root -crop 602x420+74+201 +repage -colorspace Gray \"$1.png\"; }\n"
            "differs() { compare -metric AE -fuzz 12% \"$1.png\" \"$2.png\" null: 2>&1; }\n"
            "export ZENTREL_WIN_TRACE=$PWD/trace.txt\n"
            "start\nwmctrl -i -r $wid -e 0,0,0,1000,740; sleep 0.5\n"
            "until_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
            "gdbus wait --session --timeout 60 ZentrelLib.Zentrel || echo 'no automation server'\n"
            "mkdir -p out; echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SetDefaultDestination \"'$PWD/out'\")\"\n"
            // Windows, then its mnemonic W; a note the source's opening shows is answered.
            "opened=0\n"
            "wizard() { opened=$((opened + 1)); xdotool key alt+w; until_true '[ -n \"$(popup)\" ]'; xdotool key w\n"
            "  until_true '[ $(grep -c \"^command 40067\" trace.txt) -ge $opened ]' || echo 'Settings Wizard did not run'\n"
            "  sleep 1; [ -n \"$(popup)\" ] && xdotool key Return; sleep 0.5; }\n"
            "key() { xdotool key \"$@\"; sleep 0.4; }\n"
            // Waits for the wizard to show a page, and for its picture to be drawn.
            "page() { until_true \"[ \\\"\\$(grep '^wizard page' trace.txt | tail -1)\\\" = 'wizard page $1' ]\" "
            "|| echo \"page $1 not reached\"; sleep 0.5; }\n"
            "wizard; page 2\n"
            // The still image: its pages, then Finish closes the wizard.
            "key Tab Tab Tab space; shot wizard_page2\n"
            "key Return; page 23; shot wizard_page23\n"
            "key Return; page 24; shot wizard_page24\n"
            "key Return; grab finished; echo \"finished $(differs wizard_page24 finished)\"\n"
            // Finish builds the setting and starts the batch: the run ends (or its check's note is
            // answered) before the wizard opens again.
            "sleep 1; until_true '[ \"$(call IsIdle)\" = \"(1,)\" ]'; [ -n \"$(popup)\" ] && xdotool key Return; sleep 0.5\n"
            // The web, QuickTime from a streaming server, one audience, music.
            "wizard; page 2\n"
            "key space Return; page 4; key space Return; page 17; key space Return; page 18\n"
            "key space; shot wizard_page18\n"
            "key Return; page 19; key Tab Tab Tab Tab Tab space; sleep 0.5; grab sound\n"
            "key Return; page 20; key Return; page 22; shot wizard_page22\n"
            "key Left; page 20; key Left; page 19; grab sound_again; echo \"sound-kept $(differs sound sound_again)\"\n"
            "key Right; page 20; key Right; page 22; grab options_again\n"
            "echo \"options-kept $(differs wizard_page22 options_again)\"\n"
            "key Return; page 30; shot wizard_page30\n"
            // Quit, the control after Save Setting.
            "key Tab space\n"
            "until_true '! kill -0 $pid 2>/dev/null' || { echo still-running; kill -KILL $pid; }\n"
            "wait $pid; echo \"exit=$?\"\n");
    const auto count = [&](const std::string& key) {
        const size_t at = out.find(key + " ");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 1);
    };
    EXPECT_EQ(out.find("did not run"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out << logs(dir);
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
