#include "platform/toolbox/tb_time.h"

#include <chrono>

uint32_t tb_tick_count()
{
    using clock = std::chrono::steady_clock;
    static const clock::time_point start = clock::now();
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start);
    // Wraps after about 2.3 years, as a 32-bit tick count does.
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsed.count()) * 60 / 1000000);
}
