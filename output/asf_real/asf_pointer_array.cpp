/*
 * Stores pointer-sized values in one heap block that set_size allocates and grows. set_at_grow
 * calls it for an index past the end, while remove closes the gap and keeps the capacity. The
 * values are plain numbers here: whatever they point to stays the caller's to free.
 */
#include "output/asf_real/asf_pointer_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

asf_pointer_array::~asf_pointer_array() { std::free(data_); }

bool asf_pointer_array::set_size(size_t n, ptrdiff_t growth_step)
{
    if (growth_step >= 0)
        growth_step_ = size_t(growth_step);
    if (n == 0) {
        std::free(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
        return true;
    }
    if (n > SIZE_MAX / sizeof(uintptr_t))
        return false;
    if (!data_) {
        data_ = static_cast<uintptr_t*>(std::calloc(n, sizeof(uintptr_t)));
        if (!data_)
            return false;
        size_ = capacity_ = n;
        return true;
    }
    if (n <= capacity_) {
        if (n > size_)
            std::memset(data_ + size_, 0, (n - size_) * sizeof(uintptr_t));
        size_ = n;
        return true;
    }
    size_t step = growth_step_ ? growth_step_ : std::clamp<size_t>(size_ / 8, 4, 1024);
    // With size and capacity 100 and no fixed step, 100 / 8 = 12, so a request for 101 allocates
    // max(101, 112) = 112.
    size_t capacity = std::max(n, capacity_ + step);
    if (capacity > SIZE_MAX / sizeof(uintptr_t))
        return false;
    uintptr_t* grown = static_cast<uintptr_t*>(std::malloc(capacity * sizeof(uintptr_t)));
    if (!grown)
        return false;
    std::memcpy(grown, data_, size_ * sizeof(uintptr_t));
    // Clears only up to n; slots beyond it stay uninitialised until a later set_size within the
    // capacity zeroes them.
    std::memset(grown + size_, 0, (n - size_) * sizeof(uintptr_t));
    std::free(data_);
    data_ = grown;
    size_ = n;
    capacity_ = capacity;
    return true;
}

bool asf_pointer_array::set_at_grow(size_t index, uintptr_t value)
{
    // SIZE_MAX is refused because index + 1 would wrap to 0, and set_size(0) frees the array and
    // reports success.
    if (index >= size_ && (index == SIZE_MAX || !set_size(index + 1)))
        return false;
    data_[index] = value;
    return true;
}

bool asf_pointer_array::remove(size_t index, size_t count)
{
    if (index > size_ || count > size_ - index)
        return false;
    std::memmove(data_ + index, data_ + index + count, (size_ - index - count) * sizeof(uintptr_t));
    size_ -= count;
    return true;
}
