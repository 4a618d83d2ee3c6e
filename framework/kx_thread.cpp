#include "framework/kx_thread.h"

#include <thread>

int32_t kx_thread::get_processor_count()
{
    unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int32_t>(count);
}
