// The preset the preferences remember, in the real program with no display: the batch window
// made at start-up shows it and leaves it in the preferences, which keep it at exit; the
// editing application's hand-over (remote command 1398) then starts the batch, which asks where
// the output goes, unless the remembered item is the custom entry (15), which opens the
// settings wizard instead and starts nothing.
#include "app/zentrel_run_fixture.h"
#include "sources/bridges/bridge_peer.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

using zr::quoted;

namespace {

constexpr const char* prefs_name = "Zentrel 5 VO Prefs";
constexpr int preset_at = 1170;  // the group byte, then the item byte

std::string program_script(const std::string& peer, const std::string& program)
{
    return peer + " --video 32x24 --end-frame 30 --audio 8000 --events 2 --connections 0 --log peer.log --ready ready & p=$!\n"
                  "trap 'kill $p 2>/dev/null' EXIT\n"
                  "while [ ! -e ready ]; do sleep 0.05; done\n" +
           program + " -noquit 2>program.txt & z=$!\n"
                     "gdbus wait --session --timeout 60 ZentrelLib.Zentrel || exit\n"
                     "call() { m=$1; shift; gdbus call --session --timeout 60 --dest ZentrelLib.Zentrel "
                     "--object-path /ZentrelLib/Zentrel --method ZentrelLib.IZentrel.$m \"$@\"; }\n"
                     "if [ \"$1\" = hand-over ]; then\n"
                     "  mkdir -p out; call SetDefaultDestination \"$PWD/out\" >/dev/null\n"
                     "  gdbus call --session --timeout 60 --dest org.zentrel.win.CMainClassW.TZentrel_20VO "
                     "--object-path /win/CMainClassW/TZentrel_20VO --method org.zentrel.Window.WindowMessage "
                     "1398 0 0 [] >/dev/null\n"
                     // Either way the program answers: the batch's question for the output, or the wizard.
                     "  n=0; until grep -q 'file dialog' program.txt || grep -q 'wizard page' trace.txt 2>/dev/null; do\n"
                     "    kill -0 $z || exit; n=$((n + 1)); [ $n -gt 300 ] && break; sleep 0.1; done\n"
                     "  until [ \"$(call IsIdle)\" = '(1,)' ]; do kill -0 $z || exit; sleep 0.1; done\n"
                     "fi\n"
                     "call Quit >/dev/null\n"
                     "wait $z; echo exit=$?\n";
}

}  // namespace

class remembered_preset : public zr::zentrel_run {
protected:
    std::string tag = bridge_test::use_own_tag();

    void SetUp() override
    {
        zr::zentrel_run::SetUp();
        if (!zt::have_program("dbus-run-session") || !zt::have_program("gdbus"))
            GTEST_SKIP() << "dbus-run-session or gdbus is not installed";
        zt::write_text(dir / "inner.sh",
                       program_script(quoted((zt::bin_dir() / "zentrel-nle-peer").string()),
                                      quoted((zt::bin_dir() / "zentrel").string())));
    }

    // One run of the program in `folder` (its home "home" there); with "hand-over" the peer's
    // timeline is handed over and the run waits until the program is idle again.
    std::string run_program(const zt::fs::path& folder, const char* what)
    {
        zt::fs::create_directories(folder / "tmp");
        zt::fs::remove(folder / "ready");
        const std::string script = "cd " + quoted(folder.string()) +
                                   " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=home TMPDIR=" +
                                   quoted((folder / "tmp").string()) + " ZENTREL_BRIDGE_TAG=" + tag +
                                   " ZENTREL_WIN_TRACE=" + quoted((folder / "trace.txt").string()) +
                                   " && unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS"
                                   " && timeout " + zt::hang_limit() + " dbus-run-session -- bash " +
                                   quoted((dir / "inner.sh").string()) + " " + what + " 2>&1";
        std::string out;
        zt::run(script, &out);
        return out;
    }

    std::vector<uint8_t> remembered(const zt::fs::path& folder)
    {
        const std::vector<uint8_t> bytes = zt::read_file(folder / "home" / prefs_name);
        if (bytes.size() < size_t(preset_at + 2))
            return {};
        return {bytes[preset_at], bytes[preset_at + 1]};
    }
};

TEST_F(remembered_preset, survives_the_batch_window_and_decides_whether_a_hand_over_starts)
{
    // A first run writes the preferences every case starts from.
    const zt::fs::path first = dir / "first";
    ASSERT_TRUE(zr::contains(run_program(first, "start"), "exit=0"));
    ASSERT_EQ(remembered(first), (std::vector<uint8_t>{164, 0}));

    struct preset_case {
        const char* name;
        uint8_t group, item;
        std::vector<uint8_t> kept;  // the bytes after a run without a hand-over
        bool starts;                // the hand-over starts the batch (which asks for the output)
    };
    const preset_case cases[] = {
        {"none", 164, 0, {164, 0}, true},
        {"stock item", 152, 6, {152, 6}, true},
        {"a setting of the user", 163, 2, {163, 2}, true},
        {"custom entry", 163, 15, {163, 15}, false},
        {"custom group without an item", 165, 0, {165, 0}, true},
        // A byte naming no group (an older or damaged file) is taken as no preset.
        {"damaged group", 7, 15, {164, 0}, true},
    };
    for (const preset_case& c : cases) {
        SCOPED_TRACE(c.name);
        const zt::fs::path folder = dir / (std::string("case ") + c.name);
        for (const char* what : {"start", "hand-over"}) {
            const zt::fs::path run_dir = folder / what;
            zt::fs::create_directories(run_dir);
            zt::fs::copy(first / "home", run_dir / "home", zt::fs::copy_options::recursive);
            std::vector<uint8_t> prefs = zt::read_file(run_dir / "home" / prefs_name);
            ASSERT_GE(prefs.size(), size_t(preset_at + 2));
            prefs[preset_at] = c.group;
            prefs[preset_at + 1] = c.item;
            zt::write_file(run_dir / "home" / prefs_name, prefs);
            const std::string out = run_program(run_dir, what);
            ASSERT_TRUE(zr::contains(out, "exit=0")) << what << ": " << out;
            const std::string program = zt::read_text(run_dir / "program.txt");
            const std::string trace = zt::fs::exists(run_dir / "trace.txt") ? zt::read_text(run_dir / "trace.txt") : "";
            if (std::string(what) == "start") {
                EXPECT_EQ(remembered(run_dir), c.kept);
                EXPECT_FALSE(zr::contains(program, "file dialog")) << program;
                continue;
            }
            // Started, the batch asks where the output goes (nobody answers here); the custom
            // entry opens the wizard on the item instead.
            EXPECT_EQ(zr::contains(program, "file dialog"), c.starts) << program;
            EXPECT_EQ(zr::contains(trace, "wizard page"), !c.starts) << trace;
            EXPECT_TRUE(zr::contains(zt::read_text(run_dir / "peer.log"), "4\n")) << "the peer was not asked";
        }
    }
}

}  // namespace TEST_FILE_NAMESPACE
