/*
 * Checks how chained video tracks deliver pictures: cutting into strips, running on a thread pool,
 * configuration, bypass, border margins and memory measuring. A typical test initialises a
 * synthetic reader, then a filter above it, sets a frame location and calls get_frame on the top
 * track. The filter fetches the upstream picture and runs its tasks over strips of rows, on the
 * current pool if there is one. Expected samples come from the reader's formula, so a wrong row,
 * layer or picture number shows up in the value. The current pool and allocator are set for a
 * stretch of a test and must go back to null before the local object behind them is destroyed.
 */
#include "base/kx_exception.h"
#include "framework/base_video.h"
#include "framework/kx_dry_run_alloc.h"
#include "framework/kx_real_alloc.h"
#include "framework/kx_thread.h"
#include "framework/kx_thread_pool.h"
#include "framework/space_border_filter.h"
#include "framework/space_source_filter.h"
#include "framework/vid_rdr_cfg.h"
#include "synthetic_tracks.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <memory>
#include <sstream>
#include <thread>

namespace TEST_FILE_NAMESPACE {

namespace {

using strips = std::vector<base_video::strip>;

// A pool that runs each task at start, on the calling thread, and records the strips.
class recording_pool : public kx_thread_pool {
public:
    // The thread count is just what the pool reports; no thread is created.
    explicit recording_pool(int16_t threads) : threads(threads) {}
    int16_t get_thread_count() const override { return threads; }
    // The task has finished when start returns, so wait has nothing to do but record, and the
    // vectors need no lock.
    void start(int16_t index, kx_task& task) override
    {
        started.push_back(index);
        task.run();
    }
    void wait(int16_t index) override { waited.push_back(index); }

    int16_t threads;
    std::vector<int16_t> started;
    std::vector<int16_t> waited;
};

// The caller owns the frame; its layout, margins included, follows info.
std::unique_ptr<space_frame> frame_of(const space_frame_info& info)
{
    return std::unique_ptr<space_frame>(frame_format::create_frame_for_info(info));
}

}  // namespace

TEST(base_video, strip_cutting_table)
{
    // The expected strips are half-open row ranges, start and end.
    struct row {
        int16_t rows, multiple, threads;
        strips expected;
    };
    // Rows are shared among the threads and the share is rounded up to the multiple; the last
    // strip takes what is left. 10 rows for 4 threads is 2.5, rounded up to 4, which gives 0-4,
    // 4-8 and 8-10: three strips for four threads. 7 rows for 2 threads is 3.5, rounded up to 4,
    // so the second strip has 3 rows.
    const row table[] = {
        {480, 2, 3, {{0, 160}, {160, 320}, {320, 480}}},
        {10, 4, 4, {{0, 4}, {4, 8}, {8, 10}}},
        {3, 1, 3, {{0, 1}, {1, 2}, {2, 3}}},
        {7, 2, 2, {{0, 4}, {4, 7}}},
        {5, 1, 1, {{0, 5}}},
    };
    for (const row& r : table) {
        SCOPED_TRACE(testing::Message() << r.rows << " rows, multiple " << r.multiple << ", " << r.threads << " threads");
        EXPECT_EQ(base_video::cut_strips(r.rows, r.multiple, r.threads), r.expected);
    }
}

TEST(base_video, small_pictures_are_cut_into_fewer_strips)
{
    // One picture size, the least samples a strip should hold, and the most strips it may be cut
    // into.
    struct row {
        int16_t rows;
        int32_t row_samples, min_strip_samples;
        int16_t most;
    };
    // The answer is rows * row_samples / minimum, rounded down, at least 1 and at most max_tasks.
    // 480 * 640 = 307200 samples hold 2.3 minimums of 131072, so 2; 1080 * 1920 holds 15.8, so 15;
    // 2160 * 3840 holds 63 and is capped. A zero minimum or row length sets no limit of its own
    // and gives the cap.
    const row table[] = {
        {240, 320, 131072, 1},    // smaller than one strip: never split
        {480, 640, 131072, 2},
        {720, 1280, 131072, 7},
        {1080, 1920, 131072, 15},
        {2160, 3840, 131072, base_video::max_tasks},
        {480, 640, 0, base_video::max_tasks},  // no minimum
        {480, 0, 131072, base_video::max_tasks},  // row length unknown
        {1, 1, 131072, 1},
    };
    for (const row& r : table) {
        SCOPED_TRACE(testing::Message() << r.rows << " rows of " << r.row_samples << ", minimum " << r.min_strip_samples);
        EXPECT_EQ(base_video::strips_worth_cutting(r.rows, r.row_samples, r.min_strip_samples), r.most);
    }

    // A pool that asks for large strips gets a small picture in one strip, on the calling thread.
    class large_strips : public recording_pool {
    public:
        large_strips() : recording_pool(8) {}
        // 3840 samples are the whole 8 x 480 picture below, so one strip is the most worth cutting
        // although the pool reports 8 threads.
        int32_t get_min_strip_samples() const override { return 8 * 480; }
    } pool;
    synth::video_reader reader(tb_fourcc("RGB "), 8, 480);
    reader.init(nullptr);
    synth::add_filter filter(&reader);
    filter.init(nullptr);
    // The pool must be current while get_frame runs, because that is when the strips are cut.
    kx_thread_pool::set_current(&pool);
    auto frame = frame_of(filter.get_frame_info());
    frame->get_time().set_frame_loc(0);
    filter.get_frame(*frame);
    // The pool is a local object, so it must not stay current after this test.
    kx_thread_pool::set_current(nullptr);
    // A single strip does not go through the pool at all: start is never called, yet the task ran
    // once.
    EXPECT_TRUE(pool.started.empty());
    EXPECT_EQ(filter.tasks_run, 1);
    EXPECT_EQ(filter.last_rows, (std::vector<int16_t>{0, 480}));
}

TEST(base_video, without_a_pool_one_task_covers_every_row_on_the_calling_thread)
{
    synth::video_reader reader(tb_fourcc("RGB "), 8, 480);
    reader.init(nullptr);
    synth::add_filter filter(&reader);
    filter.init(nullptr);
    // init makes the full set of tasks in advance, whatever the picture needs; get_frame then runs
    // as many as there are strips, here one.
    ASSERT_EQ(filter.get_tasks().size(), 16u);
    auto frame = frame_of(filter.get_frame_info());
    frame->get_time().set_frame_loc(0);
    filter.get_frame(*frame);
    EXPECT_EQ(filter.tasks_run, 1);
    EXPECT_EQ(filter.last_rows, (std::vector<int16_t>{0, 480}));
    // The reader's sample is 2 + 3 * 5 = 17, and the filter adds its default amount of 1.
    EXPECT_EQ(frame->get_rows(0)[5][2], synth::sample(0, 2, 5, 0) + 1);
}

// A filter asked for a picture before it was initialised (no tasks made) fails rather than
// passing the upstream's picture on as its own.
TEST(base_video, a_filter_not_initialised_fails)
{
    synth::video_reader reader(tb_fourcc("RGB "), 8, 8);
    reader.init(nullptr);
    synth::add_filter filter(&reader);
    // The layout is taken from the reader, since the filter has not been through init, which sets
    // up its own.
    auto frame = frame_of(reader.get_frame_info());
    frame->get_time().set_frame_loc(0);
    EXPECT_THROW(filter.get_frame(*frame), kx_exception);
    EXPECT_EQ(filter.tasks_run, 0);
}

TEST(base_video, a_pool_gets_one_strip_per_thread)
{
    synth::video_reader reader(tb_fourcc("Y22 "), 8, 480);
    reader.init(nullptr);
    synth::add_filter filter(&reader);
    filter.init(nullptr);
    // 480 rows for 3 threads give strips of 160. These start on even rows, which the filter needs
    // when it divides start_row by 2 for the chroma layers: 160 becomes chroma row 80.
    recording_pool pool(3);
    kx_thread_pool::set_current(&pool);
    auto frame = frame_of(filter.get_frame_info());
    frame->get_time().set_frame_loc(2);
    filter.get_frame(*frame);
    kx_thread_pool::set_current(nullptr);
    // Strips are started in index order and each one is waited for, the first included.
    EXPECT_EQ(pool.started, (std::vector<int16_t>{0, 1, 2}));
    EXPECT_EQ(pool.waited, (std::vector<int16_t>{0, 1, 2}));
    // A row left out would lack the added 1 and a row done twice would have 2, so the exact value
    // checks both that strips meet and that they don't overlap.
    EXPECT_EQ(filter.tasks_run, 3);
    // Every row, chroma included, was processed exactly once.
    for (int y = 0; y < 240; ++y)
        EXPECT_EQ(frame->get_rows(1)[y][3], static_cast<uint8_t>(synth::sample(1, 3, y, 2) + 1)) << y;

    recording_pool many(8);
    kx_thread_pool::set_current(&many);
    synth::video_reader tiny(tb_fourcc("RGB "), 4, 3);
    tiny.init(nullptr);
    synth::add_filter small(&tiny);
    small.init(nullptr);
    auto little = frame_of(small.get_frame_info());
    small.get_frame(*little);
    kx_thread_pool::set_current(nullptr);
    // Three rows cannot feed eight threads, so there are three strips of one row and no empty
    // ones.
    EXPECT_EQ(many.started.size(), 3u);
}

TEST(base_video, configuration_tasks_and_bypass)
{
    synth::video_reader reader(tb_fourcc("RGB "), 4, 4);
    reader.init(nullptr);
    synth::add_filter filter(&reader);
    // Before init there is no configuration: asking for it gives null, and writing it gives 0 and
    // no text.
    EXPECT_EQ(filter.get_current_config(), nullptr);
    std::ostringstream nothing;
    EXPECT_EQ(filter.write_config(nothing), 0);
    EXPECT_TRUE(nothing.str().empty());

    synth::amount_config five(5);
    filter.init(&five);
    five.amount = 9;  // the track keeps its own clone
    // The caller owns what get_current_config returns and must delete it, while get_stored_config
    // below gives the filter's own object.
    std::unique_ptr<video_config> current(filter.get_current_config());
    EXPECT_EQ(static_cast<synth::amount_config*>(current.get())->amount, 5);
    filter.init(nullptr);  // keeps the configuration, rebuilds the tasks
    EXPECT_EQ(static_cast<const synth::amount_config*>(filter.get_stored_config())->amount, 5);
    EXPECT_EQ(filter.get_tasks().size(), 16u);

    synth::amount_config bypass(5);
    // With bypass set the filter passes the upstream picture through, so no task runs and the
    // amount of 5 is not added: the sample stays 1 + 3 * 3 + 50 * 2 + 1 = 111.
    bypass.bypass = 1;
    filter.init(&bypass);
    auto frame = frame_of(filter.get_frame_info());
    frame->get_time().set_frame_loc(1);
    filter.get_frame(*frame);
    EXPECT_EQ(filter.tasks_run, 0);
    EXPECT_EQ(frame->get_rows(2)[3][1], synth::sample(2, 1, 3, 1));
}

TEST(base_video, source_filter_forwards_to_its_upstream)
{
    synth::video_reader reader(tb_fourcc("Y21 "), 16, 8);
    reader.init(nullptr);
    synth::add_filter first(&reader);
    synth::add_filter second(&first);
    synth::add_filter third(&second);
    kx_source* owner = reinterpret_cast<kx_source*>(&reader);  // only compared
    reader.set_owner(owner);
    // The filters have no owner of their own here; the question travels down through second and
    // first to the reader. None of these forwarded values needs init.
    EXPECT_EQ(third.get_owner(), owner);
    EXPECT_EQ(third.get_timescale(), 600);
    EXPECT_EQ(third.get_duration(), 200);
    EXPECT_EQ(third.get_frame_count(), 10);
    EXPECT_EQ(third.get_frame_duration(), 20);
    EXPECT_STREQ(third.get_compression_name(), "synthetic");
    EXPECT_EQ(third.get_media_type(), kx_track::video);
    // The frame layout, unlike the values above, is asked for after init.
    first.init(nullptr);
    EXPECT_EQ(first.get_frame_info().type, tb_fourcc("Y21 "));
    // A multiple of 1 lets a strip start on any row of this format.
    EXPECT_EQ(first.get_row_multiple(), 1);
    EXPECT_EQ(first.get_rows(), 8);
}

TEST(base_video, in_place_alpha_layers)
{
    synth::video_reader reader(tb_fourcc("RGBA"), 4, 2);
    reader.init(nullptr);
    synth::add_filter filter(&reader);
    filter.init(nullptr);
    auto frame = frame_of(filter.get_frame_info());
    // The time of the new frame is left as it is, and the reader answers with picture 0.
    filter.get_frame(*frame);
    // The alpha layer of an 'RGBA' frame is left alone.
    EXPECT_EQ(frame->get_rows(3)[1][1], synth::sample(3, 1, 1, 0));
    // prepare_strip_alpha returns how many layers the filter may change, which leaves out layer 3.
    // Layer 0 goes from 1 + 3 = 4 to 5, while alpha stays 1 + 3 + 150 = 154.
    EXPECT_EQ(frame->get_rows(0)[1][1], synth::sample(0, 1, 1, 0) + 1);
}

TEST(kx_thread, processor_count)
{
    EXPECT_GE(kx_thread::get_processor_count(), 1);
    // The usable count never passes the processors this process is allowed to run on (a run
    // under taskset gets the pinned count, not the machine's).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Process id 0 asks for the affinity mask of the calling thread.
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_GE(kx_thread::get_usable_processor_count(), 1);
    EXPECT_LE(kx_thread::get_usable_processor_count(), CPU_COUNT(&allowed));
}

TEST(kx_thread, a_cpu_quota_gives_whole_processors)
{
    // A quota text, quota then period, and the processors it allows; 0 stands for no usable limit.
    struct quota_case {
        const char* cpu_max;
        int32_t processors;
    };
    // The quotient is rounded up: 150000 / 100000 = 1.5 gives 2, and 50000 / 100000 = 0.5 gives 1,
    // so a small quota never becomes 0 and reads as unlimited. "max", a negative quota, a zero
    // period and unreadable text give 0, and a newline at the end does no harm.
    const quota_case cases[] = {
        {"max 100000", 0},     {"200000 100000", 2}, {"150000 100000", 2}, {"50000 100000", 1},
        {"-1 100000", 0},      {"100000 0", 0},      {"", 0},              {"garbage", 0},
        {"400000 100000\n", 4},
    };
    for (const quota_case& c : cases)
        EXPECT_EQ(kx_thread::quota_processors(c.cpu_max), c.processors) << c.cpu_max;
}

namespace {

// A border filter that asks for margins and copies the source picture, so the filled margins
// of its own frame can be inspected after pre_filter.
class margin_filter : public space_border_filter {
public:
    margin_filter(space_video* upstream, frame_insets margins) : space_border_filter(upstream), margins(margins) {}
    // The base class learns from this how much margin its own copy of the upstream picture needs.
    void get_insets(frame_insets& insets) override { insets = margins; }
    void pre_filter(space_frame& dst, space_frame& src) override
    {
        // This has to come first: the base call fills the margins that the loops below record.
        space_border_filter::pre_filter(dst, src);
        seen.clear();
        const frame_insets& in = src.get_info().insets;
        const auto& l = src.get_info().layers[static_cast<size_t>(layer)];
        const int height = space_frame::get_adj_height(src.get_info().height, l);
        // Rounds up as the height does, so a 5 wide picture with chroma halved across has 3
        // samples a row, not 2.
        const int width = (src.get_info().width + l.h_sub - 1) / l.h_sub;
        // Rows and columns of the margins have negative indexes or lie past the picture. The
        // margins are counted in samples of the layer itself, not divided by its subsampling.
        for (int y = -in.top; y < height + in.bottom; ++y) {
            std::vector<uint8_t> row;
            for (int x = -in.left; x < width + in.right; ++x)
                row.push_back(src.get_rows(layer)[y][x * l.skip]);
            seen.push_back(row);
        }
    }
    // Copies the strip unchanged, so the output is the upstream picture.
    void do_task(space_task& task) override
    {
        ++tasks_run;
        space_frame::copy_rows(*task.dst, *task.src, task.start_row, task.end_row, true);
    }

    frame_insets margins;
    // Has to be set before get_frame, as pre_filter reads it.
    int32_t layer = 0;  // the layer `seen` records
    // Holds the last picture only. seen[0] is the topmost margin row, and the first value of a row
    // is its leftmost margin sample.
    std::vector<std::vector<uint8_t>> seen;
    int tasks_run = 0;
};

// Runs picture 0 of a reader through a margin_filter with the given border mode and returns one
// layer with its margins, topmost margin row first.
std::vector<std::vector<uint8_t>> fill_margins(int16_t mode, frame_insets margins, int16_t width, int16_t height,
                                               uint32_t type = tb_fourcc("Y11A"), int32_t layer = 0)
{
    synth::video_reader reader(type, width, height);
    reader.init(nullptr);
    margin_filter filter(&reader, margins);
    filter.layer = layer;
    space_border_filter::space_border_config config(mode);
    filter.init(&config);
    auto frame = frame_of(filter.get_frame_info());
    filter.get_frame(*frame);
    return filter.seen;
}

}  // namespace

TEST(space_border_filter, margins_by_border_mode)
{
    // Layer 0 of a 3 x 3 picture: sample (x, y) = x + 3y.
    auto replicate = fill_margins(1, frame_insets(1, 1, 1, 1), 3, 3);
    // Row -1 repeats row 0, which is 0, 1, 2, and the corners repeat its end samples. The last
    // recorded row repeats 6, 7, 8 in the same way.
    EXPECT_EQ(replicate[0], (std::vector<uint8_t>{0, 0, 1, 2, 2}));
    EXPECT_EQ(replicate[4], (std::vector<uint8_t>{6, 6, 7, 8, 8}));

    auto constant = fill_margins(0, frame_insets(1, 1, 1, 1), 3, 3);
    EXPECT_EQ(constant[0], (std::vector<uint8_t>(5, 127)));
    // Index 2 is picture row 1 because of the one margin row above: 3, 4, 5 between margins of
    // 127.
    EXPECT_EQ(constant[2], (std::vector<uint8_t>{127, 3, 4, 5, 127}));

    auto other = fill_margins(3, frame_insets(1, 1, 1, 1), 3, 3);
    // A mode outside 0 to 2, here 3, is treated as replicate.
    EXPECT_EQ(other, replicate);

    // Mirror: row -1 takes row 1, row -2 row 2, column -1 column 1; the bottom and right
    // edges are repeated.
    auto mirror = fill_margins(2, frame_insets(2, 1, 1, 1), 3, 3);
    // Row -2 takes row 2, which is 6, 7, 8. Column -1 takes column 1, the 7, and the right margin
    // repeats the 8.
    EXPECT_EQ(mirror[0], (std::vector<uint8_t>{7, 6, 7, 8, 8}));
    EXPECT_EQ(mirror[1], (std::vector<uint8_t>{4, 3, 4, 5, 5}));
    EXPECT_EQ(mirror[5], (std::vector<uint8_t>{7, 6, 7, 8, 8}));
}

// A subsampled layer of an odd-sized frame keeps its last, partly covered sample, and its
// margins repeat it: 5 x 3 in 'Y22 ' has chroma of three samples by two rows.
TEST(space_border_filter, odd_sizes_keep_the_last_subsampled_sample)
{
    auto chroma = fill_margins(1, frame_insets(1, 1, 1, 1), 5, 3, tb_fourcc("Y22 "), 1);
    // Two chroma rows, with one margin row above and one below.
    ASSERT_EQ(chroma.size(), 4u);
    for (int y = 0; y < 2; ++y) {
        std::vector<uint8_t> row = {synth::sample(1, 0, y, 0)};
        for (int x = 0; x < 3; ++x)
            row.push_back(synth::sample(1, x, y, 0));
        row.push_back(synth::sample(1, 2, y, 0));
        EXPECT_EQ(chroma[size_t(y) + 1], row) << y;
    }
    EXPECT_EQ(chroma[0], chroma[1]);
    EXPECT_EQ(chroma[3], chroma[2]);
}

TEST(space_border_filter, mirror_that_does_not_fit_becomes_replicate)
{
    synth::video_reader reader(tb_fourcc("RGB "), 4, 2);
    reader.init(nullptr);
    // Row -2 would mirror row 2, but a picture of two rows ends at row 1.
    margin_filter filter(&reader, frame_insets(2, 0, 0, 0));
    space_border_filter::space_border_config config(2);
    filter.init(&config);
    std::ostringstream text;
    filter.write_config(text);
    // init changed the stored mode from 2 to 1, so the written settings show the mode really in
    // use.
    EXPECT_EQ(text.str(), " 1 ");
    EXPECT_TRUE(filter.get_has_border());

    margin_filter no_margins(&reader, frame_insets(0));
    no_margins.init(nullptr);  // the defaults: replicate
    // Without margins there is no border to fill, whatever the mode.
    EXPECT_FALSE(no_margins.get_has_border());
    std::ostringstream defaults;
    no_margins.write_config(defaults);
    EXPECT_EQ(defaults.str(), " 1 ");
}

TEST(space_border_filter, bypass_copies_the_upstream_picture)
{
    synth::video_reader reader(tb_fourcc("Y21 "), 8, 4);
    reader.init(nullptr);
    margin_filter filter(&reader, frame_insets(1));
    space_border_filter::space_border_config config(1);
    config.bypass = 1;
    filter.init(&config);
    auto frame = frame_of(filter.get_frame_info());
    frame->get_time().set_frame_loc(3);
    filter.get_frame(*frame);
    EXPECT_EQ(filter.tasks_run, 0);
    EXPECT_EQ(frame->get_frame_loc(), 3);
    EXPECT_EQ(frame->get_rows(1)[2][3], synth::sample(1, 3, 2, 3));
    // The filter's frame with margins is not needed in bypass, so no memory is taken for it.
    EXPECT_FALSE(filter.get_own_frame()->is_allocated());
}

// Passing through into a frame laid out as the filter's own, the filter lets the reader write
// into that frame (nothing to copy); into any other layout it copies, with the same samples.
TEST(space_border_filter, bypass_into_a_frame_laid_out_alike_is_written_straight)
{
    struct target_case {
        // Which layout the target gets, and whether the reader is expected to write into it
        // without a copy in between.
        const char* name;
        int16_t target_margins;
        int16_t target_flags;
        bool straight;
    };
    const target_case cases[] = {
        {"alike", 0, 0, true},
        {"margins", 1, 0, false},
        {"other flags", 0, 1, false},
    };
    for (const target_case& c : cases) {
        SCOPED_TRACE(c.name);
        synth::video_reader reader(tb_fourcc("Y22 "), 8, 4);
        reader.init(nullptr);
        margin_filter filter(&reader, frame_insets(0));
        space_border_filter::space_border_config config(1);
        config.bypass = 1;
        filter.init(&config);
        const space_frame_info& info = filter.get_frame_info();
        space_frame_info target_info = frame_format::get_info(info.type, info.width, info.height, frame_insets(c.target_margins));
        // Type and size always match the filter's, so margins or flags alone decide between
        // writing straight and copying.
        target_info.set_flags(c.target_flags);
        auto frame = frame_of(target_info);
        frame->get_time().set_frame_loc(3);
        filter.get_frame(*frame);
        // The reader remembers the frame it last drew into; comparing addresses tells the two ways
        // apart, as the samples are the same in both.
        EXPECT_EQ(reader.last_target == frame.get(), c.straight);
        EXPECT_EQ(frame->get_frame_loc(), 3);
        for (int layer = 0; layer < 3; ++layer)
            EXPECT_EQ(frame->get_rows(layer)[1][2], synth::sample(layer, 2, 1, 3)) << "layer " << layer;
        EXPECT_EQ(filter.tasks_run, 0);
    }
}

// The measuring pass books exactly the blocks a picture uses, so the real pass fits.
TEST(space_border_filter, measured_chain_runs_in_its_job_block)
{
    synth::video_reader reader(tb_fourcc("Y22 "), 20, 10);
    reader.init(nullptr);
    margin_filter border(&reader, frame_insets(2));
    space_border_filter::space_border_config config(1);
    border.init(&config);
    synth::add_filter top(&border);
    top.init(nullptr);
    auto frame = frame_of(top.get_frame_info());

    kx_dry_run_alloc measure(0);
    kx_alloc::set_current(&measure);
    // Walks the chain for its memory needs without drawing, while the measuring allocator adds up
    // the blocks.
    top.prepare_frame(*frame);
    // The frame must let go of the measured blocks before another allocator becomes current.
    frame->release();
    // The real block is exactly as large as measured, so a need left out of the measurement would
    // not fit.
    kx_real_alloc real(measure.get_size());
    kx_alloc::set_current(&real);
    for (int n = 0; n < 3; ++n) {
        frame->get_time().set_frame_loc(n);
        top.get_frame(*frame);
        EXPECT_EQ(frame->get_rows(0)[9][19], static_cast<uint8_t>(synth::sample(0, 19, 9, n) + 1));
        // Gives the memory back so that the next picture fits in the same block. The frame is also
        // destroyed after the allocator, so it must not hold blocks by then.
        frame->release();
    }
    kx_alloc::set_current(nullptr);
    // Nothing is left in use, so the border filter has returned its own frame as well.
    EXPECT_EQ(real.get_live_count(), 0);
}

// A settings text that cannot be read leaves the stream failed and the values not read as
// they were; the values before the fault are read.
TEST(track_config, failed_reads_keep_the_values_not_read)
{
    struct read_case {
        const char* text;
        int32_t first;
        int32_t second;
        bool good;
    };
    // The values start as 7 and 9. In " 3 x " the first is read and the second stays 9; in " x 5 "
    // the stream has already failed, so the 5 is not taken. 99999999999 does not fit in 32 bits
    // and counts as a failure. A stream extraction that fails can store 0 or a limit in its
    // target, so the kept values depend on read not letting that reach the fields.
    const read_case cases[] = {
        {" 1 0 ", 1, 0, true},
        {" x 5 ", 7, 9, false},
        {" 3 x ", 3, 9, false},
        {" 99999999999 5 ", 7, 9, false},
        {"", 7, 9, false},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.text);
        vid_rdr_cfg config(7, 9);
        std::istringstream in(c.text);
        config.read(in);
        EXPECT_EQ(config.option1, c.first);
        EXPECT_EQ(config.option2, c.second);
        EXPECT_EQ(!in.fail(), c.good);
    }
    space_border_filter::space_border_config border(2);
    // 70000 does not fit in 16 bits; cut down it would be 4464, but the mode has to stay 2.
    std::istringstream bad(" 70000 ");
    border.read(bad);
    EXPECT_EQ(border.border_mode, 2);
}

}  // namespace TEST_FILE_NAMESPACE
