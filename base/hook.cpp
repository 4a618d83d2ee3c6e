/*
 * Keeps one process-wide reporter in an atomic; each report loads it once, so the pointer tested
 * is the pointer called.
 */
#include "base/hook.h"

#include <atomic>

namespace {

std::atomic<hook_empty_reporter> g_reporter{nullptr};

}  // namespace

void hook_set_empty_reporter(hook_empty_reporter reporter)
{
    g_reporter.store(reporter);
}

void hook_reached_empty(const void* slot)
{
    if (const hook_empty_reporter reporter = g_reporter.load())
        reporter(slot);
}
