// The input window's model of its source and item, with no window: a real movie opened by a
// source adapter as the media layer's current source and a real batch file with its item. What
// the window reads of them (the source's kind, name and colour table, the item's stored aspect,
// range, crop and time), clearing the range into the source and the batch, the closing terms
// from the driver, and the media layer's, the batch's and the engine's requests reaching the
// view's answers.
#include "app/windows/input/win_in.h"
#include "app/windows/input/win_in_source.h"
#include "batch/batch_fixture.h"
#include "engine/engine_hooks.h"
#include "engine/process_state.h"
#include "engine/source/qt_input.h"
#include "engine/source/qv_sam_adapter.h"
#include "engine/still/still.h"
#include "framework/qt_file_source.h"
#include "framework/qt_media_view.h"
#include "mpeg/mpeg_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

class win_in_source_test : public bt::batch_test {
protected:
    void SetUp() override
    {
        bt::batch_test::SetUp();
        qt_media_init();
        win_in_init();
        process_ = g_process;
        engine_ui_ = engine_ui();
        qt_input_ = qt_input_environment();
        still_ = still_environment();
        mpeg_ = mpeg_env();
        movie = mf::make_movie(dir, "walk.mov", "-c:v mjpeg -q:v 5 -c:a pcm_s16le", "testsrc=size=160x120:rate=10", "2");
        ASSERT_EQ(batch_new_file(bt::file_spec(file)), 0);
        add(movie);
        win_in_now().item_id = g_batch.entries[0].item_id;
    }
    void TearDown() override
    {
        media_cur_source = nullptr;
        adapter.reset();
        win_in_set_media_view(nullptr);
        win_in_init();
        g_process = process_;
        engine_ui() = engine_ui_;
        qt_input_environment() = qt_input_;
        still_environment() = still_;
        mpeg_install_engine_env(mpeg_);
        qt_media_in_dispose();
        bt::batch_test::TearDown();
    }
    // The movie opened and analysed as the media layer's current source.
    void open_source()
    {
        adapter = std::make_unique<qv_sam_adapter>();
        ASSERT_EQ(adapter->open(bt::file_spec(movie)), 0);
        ASSERT_EQ(adapter->analyze(), 0);
        media_cur_source = adapter.get();
    }

    zt::fs::path movie;
    std::unique_ptr<qv_sam_adapter> adapter;

private:
    process_state_rec process_;
    engine_ui_hooks engine_ui_;
    qt_input_env qt_input_;
    still_env still_;
    mpeg_engine_env mpeg_;
};

TEST_F(win_in_source_test, the_source_and_its_range_come_from_the_media_layer)
{
    int32_t duration = -1;
    EXPECT_FALSE(win_in_source_adapter_open());
    EXPECT_FALSE(win_in_source_open());
    EXPECT_EQ(win_in_source(), nullptr);
    EXPECT_FALSE(win_in_source_has_video());
    EXPECT_EQ(win_in_source_name(), "");
    EXPECT_FALSE(win_in_source_clear_range(&duration));

    open_source();
    ASSERT_TRUE(win_in_source_open());
    EXPECT_EQ(win_in_source(), adapter->get_source());
    EXPECT_FALSE(win_in_source_is_still());
    EXPECT_TRUE(win_in_source_has_video());
    EXPECT_EQ(win_in_source_name(), "walk.mov");
    // A movie of true colour has no table of its own.
    qt_color_table table;
    EXPECT_NE(win_in_source_color_table(&table), 0);

    // Clearing the range gives the item and the source the whole movie.
    g_batch.current_index = 0;
    ASSERT_EQ(batch_set_item_inout(0, 300, 900), 0);
    ASSERT_TRUE(win_in_source_clear_range(&duration));
    EXPECT_EQ(duration, adapter->get_duration());
    EXPECT_GT(duration, 0);
    int32_t in = -1, out = -1;
    ASSERT_TRUE(win_in_item_inout(0, &in, &out));
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, duration);
    EXPECT_EQ(g_batch.in_time, 0);
    EXPECT_EQ(g_batch.out_time, duration);
    int32_t start = -1, end = -1;
    ASSERT_TRUE(adapter->get_range(&start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, duration);
}

TEST_F(win_in_source_test, the_item_keeps_what_the_window_chose)
{
    EXPECT_EQ(win_in_item_index(), 0);
    EXPECT_EQ(win_in_current_item_id(), batch_current_item_id());
    // An item that keeps no aspect is shown with square pixels.
    media_view::aspect_ratio shown = win_in_stored_view_aspect();
    EXPECT_EQ(shown.type, media_view::ASPECT_SQUARE_PIXELS);
    const int32_t wide[3] = {3, 16, 9};
    win_in_set_item_view_aspect(0, wide);
    shown = win_in_stored_view_aspect();
    EXPECT_EQ((std::vector<int32_t>{shown.type, shown.x_fd, shown.y_fd}), (std::vector<int32_t>{3, 16, 9}));

    const int32_t crop_aspect[3] = {2, 4, 3};
    win_in_set_item_crop(0, crop_aspect, kx_rect{10, 20, 110, 140});
    int32_t kept[3] = {};
    ASSERT_TRUE(win_in_stored_crop_aspect(0, kept));
    EXPECT_EQ((std::vector<int32_t>{kept[0], kept[1], kept[2]}), (std::vector<int32_t>{2, 4, 3}));
    kx_rect crop{};
    ASSERT_EQ(batch_get_item_crop(0, &crop), 0);
    EXPECT_EQ((std::vector<int16_t>{crop.top, crop.left, crop.bottom, crop.right}), (std::vector<int16_t>{10, 20, 110, 140}));

    win_in_set_item_time(0, 1234);
    int32_t time = 0;
    ASSERT_TRUE(win_in_item_time(0, &time));
    EXPECT_EQ(time, 1234);

    // A window whose item left the batch reads nothing of it.
    win_in_now().item_id = int16_t(g_batch.entries[0].item_id + 100);
    EXPECT_EQ(win_in_item_index(), -1);
    EXPECT_EQ(win_in_stored_view_aspect().type, media_view::ASPECT_SQUARE_PIXELS);
    EXPECT_FALSE(win_in_item_time(-1, &time));
}

bool g_dialogs = true;

TEST_F(win_in_source_test, closing_terms_follow_the_driver_and_the_display)
{
    g_process.state = process_idle_state;
    engine_ui().dialogs_allowed = nullptr;
    win_in_close_terms t = win_in_job_close_terms();
    EXPECT_TRUE(t.engine_idle);
    EXPECT_FALSE(t.batch_window_open);  // no batch window in this program
    EXPECT_FALSE(t.unattended);
    EXPECT_TRUE(t.display);
    EXPECT_FALSE(win_in_job_busy());

    g_process.state = process_compressing;
    engine_ui().dialogs_allowed = [] { return g_dialogs; };
    g_dialogs = false;
    t = win_in_job_close_terms();
    EXPECT_FALSE(t.engine_idle);
    EXPECT_FALSE(t.display);
    EXPECT_TRUE(win_in_job_busy());
    g_dialogs = true;
    EXPECT_TRUE(win_in_job_close_terms().display);
}

std::vector<std::string> g_heard;

TEST_F(win_in_source_test, requests_reach_the_view_answers)
{
    g_heard.clear();
    win_in_source_answers answers;
    answers.create = [] {
        g_heard.push_back("create");
        return int16_t(0);
    };
    answers.show = [] {
        g_heard.push_back("show");
        return int16_t(0);
    };
    answers.front_port = [] {
        g_heard.push_back("front port");
        return static_cast<void*>(nullptr);
    };
    answers.redraw_time_controls = [] { g_heard.push_back("redraw time controls"); };
    answers.close = [] { g_heard.push_back("close"); };
    win_in_source_connect(answers);

    qt_input_environment().win_in_create();
    qt_input_environment().win_in_show();
    mpeg_env().front_window();
    batch_window().redraw_time_controls();
    batch_window().close_input_window();
    engine_ui().close_input_window();
    EXPECT_EQ(g_heard, (std::vector<std::string>{"create", "show", "front port", "redraw time controls", "close",
                                                 "close"}));

    // The batch and the still input read the view's time, and nothing without a view.
    int32_t time = -1, scale = -1;
    EXPECT_FALSE(batch_window().view_time(&time, &scale));
    EXPECT_FALSE(still_environment().input_time(&time, &scale));
    open_source();
    auto view = std::make_unique<qt_media_view>(adapter->get_source(), bt::file_spec(movie));
    qt_gworld port = nullptr;
    const qt_rect bounds{0, 0, 300, 400};
    ASSERT_EQ(qt_new_gworld(&port, 32, &bounds, nullptr, 0), 0);
    view->init(port, 340);
    view->set_current_time(view->get_time_scale());
    win_in_set_media_view(view.get());
    ASSERT_TRUE(batch_window().view_time(&time, &scale));
    EXPECT_EQ(scale, view->get_time_scale());
    EXPECT_EQ(time, scale);
    time = scale = -1;
    ASSERT_TRUE(still_environment().input_time(&time, &scale));
    EXPECT_EQ(time, scale);
    EXPECT_FALSE(still_environment().input_time(nullptr, &scale));
    win_in_set_media_view(nullptr);
    view.reset();
    qt_dispose_gworld(port);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
