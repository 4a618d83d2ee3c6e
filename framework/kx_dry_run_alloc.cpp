/*
 * Measures how much frame memory a job needs by serving requests from the heap in two slots,
 * bottom first and then top, and keeping the highest sum of both in size.
 */
#include "framework/kx_dry_run_alloc.h"

#include "base/kx_exception.h"

#include <cstddef>

#include <algorithm>

kx_dry_run_alloc::kx_dry_run_alloc(int32_t initial_measure) : kx_alloc(initial_measure)
{
}

kx_dry_run_alloc::~kx_dry_run_alloc()
{
    delete[] top_block;
    delete[] bottom_block;
}

char* kx_dry_run_alloc::allocate(int32_t request, base_frame* /*owner*/, uintptr_t key)
{
    if (key != 0) {
        if (reservation* r = find_reservation(key))
            r->in_use = false;
        // A reserved block's key is its address, so it is returned as it is and adds nothing to
        // the measure.
        return reinterpret_cast<char*>(key);
    }
    if (request < 0)
        KX_THROW(kx_exception, -50, "kx_dry_run_alloc", "kx_dry_run_alloc::allocate: negative request %ld",
                 static_cast<long>(request));
    if (bottom_block && top_block)
        KX_THROW(kx_exception, -108, "kx_dry_run_alloc",
                 "kx_dry_run_alloc::allocate: %ld bytes asked while two blocks are held",
                 static_cast<long>(request));
    char* fresh = new char[static_cast<size_t>(request)];
    ++live_count;
    int64_t total;
    if (!bottom_block) {
        bottom_size = request;
        bottom_block = fresh;
    } else {
        top_size = request;
        top_block = fresh;
    }
    total = static_cast<int64_t>(bottom_size) + top_size;
    // The peak never shrinks: 600 and 400 held together give 1000, and a later pair of 300 and 400
    // leaves it there. Totals above the 32-bit range are held at INT32_MAX.
    size = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(size, total), INT32_MAX));
    return fresh;
}

void kx_dry_run_alloc::free(char* p)
{
    if (!p)
        return;
    if (p == top_block) {
        --live_count;
        // Clearing the size with the block keeps a freed slot out of the next total.
        top_size = 0;
        delete[] top_block;
        top_block = nullptr;
    } else if (p == bottom_block) {
        --live_count;
        bottom_size = 0;
        delete[] bottom_block;
        bottom_block = nullptr;
    } else if (reservation* r = find_reservation(reinterpret_cast<uintptr_t>(p))) {
        r->in_use = false;
    }
}
