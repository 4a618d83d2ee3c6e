// The input window's dialog items answered without a window: the view-aspect pop-up reshapes
// a real movie view and stores the choice in the batch item, a cancelled custom aspect changes
// nothing, any crop aspect removes the crop (stored in the item), the interlaced box is stored,
// the panel buttons reach their slots, and other ids leave the item alone.
#include "app/commands/app_window_services.h"
#include "app/windows/input/win_in.h"
#include "app/windows/input/win_in_controls.h"
#include "batch/batch_fixture.h"
#include "engine/source/qt_input.h"
#include "framework/qt_file_source.h"
#include "framework/qt_media_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// What the custom aspect dialog answers: OK with a ratio, or cancel.
int16_t g_answer = 2;
aspect_ratio_rec g_given{3, 0, 0};
std::string g_prompt;

int16_t answer(const char* prompt, aspect_ratio_rec* ratio)
{
    g_prompt = prompt ? prompt : "";
    if (g_answer == 1)
        *ratio = g_given;
    return g_answer;
}

class win_in_controls : public bt::batch_test {
protected:
    void SetUp() override
    {
        bt::batch_test::SetUp();
        qt_media_init();
        win_in_init();
        saved_asker = win_in_custom_aspect_asker();
        win_in_custom_aspect_asker() = answer;
        const zt::fs::path movie = mf::make_movie(dir, "m.mov", "-c:v mjpeg -q:v 5 -c:a pcm_s16le",
                                                  "testsrc=size=320x240:rate=10", "1");
        ASSERT_EQ(batch_new_file(bt::file_spec(file)), 0);
        add(movie);
        win_in_now().item_id = g_batch.entries[0].item_id;
        tb_fsspec movie_file = bt::file_spec(movie);
        source = std::make_unique<qt_file_source>(movie_file);
        ASSERT_EQ(source->analyze(1), 0);
        const qt_rect bounds{0, 0, 400, 400};
        ASSERT_EQ(qt_new_gworld(&port, 32, &bounds, nullptr, 0), 0);
        view = std::make_unique<qt_media_view>(source.get(), movie_file);
        view->init(port, 340);
        win_in_set_media_view(view.get());
    }
    void TearDown() override
    {
        win_in_set_media_view(nullptr);
        win_in_init();
        win_in_custom_aspect_asker() = saved_asker;
        app_window_services().settings_edit_item = nullptr;
        app_window_services().edit_destination = nullptr;
        view.reset();
        source.reset();
        qt_media_in_dispose();
        if (port)
            qt_dispose_gworld(port);
        bt::batch_test::TearDown();
    }

    std::vector<int32_t> stored_aspect()
    {
        int32_t v[3] = {0, 0, 0};
        EXPECT_EQ(batch_get_item_aspect(0, v), 0);
        return {v[0], v[1], v[2]};
    }
    std::vector<int32_t> picture()
    {
        const kx_rect r = view->get_picture_rect(nullptr);
        return {int32_t(r.right) - r.left, int32_t(r.bottom) - r.top};
    }

    win_in_aspect_asker saved_asker = nullptr;
    std::unique_ptr<qt_file_source> source;
    std::unique_ptr<qt_media_view> view;
    qt_gworld port = nullptr;
};

// Each view-aspect choice reshapes the picture and is what the item keeps; a cancelled custom
// dialog and items outside the menu keep the last choice.
TEST_F(win_in_controls, view_aspect_choices_reshape_the_picture_and_are_stored)
{
    struct row {
        const char* name;
        int32_t value;
        int16_t dialog;
        std::vector<int32_t> aspect, size;
    };
    const std::vector<row> rows = {
        {"16:9", 3, 0, {5, 160000, 90000}, {320, 180}},
        {"4:3", 2, 0, {4, 40000, 30000}, {320, 240}},
        {"2.21:1", 4, 0, {6, 22100, 10000}, {320, 145}},
        {"custom 2:1", 5, 1, {3, 20000, 10000}, {320, 160}},
        {"custom cancelled", 5, 2, {3, 20000, 10000}, {320, 160}},
        {"past the menu", 6, 0, {3, 20000, 10000}, {320, 160}},
        {"nothing chosen", 0, 0, {3, 20000, 10000}, {320, 160}},
        // No source adapter is current here: the source's own size is not known to the item.
        {"the source's own", 1, 0, {7, 0, 0}, {320, 240}},
    };
    g_given = {3, 20000, 10000};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        g_answer = r.dialog;
        g_prompt.clear();
        win_in_control_action(nullptr, win_in_item_view_aspect, r.value);
        EXPECT_EQ(stored_aspect(), r.aspect);
        EXPECT_EQ(picture(), r.size);
        if (r.dialog != 0) {
            EXPECT_EQ(g_prompt, "Please specify the aspect ratio at which you wish to view this file");
        }
    }
}

// Any crop aspect, the current one included, removes the crop from the window and the item;
// a cancelled custom one changes nothing.
TEST_F(win_in_controls, crop_aspect_choices_remove_the_crop)
{
    struct row {
        const char* name;
        int32_t value;
        int16_t dialog;
        std::vector<int32_t> aspect;
        bool removed;
    };
    const std::vector<row> rows = {
        {"4:3", 2, 0, {4, 40000, 30000}, true},
        {"4:3 again", 2, 0, {4, 40000, 30000}, true},
        {"none", 6, 0, {0, 0, 0}, true},
        {"custom 5:4", 5, 1, {3, 50000, 40000}, true},
        {"custom cancelled", 5, 2, {3, 50000, 40000}, false},
        {"past the menu", 7, 0, {3, 50000, 40000}, false},
        {"the source's own", 1, 0, {1, 0, 0}, true},
    };
    g_given = {3, 50000, 40000};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const kx_rect crop{10, 20, 100, 200};
        win_in_crop() = crop;
        ASSERT_EQ(batch_set_item_crop(0, crop), 0);
        g_answer = r.dialog;
        win_in_control_action(nullptr, win_in_item_crop_aspect, r.value);
        int32_t v[3] = {0, 0, 0};
        ASSERT_EQ(batch_get_item_crop_aspect(0, v), 0);
        if (r.removed) {
            EXPECT_EQ((std::vector<int32_t>{v[0], v[1], v[2]}), r.aspect);
        }
        kx_rect stored{};
        ASSERT_EQ(batch_get_item_crop(0, &stored), 0);
        const kx_rect now = win_in_crop();
        const int expected = r.removed ? 0 : 1;
        EXPECT_EQ(now.top | now.left | now.bottom | now.right ? 1 : 0, expected);
        EXPECT_EQ(stored.top | stored.left | stored.bottom | stored.right ? 1 : 0, expected);
        EXPECT_EQ(win_in_now().crop_aspect.kind, r.aspect[0]);
    }
}

// The interlaced box is stored; the changes and destination buttons reach their slots (and do
// nothing while nobody fills them); ids outside the window's items change nothing.
TEST_F(win_in_controls, box_buttons_and_other_ids)
{
    uint8_t flag = 0;
    for (int32_t value : {1, 0, 1}) {
        win_in_control_action(nullptr, win_in_item_interlaced, value);
        ASSERT_EQ(batch_get_item_interlaced(0, &flag), 0);
        EXPECT_EQ(flag, value);
    }
    win_in_control_action(nullptr, win_in_item_changes, 0);  // no slot: nothing happens
    win_in_control_action(nullptr, win_in_item_destination, 0);
    static int changes = 0, destination = 0;
    changes = destination = 0;
    app_window_services().settings_edit_item = [] { ++changes; };
    app_window_services().edit_destination = [] { ++destination; };
    win_in_control_action(nullptr, win_in_item_changes, 0);
    win_in_control_action(nullptr, win_in_item_destination, 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(destination, 1);

    win_in_control_action(nullptr, win_in_item_view_aspect, 3);
    win_in_crop() = kx_rect{10, 20, 100, 200};
    const std::vector<int32_t> aspect = stored_aspect();
    for (int32_t id : {0, 1000, 1005, 1008, -1001}) {
        win_in_control_action(nullptr, id, 2);
        EXPECT_EQ(stored_aspect(), aspect) << id;
        EXPECT_EQ(win_in_crop().right, 200) << id;
        ASSERT_EQ(batch_get_item_interlaced(0, &flag), 0);
        EXPECT_EQ(flag, 1) << id;
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(destination, 1);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
