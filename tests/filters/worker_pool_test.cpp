/*
 * Pulls frames through chains of picture filters with and without a worker pool installed and
 * requires the same content each time, so that cutting a frame into strips can never change a
 * picture. The pool is process-wide state: a test installs it with set_current, pulls its frames,
 * then calls uninstall so that later reference frames do not run on it. The field and time filters
 * come from one table of cases, which a helper turns into a chain of tracks and a list of captured
 * frames. Two further tests look at the pool's own contract: how errors reach the caller, and
 * which thread runs which slot.
 */
#include "filter_test_support.h"

#include "filters/adapt_deint_filter.h"
#include "filters/color_converter_filter.h"
#include "filters/deint_filter.h"
#include "filters/field_filter.h"
#include "filters/framerate_filter.h"
#include "filters/half_height_filter.h"
#include "filters/intelecine_filter.h"
#include "filters/telecine_filter.h"
#include "filters/vid_cache_filter.h"
#include "filters/fade_filter.h"
#include "filters/gauss1D_filter.h"
#include "filters/gauss2D_filter.h"
#include "filters/hsl_adjustment_filter.h"
#include "filters/medianizer_3d_filter.h"
#include "filters/rgb_filter.h"
#include "filters/smartpass_filter.h"
#include "filters/unsharp2D_filter.h"
#include "filters/sine_filter.h"
#include "filters/tent_filter.h"
#include "framework/crop_filter.h"
#include "framework/kx_worker_pool.h"
#include "framework/space_task.h"

#include "base/video_exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace TEST_FILE_NAMESPACE {

namespace {

// crop -> scale -> convert, the per-frame chain of the video path, as one frame.
std::unique_ptr<space_frame> chain_frame(const char* type, bool sinc, const char* out_type)
{
    // Each track takes a pointer to the one before it, so the locals are declared from upstream to
    // downstream. They are destroyed in reverse order, and no filter outlives its source.
    ftest::picture_reader reader(ftest::code(type), 160, 120);
    crop_filter crop(&reader);
    crop_filter::crop_config cut(6, 10, 100, 140);
    crop.init(&cut);
    // Held through the base class so that the size settings and the converter are the same for
    // both resamplers.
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
    // The frame must be pulled while the whole chain is alive; the caller owns the result, which
    // outlasts the filters.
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
        // The reference is pulled before this row installs a pool, and the uninstall at the end of
        // each round keeps that true for the next row.
        auto alone = chain_frame(r.type, r.sinc, r.out);
        for (int16_t workers : {1, 3, 8}) {
            kx_thread_pool::set_current(new kx_worker_pool(workers));
            auto split = chain_frame(r.type, r.sinc, r.out);
            kx_worker_pool::uninstall();
            // A mismatch is reported with its worker count but does not stop the loop, so one run
            // shows every failing combination.
            EXPECT_TRUE(split->same_content(*alone)) << workers;
        }
    }
}

TEST(kx_worker_pool, a_failing_strip_reaches_the_caller_after_every_strip_ends)
{
    // A track that draws nothing: it counts its strips and their rows, and can make one strip
    // fail.
    class failing : public space_video {
    public:
        failing() { out_info = frame_format::get_info(ftest::code("RGB "), 8, 64, frame_insets(0)); }
        const char* get_compression_name() override { return "failing"; }
        int32_t get_timescale() override { return 600; }
        int32_t get_duration() override { return 0; }
        void get_frame(space_frame&) override {}
        void prepare_frame(space_frame&) override {}
        int32_t get_frame_count() override { return 1; }
        // Read by the framework to decide whether the rows may be shared out; the second half of
        // the test turns it off.
        bool splits_safely() override { return split; }
        void do_task(space_task& task) override
        {
            // Counted before the throw, so the failing strip is included in the total.
            ++ran;
            rows += task.end_row - task.start_row;
            // Exactly one strip starts at row 0. The test of split matters because the single
            // unsplit strip also starts there and must not throw.
            if (task.start_row == 0 && split)
                throw video_exception(-50, 0, "strip", "test", 1);
        }
        // Atomic because strips on different threads add to the same counters.
        std::atomic<int> ran{0};
        std::atomic<int> rows{0};
        bool split = true;
    } track;
    track.init(nullptr);
    kx_thread_pool::set_current(new kx_worker_pool(4));
    std::unique_ptr<space_frame> a(frame_format::create_frame(ftest::code("RGB "), 8, 64, frame_insets(0)));
    std::unique_ptr<space_frame> b(frame_format::create_frame(ftest::code("RGB "), 8, 64, frame_insets(0)));
    // The exception is raised inside one strip, yet has to come out of do_filter on the calling
    // thread.
    EXPECT_THROW(track.do_filter(*a, *b), video_exception);
    // Four strips for four workers: the failure of the first does not cancel the other three. They
    // must also have ended by now, since they use the track and the two frames, which are locals
    // of this test.
    EXPECT_EQ(track.ran.load(), 4);
    // A track whose strips are not independent keeps one strip over every row.
    track.split = false;
    track.ran = 0;
    track.rows = 0;
    track.do_filter(*a, *b);
    EXPECT_EQ(track.ran.load(), 1);
    // One strip from row 0 to end row 64, the end being exclusive, gives 64 - 0 = 64 rows.
    EXPECT_EQ(track.rows.load(), 64);
    kx_worker_pool::uninstall();
}

namespace {

// A moving picture whose two fields come from different moments, so the deinterlacers and the
// field comparison all have work: frame n's even rows show time 2n, its odd rows 2n + 1.
uint8_t moving(int32_t n, int32_t l, int32_t x, int32_t y)
{
    // For n = 3, row 4 shows time 6 and row 5 shows time 7.
    const int32_t t = 2 * n + (y & 1);
    // The mask keeps v within 0..255, so the inversion below stays in range too. With n = 1, l =
    // 0, y = 4 the time is 2: x = 10 gives 50 + 12 + 18 = 80.
    int32_t v = (x * 5 + y * 3 + l * 61 + t * 9) & 255;
    // Inverts alternate cells, 11 samples wide and 9 rows high, which slide 3 samples per time
    // step and so give hard moving edges. In the example above, x = 10 gives 16 / 11 + 0 = 1, odd,
    // and stays 80; x = 0 gives 0, even, and 30 becomes 225.
    if (((x + t * 3) / 11 + y / 9) % 2 == 0)
        v = 255 - v;
    return static_cast<uint8_t>(v);
}

// The tracks of one case over a clip: the clip, the filters on it, the one asked for frames.
struct chain {
    std::vector<std::unique_ptr<space_video>> tracks;
    // Filters receive their settings as raw pointers, so the chain keeps the objects alive while
    // frames are pulled.
    std::vector<std::unique_ptr<video_config>> configs;
    // Needs at least one track; calling back() on an empty vector is undefined. That is why the
    // clip goes in before any filter is added.
    space_video* top() const { return tracks.back().get(); }

    // The upstream is read from top() before the push, so the new filter sits on the previous last
    // track. After the push top() is the new filter itself, which is then initialised. Takes
    // ownership of the settings.
    template <class filter, class config>
    void add(config* settings)
    {
        tracks.push_back(std::make_unique<filter>(top()));
        configs.emplace_back(settings);
        top()->init(settings);
    }
};

struct time_case {
    // Also serves as a key: the odd-size test skips a case by this name.
    const char* name;
    int32_t scale, duration;  // of the clip
    std::function<void(chain&)> build;
    // Counted in the time units of the chain's output, which can differ from the clip's: the
    // telecine case reads a clip at scale 600 but steps by 100 at scale 2997.
    int32_t step;  // between the asked output times
    bool rgb_only = false;
};

// Default-constructs the settings and lets the callback change single fields. The type must be
// spelled out at the call, as it cannot be deduced from a lambda. The caller owns the result and
// passes it on to chain::add.
template <class config>
config* with(std::function<void(config&)> set)
{
    auto* c = new config;
    set(*c);
    return c;
}

// Each build callback allocates new settings whenever it runs. This is required because every
// chain deletes its own, and one case is built many times.
std::vector<time_case> time_cases()
{
    return {
        {"half-height 0", 600, 20, [](chain& c) { c.add<half_height_filter>(new half_height_filter::half_height_config(0)); }, 20},
        {"half-height 1", 600, 20, [](chain& c) { c.add<half_height_filter>(new half_height_filter::half_height_config(1)); }, 20},
        {"deinterlace 0/0", 600, 20, [](chain& c) { c.add<deint_filter>(new deint_filter::deint_config(0, 0)); }, 20},
        {"deinterlace 0/1", 600, 20, [](chain& c) { c.add<deint_filter>(new deint_filter::deint_config(0, 1)); }, 20},
        {"deinterlace 1", 600, 20, [](chain& c) { c.add<deint_filter>(new deint_filter::deint_config(1, 0)); }, 20},
        {"deinterlace 2", 600, 20, [](chain& c) { c.add<deint_filter>(new deint_filter::deint_config(2, 1)); }, 20},
        {"deinterlace 3", 600, 20, [](chain& c) { c.add<deint_filter>(new deint_filter::deint_config(3, 0)); }, 20},
        {"adaptive 0", 600, 20,
         [](chain& c) { c.add<adapt_deint_filter>(new adapt_deint_filter::adapt_deint_config(100, 0, 0)); }, 20},
        {"adaptive 1 ratio", 600, 20,
         [](chain& c) {
             auto* config = new adapt_deint_filter::adapt_deint_config(2, 0, 1);
             config->method = 1;
             c.add<adapt_deint_filter>(config);
         },
         20},
        {"telecine", 600, 25,
         [](chain& c) {
             c.add<telecine_filter>(new telecine_filter::telecine_config(600));
             // Restates the timing from 600 / 20 = 30 to 2997 / 100 = 29.97 frames a second.
             c.add<framerate_filter>(new framerate_filter::framerate_config(2997, 600, 100, 20));
         },
         100},
        {"inverse telecine", 2997, 100,
         [](chain& c) {
             // The reverse of the telecine case: the timing is first restated from 29.97 to 30
             // frames a second, and the inverse telecine then works at 600 / 25 = 24.
             c.add<framerate_filter>(new framerate_filter::framerate_config(600, 2997, 20, 100));
             c.add<intelecine_filter>(new intelecine_filter::intelecine_config(600, 25));
             c.add<vid_cache_filter>(new vid_cache_filter::vid_cache_config(1));
         },
         25},
        {"field", 600, 20, [](chain& c) { c.add<field_filter>(new field_filter::field_config(2)); }, 20},
        {"gauss1D 5", 600, 20,
         [](chain& c) {
             c.add<gauss1D_filter>(with<gauss1D_filter::gauss1D_config>([](auto& g) { g.dim = 5, g.std_dev = 2.0, g.amount = 0.7f; }));
         },
         20},
        {"gauss2D styles", 600, 20,
         [](chain& c) {
             // Stacks four filters, each fed by the one before, so a single case covers all four
             // styles.
             for (int8_t style : {0, 1, 2, 3})
                 c.add<gauss2D_filter>(with<gauss2D_filter::gauss2D_config>([=](auto& g) { g.style = style, g.dim = 5; }));
         },
         20},
        {"unsharp2D", 600, 20,
         [](chain& c) {
             c.add<unsharp2D_filter>(with<unsharp2D_filter::unsharp2D_config>([](auto& u) { u.dim = 5, u.amount = 0.6f; }));
         },
         20},
        {"smartpass", 600, 20,
         [](chain& c) {
             c.add<smartpass_filter>(with<smartpass_filter::smartpass_config>([](auto& p) { p.blur_style = 0; }));
             c.add<smartpass_filter>(with<smartpass_filter::smartpass_config>([](auto& p) { p.blur_amount = 0.5f; }));
         },
         20},
        {"3-D median", 600, 20,
         [](chain& c) {
             c.add<medianizer_3d_filter>(with<medianizer_3d_filter::medianizer_3d_config>([](auto& m) { m.threshold = 3; }));
         },
         20},
        {"rgb and fade", 600, 20,
         [](chain& c) {
             c.add<rgb_filter>(new rgb_filter::rgb_config(20, 10, 30));
             c.add<fade_filter>(with<fade_filter::fade_config>([](auto& f) { f.in_duration = 0.1f, f.from_color = {9, 200, 40}; }));
         },
         20},
        {"hsl", 600, 20,
         [](chain& c) { c.add<hsl_adjustment_filter>(new hsl_adjustment_filter::hsl_adjustment_config(30, 40, 20, 20, 100, 30)); },
         20, true},
    };
}

// Consecutive output frames of the case (each pulled into a destination first filled with
// `poison` when given) as planes.
std::vector<std::vector<uint8_t>> run_case(const time_case& tc, const char* type, int16_t w, int16_t h, int32_t count,
                                           int poison = -1)
{
    chain c;
    // The clip has to be the first track, because build attaches its filters to whatever is on
    // top.
    c.tracks.push_back(std::make_unique<ftest::sequence_reader>(ftest::code(type), w, h, tc.scale, tc.duration, 12, moving));
    tc.build(c);
    std::vector<std::vector<uint8_t>> frames;
    for (int32_t k = 0; k < count; ++k) {
        std::unique_ptr<space_frame> frame(frame_format::create_frame_for_info(c.top()->get_frame_info()));
        if (poison >= 0) {
            // The fill below needs pixel memory, so the frame is allocated here instead of being
            // left to the filters.
            frame->allocate(nullptr, nullptr);
            std::memset(frame->get_pixels(), poison, size_t(frame->get_data_size()));
        }
        // The frame carries the requested time to the filter, so it is set before get_frame. With
        // a step of 20 the requests are 0, 20, 40 and so on.
        frame->set_time(k * tc.step);
        c.top()->get_frame(*frame);
        // Kept as plain bytes, so that whole runs can be compared with == after the frames and the
        // chain are gone.
        frames.push_back(ftest::planes_of(*frame));
    }
    return frames;
}

}  // namespace

// Every filter gives the same frames on any number of workers.
TEST(kx_worker_pool, field_and_time_filters_give_identical_frames_on_1_3_and_8_workers)
{
    for (const time_case& tc : time_cases()) {
        for (const char* type : {"Y22 ", "RGBA"}) {
            if (tc.rgb_only && type[0] != 'R')
                continue;
            SCOPED_TRACE(testing::Message() << tc.name << " " << type);
            // Six consecutive frames, so filters that combine neighbouring frames or follow a
            // cadence are compared beyond their first output.
            const auto alone = run_case(tc, type, 96, 72, 6);
            for (int16_t workers : {1, 3, 8}) {
                kx_thread_pool::set_current(new kx_worker_pool(workers));
                const auto split = run_case(tc, type, 96, 72, 6);
                kx_worker_pool::uninstall();
                EXPECT_TRUE(split == alone) << workers << " workers";
            }
        }
    }
}

// An odd-sized 4:2:0 frame: its last chroma row and column cover one picture row or column.
// Every sample of the destination is written: two destinations first filled differently end
// equal.
TEST(kx_worker_pool, odd_sized_frames_have_every_sample_written)
{
    // One pool serves all cases here, since both sides of each comparison run on it; 241 rows do
    // not divide evenly by three.
    kx_thread_pool::set_current(new kx_worker_pool(3));
    for (const time_case& tc : time_cases()) {
        // Compared as a std::string, because == on two char pointers would compare addresses.
        if (std::string(tc.name) == "field" || tc.rgb_only)
            continue;  // works in place on the upstream's frame
        // A sample that no strip writes would keep 0 in one run and 255 in the other, so the two
        // runs would differ.
        SCOPED_TRACE(tc.name);
        // Four frames: the telecine's and the inverse telecine's third and fourth are woven.
        EXPECT_TRUE(run_case(tc, "Y22 ", 321, 241, 4, 0) == run_case(tc, "Y22 ", 321, 241, 4, 255));
    }
    kx_worker_pool::uninstall();
}

// Slot 0 is the caller's: its task runs on the calling thread when the caller waits, the
// other slots' tasks on threads of their own, and a failing slot-0 task reaches the caller.
TEST(kx_worker_pool, slot_0_runs_on_the_caller_when_it_waits)
{
    class where : public kx_task {
    public:
        void run() override
        {
            // Written on whichever thread runs the task; the test reads the workers' values only
            // after waiting for their slots.
            ran_on = std::this_thread::get_id();
            if (fail)
                throw video_exception(-50, 0, "strip", "test", 1);
        }
        void set_track(kx_track*) override {}
        void set_frames(base_frame*, base_frame*) override {}
        void set_rows(int16_t, int16_t) override {}
        // A default-constructed id belongs to no thread, so it marks a task that has not run.
        std::thread::id ran_on;
        bool fail = false;
    } tasks[3];
    // Driven directly through start and wait, and never installed as the current pool, so there is
    // nothing to uninstall.
    kx_worker_pool pool(3);
    // All slots are started before any is waited for, which lets the check below see slot 0 still
    // pending.
    for (int16_t i = 0; i < 3; ++i)
        pool.start(i, tasks[i]);
    EXPECT_EQ(tasks[0].ran_on, std::thread::id());  // not yet: it runs in wait
    for (int16_t i = 0; i < 3; ++i)
        pool.wait(i);
    EXPECT_EQ(tasks[0].ran_on, std::this_thread::get_id());
    for (int i : {1, 2}) {
        // The first check proves that the task ran at all; without it, an untouched id would also
        // pass as different from the caller's.
        EXPECT_NE(tasks[i].ran_on, std::thread::id()) << i;
        EXPECT_NE(tasks[i].ran_on, std::this_thread::get_id()) << i;
    }
    EXPECT_NE(tasks[1].ran_on, tasks[2].ran_on);
    tasks[0].fail = true;
    // A slot can be started again once it has been waited for. The exception belongs to wait, so
    // start stays outside the expectation.
    pool.start(0, tasks[0]);
    EXPECT_THROW(pool.wait(0), video_exception);
}

}  // namespace TEST_FILE_NAMESPACE
