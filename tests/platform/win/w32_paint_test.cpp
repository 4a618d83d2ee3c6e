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

// A flush of parts reads only those parts (clipped to the image) again: what changed elsewhere
// waits for a flush that names it; an image of a new size is taken whole.
TEST(w32_paint, a_flush_of_parts_takes_only_those_parts)
{
    ASSERT_TRUE(w32_controls_init());
    w32_wndclass wc{};
    wc.proc = w32_def_window_proc;
    wc.class_name = "PaintTestPartsOwner";
    w32_register_class(&wc);
    w32_hwnd owner = w32_create_window(0, "PaintTestPartsOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr,
                                       0, nullptr, nullptr);
    w32_hwnd window = w32_create_window(0, "PaintTestPartsOwner", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, owner, 1,
                                        nullptr, nullptr);
    w32_show_window(owner, SW_SHOWNORMAL);
    int32_t width = 200, height = 200;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    const auto paint = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t blue) {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] = blue;
    };
    ASSERT_TRUE(w32_set_window_image(window, pixels.data(), width * 4, width, height));
    EXPECT_EQ(window->port_image.pixel(100, 100) & 0xFFFFFFu, 0x000000u);
    // Two places drawn, one named.
    paint(10, 10, 50, 40, 0x80);
    paint(120, 150, 190, 190, 0x90);
    const w32_rect first{10, 10, 50, 40};
    ASSERT_TRUE(w32_set_window_image_parts(window, pixels.data(), width * 4, width, height, &first, 1));
    struct spot {
        int32_t x, y;
        uint32_t rgb;
    };
    const auto expect_spots = [&](const std::vector<spot>& spots, const char* step) {
        for (const spot& s : spots)
            EXPECT_EQ(window->port_image.pixel(s.x, s.y) & 0xFFFFFFu, s.rgb) << step << " at " << s.x << "," << s.y;
    };
    expect_spots({{10, 10, 0x80}, {49, 39, 0x80}, {50, 40, 0}, {120, 150, 0}, {189, 189, 0}}, "one part");
    // The second, given reaching past the image's corner, and an empty part beside it.
    const w32_rect parts[] = {{115, 145, 400, 400}, {60, 60, 60, 90}};
    ASSERT_TRUE(w32_set_window_image_parts(window, pixels.data(), width * 4, width, height, parts, 2));
    expect_spots({{120, 150, 0x90}, {189, 189, 0x90}, {199, 199, 0}, {10, 10, 0x80}}, "clipped part");
    // A new size is read whole, whatever parts are named.
    width = 120;
    height = 90;
    pixels.assign(size_t(width) * size_t(height) * 4, 0);
    paint(100, 70, 120, 90, 0x70);
    ASSERT_TRUE(w32_set_window_image_parts(window, pixels.data(), width * 4, width, height, &first, 1));
    EXPECT_EQ(window->port_image.width(), 120);
    expect_spots({{119, 89, 0x70}, {10, 10, 0}}, "new size");
    w32_destroy_window(owner);
    paints_after_settling();
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

// Each channel of each pixel reaches the window's image, the port's pad byte never does (the
// image is opaque), at an odd width over padded rows; a flush of a part at an odd place takes
// the changes inside it, at its first and last columns too, and none outside it.
TEST(w32_paint, every_channel_of_every_pixel_reaches_the_image)
{
    ASSERT_TRUE(w32_controls_init());
    w32_wndclass wc{};
    wc.proc = w32_def_window_proc;
    wc.class_name = "PaintTestChannelsOwner";
    w32_register_class(&wc);
    w32_hwnd owner = w32_create_window(0, "PaintTestChannelsOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300,
                                       nullptr, 0, nullptr, nullptr);
    w32_hwnd window = w32_create_window(0, "PaintTestChannelsOwner", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, owner,
                                        1, nullptr, nullptr);
    constexpr int32_t width = 37, height = 5, row_bytes = width * 4 + 12;
    std::vector<uint8_t> pixels(size_t(row_bytes) * height, 0xEE);
    std::vector<QRgb> expected(size_t(width) * height);
    const auto put = [&](int32_t x, int32_t y, int salt) {
        uint8_t* p = &pixels[size_t(y) * row_bytes + size_t(x) * 4];
        p[0] = 0x5A;
        p[1] = uint8_t(x * 7 + y + salt);
        p[2] = uint8_t(x * 3 + 100 + y);
        p[3] = uint8_t(255 - x - y * 5 + salt);
        return qRgb(p[1], p[2], p[3]);
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            expected[size_t(y) * width + x] = put(x, y, 0);
    const auto expect_image = [&](const char* step) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(window->port_image.pixel(x, y), expected[size_t(y) * width + x])
                    << step << " at " << x << "," << y;
    };
    ASSERT_TRUE(w32_set_window_image(window, pixels.data(), row_bytes, width, height));
    expect_image("taken whole");
    // The part runs from column 3 to 34 and row 1 to 3.
    const w32_rect part{3, 1, 35, 4};
    struct change {
        int32_t x, y;
        bool inside;
    };
    const change changes[] = {
        {3, 1, true}, {34, 3, true}, {17, 2, true}, {4, 2, true}, {33, 2, true},
        {2, 1, false}, {35, 3, false}, {17, 0, false}, {17, 4, false}, {36, 4, false},
    };
    for (const change& c : changes) {
        const QRgb now = put(c.x, c.y, 1);
        if (c.inside)
            expected[size_t(c.y) * width + c.x] = now;
    }
    ASSERT_TRUE(w32_set_window_image_parts(window, pixels.data(), row_bytes, width, height, &part, 1));
    expect_image("a part taken again");
    w32_destroy_window(owner);
    paints_after_settling();
}

}  // namespace TEST_FILE_NAMESPACE
