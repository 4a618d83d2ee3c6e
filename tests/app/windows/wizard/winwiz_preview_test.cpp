// Page 24's still preview without a window: where the picture goes for each scale and source
// size, and what the page shows when there is nothing to render.
#include "app/windows/wizard/winwiz.h"
#include "app/windows/wizard/winwiz_preview.h"
#include "engine/source/qv_sam_adapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// The page rectangle of the wizard window: 408 x 380, so the preview area (less the 46-pixel
// slider strip, inset by 4) is 400 x 326 from (188, 14).
constexpr wizard_rect page{10, 184, 390, 592};

TEST(wizard_preview, the_picture_is_sized_by_the_scale_and_centred_in_its_area)
{
    const struct {
        int32_t width, height;
        int16_t scale;
        int16_t want_width, want_height;
        wizard_rect want;
    } cases[] = {
        {320, 240, 100, 320, 240, {57, 228, 297, 548}},    // fits: centred
        {640, 480, 50, 320, 240, {57, 228, 297, 548}},     // the same by the scale
        {640, 480, 100, 640, 480, {14, 188, 340, 588}},    // cut to the area
        {160, 120, 200, 320, 240, {57, 228, 297, 548}},    // enlarged
        {641, 481, 33, 211, 158, {98, 282, 256, 493}},     // each side truncated
        {640, 480, 1, 6, 4, {175, 385, 179, 391}},
        {640, 480, 0, 0, 0, {}},                           // a scale of 0: nothing
        {0, 0, 100, 0, 0, {}},                             // no pictures: nothing
        {640, 1, 50, 0, 0, {}},                            // one side gone: nothing
    };
    for (const auto& c : cases) {
        const wizard_preview_place p = winwiz_preview_place(page, c.width, c.height, c.scale);
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                                  std::to_string(c.scale);
        EXPECT_EQ(p.width, c.want_width) << label;
        EXPECT_EQ(p.height, c.want_height) << label;
        EXPECT_EQ(p.rect, c.want) << label << ": " << p.rect.top << "," << p.rect.left << "," << p.rect.bottom
                                  << "," << p.rect.right;
    }
}

// Without a source's picture the slot renders nothing, makes no buffer, the information line
// reads "0 x 0", and the moving slider draws no outline; the page is still redrawn.
TEST(wizard_preview, no_picture_renders_nothing_and_reads_0_x_0)
{
    ASSERT_EQ(media_cur_source, nullptr);
    win_wizard_init();
    winwiz_preview_install();
    int redraws = 0, outlines = 0;
    static int* redraw_count = nullptr;
    static int* outline_count = nullptr;
    redraw_count = &redraws;
    outline_count = &outlines;
    wizard_preview_view().redraw = [] { ++*redraw_count; };
    wizard_preview_view().xor_outline = [](const wizard_rect&) { ++*outline_count; };
    winwiz_state& s = winwiz_now();
    s.window = true;
    s.page = 24;
    for (int16_t scale : {int16_t(0), int16_t(100)}) {
        s.scale = scale;
        s.rerender = true;
        wizard_environment().render_preview(false);
        wizard_environment().render_preview(true);
        EXPECT_EQ(winwiz_preview().picture, nullptr) << scale;
        EXPECT_EQ(winwiz_preview().bytes, 0) << scale;
        EXPECT_EQ(winwiz_preview_info_lines(), std::vector<std::string>{"0 x 0"}) << scale;
    }
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(outlines, 0);
    // Redrawing the page does not try again what rendered nothing; a new scale does.
    static int* builds = nullptr;
    int built = 0;
    builds = &built;
    wizard_environment().build_setting = [](bool) { ++*builds; };
    winwiz_preview_ensure();
    winwiz_preview_ensure();
    EXPECT_EQ(built, 0);
    s.scale = 50;
    s.rerender = true;
    winwiz_preview_ensure();
    EXPECT_EQ(built, 1);
    s.window = false;
    winwiz_preview_release();
    wizard_preview_view() = {};
    wizard_environment() = {};
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
