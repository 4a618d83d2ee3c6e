#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"
#include "platform/win/w32_windows.h"
#include "platform/win/win.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace TEST_FILE_NAMESPACE {

int paints = 0;

// Each WM_PAINT draws the whole window in one colour and hands the image over.
w32_lresult drawn_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message != WM_PAINT)
        return w32_def_window_proc(hwnd, message, wparam, lparam);
    ++paints;
    w32_rect r{};
    w32_get_client_rect(hwnd, &r);
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    // Pad, red, green, blue: a dark blue.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i + 3] = 0x80;
    w32_set_window_image(hwnd, pixels.data(), width * 4, width, height);
    return 0;
}

// Qt's events, then the program's queue, twice: a paint Qt asks for is queued, drawn, shown.
int paints_after_settling()
{
    const int before = paints;
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        for (w32_msg msg{}; w32_peek_message(&msg, nullptr, true);)
            w32_dispatch_message(&msg);
    }
    return paints - before;
}

uint32_t shown_pixel(w32_hwnd hwnd, int x, int y)
{
    return hwnd->widget->grab().toImage().pixel(x, y) & 0xFFFFFFu;
}

// The program draws its window when it asks to (an invalidation, a repainting move) or when the
// window's size changes; a repaint Qt makes on its own, for a control's change above the window
// or an expose, shows the image the program drew last without asking it again.
TEST(w32_paint, only_the_programs_own_invalidations_and_new_sizes_ask_it_to_draw)
{
    ASSERT_TRUE(w32_controls_init());
    w32_wndclass wc{};
    wc.proc = w32_def_window_proc;
    wc.class_name = "PaintTestOwner";
    w32_register_class(&wc);
    w32_wndclass drawn{};
    drawn.proc = drawn_proc;
    drawn.class_name = "PaintTestDrawn";
    w32_register_class(&drawn);
    w32_hwnd owner = w32_create_window(0, "PaintTestOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, 0,
                                       nullptr, nullptr);
    w32_hwnd window = w32_create_window(0, "PaintTestDrawn", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, owner, 1,
                                        nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    w32_hwnd label = w32_create_window(0, "STATIC", "One", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, window, 2, nullptr,
                                       nullptr);
    ASSERT_NE(label, nullptr);
    w32_show_window(owner, SW_SHOWNORMAL);
    EXPECT_GE(paints_after_settling(), 1) << "the first show draws the window";
    EXPECT_EQ(shown_pixel(window, 150, 150), 0x000080u);

    w32_set_window_text(label, "Two, a longer text");
    EXPECT_EQ(paints_after_settling(), 0) << "a control's change";
    window->widget->update();
    EXPECT_EQ(paints_after_settling(), 0) << "an expose";
    window->widget->repaint();
    EXPECT_EQ(paints_after_settling(), 0) << "an immediate repaint";
    EXPECT_EQ(shown_pixel(window, 150, 150), 0x000080u) << "the kept image is shown";

    w32_invalidate(window);
    EXPECT_EQ(paints_after_settling(), 1) << "an invalidation";
    w32_invalidate(window);
    w32_invalidate(window);
    EXPECT_EQ(paints_after_settling(), 1) << "invalidations before the paint share it";
    w32_move_window(window, 0, 0, 240, 180, false);
    EXPECT_EQ(paints_after_settling(), 1) << "a new size";
    EXPECT_EQ(shown_pixel(window, 230, 170), 0x000080u) << "the new size is drawn";
    w32_move_window(window, 5, 5, 240, 180, true);
    EXPECT_EQ(paints_after_settling(), 1) << "a repainting move";
    w32_destroy_window(owner);
    paints_after_settling();
}

// A flush keeps the image between flushes and takes only what changed; the pixels shown are
// the last ones handed over, at whatever size, however little changed.
TEST(w32_paint, each_flush_shows_the_pixels_handed_over)
{
    ASSERT_TRUE(w32_controls_init());
    w32_wndclass wc{};
    wc.proc = w32_def_window_proc;
    wc.class_name = "PaintTestFlushOwner";
    w32_register_class(&wc);
    w32_hwnd owner = w32_create_window(0, "PaintTestFlushOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr,
                                       0, nullptr, nullptr);
    w32_hwnd window = w32_create_window(0, "PaintTestFlushOwner", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, owner, 1,
                                        nullptr, nullptr);
    w32_show_window(owner, SW_SHOWNORMAL);
    const auto flush = [&](int32_t width, int32_t height, uint8_t blue, int32_t spot_x, int32_t spot_y) {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
            pixels[i + 3] = blue;
        // One red pixel; the rows around it are the same as before.
        pixels[(size_t(spot_y) * size_t(width) + size_t(spot_x)) * 4 + 1] = 0xFF;
        ASSERT_TRUE(w32_set_window_image(window, pixels.data(), width * 4, width, height));
    };
    flush(200, 200, 0x40, 10, 10);
    EXPECT_EQ(shown_pixel(window, 10, 10), 0xFF0040u);
    EXPECT_EQ(shown_pixel(window, 199, 199), 0x000040u);
    flush(200, 200, 0x40, 150, 120);
    EXPECT_EQ(shown_pixel(window, 10, 10), 0x000040u) << "the old spot is gone";
    EXPECT_EQ(shown_pixel(window, 150, 120), 0xFF0040u);
    flush(120, 90, 0x60, 119, 89);
    EXPECT_EQ(shown_pixel(window, 0, 0), 0x000060u);
    EXPECT_EQ(shown_pixel(window, 119, 89), 0xFF0060u);
    flush(200, 200, 0x60, 0, 0);
    EXPECT_EQ(shown_pixel(window, 199, 199), 0x000060u) << "a larger image again";
    w32_destroy_window(owner);
    paints_after_settling();
}

// A flush of one part takes that part alone (pixels changed elsewhere wait for a whole flush);
// an image of another size than the one shown is taken whole; a part past the edges is held
// to them.
TEST(w32_paint, a_part_flush_shows_that_part_alone)
{
    ASSERT_TRUE(w32_controls_init());
    w32_wndclass wc{};
    wc.proc = w32_def_window_proc;
    wc.class_name = "PaintTestPartOwner";
    w32_register_class(&wc);
    w32_hwnd owner = w32_create_window(0, "PaintTestPartOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, 0,
                                       nullptr, nullptr);
    w32_hwnd window = w32_create_window(0, "PaintTestPartOwner", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, owner, 1,
                                        nullptr, nullptr);
    w32_show_window(owner, SW_SHOWNORMAL);
    std::vector<uint8_t> pixels(200 * 200 * 4);
    const auto paint = [&](int32_t x, int32_t y, uint8_t blue) { pixels[(size_t(y) * 200 + size_t(x)) * 4 + 3] = blue; };
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x)
            paint(x, y, 0x40);
    ASSERT_TRUE(w32_set_window_image(window, pixels.data(), 200 * 4, 200, 200));
    paint(20, 30, 0x90);
    paint(150, 150, 0x90);
    ASSERT_TRUE(w32_set_window_image_part(window, pixels.data(), 200 * 4, 200, 200, 10, 20, 60, 40));
    EXPECT_EQ(shown_pixel(window, 20, 30), 0x000090u) << "inside the part";
    EXPECT_EQ(shown_pixel(window, 150, 150), 0x000040u) << "outside the part: not yet";
    paint(199, 199, 0xA0);
    ASSERT_TRUE(w32_set_window_image_part(window, pixels.data(), 200 * 4, 200, 200, 100, 100, 900, 900));
    EXPECT_EQ(shown_pixel(window, 150, 150), 0x000090u);
    EXPECT_EQ(shown_pixel(window, 199, 199), 0x0000A0u) << "held to the edges";
    std::vector<uint8_t> smaller(100 * 80 * 4);
    for (size_t i = 0; i < smaller.size(); i += 4)
        smaller[i + 3] = 0x30;
    ASSERT_TRUE(w32_set_window_image_part(window, smaller.data(), 100 * 4, 100, 80, 0, 0, 1, 1));
    EXPECT_EQ(shown_pixel(window, 99, 79), 0x000030u) << "another size: the whole image";
    w32_destroy_window(owner);
    paints_after_settling();
}

}  // namespace TEST_FILE_NAMESPACE
