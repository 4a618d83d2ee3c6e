#include "sources/bridges/kx_bridge_wait.h"

#include "platform/win/win.h"
#include "sources/bridges/kx_semaphore.h"

#include <chrono>
#include <thread>

namespace {

constexpr int32_t bridge_default_limit_s = 30;

}  // namespace

int32_t kx_bridge_reply_limit_ms()
{
    int32_t seconds = bridge_default_limit_s;
    if (w32_registry_get_int("Bridges", "ReplyLimit", &seconds) != 0 || seconds <= 0 || seconds > 24 * 3600)
        seconds = bridge_default_limit_s;
    return seconds * 1000;
}

bool kx_bridge_requests_taken(const kx_semaphore& requests, int32_t limit_ms)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(limit_ms);
    // The peer takes a request within microseconds when it is alive: poll finely at first, then
    // at a millisecond, so a live peer costs no sleep and a dead one little processor time.
    for (int spins = 0; requests.pending() > 0; ++spins) {
        if (clock::now() >= deadline || w32_termination_requested())
            return false;
        if (spins < 100)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
