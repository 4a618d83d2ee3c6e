// Frame-buffer allocators: the frames of a chain take and give back their memory blocks once
// per picture. A measuring pass (kx_dry_run_alloc) finds the largest total held at any
// moment; the job then carves every block from one block of that size (kx_real_alloc).
#pragma once

#include <cstdint>
#include <vector>

class base_frame;

class kx_alloc {
public:
    // A block that belongs to somebody else, lent to the frame that asks with its key.
    struct reservation {
        uintptr_t key;
        int32_t size;
        bool in_use;
    };

    explicit kx_alloc(int32_t size);
    kx_alloc(const kx_alloc&) = delete;
    kx_alloc& operator=(const kx_alloc&) = delete;
    virtual ~kx_alloc();

    // A block of `size` bytes; with a non-zero key the reserved block of that key. The owner
    // frame is informative only.
    virtual char* allocate(int32_t size, base_frame* owner, uintptr_t key) = 0;
    virtual void free(char* block) = 0;
    // True when a reservation with that key exists and is not in use.
    virtual bool is_available(uintptr_t key) const;
    virtual void reserve(uintptr_t key, int32_t size);

    int32_t get_size() const { return size; }
    int16_t get_live_count() const { return live_count; }

    // The process-wide allocator through which readers and border filters allocate frames;
    // null when none is set (frames then use the general heap).
    static void set_current(kx_alloc* allocator);
    static kx_alloc* get_current();

protected:
    reservation* find_reservation(uintptr_t key);

    int32_t size;
    int16_t live_count = 0;
    std::vector<reservation> reservations;
};
