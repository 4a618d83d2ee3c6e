// The event-stream window closed and opened again in the real program on a desktop (Xvfb with
// openbox, driven by xdotool and the automation server): the window is kept hidden after Close
// and shown again on the next opening, so the program must treat it as closed while it is
// hidden and fill it again from the list as it is when it opens.
#include "app/desktop_program.h"
#include "annotations/maml.h"
#include "base/fsspec.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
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

constexpr const char* helpers =
    "click() { xdotool mousemove $1 $2 click 1 mousemove 1000 740; sleep 0.6; }\n"
    "answer() { until_true '[ -n \"$(popup)\" ]' || echo 'no dialog'; sleep 1; "
    "xdotool key ctrl+a; xdotool type --delay 20 \"$1\"; xdotool key Return; "
    "until_true '[ -z \"$(popup)\" ]' || echo 'the dialog stays'; sleep 0.8; }\n"
    "open_events() { xdotool key alt+w; until_true '[ -n \"$(popup)\" ]' || echo 'no Windows menu'; "
    "xdotool key e; until_true '[ -z \"$(popup)\" ]'; sleep 1; }\n"
    // The n-th time the trace holds a line starting so.
    "seen() { [ \"$(grep -c \"^$1\" trace.txt)\" -ge \"$2\" ]; }\n"
    // The movie of a folder opened as the source: the batch holds only it, and it is chosen.
    "open_source() { echo \"$(call ClearBatch) $(call AddFile \"'$PWD/$1/clip.mov'\") $(call SelectAll)\" >> calls.txt; "
    "xdotool key ctrl+r; until_true \"seen 'input window shown' $2\" || echo \"no input window for $1\"; sleep 1; }\n";

}  // namespace

// Two movies of the same name in two folders, each with its own companion list (two and three
// rows). The window opened on the first and closed; while it is hidden the second movie becomes
// the source and Ctrl+M is pressed (no marker: the window is closed); the window opened again
// shows the second movie's three rows at a new window's place and size, though it was made
// taller before it closed (Export clicked where a new window has the button writes them), takes a marker by Ctrl+M, and its Close writes the four rows into the
// second movie's item. The program then quits with the window hidden and ends cleanly.
TEST(events_window_kept, opened_again_it_shows_the_list_of_the_source_opened_while_it_was_hidden)
{
    if (!desktop_program::have_tools())
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    for (const char* folder : {"one", "two"}) {
        zt::fs::create_directories(dir / folder);
        make_movie(dir / folder / "clip.mov");
    }
    zt::write_text(dir / "one" / "clip.kxes",
                   "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                   "\t<chapter time=\"0:0:1.000\">Chapter one</chapter>\r\n"
                   "\t<marker time=\"0:0:2.000\" label=\"one\"/>\r\n"
                   "</EventStream>\r\n");
    zt::write_text(dir / "two" / "clip.kxes",
                   "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                   "\t<chapter time=\"0:0:1.000\">Chapter two</chapter>\r\n"
                   "\t<marker time=\"0:0:2.000\" label=\"two\"/>\r\n"
                   "\t<marker time=\"0:0:3.000\" label=\"three\"/>\r\n"
                   "</EventStream>\r\n");
    const std::string out = desktop_script::run_desktop(
        dir, std::string(helpers) +
                 "echo 'frame 0 0 900 700' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "xdotool mousemove 1000 740\n"
                 "open_source one 1\n"
                 "open_events\n"
                 "until_true \"seen 'events window rows 2' 1\" || echo 'no first list'\n"
                 "click 775 456; answer \"$PWD/first.kxes\"\n"
                 // Made 100 pixels taller by its lower edge (its buttons go down with it) before
                 // it closes: it opens again at a new window's size.
                 "xdotool mousemove 700 474 mousedown 1; sleep 0.3; xdotool mousemove 700 530 sleep 0.3 "
                 "mousemove 700 574 sleep 0.3 mouseup 1 mousemove 1000 740; sleep 1\n"
                 "xdotool key ctrl+F4\n"
                 "until_true \"seen 'events window closed' 1\" || echo 'the window stays'\n"
                 "open_source two 2\n"
                 // The window is closed: Add Marker adds nothing to the list it would show.
                 "xdotool key ctrl+m; sleep 0.6\n"
                 "open_events\n"
                 "until_true \"seen 'events window rows 3' 1\" || echo 'not the second list'\n"
                 "click 775 456; answer \"$PWD/second.kxes\"\n"
                 "xdotool key ctrl+m\n"
                 "until_true \"seen 'events window rows 4' 1\" || echo 'no marker added'\n"
                 "xdotool key ctrl+F4\n"
                 "until_true \"seen 'events window closed' 2\" || echo 'the window stays'\n"
                 "quit\n");
    ASSERT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt")
                               << zt::read_text(dir / "trace.txt");

    EXPECT_EQ(rows_of_file(dir / "first.kxes"),
              (std::vector<std::string>{"--:--:01.000|Chapter|Chapter one", "--:--:02.000|Marker|\"one\""}));
    const std::vector<std::string> second{"--:--:01.000|Chapter|Chapter two", "--:--:02.000|Marker|\"two\"",
                                          "--:--:03.000|Marker|\"three\""};
    EXPECT_EQ(rows_of_file(dir / "second.kxes"), second) << zt::read_text(dir / "second.kxes");
    // The marker Ctrl+M added at the preview's time (row 0's, 1 s) went into the second item.
    EXPECT_EQ(stored_lists(dir),
              (std::vector<std::vector<std::string>>{{"--:--:01.000|Chapter|Chapter two", "--:--:01.000|Marker|\"\"",
                                                      "--:--:02.000|Marker|\"two\"", "--:--:03.000|Marker|\"three\""}}));
}

}  // namespace TEST_FILE_NAMESPACE
