// The event-stream window beside the batch in the real program on a desktop (Xvfb with openbox,
// driven by xdotool and the automation server): the list edited in the window goes into the
// batch item when the window closes, and from there into the encoded movie.
#include "app/desktop_program.h"
#include "annotations/maml.h"
#include "base/fsspec.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "events/event_list_row.h"
#include "events/eventstream_file.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_resources.h"

#include "support/test_support.h"

#include "events_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;
using namespace events_rows;

// The bytes of each item's stored event document (its 'KXES' record) in the program's batch
// file after it ended; "missing" for an item without one.
std::vector<std::string> stored_documents(const zt::temp_dir& dir)
{
    std::vector<std::string> documents;
    app_res_open();
    tb_fsspec file{};
    if (tb_make_fsspec_path((dir / "home" / "Zentrel Batch").c_str(), &file) != 0 || batch_open_file(file) != 0)
        return documents;
    const int16_t saved = tb_res_current();
    tb_res_use(g_batch.res_refnum);
    for (const batch_entry& entry : g_batch.entries) {
        tb_handle h = tb_get1_resource(batch_res_type("KXES"), entry.item_id);
        documents.push_back(h ? std::string(*h, size_t(tb_get_handle_size(h))) : std::string("missing"));
        if (h)
            tb_release_resource(h);
    }
    tb_res_use(saved);
    batch_close();
    batch_init();
    return documents;
}

// The script's helpers: a click with the pointer taken away after, a file dialog answered.
constexpr const char* helpers =
    "idle() { [ \"$(call IsIdle)\" = '(1,)' ]; }\n"
    "click() { xdotool mousemove $1 $2 click 1 mousemove 1000 740; sleep 0.6; }\n"
    "answer() { until_true '[ -n \"$(popup)\" ]' || echo 'no dialog'; sleep 1; "
    "xdotool key ctrl+a; xdotool type --delay 20 \"$1\"; xdotool key Return; "
    "until_true '[ -z \"$(popup)\" ]' || echo 'the dialog stays'; sleep 0.8; }\n"
    "open_events() { xdotool key alt+w; until_true '[ -n \"$(popup)\" ]' || echo 'no Windows menu'; "
    "xdotool key e; until_true '[ -z \"$(popup)\" ]'; sleep 1; }\n";

}  // namespace

// An ffmpeg-made movie opened as the source; a list with a chapter imported into the window and
// a marker added by Ctrl+M; the window closed: the batch item holds that list, and the encode
// of the item with a stock QuickTime setting carries the chapter.
TEST(events_window_batch, close_stores_the_list_and_the_encode_carries_its_chapter)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    make_movie(dir / "a.mov");
    zt::write_text(dir / "chapters.kxes",
                   "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                   "\t<chapter time=\"0:0:1.000\">Intro</chapter>\r\n"
                   "\t<marker time=\"0:0:3.000\" label=\"Ending\"/>\r\n"
                   "</EventStream>\r\n");
    const std::string out = desktop_script::run_desktop(
        dir, std::string(helpers) +
                 "echo 'frame 0 0 900 700' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "xdotool mousemove 1000 740\n"
                 "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll)\" >> calls.txt\n"
                 "xdotool key ctrl+r\n"
                 "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no input window'\n"
                 "sleep 1\nopen_events\n"
                 "click 698 456; answer \"$PWD/chapters.kxes\"\n"
                 "until_true 'grep -q \"^events window rows 2\" trace.txt' || echo 'not imported'\n"
                 "xdotool key ctrl+m\n"
                 "until_true 'grep -q \"^events window rows 3\" trace.txt' || echo 'no marker added'\n"
                 "click 775 456; answer \"$PWD/shown.kxes\"\n"
                 "xdotool key ctrl+F4\n"
                 "until_true 'grep -q \"^events window closed\" trace.txt' || echo 'the window stays'\n"
                 "mkdir -p \"$PWD/out\"\n"
                 "echo \"$(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") "
                 "$(call SetDefaultDestination \"'$PWD/out'\") $(call Start \"''\" 0)\" >> calls.txt\n"
                 "until_true '[ -n \"$(ls -A out)\" ] && idle' || echo 'the job does not end'\n"
                 "quit\n");
    ASSERT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");

    // The window showed the imported chapter and marker and the new marker at the preview's
    // time, where showing the chapter (the first row) had moved the preview: 1 s; the batch
    // item holds the same list.
    fsspec shown_file{};
    tb_make_fsspec_path((dir / "shown.kxes").c_str(), &shown_file);
    maml shown;
    ASSERT_EQ(eventstream_read_file(&shown_file, &shown, false), 0);
    const std::vector<std::string> expected{"--:--:01.000|Chapter|Intro", "--:--:01.000|Marker|\"\"",
                                            "--:--:03.000|Marker|\"Ending\""};
    EXPECT_EQ(rows_of(shown), expected) << zt::read_text(dir / "shown.kxes");
    EXPECT_EQ(stored_lists(dir), (std::vector<std::vector<std::string>>{expected}));
    // The item's record holds the very document Export wrote of the same list, byte for byte.
    const std::string exported = zt::read_text(dir / "shown.kxes");
    RecordProperty("stored_document_bytes", int(exported.size()));
    EXPECT_EQ(stored_documents(dir), std::vector<std::string>{exported});

    // The encode carries the chapter at its time (the chapter track's blank first sample covers
    // the time before it).
    std::vector<zt::fs::path> outputs;
    for (const auto& entry : zt::fs::directory_iterator(dir / "out"))
        outputs.push_back(entry.path());
    ASSERT_EQ(outputs.size(), 1u);
    std::string chapters;
    zt::run("ffprobe -v error -show_chapters -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 " +
                quoted(outputs[0].string()),
            &chapters);
    RecordProperty("chapters", chapters);
    EXPECT_EQ(chapters, "0.000000, \n1.000000,Intro\n") << outputs[0];
}

// A batch of three movies, each with its own list (a companion .kxes file of one, two and three
// events), encoded while the window is open: the window follows each item's list as the run
// opens it, ends on the last item's, and each output carries its own item's chapter.
TEST(events_window_batch, the_window_follows_each_items_list_through_a_run)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    const std::vector<std::string> names{"a", "b", "c"};
    // Each list holds its item's chapter and a marker for each item before it.
    std::string markers;
    for (size_t i = 0; i < names.size(); ++i) {
        make_movie(dir / (names[i] + ".mov"));
        zt::write_text(dir / (names[i] + ".kxes"), "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                                                   "\t<chapter time=\"0:0:1.000\">Chapter " + names[i] +
                                                       "</chapter>\r\n" + markers + "</EventStream>\r\n");
        markers += "\t<marker time=\"0:0:" + std::to_string(i + 2) + ".000\" label=\"" + names[i] + "\"/>\r\n";
    }
    std::string added;
    for (const std::string& n : names)
        added += "$(call AddFile \"'$PWD/" + n + ".mov'\") ";
    const std::string out = desktop_script::run_desktop(
        dir, std::string(helpers) +
                 "echo 'frame 0 0 900 700' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "xdotool mousemove 1000 740\n"
                 "echo \"" + added + "$(call SelectAll)\" >> calls.txt\n"
                 "open_events\n"
                 "mkdir -p \"$PWD/out\"\n"
                 "echo \"$(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") "
                 "$(call SetDefaultDestination \"'$PWD/out'\") $(call Start \"''\" 0)\" >> calls.txt\n"
                 // While the second item's list is shown: its marker's label typed anew in the
                 // detail pane, and Save. The row is clicked right of the output window, which a
                 // run shows in front: the first click brings the event-stream window back.
                 "until_true 'grep -q \"events window rows 2\" trace.txt' || echo 'no second list'\n"
                 "click 850 155; sleep 0.3; click 850 155; xdotool mousemove 800 361 click 1 key ctrl+a type --delay 0 kept; "
                 "xdotool mousemove 853 456 click 1 mousemove 1000 740\n"
                 "until_true '[ \"$(ls out | wc -l)\" = 3 ] && idle' || echo 'the run does not end'\n"
                 "sleep 1\nclick 775 456; answer \"$PWD/last.kxes\"\n"
                 "quit\n");
    ASSERT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");

    // The row counts the window took, in order: each item's count appears, one after another.
    std::vector<int> counts;
    std::istringstream trace(zt::read_text(dir / "trace.txt"));
    for (std::string line; std::getline(trace, line);)
        if (line.rfind("events window rows ", 0) == 0)
            counts.push_back(std::atoi(line.c_str() + 19));
    size_t next = 0;
    for (int c : counts)
        if (next < 3 && c == int(next + 1))
            ++next;
    RecordProperty("row_counts", ::testing::PrintToString(counts));
    EXPECT_EQ(next, 3u) << ::testing::PrintToString(counts);

    // At the end it shows the last item's list.
    fsspec last_file{};
    tb_make_fsspec_path((dir / "last.kxes").c_str(), &last_file);
    maml last;
    ASSERT_EQ(eventstream_read_file(&last_file, &last, false), 0);
    // (the marker "a" is "kept" when the label was typed while this list was open)
    std::vector<std::string> last_rows = rows_of(last);
    if (last_rows.size() == 3 && last_rows[1] == "--:--:02.000|Marker|\"kept\"")
        last_rows[1] = "--:--:02.000|Marker|\"a\"";
    EXPECT_EQ(last_rows, (std::vector<std::string>{"--:--:01.000|Chapter|Chapter c", "--:--:02.000|Marker|\"a\"",
                                                   "--:--:03.000|Marker|\"b\""}));
    for (const std::string& n : names) {
        std::string chapters;
        zt::run("ffprobe -v error -show_chapters -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 " +
                    quoted((dir / "out" / (n + ".mov")).string()),
                &chapters);
        EXPECT_EQ(chapters, "0.000000, \n1.000000,Chapter " + n + "\n") << n;
    }
    // The typed label went whole into the list that was open when it was typed (the second
    // item's, or the third's when the second had ended by then) and stayed there; no item
    // holds a part of it.
    const std::vector<std::vector<std::string>> stored = stored_lists(dir);
    ASSERT_EQ(stored.size(), 3u);
    int whole = 0;
    for (const std::vector<std::string>& list : stored)
        for (const std::string& row : list) {
            whole += row == "--:--:02.000|Marker|\"kept\"";
            EXPECT_TRUE(row == "--:--:02.000|Marker|\"kept\"" || row.find("\"k") == std::string::npos) << row;
        }
    EXPECT_EQ(whole, 1) << ::testing::PrintToString(stored);
}

// The source's list shown with the item's in and out points set in the input window (1 s and
// 3 s): the rows before the in point and after the out point are drawn in the out-of-range
// colours, as reviewed.
TEST(events_window_batch, rows_outside_the_in_and_out_points_look_as_reviewed)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    // Flat colours only, so that the picture in the input window holds still in the shot.
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -t 4 -vf "
                      "\"lutrgb=r='if(lt(val,128),0,255)':g='if(lt(val,128),0,255)':b='if(lt(val,128),0,255)'\" "
                      "-c:v mjpeg -q:v 2 " +
                      quoted((dir / "a.mov").string())),
              0);
    zt::write_text(dir / "a.kxes", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                                   "\t<marker time=\"0:0:0.500\" label=\"before\"/>\r\n"
                                   "\t<chapter time=\"0:0:1.500\">inside</chapter>\r\n"
                                   "\t<marker time=\"0:0:2.500\" label=\"inside too\"/>\r\n"
                                   "\t<marker time=\"0:0:3.500\" label=\"after\"/>\r\n"
                                   "</EventStream>\r\n");
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) + helpers +
                 "echo 'frame 0 0 900 700' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "xdotool mousemove 1000 740\n"
                 "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll)\" >> calls.txt\n"
                 "xdotool key ctrl+r\n"
                 "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no input window'\n"
                 "sleep 1\n"
                 // In at one second (ten steps of the right arrow), out at three.
                 "for i in $(seq 10); do xdotool key Right; done\nxdotool key ctrl+bracketleft\n"
                 "for i in $(seq 20); do xdotool key Right; done\nxdotool key ctrl+bracketright\n"
                 "sleep 0.5\nopen_events\n"
                 "until_true 'grep -q \"^events window rows 4\" trace.txt' || echo 'no rows'\n"
                 "shot events_out_of_range $wid '0,17 899,40 rectangle 500,78 899,100'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    // The title bars are blacked out: whether they are drawn active depends on when the window
    // manager gets to them. Kept as grey pictures of 256 levels, as the window's other reviewed pictures are.
    if (std::getenv("ZENTREL_UPDATE_GOLDEN")) {
        zt::run("convert " + quoted((dir / "events_out_of_range.png").string()) + " -colorspace Gray -depth 8 " +
                quoted((zt::fixture("desktop") / "events_out_of_range.png").string()));
        return;
    }
    desktop_script::expect_as_reviewed(dir, {"events_out_of_range"}, out);
}

// New and Ctrl+M with the source open in the input window, its picture moved to 1.5 s (fifteen
// frames of a 10 fps movie): each marker goes at the picture's time, and closing the window
// stores both in the item.
TEST(events_window_batch, new_puts_the_marker_at_the_input_windows_time)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    make_movie(dir / "a.mov");
    const std::string out = desktop_script::run_desktop(
        dir, std::string(helpers) +
                 "echo 'frame 0 0 900 700' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "xdotool mousemove 1000 740\n"
                 "echo \"$(call AddFile \"'$PWD/a.mov'\") $(call SelectAll)\" >> calls.txt\n"
                 "xdotool key ctrl+r\n"
                 "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no input window'\n"
                 "sleep 1\nfor i in $(seq 15); do xdotool key Right; done\nsleep 0.5\nopen_events\n"
                 "click 545 456\n"
                 "until_true 'grep -q \"^events window rows 1\" trace.txt' || echo 'New added nothing'\n"
                 "xdotool key ctrl+m\n"
                 "until_true 'grep -q \"^events window rows 2\" trace.txt' || echo 'Ctrl+M added nothing'\n"
                 "xdotool key ctrl+F4\n"
                 "until_true 'grep -q \"^events window closed\" trace.txt' || echo 'the window stays'\n"
                 "quit\n");
    ASSERT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    const std::vector<std::string> at_picture{"--:--:01.500|Marker|\"\"", "--:--:01.500|Marker|\"\""};
    EXPECT_EQ(stored_lists(dir), (std::vector<std::vector<std::string>>{at_picture}));
}

}  // namespace TEST_FILE_NAMESPACE
