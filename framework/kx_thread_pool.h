// A worker pool that strip tasks can run on: thread i runs task i. The system installs none,
// so every strip runs on the calling thread; the interface stays for a pool that may come.
#pragma once

#include <cstdint>

class kx_task;

class kx_thread_pool {
public:
    // The most threads a pool may offer.
    static constexpr int16_t max_threads = 16;

    kx_thread_pool() = default;
    kx_thread_pool(const kx_thread_pool&) = delete;
    kx_thread_pool& operator=(const kx_thread_pool&) = delete;
    virtual ~kx_thread_pool() = default;

    virtual int16_t get_thread_count() const = 0;
    // The fewest samples a strip handed to the pool should hold (0: no minimum).
    virtual int32_t get_min_strip_samples() const { return 0; }
    // Thread `index` starts running the task.
    virtual void start(int16_t index, kx_task& task) = 0;
    // Waits until thread `index` has finished its task.
    virtual void wait(int16_t index) = 0;

    // The process-wide pool; null (none installed) unless set.
    static kx_thread_pool* get_current();
    static void set_current(kx_thread_pool* pool);
};
