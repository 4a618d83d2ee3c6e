// The destination dialogs in the real program on a desktop, driven with the mouse and the
// keyboard as a person drives them: a folder record added in the folder dialog and chosen for
// one batch item while another keeps the default folder, each output written where it
// belongs; the FTP site dialog shows its password only masked; and pictures of the three
// dialogs held against reviewed ones.
#include "app/desktop_program.h"

#include "platform/quicktime/movie_fixtures.h"
#include "support/ftp_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

// The one file a job left in the folder; empty when there is none or more than one.
zt::fs::path only_file(const zt::fs::path& folder)
{
    zt::fs::path found;
    int count = 0;
    if (zt::fs::is_directory(folder))
        for (const auto& entry : zt::fs::directory_iterator(folder)) {
            found = entry.path();
            ++count;
        }
    return count == 1 ? found : zt::fs::path();
}

std::string probe(const zt::fs::path& file)
{
    std::string out;
    zt::run("ffprobe -v error -show_entries stream=codec_type,width,height -of csv=p=0 " + quoted(file.string()),
            &out);
    return out;
}

// Points in the dialogs' client areas, in pixels (dialog units x 6/4 and y 13/8).
constexpr const char* dialog_script =
    "named() { xdotool search --onlyvisible --name \"^$1\\$\" 2>/dev/null | head -1; }\n"
    "wait_for() { until_true \"w=\\$(named '$1'); [ -n \\\"\\$w\\\" ]\" || echo \"no $1\"; sleep 0.5; }\n"
    "gone() { until_true \"[ -z \\\"\\$(named '$1')\\\" ]\" || echo \"$1 stays\"; }\n"
    "at() { xdotool mousemove --sync --window $1 $2 $3 click 1; }\n"
    "typed() { at $1 $2 $3; xdotool key ctrl+a; xdotool type --delay 10 \"$4\"; }\n"
    // The Project menu by its mnemonic, then its item once the menu shows.
    "open_destination() { xdotool windowactivate --sync $wid 2>/dev/null; xdotool key alt+p\n"
    "  until_true '[ -n \"$(popup)\" ]' || echo 'no Project menu'; xdotool key d\n"
    "  wait_for Destination; dest=$w; }\n"
    // The test's own folder, which differs from run to run, is blacked out of the pictures.
    "temp_path='190,28 407,48'\n"
    "finished() { [ -n \"$(ls -A \"$1\" 2>/dev/null)\" ] && [ \"$(call IsIdle)\" = '(1,)' ]; }\n"
    // The program's window trace: the folder dialog says when a chosen folder has filled it.
    "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n";

}  // namespace

TEST(destination_dialogs_desktop, a_folder_chosen_in_the_dialog_takes_one_item_and_the_default_the_other)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 5 -c:a pcm_s16le", "testsrc=size=160x120:rate=10", "1");
    mf::make_movie(dir, "b.mov", "-c:v mjpeg -q:v 5 -c:a pcm_s16le", "testsrc2=size=160x120:rate=10", "1");
    zt::fs::create_directories(dir / "chosen");
    zt::fs::create_directories(dir / "default");
    const std::string out = desktop_script::run_desktop(
        dir, std::string(desktop_script::take_shot) + dialog_script +
                 "echo 'frame 20 40 580 440' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "echo \"$(call ClearBatch) $(call AddFile \"'$PWD/a.mov'\") $(call SelectAll) "
                 "$(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") $(call SetDefaultDestination \"'$PWD/default'\")\" > calls.txt\n"
                 // The dialog over the one item: no records yet, so Folder and FTP site are off.
                 "open_destination\nshot destination_empty $dest \"$temp_path\"\n"
                 // Folder Add...: Browse chooses the folder, which fills the path and the label (OK
                 // closes the dialog only with both).
                 "at $dest 351 89; wait_for 'Enter folder properties'; folder=$w\n"
                 "at $folder 345 22; wait_for 'Choose folder'; xdotool windowactivate --sync $w 2>/dev/null\n"
                 "xdotool key ctrl+a; xdotool type --delay 10 \"$PWD/chosen\"; xdotool key Return; gone 'Choose folder'\n"
                 "until_true 'grep -q \"^folder info browsed\" trace.txt' || echo 'the chosen folder did not arrive'\n"
                 "at $folder 256 93; gone 'Enter folder properties'\n"
                 // Edit...: the record under a new label ("&" is no mnemonic there) leaves one entry.
                 "at $dest 351 119; wait_for 'Enter folder properties'; folder=$w\n"
                 "typed $folder 222 54 'Chosen & Co'\n"
                 "shot folder_info $folder '60,8 300,36'\n"
                 "at $folder 256 93; gone 'Enter folder properties'\n"
                 // FTP site Add...: the password shows masked; OK stays off until a label is typed.
                 "at $dest 351 203; wait_for 'FTP Site Info'; ftp=$w\n"
                 // Two passwords of one length look alike in the field: only mask characters show.
                 "field() { at $ftp 249 93; sleep 0.3; import -window $ftp -crop 282x21+108+174 +repage -colorspace Gray \"$1.png\"; }\n"
                 "typed $ftp 249 93 files.example\n"
                 "typed $ftp 249 184 'Zz0xaB7ykW'; field first; typed $ftp 249 184 'Qv3-Lm9#rT'; field second\n"
                 "[ \"$(compare -metric AE first.png second.png null: 2>&1)\" = 0 ] && echo only-masked\n"
                 "at $ftp 264 285; sleep 0.5; [ -n \"$(named 'FTP Site Info')\" ] && echo ok-off-without-a-label\n"
                 "shot ftp_info $ftp '0,0 0,0'\n"
                 "at $ftp 351 285; gone 'FTP Site Info'\n"
                 "shot destination_folder $dest \"$temp_path\"\n"
                 "at $dest 265 370; gone Destination\n"
                 // The second item keeps the default folder, named in the Default radio.
                 "echo \"$(call AddFile \"'$PWD/b.mov'\") $(call SelectAll) "
                 "$(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") $(call Start \"''\" 0)\" >> calls.txt\n"
                 "until_true 'finished chosen && finished default' || echo 'not both encoded'\n"
                 // Both rows selected again (a run leaves the row it ran last selected): the dialog
                 // shows the first one's folder and the custom name cannot be edited. Removing the last folder
                 // while Folder is on turns Default on.
                 "call SelectAll > /dev/null\nopen_destination\nshot destination_two_rows $dest \"$temp_path\"\n"
                 "at $dest 351 148\nshot destination_removed $dest \"$temp_path\"\n"
                 "at $dest 351 370; gone Destination\n"
                 "quit\n");
    EXPECT_EQ(out, "only-masked\nok-off-without-a-label\nexit=0\n")
        << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    desktop_script::expect_as_reviewed(dir,
                                       {"destination_empty", "folder_info", "ftp_info", "destination_folder",
                                        "destination_two_rows", "destination_removed"},
                                       out);
    // Each output where it belongs, read by ffprobe.
    const zt::fs::path chosen = only_file(dir / "chosen");
    const zt::fs::path other = only_file(dir / "default");
    ASSERT_FALSE(chosen.empty()) << zt::read_text(dir / "calls.txt");
    ASSERT_FALSE(other.empty()) << zt::read_text(dir / "calls.txt");
    // The setting makes 320 x 240 movies.
    EXPECT_EQ(chosen.stem(), "a");
    EXPECT_EQ(other.stem(), "b");
    EXPECT_NE(probe(chosen).find("video,320,240"), std::string::npos) << probe(chosen);
    EXPECT_NE(probe(other).find("video,320,240"), std::string::npos) << probe(other);
}

// A batch of two items started from the window with no default folder asks for one once, with
// the folder chooser; both items are encoded into the folder chosen.
TEST(destination_dialogs_desktop, a_batch_without_a_default_folder_asks_once_and_encodes_there)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 5 -c:a pcm_s16le", "testsrc=size=160x120:rate=10", "1");
    mf::make_movie(dir, "b.mov", "-c:v mjpeg -q:v 5 -c:a pcm_s16le", "testsrc2=size=160x120:rate=10", "1");
    zt::fs::create_directories(dir / "asked");
    const std::string out = desktop_script::run_desktop(
        dir, std::string(dialog_script) +
                 "echo 'frame 20 40 580 440' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "echo \"$(call ClearBatch) $(call AddFile \"'$PWD/a.mov'\") $(call AddFile \"'$PWD/b.mov'\") "
                 "$(call SelectAll) $(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\")\" > calls.txt\n"
                 "(call Start \"''\" 0 >> calls.txt) &\n"
                 "chooser() { xdotool search --onlyvisible --name '^Choose the default destination folder' 2>/dev/null | head -1; }\n"
                 "until_true '[ -n \"$(chooser)\" ]' || echo 'not asked'; sleep 1\n"
                 "xdotool windowactivate --sync $(chooser) 2>/dev/null; xdotool key ctrl+a; "
                 "xdotool type --delay 10 \"$PWD/asked\"; xdotool key Return\n"
                 // The chooser takes a moment to go under load: a second question is one that
                 // comes after it went.
                 "until_true '[ -z \"$(chooser)\" ]' || echo 'the chooser stayed'\n"
                 "asked=1; end=$((SECONDS + 120))\n"
                 "until [ $(ls \"$PWD/asked\" | wc -l) -ge 2 ] && [ \"$(call IsIdle)\" = '(1,)' ]; do\n"
                 "  [ -n \"$(chooser)\" ] && { asked=$((asked + 1)); xdotool key Escape; sleep 1; }\n"
                 "  [ $SECONDS -ge $end ] && { echo 'not encoded'; break; }; sleep 0.2; done\n"
                 "echo \"asked $asked\"\n"
                 "quit\n");
    EXPECT_EQ(out, "asked 1\nexit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    for (const char* name : {"a", "b"}) {
        zt::fs::path made;
        for (const auto& e : zt::fs::directory_iterator(dir / "asked"))
            if (e.path().stem() == name)
                made = e.path();
        ASSERT_FALSE(made.empty()) << name;
        EXPECT_NE(probe(made).find("video,320,240"), std::string::npos) << probe(made);
    }
}

// Project > Set Default Destination asks for the folder with the folder chooser: a cancel keeps
// the folder set before, a folder chosen becomes the batch's default, and the batch then encodes
// there without asking again.
TEST(destination_dialogs_desktop, set_default_destination_chooses_the_folder_a_batch_encodes_into)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 5 -c:a pcm_s16le", "testsrc=size=160x120:rate=10", "1");
    zt::fs::create_directories(dir / "first");
    zt::fs::create_directories(dir / "chosen");
    const std::string out = desktop_script::run_desktop(
        dir, std::string(dialog_script) +
                 "echo 'frame 20 40 580 440' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "echo \"$(call ClearBatch) $(call AddFile \"'$PWD/a.mov'\") $(call SelectAll) "
                 "$(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") $(call SetDefaultDestination \"'$PWD/first'\")\" > calls.txt\n"
                 "chooser() { xdotool search --onlyvisible --name '^Choose the default destination folder' 2>/dev/null | head -1; }\n"
                 // The item by its mnemonic, once the Project menu shows.
                 "set_default() { xdotool windowactivate --sync $wid 2>/dev/null; xdotool key alt+p\n"
                 "  until_true '[ -n \"$(popup)\" ]' || echo 'no Project menu'; xdotool key f\n"
                 "  until_true '[ -n \"$(chooser)\" ]' || echo 'no chooser'; sleep 1; }\n"
                 "set_default; xdotool key Escape\n"
                 "until_true '[ -z \"$(chooser)\" ]' || echo 'the chooser stayed'\n"
                 "set_default; xdotool windowactivate --sync $(chooser) 2>/dev/null; xdotool key ctrl+a; "
                 "xdotool type --delay 10 \"$PWD/chosen\"; xdotool key Return\n"
                 "until_true '[ -z \"$(chooser)\" ]' || echo 'the chooser stayed'\n"
                 "(call Start \"''\" 0 >> calls.txt) &\n"
                 "asked=0; end=$((SECONDS + 120))\n"
                 "until finished \"$PWD/chosen\"; do\n"
                 "  [ -n \"$(chooser)\" ] && { asked=$((asked + 1)); xdotool key Escape; sleep 1; }\n"
                 "  [ $SECONDS -ge $end ] && { echo 'not encoded'; break; }; sleep 0.2; done\n"
                 "echo \"asked $asked\"\n"
                 "quit\n");
    EXPECT_EQ(out, "asked 0\nexit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt");
    EXPECT_TRUE(zt::fs::is_empty(dir / "first")) << "the folder chosen replaced the one set before";
    const zt::fs::path made = only_file(dir / "chosen");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.stem(), "a");
    EXPECT_NE(probe(made).find("video,320,240"), std::string::npos) << probe(made);
}

// An FTP site added in the dialog and chosen for the item: the output is uploaded to the site
// (a real server on loopback) byte for byte, and the site's password shows nowhere: not in the
// program's outputs, its files or its log.
TEST(destination_dialogs_desktop, an_ftp_site_chosen_in_the_dialog_takes_the_upload)
{
    if (!desktop_program::have_tools(true))
        GTEST_SKIP() << desktop_program::missing_tools;
    zt::temp_dir dir;
    const std::string password = "Qv3-Lm9#rT";
    zt::ftp_server server(dir / "server", dir / "server.log", {.password = password});
    ASSERT_TRUE(server.running()) << server.log();
    zt::fs::create_directories(dir / "server/up");
    mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 5 -c:a pcm_s16le", "testsrc=size=160x120:rate=10", "1");
    zt::fs::create_directories(dir / "default");
    const std::string out = desktop_script::run_desktop(
        dir, std::string(dialog_script) +
                 "echo 'frame 20 40 580 440' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
                 "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'the frame cannot be activated'\n"
                 "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
                 "echo \"$(call ClearBatch) $(call AddFile \"'$PWD/a.mov'\") $(call SelectAll) "
                 "$(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\") $(call SetDefaultDestination \"'$PWD/default'\")\" > calls.txt\n"
                 "open_destination\n"
                 "at $dest 351 203; wait_for 'FTP Site Info'; ftp=$w\n"
                 "typed $ftp 249 22 Uploads; typed $ftp 249 93 '" + server.host() + "'; typed $ftp 249 139 '" +
                 server.settings().user + "'; typed $ftp 249 184 '" + password + "'; typed $ftp 249 230 /up\n"
                 "at $ftp 264 285; gone 'FTP Site Info'\n"
                 "at $dest 265 370; gone Destination\n"
                 "echo \"$(call Start \"''\" 0)\" >> calls.txt\n"
                 "until_true '[ -s \"$PWD/server/up/a.mov\" ] && [ \"$(call IsIdle)\" = \"(1,)\" ]' || echo 'not uploaded'\n"
                 "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt") << server.log();
    // The upload is the file made in the default folder, byte for byte.
    const zt::fs::path made = only_file(dir / "default");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(zt::read_file(made), zt::read_file(dir / "server/up/a.mov"));
    EXPECT_NE(probe(dir / "server/up/a.mov").find("video,320,240"), std::string::npos);
    // The password is in no file the program wrote and in nothing it printed.
    EXPECT_EQ(out.find(password), std::string::npos);
    for (const auto& e : zt::fs::recursive_directory_iterator(dir / "home")) {
        if (!e.is_regular_file() || e.path().filename() == "Site Passwords")
            continue;
        EXPECT_EQ(zt::read_text(e.path()).find(password), std::string::npos) << e.path();
    }
    EXPECT_EQ(desktop_script::logs(dir).find(password), std::string::npos);
}

}  // namespace TEST_FILE_NAMESPACE
