/*
 * Hands out fixed-size blocks cut from larger malloc pages. Pages form a singly linked list and
 * each keeps its own list of free blocks; allocate takes from the first page with room and adds a
 * page when there is none. A header in front of each block points back to its page, which is how
 * free finds where the block belongs. initialise must succeed before allocate or free will work,
 * and clear gives back all the pages.
 */
#include "output/asf_real/asf_block_pool.h"

#include <cstdlib>
#include <cstring>

namespace {

// Tags stored as 32-bit values whose bytes read the name in memory order.
constexpr uint32_t tag_of(const char (&s)[5])
{
    // The first character goes in the low byte, so "PAGE" becomes 0x45474150, which a
    // little-endian machine stores as P, A, G, E.
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
constexpr uint32_t tag_page = tag_of("PAGE");
constexpr uint32_t tag_free = tag_of("FREE");
constexpr uint32_t tag_used = tag_of("USED");

// A value already on a multiple is unchanged; 13 with an alignment of 8 gives 16.
size_t round_up(size_t v, size_t alignment) { return (v + alignment - 1) / alignment * alignment; }

}  // namespace

// in_use counts the blocks handed out, and a null first_free means the page is full.
struct asf_block_pool::page_header {
    uint32_t tag;
    uint32_t in_use;
    block_header* first_free;
    page_header* next;
};

struct asf_block_pool::block_header {
    uint32_t tag;
    page_header* page;
    block_header* next_free;
};

asf_result asf_block_pool::initialise(size_t element_size, uint32_t blocks_per_page, uint32_t pages_now,
                                      bool release_empty, size_t alignment)
{
    // Setting up again frees the old pages first, so elements from the earlier setup become
    // invalid even if the new arguments are then refused.
    if (initialised_)
        clear();
    // A power of two shares no bits with the number below it: 8 & 7 is 0, but 12 & 11 is 8 and is
    // refused.
    if (element_size == 0 || blocks_per_page == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0)
        return asf_e_invalidarg;
    // Headers hold pointers, so blocks are aligned for them whatever the caller asks.
    const size_t align = alignment < alignof(void*) ? alignof(void*) : alignment;
    element_size_ = element_size;
    blocks_per_page_ = blocks_per_page;
    release_empty_ = release_empty;
    page_header_size_ = round_up(sizeof(page_header), align);
    block_header_size_ = round_up(sizeof(block_header), align);
    // With 64-bit pointers and an alignment of 8, the block header takes 24 bytes, so a 20-byte
    // element gives 44, rounded up to 48. Ten such blocks and a 24-byte page header make a page of
    // 504 bytes.
    block_stride_ = round_up(element_size + block_header_size_, align);
    // Dividing the limit tests the page size before the multiplication below could wrap.
    if (block_stride_ > (SIZE_MAX - page_header_size_) / blocks_per_page)
        return asf_e_outofmemory;
    page_size_ = size_t(blocks_per_page) * block_stride_ + page_header_size_;
    initialised_ = true;
    // A pool that releases empty pages starts with one page at most.
    if (release_empty && pages_now > 1)
        pages_now = 1;
    page_header* last = nullptr;
    for (uint32_t i = 0; i < pages_now; ++i) {
        page_header* page = nullptr;
        if (new_page(&page)) {
            // Frees the pages already linked, so a failed setup leaves no partial pool.
            clear();
            return asf_e_outofmemory;
        }
        (last ? last->next : first_page_) = page;
        last = page;
    }
    return asf_ok;
}

asf_block_pool::block_header* asf_block_pool::block_at(page_header* page, uint32_t i) const
{
    return reinterpret_cast<block_header*>(reinterpret_cast<uint8_t*>(page) + page_header_size_ + size_t(i) * block_stride_);
}

asf_result asf_block_pool::new_page(page_header** out)
{
    void* memory = std::malloc(page_size_);
    if (!memory)
        return asf_e_outofmemory;
    page_header* page = static_cast<page_header*>(memory);
    page->tag = tag_page;
    page->in_use = 0;
    page->next = nullptr;
    // The highest block is the first free one.
    block_header* next = nullptr;
    // Each block points to the one made before it, so three blocks are handed out in the order 2,
    // 1, 0.
    for (uint32_t i = 0; i < blocks_per_page_; ++i) {
        block_header* b = block_at(page, i);
        b->tag = tag_free;
        b->page = page;
        b->next_free = next;
        next = b;
    }
    page->first_free = next;
    ++page_count_;
    *out = page;
    return asf_ok;
}

asf_result asf_block_pool::allocate(void** out)
{
    if (!initialised_)
        return asf_e_unexpected;
    if (!out)
        return asf_e_invalidarg;
    page_header* page = first_page_;
    page_header* last = nullptr;
    // When every page is full, last ends on the tail and the new page is linked there. With no
    // pages at all it stays null and the new page becomes the first.
    while (page && !page->first_free) {
        last = page;
        page = page->next;
    }
    if (!page) {
        if (new_page(&page))
            return asf_e_outofmemory;
        (last ? last->next : first_page_) = page;
    }
    block_header* b = page->first_free;
    page->first_free = b->next_free;
    ++page->in_use;
    b->tag = tag_used;
    b->next_free = nullptr;
    *out = reinterpret_cast<uint8_t*>(b) + block_header_size_;
    return asf_ok;
}

// Reads the header just in front of the element, so the pointer must be one that allocate returned
// and whose page still exists.
asf_result asf_block_pool::free(void* element)
{
    if (!initialised_)
        return asf_e_unexpected;
    if (!element)
        return asf_e_invalidarg;
    block_header* b = reinterpret_cast<block_header*>(static_cast<uint8_t*>(element) - block_header_size_);
    if (b->tag != tag_free && b->tag != tag_used)
        return asf_e_invalidarg;
    page_header* page = b->page;
    // The page must be one of ours before its header is trusted.
    page_header* p = first_page_;
    while (p && p != page)
        p = p->next;
    if (!p || page->tag != tag_page)
        return asf_e_fail;
    const uint8_t* area = reinterpret_cast<const uint8_t*>(page) + page_header_size_;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(b);
    // The block must start a whole number of strides into the page's block area: with a stride of
    // 48, offsets 0, 48 and 96 pass and 60 does not.
    if (at < area || at >= area + size_t(blocks_per_page_) * block_stride_ || size_t(at - area) % block_stride_ != 0)
        return asf_e_fail;
    // A block freed twice is refused here, before in_use could be lowered a second time.
    if (b->tag == tag_free)
        return asf_e_fail;
    b->tag = tag_free;
    // The block goes to the front of the list, so it is the next one this page hands out.
    b->next_free = page->first_free;
    page->first_free = b;
    --page->in_use;
    if (release_empty_ && page->in_use == 0)
        release_surplus_page();
    return asf_ok;
}

// Frees the first empty page, but only while another page could take its blocks' place.
void asf_block_pool::release_surplus_page()
{
    page_header* empty = nullptr;
    page_header* before_empty = nullptr;
    bool other = false;
    page_header* prev = nullptr;
    for (page_header* p = first_page_; p; prev = p, p = p->next) {
        if (!empty && p->in_use == 0) {
            empty = p;
            // Another page counts if it is empty or less than half full: of 10 blocks, 4 in use
            // qualifies and 5 does not. Without one the empty page is kept, which avoids freeing a
            // page that the next allocate might need again.
            before_empty = prev;
        } else if (p->in_use == 0 || size_t(p->in_use) * 2 < blocks_per_page_) {
            other = true;
        }
    }
    if (!empty || !other)
        return;
    (before_empty ? before_empty->next : first_page_) = empty->next;
    empty->tag = 0;
    std::free(empty);
    --page_count_;
}

// Frees pages even while their blocks are in use, so pointers from allocate are invalid
// afterwards. Calling it on an empty pool just resets the fields.
void asf_block_pool::clear()
{
    page_header* p = first_page_;
    while (p) {
        // Read before the page is freed, since the link is stored inside the page.
        page_header* next = p->next;
        p->tag = 0;
        std::free(p);
        p = next;
    }
    first_page_ = nullptr;
    page_size_ = 0;
    blocks_per_page_ = 0;
    element_size_ = 0;
    block_stride_ = 0;
    page_count_ = 0;
    release_empty_ = false;
    initialised_ = false;
    page_header_size_ = 0;
    block_header_size_ = 0;
}
