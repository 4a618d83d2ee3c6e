/*
 * Holds the process-wide pool pointer, null until set, without owning it.
 */
#include "framework/kx_thread_pool.h"

namespace {
kx_thread_pool* current_pool = nullptr;
}

kx_thread_pool* kx_thread_pool::get_current()
{
    return current_pool;
}

void kx_thread_pool::set_current(kx_thread_pool* pool)
{
    current_pool = pool;
}
