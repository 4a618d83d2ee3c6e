#include "sources/bridges/kx_bridge_wait.h"

#include "platform/win/win.h"
#include "sources/bridges/kx_semaphore.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr int32_t bridge_default_limit_s = 30;
// How long a reply is polled for before the wait sleeps: about a frame request's round trip
// with a peer that has the frame ready, and little processor time against one that renders.
constexpr auto bridge_poll_span = std::chrono::microseconds(500);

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

bool kx_bridge_take_reply(kx_semaphore& replies, int32_t limit_ms)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    if (limit_ms >= 0) {
        const auto poll_until = start + std::min<clock::duration>(bridge_poll_span, std::chrono::milliseconds(limit_ms));
        do {
            if (replies.wait(0))
                return true;
            if (w32_termination_requested())
                return false;
            std::this_thread::yield();
        } while (clock::now() < poll_until);
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
        limit_ms = std::max<int32_t>(limit_ms - int32_t(spent), 0);
    }
    return replies.wait(limit_ms);
}
