// The worker pool that base_video::do_filter hands strips to: slot i runs task i. Slot 0 is
// the calling thread itself (its task runs when the caller waits for it), so a pool of n slots
// keeps n - 1 threads and a caller never sleeps while one of its strips is still to be done.
// Only the filters' strips run here; the caller fills borders before the strips start and
// waits for every strip it started before do_filter returns.
#pragma once

#include "framework/kx_thread_pool.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class kx_worker_pool : public kx_thread_pool {
public:
    // `threads` is limited to 1 .. max_threads; a strip of fewer than `min_strip_samples`
    // samples is not cut off a frame (0: any strip, the pool's threads always used).
    explicit kx_worker_pool(int16_t threads, int32_t min_strip_samples = 0);
    ~kx_worker_pool() override;

    int16_t get_thread_count() const override { return static_cast<int16_t>(slots.size()); }
    int32_t get_min_strip_samples() const override { return min_strip_samples; }
    void start(int16_t index, kx_task& task) override;
    // Waits for the slot's task (slot 0: runs it); an exception the task threw is thrown
    // again here.
    void wait(int16_t index) override;

    // Installs a pool of the usable processor count (at most max_threads) as the process-wide pool;
    // a machine with one processor keeps the one-strip path. Called once at start-up.
    static void install_default();
    // Removes and deletes the installed pool (program end, tests).
    static void uninstall();

    // The smallest strip the installed pool cuts: below it, waking a thread and waiting for it
    // costs more than the strip's work.
    static constexpr int32_t default_min_strip_samples = 131072;

private:
    struct slot {
        std::mutex lock;
        std::condition_variable changed;
        kx_task* task = nullptr;
        bool busy = false;
        bool quit = false;
        std::exception_ptr error;
        std::thread thread;
    };

    static void run_slot(slot& s);

    std::vector<std::unique_ptr<slot>> slots;
    int32_t min_strip_samples = 0;
};
