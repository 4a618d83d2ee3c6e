// A growable array of pointer-sized values (pointers or numbers).
#pragma once

#include <cstddef>
#include <cstdint>

class asf_pointer_array {
public:
    asf_pointer_array() = default;
    ~asf_pointer_array();
    asf_pointer_array(const asf_pointer_array&) = delete;
    asf_pointer_array& operator=(const asf_pointer_array&) = delete;

    // growth_step 0 grows by an eighth of the size (4 to 1024 elements); -1 keeps the step
    // set before. False on allocation failure, with the old storage kept.
    bool set_size(size_t n, ptrdiff_t growth_step = -1);
    bool set_at_grow(size_t index, uintptr_t value);
    bool remove(size_t index, size_t count);

    uintptr_t at(size_t i) const { return data_[i]; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }

private:
    uintptr_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t growth_step_ = 0;
};
