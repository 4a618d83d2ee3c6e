#include "framework/base_video.h"

#include "base/kx_exception.h"
#include "framework/kx_task.h"
#include "framework/kx_thread_pool.h"
#include "framework/space_frame.h"
#include "framework/space_task.h"

#include <algorithm>
#include <exception>

base_video::~base_video()
{
    delete config;
    for (kx_task* task : tasks)
        delete task;
}

video_config* base_video::get_current_config()
{
    return config ? config->clone() : nullptr;
}

int32_t base_video::write_config(std::ostream& stream)
{
    return config ? config->write(stream) : 0;
}

int32_t base_video::read_config(std::istream& stream)
{
    return config ? config->read(stream) : 0;
}

void base_video::init(const video_config* configuration)
{
    if (configuration) {
        video_config* copy = configuration->clone();
        delete config;
        config = copy;
    }
    delete_tasks(tasks);
    make_tasks(tasks);
}

void base_video::delete_tasks(std::vector<kx_task*>& list)
{
    for (kx_task*& task : list) {
        delete task;
        task = nullptr;
    }
    list.clear();
}

void base_video::pre_filter(space_frame& /*dst*/, space_frame& /*src*/)
{
}

void base_video::do_task(space_task& /*task*/)
{
}

std::vector<base_video::strip> base_video::cut_strips(int16_t rows, int16_t multiple, int16_t threads)
{
    std::vector<strip> strips;
    if (multiple < 1)
        multiple = 1;
    int32_t start = 0;
    for (int32_t i = 0; i < threads && start < rows; ++i) {
        int32_t end = (i + 1) * rows / threads;
        if (end % multiple != 0)
            end += multiple - end % multiple;
        if (end <= start + multiple)
            end = start + multiple;
        if (end > rows)
            end = rows;
        strips.push_back({static_cast<int16_t>(start), static_cast<int16_t>(end)});
        start = end;
    }
    return strips;
}

// A small picture is not worth many strips: each strip costs a thread's wake-up and the wait
// for it, more than a few thousand samples of filtering.
int16_t base_video::strips_worth_cutting(int16_t rows, int32_t row_samples, int32_t min_strip_samples)
{
    if (min_strip_samples <= 0 || row_samples <= 0)
        return max_tasks;
    const int64_t strips = int64_t(rows) * row_samples / min_strip_samples;
    return static_cast<int16_t>(std::clamp<int64_t>(strips, 1, max_tasks));
}

// Without a pool, or for a track whose strips are not independent, one task covers every row
// on the calling thread.
void base_video::do_filter(space_frame& dst, space_frame& src)
{
    int16_t rows = get_rows();
    kx_thread_pool* pool = kx_thread_pool::get_current();
    int16_t n = 0;
    if (pool && splits_safely())
        n = std::min<int16_t>({pool->get_thread_count(), rows, static_cast<int16_t>(tasks.size()),
                               strips_worth_cutting(rows, get_row_samples(), pool->get_min_strip_samples())});
    // A track filters only once initialised (its tasks made): a frame passed on unfiltered
    // would be a wrong picture given out as a right one.
    if (tasks.empty())
        throw kx_exception(-50, 0, "a video filter was asked for a picture before it was initialised", __FILE__,
                           __LINE__);
    if (n <= 1) {
        kx_task* task = tasks.front();
        task->set_track(this);
        task->set_rows(0, rows);
        task->set_frames(&dst, &src);
        if (auto* strip_task = dynamic_cast<space_task*>(task))
            do_task(*strip_task);
        else
            task->run();
        return;
    }
    std::vector<strip> strips = cut_strips(rows, get_row_multiple(), n);
    int16_t started = 0;
    for (const strip& s : strips) {
        kx_task* task = tasks[static_cast<size_t>(started)];
        task->set_track(this);
        task->set_rows(s.start, s.end);
        task->set_frames(&dst, &src);
        pool->start(started, *task);
        ++started;
    }
    // Every started strip is waited for before a strip's failure goes on to the caller: the
    // frames must not be touched again while a worker still writes into them.
    std::exception_ptr error;
    for (int16_t i = 0; i < started; ++i) {
        try {
            pool->wait(i);
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}
