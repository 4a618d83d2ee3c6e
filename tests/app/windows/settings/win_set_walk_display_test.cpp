// The settings window's list and buttons in the real program on a desktop (Xvfb with openbox,
// driven by xdotool as a person drives it): a stock setting clicked in the list shows its
// summary as reviewed; New, Rename and Save As make, rename and copy the setting's file (their
// name dialogs answered from the keyboard); Delete of the current setting, confirmed with
// Return, removes its file and brings "Untitled" back.
#include "app/desktop_script.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "platform/toolbox/tb_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using namespace desktop_script;

namespace {

// The window's content starts at (4, 62) on the screen. The list's rows are 12.5 pixels apart
// in the pinned font, the first (Audio) at y 83, a folder's arrow at x 31; the buttons beside
// the list.
constexpr const char* walk_helpers =
    "export GOLDEN=\"$SETTINGS_GOLDEN\"; mkdir -p \"$GOLDEN\"\n"
    // The frame as the program first shows it, filling the screen.
    "start_filled() { timeout -k 5 $limit \"$program\" 2>>err.txt & pid=$!\n"
    "  until_true 'wid=$(frames | head -1); [ -n \"$wid\" ]' || echo 'no frame'\n"
    "  until_true 'xdotool windowactivate --sync $wid 2>/dev/null'; sleep 0.5; }\n"
    "row() { xdotool mousemove $1 $2 click 1; sleep 0.6; }\n"
    "button() { case $1 in new) y=373;; save_as) y=419;; rename) y=442;; delete) y=488;; esac; "
    "xdotool mousemove 236 $y click 1; }\n"
    // A modal dialog of the program: a visible window titled other than the frame.
    "dialog() { until_true '[ -n \"$(popup)\" ]' || echo \"no dialog for $1\"; sleep 0.3; }\n"
    "gone() { until_true '[ -z \"$(popup)\" ]' || echo \"dialog stayed after $1\"; sleep 0.5; }\n"
    // The tab column and the pane, in grey levels, again until they look as reviewed.
    "grab() { import -window root -crop 430x440+208+66 +repage -colorspace Gray \"$1.png\"; }\n"
    "like() { compare -metric AE -fuzz 12% \"$2\" \"$1.png\" null: 2>\"$1.ae\"; "
    "[ \"$(cat \"$1.ae\")\" -lt 1000 ] 2>/dev/null; }\n"
    "shot() { g=\"$GOLDEN/$1.png\"; end=$((SECONDS + 20))\n"
    "  until grab \"$1\" && if [ -z \"$ZENTREL_UPDATE_GOLDEN\" ]; then like \"$1\" \"$g\"; else sleep 1; "
    "grab \"$1\"; convert \"$1.png\" -depth 8 \"$g\"; fi; do [ $SECONDS -ge $end ] && break; sleep 0.2; done; }\n"
    // The window's title bar.
    "title() { import -window root -crop 560x16+40+42 +repage -colorspace Gray \"$1.png\"; }\n"
    "differs() { compare -metric AE -fuzz 12% \"$1.png\" \"$2.png\" null: 2>&1; }\n"
    "settings=\"$ZENTREL_HOME/Zentrel Settings\"\n"
    // A setting's file, in the settings folder or one of its folders (Save As keeps the copy
    // among the user's own settings).
    "has() { [ -n \"$(find \"$settings\" -type f -name \"$1\")\" ] && echo yes || echo no; }\n";

std::string run_walk(const zt::temp_dir& dir, const std::string& body)
{
    return run_desktop(dir, "export SETTINGS_GOLDEN=" + quoted(zt::fixture("settings_window").string()) +
                                " limit=" + zt::hang_limit() + " program=" +
                                quoted((zt::bin_dir() / "zentrel").string()) + "\n" + walk_helpers +
                                "start_filled\n"
                                "xdotool key ctrl+t; sleep 1.5\n" +
                                body + (body.find("quit\n") == std::string::npos ? "quit\n" : ""));
}

// The settings of the rows of a batch file the script kept (kept.batch), sorted.
std::vector<std::string> kept_rows(const zt::temp_dir& dir)
{
    std::vector<std::string> settings;
    batch_init();
    tb_fsspec file{};
    if (tb_make_fsspec_path((dir / "kept.batch").c_str(), &file) == 0 && batch_open_file(file) == 0) {
        for (int16_t i = 0; i < g_batch.count(); ++i) {
            batch_entry e;
            if (batch_get_item(i, &e) == 0)
                settings.push_back(e.setting_name);
        }
        batch_close();
    }
    batch_init();
    std::sort(settings.begin(), settings.end());
    return settings;
}

// Keeps the run's batch file (its data and its resources), which lies in the run's temporary
// folder, gone at exit.
// The batch file the program keeps: the last one, opened with the batch window.
constexpr const char* keep_batch = "f=$(find \"$ZENTREL_HOME\" -name 'Zentrel Batch' | head -1)\n"
                                   "cp \"$f\" kept.batch && cp \"$f.#res\" kept.batch.#res && echo kept\n";

int count_of(const std::string& out, const std::string& key)
{
    const size_t at = out.find(key + " ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 1);
}

void expect_like_reviewed(const zt::temp_dir& dir, const char* name)
{
    if (std::getenv("ZENTREL_UPDATE_GOLDEN"))
        return;
    ASSERT_TRUE(zt::fs::exists(dir / (std::string(name) + ".ae"))) << name;
    const std::string differing = zt::read_text(dir / (std::string(name) + ".ae"));
    EXPECT_LT(std::atoi(differing.c_str()), 1000)
        << name << " differs from the reviewed picture: " << differing << " pixels; " << (dir / name);
}

}  // namespace

// A stock AVI, MPEG-1 and Windows Media setting, each clicked in the list (its folder opened by
// its arrow), shows its summary page as reviewed.
TEST(settings_window_list_on_a_display, a_clicked_stock_setting_shows_its_summary)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl or ImageMagick is missing";
    zt::temp_dir dir;
    const std::string out = run_walk(dir,
                                     // From the bottom up, so that an open folder moves no row
                                     // still to be clicked. The Windows Media audio downloads
                                     // (row 17): WMA big download.
                                     "row 31 283; row 120 296; shot summary_windows_media\n"
                                     // MPEG (row 6): MPEG-1 Video CD (NTSC).
                                     "row 31 146; row 120 158; shot summary_mpeg1\n"
                                     // AVI (row 2): AVI 2X CD-ROM.
                                     "row 31 96; row 120 108; shot summary_avi\n"
                                     "import -window root list.png\n");
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << logs(dir);
    for (const char* name : {"summary_avi", "summary_mpeg1", "summary_windows_media"})
        expect_like_reviewed(dir, name);
}

// New, Rename and Save As, their names typed into the name dialog; then Delete of the current
// setting, confirmed with Return: its file goes and the title names "Untitled" again.
TEST(settings_window_list_on_a_display, new_rename_save_as_then_delete_brings_untitled_back)
{
    if (!have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl or ImageMagick is missing";
    zt::temp_dir dir;
    const std::string out = run_walk(
        dir,
        "title untitled\n"
        "button new; dialog new; xdotool type 'Walk One'; xdotool key Return; gone new\n"
        "echo \"after-new one=$(has 'Walk One')\"\n"
        "button rename; dialog rename; xdotool key ctrl+a; xdotool type 'Walk Two'; xdotool key Return; "
        "gone rename\n"
        "echo \"after-rename one=$(has 'Walk One') two=$(has 'Walk Two')\"\n"
        "button save_as; dialog save_as; xdotool key ctrl+a; xdotool type 'Walk Three'; xdotool key Return; "
        "gone save_as\n"
        "echo \"after-save-as two=$(has 'Walk Two') three=$(has 'Walk Three')\"\n"
        "title three\n"
        "button delete; dialog delete; xdotool key Return; gone delete\n"
        "echo \"after-delete two=$(has 'Walk Two') three=$(has 'Walk Three') untitled=$(has Untitled)\"\n"
        "title after_delete\n"
        "echo \"title-three $(differs untitled three)\"\n"
        "echo \"title-after-delete $(differs untitled after_delete)\"\n");
    EXPECT_EQ(out.find("no dialog"), std::string::npos) << out << logs(dir);
    EXPECT_EQ(out.find("dialog stayed"), std::string::npos) << out << logs(dir);
    EXPECT_NE(out.find("after-new one=yes"), std::string::npos) << out;
    EXPECT_NE(out.find("after-rename one=no two=yes"), std::string::npos) << out;
    EXPECT_NE(out.find("after-save-as two=yes three=yes"), std::string::npos) << out;
    EXPECT_NE(out.find("after-delete two=yes three=no untitled=yes"), std::string::npos) << out;
    // The title named "Walk Three" before the delete and names "Untitled" as at the start after it.
    EXPECT_GT(count_of(out, "title-three"), 20) << out;
    EXPECT_EQ(count_of(out, "title-after-delete"), 0) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << logs(dir);
}

// Two movies added and selected over automation; two settings checked in the list (a click,
// then a Ctrl+click) and OK: the batch file the program keeps holds both settings, each on two
// rows (the first on each row, the second on a copy of it).
TEST(settings_window_list_on_a_display, ok_gives_two_checked_settings_to_the_selected_rows)
{
    if (!have_desktop_tools() || !zt::have_program("ffmpeg") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, ffmpeg or gdbus is missing";
    zt::temp_dir dir;
    for (const char* name : {"a.mov", "b.mov"})
        zt::run("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 -c:v mjpeg " + quoted((dir / name).string()));
    const std::string out = run_walk(
        dir,
        "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call AddFile \"'$PWD/b.mov'\") $(call SelectAll)\"\n"
        // AVI opened; AVI 2X CD-ROM clicked, AVI 4X CD-ROM added with Ctrl; OK.
        "row 31 96; row 120 108; xdotool keydown ctrl; row 120 121; xdotool keyup ctrl\n"
        "xdotool mousemove 587 491 click 1; sleep 1\n" +
            std::string(keep_batch));
    ASSERT_NE(out.find("kept"), std::string::npos) << out << logs(dir);
    const std::vector<std::string> settings = kept_rows(dir);
    EXPECT_EQ(settings, (std::vector<std::string>{"AVI 2X CD-ROM", "AVI 2X CD-ROM", "AVI 4X CD-ROM", "AVI 4X CD-ROM"}))
        << out;
}

// The keyboard alone: Tab goes through the enabled buttons (New, Save As, Rename, OK,
// Alternates) and then into the list, where the arrows move, Right opens a folder and the space
// bar checks or unchecks a setting; Return or Enter then gives the checked setting to the
// selected row. Tab four times reaches OK, and the space bar presses it.
TEST(settings_window_list_on_a_display, the_keyboard_reaches_the_list_the_buttons_and_ok)
{
    if (!have_desktop_tools() || !zt::have_program("ffmpeg") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, ffmpeg or gdbus is missing";
    // In the list, AVI opened: AVI 2X CD-ROM checked, Untitled (four rows above the last)
    // unchecked.
    const std::string in_list = "for i in 1 2 3 4 5 6; do xdotool key Tab; sleep 0.2; done\n"
                                "xdotool key Home Down Right Down space; sleep 0.5\n"
                                "xdotool key End Up Up Up Up space; sleep 0.5\n";
    struct walk {
        const char* what;
        std::string keys;
        std::vector<std::string> rows;
    };
    const walk walks[] = {
        {"the list, then Return", in_list + "xdotool key Tab Return\n", {"AVI 2X CD-ROM"}},
        {"the list, then Enter", in_list + "xdotool key KP_Enter\n", {"AVI 2X CD-ROM"}},
        {"Tab to OK, the space bar", "for i in 1 2 3 4; do xdotool key Tab; sleep 0.2; done; xdotool key space\n",
         {"Untitled"}},
    };
    for (const walk& w : walks) {
        zt::temp_dir dir;
        zt::run("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 -c:v mjpeg " +
                quoted((dir / "a.mov").string()));
        const std::string out = run_walk(dir, "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll)\"\n"
                                              "grab open\n" +
                                                  w.keys + "sleep 1; grab closed\n"
                                                           "echo \"closed $(differs open closed)\"\n" +
                                                  keep_batch);
        ASSERT_NE(out.find("kept"), std::string::npos) << w.what << "\n" << out << logs(dir);
        EXPECT_GT(count_of(out, "closed"), 10000) << w.what << ": the window stayed\n" << out;
        EXPECT_EQ(kept_rows(dir), w.rows) << w.what << "\n" << out;
    }
}

}  // namespace TEST_FILE_NAMESPACE
