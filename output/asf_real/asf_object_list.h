// A doubly linked list of element pointers whose nodes come from a block pool: the file
// object's header objects and a packet's payloads.
#pragma once

#include "output/asf_real/asf_block_pool.h"

#include <cstdint>

class asf_object_list {
public:
    struct node {
        void* element;
        node* next;
        node* prev;
    };

    asf_object_list() = default;
    ~asf_object_list() { clear(); }
    asf_object_list(const asf_object_list&) = delete;
    asf_object_list& operator=(const asf_object_list&) = delete;

    // A pool of node-sized blocks, the given number per page, one page now.
    asf_result initialise(uint32_t blocks_per_page);
    // The new node, or none when no node could be had.
    node* append(void* element);
    asf_result unlink(node* n);
    void clear();

    node* first() const { return first_; }
    node* last() const { return last_; }
    uint32_t count() const { return count_; }

private:
    node* first_ = nullptr;
    node* last_ = nullptr;
    uint32_t count_ = 0;
    asf_block_pool pool_;
};
