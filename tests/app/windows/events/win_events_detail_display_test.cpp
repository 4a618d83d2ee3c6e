// The event-stream window's detail pane in the real program on a desktop (Xvfb with openbox,
// driven by xdotool): each kind's row chosen and its pane looked at, typing into each of its
// fields and choosing from its menus, the list row following at once, the open button handing
// the address to the desktop's opener, and the edits read back from an exported file.
#include "app/desktop_script.h"
#include "annotations/chapter_ano.h"
#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_shape.h"
#include "annotations/maml.h"
#include "annotations/open_url_ano.h"
#include "annotations/replace_movie_ano.h"
#include "annotations/text_ano.h"
#include "base/fsspec.h"
#include "events/event_list_row.h"
#include "events/eventstream_file.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

std::vector<std::string> rows_of(const maml& list)
{
    std::vector<std::string> out;
    for (int32_t r = 0; r < list.count_rows(); ++r) {
        char time[256], kind[256], description[256];
        event_list_row_texts(list.get_row(r), time, kind, description);
        out.push_back(std::string(time) + "|" + kind + "|" + description + "|" + list.get_row(r)->get_label().c_str());
    }
    return out;
}

void read_back(const zt::fs::path& path, maml* list)
{
    ASSERT_TRUE(zt::fs::exists(path)) << path;
    fsspec file{};
    tb_make_fsspec_path(path.c_str(), &file);
    ASSERT_EQ(eventstream_read_file(&file, list, false), 0) << zt::read_text(path);
}

// Screen places of the pane's controls: the window's content starts at x 503 and its pane at
// y 349 (as the events window opens in a 900 x 700 frame).
constexpr const char* helpers =
    "click() { xdotool mousemove $1 $2 click 1 mousemove 1000 740; sleep 0.6; }\n"
    "answer() { until_true '[ -n \"$(popup)\" ]' || echo 'no dialog'; sleep 1; "
    "xdotool key ctrl+a; xdotool type --delay 20 \"$1\"; xdotool key Return; "
    "until_true '[ -z \"$(popup)\" ]' || echo 'the dialog stays'; sleep 0.8; }\n"
    // A row of the list (0 at y 135), then the pane's shot.
    "row() { click 650 $((135 + 20 * $1)); }\n"
    "pane() { shot \"$1\" $wid '500,78 900,100'; }\n"
    // Typing into a field: everything in it replaced by the text.
    "typein() { xdotool mousemove $1 $2 click 1; sleep 0.3; xdotool key ctrl+a; xdotool type --delay 30 \"$3\"; "
    "sleep 0.5; }\n"
    "label() { typein 800 361 \"$1\"; }\n"
    "timef() { typein 578 385 \"$1\"; }\n"
    "duration() { typein 829 385 \"$1\"; }\n"
    "lower() { typein 690 406 \"$1\"; }\n"
    "target() { typein 700 427 \"$1\"; }\n"
    // A menu opened by a click and an entry reached with the arrow keys.
    "choose() { xdotool mousemove $1 $2 click 1; sleep 0.8; xdotool key --delay 120 $3 Return; sleep 0.8; "
    "xdotool mousemove 1000 740; }\n"
    "export_to() { click 775 456; answer \"$PWD/$1\"; }\n"
    "import_from() { click 698 456; answer \"$PWD/$1\"; }\n";

}  // namespace

TEST(events_detail_display, each_kind_is_shown_typed_into_and_applied)
{
    if (!desktop_script::have_desktop_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick or DejaVu Sans is not installed";
    zt::temp_dir dir;
    zt::write_text(dir / "first.kxes",
                   "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                   "\t<chapter time=\"0:0:1.000\">Intro</chapter>\r\n"
                   "\t<display_text time=\"0:0:2.000\" duration=\"0:0:1.000\">Caption</display_text>\r\n"
                   "\t<go_to_time time=\"0:0:3.000\" destination=\"0:0:8.000\"/>\r\n"
                   "\t<hotspot time=\"0:0:4.000\" stop=\"0:0:5.000\" rectangle=\"20, 10, 70, 110\">\r\n"
                   "\t\t<marker time=\"0:0:4.000\" label=\"act\"/>\r\n"
                   "\t</hotspot>\r\n"
                   "\t<keyframe time=\"0:0:5.000\"/>\r\n"
                   "\t<marker time=\"0:0:6.000\" label=\"Ending\"/>\r\n"
                   "</EventStream>\r\n");
    zt::write_text(dir / "second.kxes",
                   "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                   "\t<open_url time=\"0:0:1.000\" href=\"http://example.com/\" target=\"_top\"/>\r\n"
                   "\t<pause time=\"0:0:2.000\"/>\r\n"
                   "\t<play time=\"0:0:3.000\"/>\r\n"
                   "\t<web_poster time=\"0:0:4.000\"/>\r\n"
                   "\t<replace_movie time=\"0:0:5.000\" href=\"old.mov\"/>\r\n"
                   "</EventStream>\r\n");
    // The desktop's opener for the open button: it writes down the arguments it was given.
    zt::fs::create_directories(dir / "bin");
    zt::write_text(dir / "bin" / "xdg-open",
                   "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$OPENED.part\"\n"
                   "mv \"$OPENED.part\" \"$OPENED\"\n");
    zt::fs::permissions(dir / "bin" / "xdg-open", zt::fs::perms::owner_all);
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) + helpers +
                 "export PATH=\"$PWD/bin:$PATH\" OPENED=\"$PWD/opened.txt\"\n"
                 "echo 'frame 0 0 900 700' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
                 "xdotool mousemove 1000 740\n"
                 "xdotool key alt+w; until_true '[ -n \"$(popup)\" ]' || echo 'no Windows menu'\n"
                 "xdotool key e; until_true '[ -z \"$(popup)\" ]'; sleep 1\n"
                 "shot events_pane_empty $wid '500,78 900,100'\n"
                 "import_from first.kxes\n"
                 // Chapter: label and text.
                 "row 0; pane events_pane_chapter\n"
                 "label Opening; lower Welcome\n"
                 "pane events_pane_typed\n"
                 // Display text: its text and duration.
                 "row 1; pane events_pane_text\n"
                 "lower Subtitle; duration 0:0:2.5\n"
                 // Go to time: the destination typed, the end-time menu's preview time (none
                 // here: 0) chosen after it, then typed again.
                 "row 2; pane events_pane_go_to_time\n"
                 "duration 0:0:9; choose 884 385 'Down Down Down'; sleep 0.5\n"
                 "shot events_pane_go_to_end_time $wid '500,78 900,100'\n"
                 "duration 0:0:7\n"
                 // Hotspot: label, duration and the oval shape.
                 "row 3; pane events_pane_hotspot\n"
                 "label Spot; duration 0:0:3; choose 559 406 Down\n"
                 // The hotspot's action.
                 "row 4; pane events_pane_action\n"
                 "label Act2\n"
                 "row 5; pane events_pane_keyframe\n"
                 // Copy and paste by the keyboard's edit commands: applied as typing is.
                 "label Key; xdotool key ctrl+a ctrl+c End ctrl+v; sleep 0.5\n"
                 // The marker made a pause by the kind menu, then moved to the in point (0).
                 "row 6; pane events_pane_marker\n"
                 "choose 559 361 'Down Down'; sleep 0.5\n"
                 "choose 628 385 Down\n"
                 "export_to first_out.kxes\n"
                 "import_from second.kxes\n"
                 // Open URL: address, target menu (_parent), the open button.
                 "row 0; pane events_pane_open_url\n"
                 "lower 'http://example.com/a b;c'; choose 888 427 'Down Down'; duration 0:0:4\n"
                 "click 872 406; until_true '[ -f opened.txt ]' || echo 'nothing opened'\n"
                 "row 1; pane events_pane_pause\n"
                 "label Hold\n"
                 "row 2; pane events_pane_play\n"
                 "label Go\n"
                 "row 3; pane events_pane_poster_frame\n"
                 "label Poster\n"
                 "row 4; pane events_pane_replace_movie\n"
                 "lower next.mov\n"
                 "export_to second_out.kxes\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir);
    desktop_script::expect_as_reviewed(
        dir,
        {"events_pane_empty", "events_pane_chapter", "events_pane_typed", "events_pane_text", "events_pane_go_to_time",
         "events_pane_go_to_end_time", "events_pane_hotspot", "events_pane_action", "events_pane_keyframe",
         "events_pane_marker", "events_pane_open_url", "events_pane_pause", "events_pane_play",
         "events_pane_poster_frame", "events_pane_replace_movie"},
        out);

    maml first;
    read_back(dir / "first_out.kxes", &first);
    EXPECT_EQ(rows_of(first), (std::vector<std::string>{
                                  "--:--:00.000|Pause|\"Ending\"|Ending",
                                  "--:--:01.000|Chapter|Welcome|Opening",
                                  "--:--:02.000|Display Text|Subtitle|",
                                  "--:--:03.000|Go To Time|--:--:07.000|",
                                  "--:--:04.000|Hotspot|\"Spot\"|Spot",
                                  "|Marker|\"Act2\"|Act2",  // an action shows no time of its own
                                  "--:--:05.000|Keyframe|\"KeyKey\"|KeyKey",
                              }))
        << zt::read_text(dir / "first_out.kxes");
    if (first.count_rows() == 7) {
        auto* text = dynamic_cast<text_ano*>(first.get_row(2));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->get_duration().value * 1000 / text->get_duration().scale, 2500);
        auto* spot = dynamic_cast<hotspot_ano*>(first.get_row(4));
        ASSERT_NE(spot, nullptr);
        EXPECT_EQ(spot->get_stop().value * 1000 / spot->get_stop().scale, 7000);
        ASSERT_NE(spot->get_shape(), nullptr);
        EXPECT_EQ(spot->get_shape()->get_kind(), 1);  // oval
    }

    maml second;
    read_back(dir / "second_out.kxes", &second);
    ASSERT_EQ(second.count_rows(), 5) << zt::read_text(dir / "second_out.kxes");
    auto* url = dynamic_cast<open_url_ano*>(second.get_row(0));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(std::string(url->get_href().c_str()), "http://example.com/a b;c");
    EXPECT_EQ(std::string(url->get_target().c_str()), "_parent");
    EXPECT_EQ(url->get_duration().value * 1000 / url->get_duration().scale, 4000);
    const char* labels[] = {"Hold", "Go", "Poster"};
    for (int32_t r = 1; r < 4; ++r)
        EXPECT_EQ(std::string(second.get_row(r)->get_label().c_str()), labels[r - 1]);
    auto* movie = dynamic_cast<replace_movie_ano*>(second.get_row(4));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(std::string(movie->get_href().c_str()), "next.mov");
    // The opener got the address as one argument.
    EXPECT_EQ(zt::fs::exists(dir / "opened.txt") ? zt::read_text(dir / "opened.txt") : "",
              "1\n[http://example.com/a b;c]\n");
}

}  // namespace TEST_FILE_NAMESPACE
