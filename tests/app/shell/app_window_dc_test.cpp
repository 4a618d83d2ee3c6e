// The toggle icons drawn on a program window through its device context: the icon's pixels
// land in the window's port, and the window shows them.
#include "app/frame_classes.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_window_dc.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/start/app_assembly.h"
#include "controls/gdi_window_dc.h"
#include "controls/shell_icons.h"
#include "controls/shell_windows.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/win/w32_windows.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

void no_routine() {}

// Gives each test a real frame with one input window whose port is painted green, so that a pixel
// an icon leaves alone can be told from one it draws.
class window_dc : public testing::Test {
protected:
    void SetUp() override
    {
        // The hooks are global. They are emptied before the install step fills them, and again in
        // TearDown so that no later test inherits them.
        gdi_window_hooks() = {};
        // The same name as first and last limits the range to this one step.
        ASSERT_EQ(app_assemble_range("app_window_dc_install", "app_window_dc_install"), 0);
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        ASSERT_EQ(win_mdi_create_frame(), 0);
        win_layer_init();
        win_mdi_show_frame(SW_SHOWNORMAL);
        w32_move_window(app_frame_window(), 0, 0, 900, 700, true);
        win_create(window_kind_input, 1500, true, 20, 20, no_routine, no_routine, &project);
        pump();
        ASSERT_TRUE(project && project->port);
        paint_port(0x00FF00);
    }
    void TearDown() override
    {
        // The window goes before the layer that holds it is shut down, and the pump lets its last
        // messages run while the frame still exists.
        win_dispose(project);
        pump();
        win_mdi_shutdown();
        unregister_frame_classes();
        gdi_window_hooks() = {};
    }
    // Dispatches what is queued and returns once the queue is empty, so the effects of posted
    // messages are in place before the next step.
    void pump()
    {
        w32_msg msg{};
        while (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
    }
    void paint_port(uint32_t rgb)
    {
        const qt_rect b = qt_gworld_bounds(project->port);
        for (int32_t y = 0; y < b.bottom - b.top; ++y)
            for (int32_t x = 0; x < b.right - b.left; ++x) {
                uint8_t* p = pixel(x, y);
                // A port pixel is four bytes: one unused here, then red, green and blue.
                p[0] = 0;
                p[1] = uint8_t(rgb >> 16);
                p[2] = uint8_t(rgb >> 8);
                p[3] = uint8_t(rgb);
            }
        // Carries the port to the window, so both start from the same green.
        win_flush(project);
    }
    uint8_t* pixel(int32_t x, int32_t y)
    {
        // Rows are stepped by the port's own row length, which need not be the width times four.
        // Coordinates count from the port's top left corner.
        return qt_gworld_base(project->port) + y * qt_gworld_row_bytes(project->port) + x * 4;
    }
    uint32_t port_rgb(int32_t x, int32_t y)
    {
        const uint8_t* p = pixel(x, y);
        return (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    // Every pixel of the icon at (h, v) over the green ground, in the port and on the window.
    void expect_icon_at(const shell_icon& icon, int32_t h, int32_t v)
    {
        int32_t clear = 0;
        int32_t solid = 0;
        for (int32_t y = 0; y < icon.height; ++y)
            for (int32_t x = 0; x < icon.width; ++x) {
                const uint32_t argb = icon.pixels[size_t(y * icon.width + x)];
                // Alpha zero keeps the green ground; any other alpha is expected at its full
                // colour, without blending.
                const uint32_t expected = (argb >> 24) == 0 ? 0x00FF00 : argb & 0xFFFFFF;
                ASSERT_EQ(port_rgb(h + x, v + y), expected) << x << "," << y;
                ASSERT_EQ(w32_window_pixel(win_native_of(project), h + x, v + y), int32_t(expected)) << x << "," << y;
                ++((argb >> 24) == 0 ? clear : solid);
            }
        // An icon all clear or all solid would leave half of the rule above untested.
        EXPECT_GT(clear, 0);
        EXPECT_GT(solid, 0);
        // Round the icon the ground is untouched.
        EXPECT_EQ(port_rgb(h - 1, v - 1), 0x00FF00u);
        // Together with the pixel before the icon's corner this needs h and v of at least 1 and
        // room beyond the icon.
        EXPECT_EQ(port_rgb(h + icon.width, v + icon.height), 0x00FF00u);
    }

    window_record* project = nullptr;
};

}  // namespace

TEST_F(window_dc, the_toggle_icon_by_the_flags_low_byte_is_drawn_into_the_windows_port)
{
    const shell_icon& off = shell_toggle_icon(false);
    const shell_icon& on = shell_toggle_icon(true);
    ASSERT_FALSE(off.pixels.empty()) << "TOGGLE1 is loaded with the frame";
    ASSERT_FALSE(on.pixels.empty()) << "TOGGLE2 is loaded with the frame";
    // If the two icons were alike, the checks below could not tell on from off.
    ASSERT_NE(off.pixels, on.pixels);

    win_draw_toggle(project, 10, 20, true);
    expect_icon_at(on, 10, 20);
    win_draw_toggle_icon(win_native_of(project), 40, 30, 0x100);  // the low byte is 0: off
    expect_icon_at(off, 40, 30);
    win_draw_toggle_icon(win_native_of(project), 70, 30, 0x1);
    expect_icon_at(on, 70, 30);
    // What the context drew is the port's: showing the port again keeps it.
    win_flush(project);
    expect_icon_at(off, 40, 30);
}

TEST_F(window_dc, an_icon_at_the_edge_is_cut_and_a_window_without_a_port_is_left_alone)
{
    const qt_rect b = qt_gworld_bounds(project->port);
    const int32_t right = b.right - b.left;
    // Four columns fit at the right edge and three rows fall above the top, so port pixel (right -
    // 4, 0) shows icon pixel (0, 3).
    win_draw_toggle(project, int16_t(right - 4), -3, true);
    const shell_icon& on = shell_toggle_icon(true);
    for (int32_t y = 0; y < on.height - 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const uint32_t argb = on.pixels[size_t((y + 3) * on.width + x)];
            EXPECT_EQ(port_rgb(right - 4 + x, y), (argb >> 24) == 0 ? 0x00FF00u : argb & 0xFFFFFF);
        }
    // The frame is no program window: no context, nothing drawn, nothing broken.
    EXPECT_EQ(gdi_window_dc_get(app_frame_window()), nullptr);
    // Both calls only have to return: one names a window without a context, the other no window at
    // all.
    win_draw_toggle_icon(app_frame_window(), 0, 0, 1);
    win_draw_toggle_icon(nullptr, 0, 0, 1);
}

}  // namespace TEST_FILE_NAMESPACE
