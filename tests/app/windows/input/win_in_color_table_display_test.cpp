// The front picture's colour table in the real program on a desktop (Xvfb with openbox): an
// indexed PNG opened into the input window, a controlling program asks for its colour table to
// be saved (remote message 1392), the save dialog is answered, and the swatch bitmap written
// holds the PNG's own palette, entry for entry, as read here from the PNG's bytes.
#include "app/desktop_script.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

struct rgb {
    int r, g, b;
    bool operator==(const rgb&) const = default;
};

uint8_t at(const std::string& bytes, size_t i) { return i < bytes.size() ? uint8_t(bytes[i]) : 0; }

uint32_t be32(const std::string& bytes, size_t i)
{
    return uint32_t(at(bytes, i)) << 24 | uint32_t(at(bytes, i + 1)) << 16 | uint32_t(at(bytes, i + 2)) << 8 |
           uint32_t(at(bytes, i + 3));
}

// A PNG's palette: the RGB triples of its PLTE chunk.
std::vector<rgb> png_palette(const std::string& bytes)
{
    std::vector<rgb> colours;
    for (size_t i = 8; i + 8 <= bytes.size();) {
        const size_t length = be32(bytes, i);
        if (bytes.compare(i + 4, 4, "PLTE") == 0) {
            for (size_t e = 0; e + 2 < length && i + 8 + e + 2 < bytes.size(); e += 3)
                colours.push_back({at(bytes, i + 8 + e), at(bytes, i + 9 + e), at(bytes, i + 10 + e)});
            return colours;
        }
        i += 12 + length;
    }
    return colours;
}

uint32_t le32(const std::string& bytes, size_t i)
{
    return uint32_t(at(bytes, i)) | uint32_t(at(bytes, i + 1)) << 8 | uint32_t(at(bytes, i + 2)) << 16 |
           uint32_t(at(bytes, i + 3)) << 24;
}

// An 8-bit BMP's palette: blue, green, red, reserved after the info header; the header's count
// of colours used, 256 when it says 0.
std::vector<rgb> bmp_palette(const std::string& bytes)
{
    std::vector<rgb> colours;
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0)
        return colours;
    const size_t start = 14 + le32(bytes, 14);
    const size_t count = le32(bytes, 46) ? le32(bytes, 46) : 256;
    for (size_t i = 0; i < count && start + 4 * i + 3 < bytes.size(); ++i)
        colours.push_back({at(bytes, start + 4 * i + 2), at(bytes, start + 4 * i + 1), at(bytes, start + 4 * i)});
    return colours;
}

}  // namespace

// The controlling program's side: finds the frame and posts the Save Color Table message.
TEST(win_in_color_table_controller, asks_for_the_front_pictures_colour_table)
{
    if (!std::getenv("ZENTREL_COLOR_TABLE_CONTROLLER"))
        GTEST_SKIP() << "run by win_in_color_table_display.an_indexed_pictures_palette_is_saved";
    w32_hwnd frame = nullptr;
    for (uint32_t start = w32_tick_ms(); !frame; usleep(20000)) {
        frame = w32_find_window("MainClassW", "Zentrel VO");
        if (w32_tick_ms() - start > uint32_t(zt::hang_limit_seconds()) * 1000)
            zt::end_role(12);
    }
    if (!w32_post_message(frame, 1392, 0, 0))
        zt::end_role(13);
    // The message leaves over the session bus: the process stays a moment for it to go.
    for (int i = 0; i < 50; ++i) {
        w32_msg msg{};
        if (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
        usleep(20000);
    }
    zt::end_role(0);
}

TEST(win_in_color_table_display, an_indexed_pictures_palette_is_saved)
{
    if (!desktop_script::have_desktop_tools() || !zt::have_program("dbus-run-session") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "Xvfb, openbox, xdotool, wmctrl, ImageMagick, DejaVu Sans or D-Bus is not installed";
    zt::temp_dir dir;
    // Sixteen colours of a gradient, in the palette of an indexed PNG.
    ASSERT_EQ(zt::run("convert -size 96x64 gradient:'#d02010-#1040c0' -colors 16 png8:" +
                      quoted((dir / "p.png").string())),
              0);
    const std::vector<rgb> source = png_palette(zt::read_text(dir / "p.png"));
    ASSERT_GE(source.size(), 4u);
    ASSERT_LE(source.size(), 16u);
    const std::string runner = quoted((zt::bin_dir() / "app_windows_input_tests").string());
    const std::string out = desktop_script::run_desktop(
        dir, "echo 'frame 0 0 1000 740' > \"$ZENTREL_HOME/Zentrel Window Placement\"\n"
             "export ZENTREL_WIN_TRACE=\"$PWD/trace.txt\"\n"
             "start\nuntil_true 'xdotool windowactivate --sync $wid 2>/dev/null' || echo 'no frame'\n"
             "gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'\n"
             "xdotool mousemove 1000 760\n"
             "echo \"$(call AddFile \"'$PWD/p.png'\") $(call SelectAll)\" >> calls.txt\n"
             "xdotool key ctrl+r\n"
             "until_true 'grep -q \"^input window shown\" trace.txt' || echo 'no window shown'\n"
             "sleep 0.5\n"
             "ZENTREL_COLOR_TABLE_CONTROLLER=1 QT_QPA_PLATFORM=offscreen " + runner +
             " --gtest_filter=win_in_color_table_controller.* >controller.txt 2>&1 || echo 'controller failed'\n"
             "until_true '[ -n \"$(popup)\" ]' || echo 'no save dialog'\nsleep 1\n"
             "xdotool key ctrl+a; xdotool type --delay 20 \"$PWD/saved.bmp\"; xdotool key Return\n"
             "until_true '[ -s saved.bmp ]' || echo 'nothing saved'\nsleep 0.5\n"
             "quit\n");
    EXPECT_EQ(out, "exit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt")
                               << (zt::fs::exists(dir / "controller.txt") ? zt::read_text(dir / "controller.txt") : "");
    const std::vector<rgb> saved = bmp_palette(zt::read_text(dir / "saved.bmp"));
    // The reader hands on the decoder's whole table of 256 entries: the picture's own first.
    RecordProperty("palette_entries", std::to_string(source.size()));
    ASSERT_EQ(saved.size(), 256u);
    for (size_t i = 0; i < source.size(); ++i)
        EXPECT_EQ(saved[i], source[i]) << "entry " << i;
}

}  // namespace TEST_FILE_NAMESPACE
