// The measuring allocator: hands out real heap blocks (frames write their row pointers into
// them) and records the largest total of the two blocks held at any moment.
#pragma once

#include "framework/kx_alloc.h"

class kx_dry_run_alloc : public kx_alloc {
public:
    explicit kx_dry_run_alloc(int32_t initial_measure);
    ~kx_dry_run_alloc() override;

    // Throws kx_exception (-108) for a third block while both ends are held: the measure
    // would no longer describe the job block.
    char* allocate(int32_t size, base_frame* owner, uintptr_t key) override;
    void free(char* block) override;

private:
    int32_t top_size = 0;
    int32_t bottom_size = 0;
    char* top_block = nullptr;
    char* bottom_block = nullptr;
};
