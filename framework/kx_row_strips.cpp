#include "framework/kx_row_strips.h"

#include "framework/kx_task.h"
#include "framework/kx_thread_pool.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// A strip in work on this thread: work it starts itself stays on it, since the pool's slots
// are busy with the strips that contain it.
thread_local bool g_in_row_strip = false;

class row_strip_task : public kx_task {
public:
    void run() override
    {
        g_in_row_strip = true;
        try {
            (*work)(first, last);
        } catch (...) {
            g_in_row_strip = false;
            throw;
        }
        g_in_row_strip = false;
    }
    void set_track(kx_track*) override {}
    void set_frames(base_frame*, base_frame*) override {}
    void set_rows(int16_t start, int16_t end) override
    {
        first = start;
        last = end;
    }
    void set_work(const std::function<void(int32_t, int32_t)>* rows_from_to, int32_t start, int32_t end)
    {
        work = rows_from_to;
        first = start;
        last = end;
    }

private:
    const std::function<void(int32_t, int32_t)>* work = nullptr;
    int32_t first = 0;
    int32_t last = 0;
};

}  // namespace

void kx_row_strips::run(int32_t rows, int32_t row_samples, const std::function<void(int32_t, int32_t)>& rows_from_to)
{
    if (rows <= 0)
        return;
    kx_thread_pool* pool = kx_thread_pool::get_current();
    int64_t strips = pool && !g_in_row_strip ? pool->get_thread_count() : 1;
    const int32_t least = pool ? pool->get_min_strip_samples() : 0;
    if (least > 0 && row_samples > 0)
        strips = std::min<int64_t>(strips, int64_t(rows) * row_samples / least);
    strips = std::clamp<int64_t>(strips, 1, rows);
    if (strips <= 1) {
        rows_from_to(0, rows);
        return;
    }
    std::vector<row_strip_task> tasks(static_cast<size_t>(strips));
    for (int64_t i = 0; i < strips; ++i) {
        tasks[size_t(i)].set_work(&rows_from_to, int32_t(i * rows / strips), int32_t((i + 1) * rows / strips));
        pool->start(int16_t(i), tasks[size_t(i)]);
    }
    // Every strip is waited for before a failure goes on: the rows must not be touched again
    // while a worker still writes into them.
    std::exception_ptr error;
    for (int64_t i = 0; i < strips; ++i) {
        try {
            pool->wait(int16_t(i));
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}
