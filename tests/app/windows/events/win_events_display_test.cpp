// The event-stream window in the real program on a desktop (Xvfb with openbox, driven by
// xdotool as a person drives it): opened from the Windows menu by its mnemonic, a .kxes file
// imported through the file dialog, New and Ctrl+M refused while no source is open in the
// input window (the list stays as imported), a row deleted, the list exported through the save
// dialog, and the exported file read back. The window is opened after the program has made it
// ahead while it waited, so the reviewed pictures hold for that window as for one made at its
// opening.
#include "app/desktop_script.h"
#include "annotations/maml.h"
#include "base/fsspec.h"
#include "events/event_list_row.h"
#include "events/eventstream_file.h"

#include "support/test_support.h"

#include "events_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;
using namespace events_rows;

}  // namespace

TEST(events_window_display, import_new_delete_and_export_through_the_window)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("xmllint"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans or xmllint is not installed";
    zt::temp_dir dir;
    zt::write_text(dir / "source.kxes",
                   "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                   "\t<chapter time=\"0:0:1.500\">Intro</chapter>\r\n"
                   "\t<hotspot layer=\"1\" time=\"0:0:2.000\" stop=\"0:0:3.000\" polygon=\"3 1 2 3 4 5 6\">\r\n"
                   "\t\t<open_url href=\"http://example.com/\" target=\"_top\" time=\"0:0:2.000\"/>\r\n"
                   "\t</hotspot>\r\n"
                   "\t<marker time=\"0:0:4.000\" label=\"Ending\"/>\r\n"
                   "</EventStream>\r\n");
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) +
                 "echo 'frame 0 0 900 700' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "xdotool mousemove 1000 740\n"
                 "until_true 'grep -q \"^events window made ahead\" trace.txt' || echo 'not made ahead'\n"
                 // The pointer leaves at once, so that no button's help text stays up.
                 "click() { xdotool mousemove $1 $2 click 1 mousemove 1000 740; sleep 0.6; }\n"
                 // A file dialog: the path typed into its name field.
                 "answer() { until_true '[ -n \"$(popup)\" ]' || echo 'no dialog'; sleep 1; "
                 "xdotool key ctrl+a; xdotool type --delay 20 \"$1\"; xdotool key Return; "
                 "until_true '[ -z \"$(popup)\" ]' || echo 'the dialog stays'; sleep 0.8; }\n"
                 "xdotool key alt+w; until_true '[ -n \"$(popup)\" ]' || echo 'no Windows menu'\n"
                 "xdotool key e; until_true '[ -z \"$(popup)\" ]'; sleep 1\n"
                 "shot events_empty $wid '500,78 900,100'\n"
                 "click 698 456; answer \"$PWD/source.kxes\"\n"
                 "shot events_imported $wid '500,78 900,100'\n"
                 // No source is open, so no input window: New and Ctrl+M add nothing.
                 "click 545 456; xdotool key ctrl+m; sleep 0.6\n"
                 "shot events_imported@after_new $wid '500,78 900,100'\n"
                 // The hotspot's row, then Delete: it goes with its action.
                 "click 650 155; click 622 456\n"
                 "shot events_deleted $wid '500,78 900,100'\n"
                 // The window made 100 pixels taller by its lower edge: the buttons go down with
                 // it, the list keeps its size.
                 "xdotool mousemove 700 474 mousedown 1; sleep 0.3; xdotool mousemove 700 530 sleep 0.3 "
                 "mousemove 700 574 sleep 0.3 mouseup 1 mousemove 1000 740; sleep 1\n"
                 "shot events_resized $wid '500,78 900,100'\n"
                 "click 775 556; answer \"$PWD/exported.kxes\"\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir);
    // Made ahead once and quietly: no list rows and no Close are traced for it.
    const std::string trace = zt::read_text(dir / "trace.txt");
    const size_t ahead = trace.find("events window made ahead\n");
    EXPECT_NE(ahead, std::string::npos) << trace;
    EXPECT_EQ(trace.find("events window made ahead\n", ahead + 1), std::string::npos) << trace;
    EXPECT_EQ(trace.find("events window"), ahead) << trace;
    desktop_script::expect_as_reviewed(dir, {"events_empty", "events_imported", "events_imported@after_new", "events_deleted", "events_resized"}, out);

    // The exported file is well-formed and reads back as the list the window showed.
    const zt::fs::path exported = dir / "exported.kxes";
    ASSERT_TRUE(zt::fs::exists(exported)) << out;
    std::string lint;
    EXPECT_EQ(zt::run("xmllint --noout " + quoted(exported.string()) + " 2>&1", &lint), 0) << lint;
    fsspec file{};
    tb_make_fsspec_path(exported.c_str(), &file);
    maml list;
    ASSERT_EQ(eventstream_read_file(&file, &list, false), 0) << zt::read_text(exported);
    EXPECT_EQ(rows_of(list), (std::vector<std::string>{"--:--:01.500|Chapter|Intro", "--:--:04.000|Marker|\"Ending\""}))
        << zt::read_text(exported);
}

}  // namespace TEST_FILE_NAMESPACE
