/*
 * Runs strip tasks on slots, one thread per slot except slot 0, whose task the caller runs inside
 * wait. start puts a task in a slot and wakes its thread, run_slot runs it and clears busy, and
 * wait sleeps until busy is clear and passes on the task's exception. A slot holds one task at a
 * time, so each start needs its wait before the slot is used again.
 */
#include "framework/kx_worker_pool.h"

#include "framework/kx_task.h"
#include "framework/kx_thread.h"

#include <algorithm>

kx_worker_pool::kx_worker_pool(int16_t threads, int32_t min_strip_samples) : min_strip_samples(min_strip_samples)
{
    int16_t count = std::clamp<int16_t>(threads, 1, max_threads);
    for (int16_t i = 0; i < count; ++i) {
        slots.push_back(std::make_unique<slot>());
        slot& s = *slots.back();
        if (i > 0)
            s.thread = std::thread([&s] { run_slot(s); });
    }
}

kx_worker_pool::~kx_worker_pool()
{
    for (auto& s : slots) {
        {
            // quit is set under the lock, so a thread between testing its condition and going to
            // sleep cannot miss it.
            std::lock_guard<std::mutex> hold(s->lock);
            s->quit = true;
        }
        s->changed.notify_all();
    }
    for (auto& s : slots)
        if (s->thread.joinable())
            s->thread.join();
}

void kx_worker_pool::run_slot(slot& s)
{
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        s.changed.wait(hold, [&s] { return s.quit || (s.busy && s.task); });
        // quit is tested before a pending task, so a task not yet taken up would be dropped; wait
        // for the started strips before deleting the pool.
        if (s.quit)
            return;
        kx_task* task = s.task;
        hold.unlock();
        std::exception_ptr error;
        try {
            task->run();
        } catch (...) {
            error = std::current_exception();
        }
        hold.lock();
        s.error = error;
        s.task = nullptr;
        s.busy = false;
        s.changed.notify_all();
    }
}

void kx_worker_pool::start(int16_t index, kx_task& task)
{
    slot& s = *slots.at(static_cast<size_t>(index));
    if (index == 0) {
        s.task = &task;  // the caller's own slot: run when it waits
        return;
    }
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.task = &task;
        s.busy = true;
        s.error = nullptr;
    }
    s.changed.notify_all();
}

void kx_worker_pool::wait(int16_t index)
{
    slot& s = *slots.at(static_cast<size_t>(index));
    if (index == 0) {
        kx_task* task = s.task;
        // Cleared before the run, so a task that throws does not stay behind in the slot.
        s.task = nullptr;
        if (task)
            task->run();
        return;
    }
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> hold(s.lock);
        s.changed.wait(hold, [&s] { return !s.busy; });
        error = s.error;
        s.error = nullptr;
    }
    if (error)
        std::rethrow_exception(error);
}

void kx_worker_pool::install_default()
{
    // The processors this process may use, not the machine's: a job pinned to a few cores or
    // run under a CPU quota gets no more threads than it can run at once.
    int32_t processors = kx_thread::get_usable_processor_count();
    if (kx_thread_pool::get_current() || processors < 2)
        return;
    kx_thread_pool::set_current(new kx_worker_pool(static_cast<int16_t>(std::min<int32_t>(processors, max_threads)),
                                                 default_min_strip_samples));
}

void kx_worker_pool::uninstall()
{
    kx_thread_pool* pool = kx_thread_pool::get_current();
    // Cleared before the delete, so get_current does not return a pool that is being torn down.
    kx_thread_pool::set_current(nullptr);
    delete pool;
}
