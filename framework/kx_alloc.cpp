/*
 * Holds the current-allocator pointer and the list of reserved blocks that both allocators search
 * by key.
 */
#include "framework/kx_alloc.h"

namespace {
kx_alloc* current_allocator = nullptr;
}

kx_alloc::kx_alloc(int32_t size) : size(size)
{
}

kx_alloc::~kx_alloc() = default;

bool kx_alloc::is_available(uintptr_t key) const
{
    // The first record with the key decides, as in find_reservation.
    for (const reservation& r : reservations)
        if (r.key == key)
            return !r.in_use;
    return false;
}

void kx_alloc::reserve(uintptr_t key, int32_t block_size)
{
    reservations.push_back({key, block_size, false});
}

kx_alloc::reservation* kx_alloc::find_reservation(uintptr_t key)
{
    for (reservation& r : reservations)
        if (r.key == key)
            return &r;
    return nullptr;
}

void kx_alloc::set_current(kx_alloc* allocator)
{
    // Only the pointer is stored: the former allocator is not deleted, and the caller keeps
    // ownership of the new one.
    current_allocator = allocator;
}

kx_alloc* kx_alloc::get_current()
{
    return current_allocator;
}
