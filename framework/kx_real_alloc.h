// The job's frame-buffer allocator: one block of the measured size. A request made while the
// bottom is free lies at offset 0; one made while the bottom is held lies at the top, ending
// at the end of the block.
#pragma once

#include "framework/kx_alloc.h"

class kx_real_alloc : public kx_alloc {
public:
    explicit kx_real_alloc(int32_t size);
    ~kx_real_alloc() override;

    // Throws kx_exception (-108) instead of handing out a block that would run past the job
    // block or into the block held at the other end.
    char* allocate(int32_t size, base_frame* owner, uintptr_t key) override;
    void free(char* block) override;

    int32_t get_bottom_size() const { return bottom_size; }
    int32_t get_top_offset() const { return top_offset; }
    char* get_block() const { return block; }

private:
    char* block;
    int32_t bottom_size = 0;
    int32_t top_offset;
};
