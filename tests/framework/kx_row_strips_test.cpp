#include "framework/kx_row_strips.h"

#include "framework/kx_worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct installed_pool {
    explicit installed_pool(int16_t threads, int32_t min_strip = 0)
    {
        kx_thread_pool::set_current(new kx_worker_pool(threads, min_strip));
    }
    ~installed_pool() { kx_worker_pool::uninstall(); }
};

struct strip_record {
    std::mutex lock;
    std::vector<int> visits;
    std::set<std::thread::id> threads;
    int strips = 0;

    explicit strip_record(int rows) : visits(size_t(rows), 0) {}
    void add(int32_t first, int32_t end)
    {
        std::lock_guard<std::mutex> hold(lock);
        ++strips;
        threads.insert(std::this_thread::get_id());
        for (int32_t y = first; y < end; ++y) ++visits[size_t(y)];
    }
};

}  // namespace

// Every row is worked once, whatever the pool; the pool's smallest strip keeps small work on
// the caller, and large work is spread over the pool's threads.
TEST(kx_row_strips, every_row_once_on_the_pool_or_the_caller)
{
    struct row_case {
        int16_t threads;  // 0: no pool installed
        int32_t min_strip;
        int32_t rows;
        int32_t row_samples;
        int most_strips;
    };
    const row_case cases[] = {
        {0, 0, 1080, 1920, 1},     {4, 0, 1080, 1920, 4},      {4, 0, 3, 1920, 3},
        {6, 131072, 1080, 960, 6}, {6, 131072, 240, 160, 1},   {6, 131072, 480, 320, 1},
        {5, 0, 1, 10, 1},          {8, 0, 1081, 7, 8},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.rows << " rows");
        std::unique_ptr<installed_pool> pool;
        if (c.threads) pool = std::make_unique<installed_pool>(c.threads, c.min_strip);
        strip_record record(c.rows);
        kx_row_strips::run(c.rows, c.row_samples, [&](int32_t first, int32_t end) { record.add(first, end); });
        for (int v : record.visits) {
            ASSERT_EQ(v, 1);
        }
        EXPECT_EQ(record.strips, c.most_strips);
        if (c.most_strips > 1) {
            EXPECT_GT(record.threads.size(), 1u);
        }
    }
    kx_row_strips::run(0, 100, [](int32_t, int32_t) { FAIL() << "no rows, no work"; });
}

// Work started inside a strip stays on that strip's thread (the pool's slots are busy with the
// outer strips); a strip's failure reaches the caller once every strip has ended.
TEST(kx_row_strips, nested_work_stays_on_its_thread_and_failures_wait_for_every_strip)
{
    installed_pool pool(4);
    std::atomic<int> nested_rows{0};
    std::atomic<int> foreign{0};
    kx_row_strips::run(8, 1, [&](int32_t first, int32_t end) {
        const std::thread::id outer = std::this_thread::get_id();
        kx_row_strips::run((end - first) * 10, 1, [&](int32_t a, int32_t b) {
            nested_rows += b - a;
            if (std::this_thread::get_id() != outer) ++foreign;
        });
    });
    EXPECT_EQ(nested_rows.load(), 80);
    EXPECT_EQ(foreign.load(), 0);

    std::atomic<int> finished{0};
    EXPECT_THROW(kx_row_strips::run(4, 1,
                                    [&](int32_t first, int32_t) {
                                        if (first == 0) throw std::runtime_error("strip 0 failed");
                                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                        ++finished;
                                    }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 3);
    // The pool still works after a failure.
    strip_record record(4);
    kx_row_strips::run(4, 1, [&](int32_t first, int32_t end) { record.add(first, end); });
    EXPECT_EQ(record.strips, 4);
}
