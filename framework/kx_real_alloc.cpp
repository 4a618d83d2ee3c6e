/*
 * Serves frame buffers from the two ends of one preallocated job block, so that two blocks of
 * different lifetimes can be held without searching for gaps. allocate picks the end by whether
 * the bottom is held, and free recognises the end by the block's address. Reserved blocks bypass
 * the job block entirely.
 */
#include "framework/kx_real_alloc.h"

#include "base/kx_exception.h"

#include <cstddef>

kx_real_alloc::kx_real_alloc(int32_t size)
    : kx_alloc(size < 0 ? 0 : size), block(new char[static_cast<size_t>(size < 0 ? 0 : size)]), top_offset(this->size)
{
}

kx_real_alloc::~kx_real_alloc()
{
    delete[] block;
}

char* kx_real_alloc::allocate(int32_t request, base_frame* /*owner*/, uintptr_t key)
{
    if (key != 0) {
        if (reservation* r = find_reservation(key))
            r->in_use = true;
        return reinterpret_cast<char*>(key);
    }
    if (request < 0)
        KX_THROW(kx_exception, -50, "kx_real_alloc", "kx_real_alloc::allocate: negative request %ld",
                 static_cast<long>(request));
    // In a job block of 1000, a request for 600 goes to offset 0 and the next one for 400 to
    // offset 600. Once the bottom is freed, a new bottom request may take up to those 600 bytes.
    if (bottom_size == 0) {
        // The bottom is free: the request must end below the block held at the top.
        if (request > top_offset)
            KX_THROW(kx_exception, -108, "kx_real_alloc",
                     "kx_real_alloc::allocate: %ld bytes at the bottom exceed the %ld bytes below the top block "
                     "(job block %ld)",
                     static_cast<long>(request), static_cast<long>(top_offset), static_cast<long>(size));
        ++live_count;
        bottom_size = request;
        return block;
    }
    // The bottom is held: the request goes to the top, which must be free and large enough.
    if (top_offset != size)
        KX_THROW(kx_exception, -108, "kx_real_alloc",
                 "kx_real_alloc::allocate: %ld bytes asked while both ends of the job block are held",
                 static_cast<long>(request));
    if (request > size - bottom_size)
        KX_THROW(kx_exception, -108, "kx_real_alloc",
                 "kx_real_alloc::allocate: %ld bytes at the top exceed the %ld bytes above the bottom block "
                 "(job block %ld)",
                 static_cast<long>(request), static_cast<long>(size - bottom_size), static_cast<long>(size));
    ++live_count;
    // Moving the offset down makes the block end exactly at the end of the job block.
    top_offset -= request;
    return block + top_offset;
}

void kx_real_alloc::free(char* p)
{
    if (!p)
        return;
    // Freeing only resets the bookkeeping of that end; the memory stays part of the job block
    // until the destructor.
    if (p == block && bottom_size != 0) {
        bottom_size = 0;
        --live_count;
    } else if (p == block + top_offset && top_offset != size) {
        top_offset = size;
        --live_count;
    } else if (reservation* r = find_reservation(reinterpret_cast<uintptr_t>(p))) {
        r->in_use = false;
    }
}
