// The batch list in the real program on a desktop (Xvfb with openbox, driven by xdotool as a
// person drives it): header clicks sort a batch of ten movies both ways, Shift and Ctrl clicks
// choose several rows, Delete asks before the chosen rows go, and the context menu gives a row
// a priority. What the list shows is held against reviewed pictures; what the batch holds is
// read from the program's batch file after it ended.
#include "app/desktop_script.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

bool have_tools()
{
    return desktop_script::have_desktop_tools() && zt::have_program("ffmpeg") && zt::have_program("gdbus") &&
           zt::have_program("dbus-run-session");
}

// The list sits 10 pixels in and 256 down in the batch window's content; its header is 20
// pixels high and each row 38. `click_row <row> [keys]` clicks the middle of a row's first
// column with the keys held; `click_header <x>` clicks the header that far into the list.
constexpr const char* list_helpers =
    "origin() { grep 'batch window content at' trace.txt | tail -1 | awk '{print $5, $6}'; }\n"
    "row_at() { read X Y < <(origin); echo $((X + 110)) $((Y + 256 + 20 + 38 * $1 + 19)); }\n"
    "click_row() { read RX RY < <(row_at $1); xdotool mousemove $RX $RY; sleep 0.2;\n"
    "  if [ -n \"$2\" ]; then xdotool keydown $2 click 1 keyup $2; else xdotool click 1; fi; sleep 0.5; }\n"
    "click_header() { read X Y < <(origin); xdotool mousemove $((X + 10 + $1)) $((Y + 256 + 10)) click 1; sleep 0.8; }\n";

struct entry_state {
    std::string name;
    int16_t priority;
    bool operator==(const entry_state&) const = default;
};

std::ostream& operator<<(std::ostream& out, const entry_state& e)
{
    return out << e.name << ":" << e.priority;
}

// The program's own batch file after it ended: each entry's file name and priority, in order.
std::vector<entry_state> batch_entries(const zt::temp_dir& dir)
{
    std::vector<entry_state> out;
    app_res_open();
    tb_fsspec file{};
    if (tb_make_fsspec_path((dir / "home" / "Zentrel Batch").c_str(), &file) != 0 || batch_open_file(file) != 0)
        return out;
    for (const batch_entry& e : g_batch.entries)
        out.push_back({zt::fs::path(e.source_path).filename().string(), e.priority});
    batch_close();
    batch_init();
    return out;
}

}  // namespace

TEST(batch_list_on_a_display, sorts_selects_removes_and_sets_a_priority)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg or DejaVu Sans is missing";
    zt::temp_dir dir;
    std::string added;
    for (const char* name : {"f", "c", "j", "a", "h", "b", "i", "d", "g", "e"}) {
        const std::string path = (dir / (std::string(name) + ".mov")).string();
        zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 0.2 -c:v mjpeg " + quoted(path));
        added += "$(call AddFile \"'" + path + "'\")";
    }
    const std::string d = dir.path().string();
    const std::string out = desktop_script::run_desktop(
        dir, "export ZENTREL_BATCH_TRACE=1 ZENTREL_WIN_TRACE=" + quoted(d + "/trace.txt") + "\n" +
                 std::string(desktop_script::take_shot) + list_helpers +
                 "start\n"
                 "wmctrl -i -r $wid -e 0,0,0,1000,740; sleep 0.5\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'fail: no automation server'\n"
                 "echo \"added " + added + "\"\n"
                 "until_true '[ -n \"$(origin)\" ]' || echo 'fail: no batch window on the screen'\n"
                 "sleep 1\n"
                 // The window's bottom edge dragged 200 pixels down: the list grows to show
                 // seven rows.
                 "read X Y < <(origin); xdotool mousemove $((X + 200)) $((Y + 441)) mousedown 1; sleep 0.3\n"
                 "xdotool mousemove $((X + 200)) $((Y + 543)); sleep 0.2; xdotool mousemove $((X + 200)) $((Y + 643));"
                 " sleep 0.2; xdotool mouseup 1; sleep 1\n"
                 // The source header: the list is sorted by source already, so the first click
                 // turns the order round and the second puts it back.
                 "click_header 100\n"
                 "shot batch_list_descending $wid '285,180 750,206'\n"
                 "click_header 100\n"
                 // a, b with Shift, c with Ctrl, then b again with Ctrl: a and c chosen.
                 "click_row 0\n"
                 "click_row 1 shift\n"
                 "click_row 2 ctrl\n"
                 "click_row 1 ctrl\n"
                 "xdotool key Delete\n"
                 "until_true '[ -n \"$(popup)\" ]' || echo 'fail: Delete asked nothing'\n"
                 "xdotool windowactivate --sync $(popup) 2>/dev/null; xdotool key Return\n"
                 "until_true '[ -z \"$(popup)\" ]' || echo 'fail: the question stayed'\n"
                 "sleep 0.5\n"
                 // The context menu of the first row (b now): Set Priority, then 2 (the ninth
                 // of 10 down to 1).
                 "click_row 0\n"
                 "read RX RY < <(row_at 0); xdotool mousemove $RX $RY click 3\n"
                 "until_true '[ -n \"$(popup)\" ]' || echo 'fail: no context menu'\n"
                 "sleep 0.5; xdotool key p; sleep 1\n"
                 "for i in 1 2 3 4 5 6 7 8; do xdotool key Down; sleep 0.2; done; xdotool key Return\n"
                 "until_true '[ -z \"$(popup)\" ]' || echo 'fail: the menu stayed'\n"
                 "sleep 0.5\n"
                 "shot batch_list_after $wid '285,180 750,206'\n"
                 "quit\n");
    EXPECT_EQ(out.find("fail: "), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_NE(out.find("added ()()()()()()()()()()"), std::string::npos) << out << desktop_script::logs(dir);
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out << desktop_script::logs(dir);
    const std::vector<entry_state> expected{{"b.mov", 2}, {"d.mov", 5}, {"e.mov", 5}, {"f.mov", 5},
                                            {"g.mov", 5}, {"h.mov", 5}, {"i.mov", 5}, {"j.mov", 5}};
    EXPECT_EQ(batch_entries(dir), expected) << out;
    desktop_script::expect_as_reviewed(dir, {"batch_list_descending", "batch_list_after"}, out);
}

}  // namespace TEST_FILE_NAMESPACE
