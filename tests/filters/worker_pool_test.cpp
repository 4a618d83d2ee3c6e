#include "filter_test_support.h"

#include "filters/color_converter_filter.h"
#include "filters/sine_filter.h"
#include "filters/tent_filter.h"
#include "framework/crop_filter.h"
#include "framework/kx_worker_pool.h"
#include "framework/space_task.h"

#include "base/video_exception.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// crop -> scale -> convert, the per-frame chain of the video path, as one frame.
std::unique_ptr<space_frame> chain_frame(const char* type, bool sinc, const char* out_type)
{
    ftest::picture_reader reader(ftest::code(type), 160, 120);
    crop_filter crop(&reader);
    crop_filter::crop_config cut(6, 10, 100, 140);
    crop.init(&cut);
    std::unique_ptr<rescale_filter> scale;
    if (sinc)
        scale = std::make_unique<sine_filter>(&crop);
    else
        scale = std::make_unique<tent_filter>(&crop);
    rescale_filter::rescale_config size(90, 70, false, 4);
    scale->init(&size);
    color_converter_filter convert(scale.get());
    color_converter_filter::color_converter_config to(static_cast<int32_t>(ftest::code(out_type)));
    convert.init(&to);
    return ftest::pull(convert);
}

}  // namespace

TEST(kx_worker_pool, strips_on_1_3_and_8_workers_give_identical_frames)
{
    struct row {
        const char* type;
        bool sinc;
        const char* out;
    } rows[] = {{"RGB ", true, "Y22 "}, {"Y22 ", true, "RGB "}, {"RGBA", true, "YUVU"},
                {"Y21 ", false, "Y22 "}, {"RGB ", false, "RGBA"}, {"RGBA", true, "RGB "}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << (r.sinc ? " sinc " : " tent ") << r.out);
        auto alone = chain_frame(r.type, r.sinc, r.out);
        for (int16_t workers : {1, 3, 8}) {
            kx_thread_pool::set_current(new kx_worker_pool(workers));
            auto split = chain_frame(r.type, r.sinc, r.out);
            kx_worker_pool::uninstall();
            EXPECT_TRUE(split->same_content(*alone)) << workers;
        }
    }
}

TEST(kx_worker_pool, a_failing_strip_reaches_the_caller_after_every_strip_ends)
{
    class failing : public space_video {
    public:
        failing() { out_info = frame_format::get_info(ftest::code("RGB "), 8, 64, frame_insets(0)); }
        const char* get_compression_name() override { return "failing"; }
        int32_t get_timescale() override { return 600; }
        int32_t get_duration() override { return 0; }
        void get_frame(space_frame&) override {}
        void prepare_frame(space_frame&) override {}
        int32_t get_frame_count() override { return 1; }
        bool splits_safely() override { return split; }
        void do_task(space_task& task) override
        {
            ++ran;
            rows += task.end_row - task.start_row;
            if (task.start_row == 0 && split)
                throw video_exception(-50, 0, "strip", "test", 1);
        }
        std::atomic<int> ran{0};
        std::atomic<int> rows{0};
        bool split = true;
    } track;
    track.init(nullptr);
    kx_thread_pool::set_current(new kx_worker_pool(4));
    std::unique_ptr<space_frame> a(frame_format::create_frame(ftest::code("RGB "), 8, 64, frame_insets(0)));
    std::unique_ptr<space_frame> b(frame_format::create_frame(ftest::code("RGB "), 8, 64, frame_insets(0)));
    EXPECT_THROW(track.do_filter(*a, *b), video_exception);
    EXPECT_EQ(track.ran.load(), 4);
    // A track whose strips are not independent keeps one strip over every row.
    track.split = false;
    track.ran = 0;
    track.rows = 0;
    track.do_filter(*a, *b);
    EXPECT_EQ(track.ran.load(), 1);
    EXPECT_EQ(track.rows.load(), 64);
    kx_worker_pool::uninstall();
}
