// Fixed-size blocks carved from pages. Every page and block carries a tag ("PAGE", "FREE",
// "USED") so that a stray or doubled free is recognised instead of corrupting the chains.
#pragma once

#include "output/asf_real/asf_types.h"

#include <cstddef>
#include <cstdint>

class asf_block_pool {
public:
    asf_block_pool() = default;
    ~asf_block_pool() { clear(); }
    asf_block_pool(const asf_block_pool&) = delete;
    asf_block_pool& operator=(const asf_block_pool&) = delete;

    // 0, asf_e_invalidarg (element size or blocks per page 0, alignment not a power of two)
    // or asf_e_outofmemory (the pool is then cleared). With release on, at most one page is
    // made now.
    asf_result initialise(size_t element_size, uint32_t blocks_per_page, uint32_t pages_now, bool release_empty,
                          size_t alignment);
    asf_result allocate(void** out);
    asf_result free(void* element);
    void clear();

    uint32_t page_count() const { return page_count_; }
    size_t page_size() const { return page_size_; }
    size_t block_stride() const { return block_stride_; }

private:
    struct page_header;
    struct block_header;

    asf_result new_page(page_header** out);
    block_header* block_at(page_header* page, uint32_t i) const;
    void release_surplus_page();

    page_header* first_page_ = nullptr;
    size_t page_size_ = 0;
    uint32_t blocks_per_page_ = 0;
    size_t element_size_ = 0;
    size_t block_stride_ = 0;
    uint32_t page_count_ = 0;
    bool release_empty_ = false;
    bool initialised_ = false;
    size_t page_header_size_ = 0;
    size_t block_header_size_ = 0;
};
