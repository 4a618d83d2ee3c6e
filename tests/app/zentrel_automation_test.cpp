// The automation server through the real program and a real client: gdbus drives a headless
// zentrel on a private session bus (dbus-run-session), as another program on the desktop
// would; the service file lets the bus start the program on demand.
#include "app/app_automation.h"
#include "zentrel_run_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zr {
namespace TEST_FILE_NAMESPACE {

namespace {

class zentrel_automation : public zentrel_run {
protected:
    void SetUp() override
    {
        if (!zt::have_program("dbus-run-session") || !zt::have_program("gdbus"))
            GTEST_SKIP() << "dbus-run-session or gdbus is not installed";
    }

    // Runs `body` (bash) on a private session bus in the test's folder, with the program's
    // environment: its own data folder, XDG_DATA_HOME and no display. `call M ARGS...` calls
    // a method; its reply or error is printed. Returns what the script printed.
    std::string on_bus(const std::string& body)
    {
        zt::fs::create_directories(dir / "tmp");
        zt::fs::create_directories(dir / "xdg");
        const std::string zentrel = quoted((zt::bin_dir() / "zentrel").string());
        zt::write_text(dir / "inner.sh",
                       "Z=" + zentrel + "\n"
                       "call() { m=$1; shift; gdbus call --session --timeout 600 --dest ZentrelLib.Zentrel "
                       "--object-path /ZentrelLib/Zentrel --method ZentrelLib.IZentrel.$m \"$@\" 2>&1 | "
                       "sed 's/.*DBus.Error.InvalidArgs.*/invalid/; s/.*Automation.Failed.*/failed/'; }\n"
                       "owned() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                       "--method org.freedesktop.DBus.NameHasOwner ZentrelLib.Zentrel | grep -q true; }\n" +
                           body + "\n");
        const std::string script = "cd " + quoted(dir.path().string()) +
                                   " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=" +
                                   quoted((dir / "home").string()) + " XDG_DATA_HOME=" +
                                   quoted((dir / "xdg").string()) + " TMPDIR=" + quoted((dir / "tmp").string()) +
                                   " && unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS"
                                   " && timeout " + zt::hang_limit() + " dbus-run-session -- bash inner.sh";
        zt::write_text(dir / "run.sh", script + "\n");
        std::string out;
        zt::run("bash " + quoted((dir / "run.sh").string()) + " 2>&1", &out);
        return out;
    }
};

TEST(com_names, name_lists_are_cut_at_each_separator)
{
    struct list_case {
        std::string text;
        std::vector<std::string> names;
        bool ok;
    };
    const list_case cases[] = {
        {"", {}, true},
        {"A", {"A"}, true},
        {"A;", {"A"}, true},
        {"A;;B", {"A", "", "B"}, true},
        {std::string(255, 'x'), {std::string(255, 'x')}, true},
        {std::string(256, 'x'), {}, false},
        {"1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                                                    "13", "14", "15", "16"}, true},
        {"1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17", {}, false},
    };
    for (const list_case& c : cases) {
        std::vector<std::string> names;
        EXPECT_EQ(com_split_names(c.text, &names), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(names, c.names) << c.text;
    }
    EXPECT_EQ(com_registration_word("a.mov /REGSERVER"), 1);
    EXPECT_EQ(com_registration_word("-unregserver x"), -1);
    EXPECT_EQ(com_registration_word("regserver -d out"), 0);
}

// A client adds two movies, applies a stock setting, sets the destination, starts and polls
// until the program is idle: both outputs are there and read. Hostile calls are refused and the
// program keeps answering; Quit ends it.
TEST_F(zentrel_automation, a_client_drives_a_whole_batch_and_hostile_calls_are_refused)
{
    // Half a second of small pictures: the stock setting's own size and rates do the rest.
    mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 1", "testsrc=size=64x48:rate=10", "0.5");
    zt::fs::copy_file(dir / "a.mov", dir / "b.mov");
    zt::fs::create_directories(dir / "out");
    const std::string d = dir.path().string();
    const std::string out = on_bus(
        "$Z -noquit 2>err.txt &\n"
        "gdbus wait --session --timeout 600 ZentrelLib.Zentrel || { echo no-name; exit 1; }\n"
        "echo \"add $(call AddFile \"'" + d + "/a.mov'\")\"\n"
        "echo \"add $(call AddFile \"'" + d + "/b.mov'\")\"\n"
        "echo \"all $(call SelectAll)\"\n"
        "echo \"apply $(call ApplySettings \"'QT 2X CD-ROM, Cinepak'\")\"\n"
        "echo \"dest $(call SetDefaultDestination \"'" + d + "/out'\")\"\n"
        "echo \"start $(call Start \"''\" 0)\"\n"
        "until [ \"$(call IsIdle)\" = '(1,)' ]; do sleep 0.1; done\n"
        "echo \"long $(call AddFile \"'/$(head -c 100000 /dev/zero | tr '\\0' x)'\")\"\n"
        "echo \"missing $(call AddFile \"'" + d + "/nothing.mov'\")\"\n"
        "echo \"folder $(call AddFile \"'" + d + "/out'\")\"\n"
        "echo \"climb $(call ApplySettings \"'../x'\")\"\n"
        "echo \"path $(call ApplySettingsUngrouped \"'a;b/c'\")\"\n"
        "echo \"many $(call ApplySettings \"'1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17'\")\"\n"
        "echo \"nodest $(call SetDefaultDestination \"'" + d + "/nowhere'\")\"\n"
        "echo \"types $(call AddFile 7)\"\n"
        "echo \"idle $(call IsIdle)\"\n"
        "echo \"quit $(call Quit)\"\n"
        "wait $!; echo \"exit=$?\"\n");
    EXPECT_TRUE(contains(out, "add ()\nadd ()\nall ()\napply ()\ndest ()\nstart ()\n")) << out;
    for (const char* refused : {"long invalid", "missing invalid", "folder invalid", "climb invalid", "path invalid",
                                "many invalid", "nodest invalid"})
        EXPECT_TRUE(contains(out, refused)) << refused << "\n" << out;
    EXPECT_FALSE(contains(out, "types ()")) << out;
    EXPECT_TRUE(contains(out, "idle (1,)\nquit ()\nexit=0")) << out << zt::read_text(dir / "err.txt");
    const std::vector<std::string> made = files_under(dir / "out");
    ASSERT_EQ(made.size(), 2u) << out;
    for (const std::string& name : made)
        EXPECT_TRUE(contains(streams(dir / "out" / name), "cinepak,video")) << name << streams(dir / "out" / name);
}

// "RegServer" writes the service file, the bus starts the program for a client's first call,
// and "UnregServer" removes the file.
TEST_F(zentrel_automation, the_service_file_lets_the_bus_start_the_program)
{
    const zt::fs::path service = dir / "xdg" / "dbus-1" / "services" / "ZentrelLib.Zentrel.service";
    const std::string zentrel = quoted((zt::bin_dir() / "zentrel").string());
    const std::string env = "XDG_DATA_HOME=" + quoted((dir / "xdg").string()) + " ";
    ASSERT_EQ(zt::run(env + zentrel + " -RegServer"), 0);
    ASSERT_TRUE(zt::fs::exists(service));
    EXPECT_TRUE(contains(zt::read_text(service), "Name=ZentrelLib.Zentrel\nExec='" + (zt::bin_dir() / "zentrel").string() +
                                                     "' -noquit -automation\n"));
    const std::string out = on_bus(
        "echo \"first $(call IsIdle)\"\n"
        "echo \"quit $(call Quit)\"\n"
        "while owned; do sleep 0.05; done; echo gone\n");
    EXPECT_TRUE(contains(out, "first (1,)\nquit ()\ngone")) << out;
    ASSERT_EQ(zt::run(env + zentrel + " /unregserver"), 0);
    EXPECT_FALSE(zt::fs::exists(service));
    EXPECT_EQ(zt::run(env + zentrel + " -UnRegServer"), 0);  // nothing to remove is no failure
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
}  // namespace zr
