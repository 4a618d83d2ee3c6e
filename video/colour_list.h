// A doubly linked, circular list of colour entries with a sentinel; every node comes from
// one process-wide pool sized at quantiser start. Lists hand nodes to each other without
// copying, which is how the histogram's bins become the tree's clusters.
#pragma once

#include "video/colour_allocator.h"

#include <cstdint>

struct color_entry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    int32_t count = 1;
    float weight = 1.0f;
};

class color_list {
public:
    struct node {
        node* next = nullptr;
        node* prev = nullptr;
        color_entry entry;
    };

    color_list();
    virtual ~color_list();
    color_list(const color_list&) = delete;
    color_list& operator=(const color_list&) = delete;

    node* begin() const { return sentinel_.next; }
    node* back() const { return sentinel_.prev; }
    const node* end() const { return &sentinel_; }
    node* end() { return &sentinel_; }
    bool empty() const { return sentinel_.next == &sentinel_; }
    double count() const { return count_; }

    // Both throw std::bad_alloc when the pool is exhausted.
    void push_front(const color_entry& entry);
    void insert_after(node* position, const color_entry& entry);
    void erase(node* n);
    void erase_range(node* first, node* last);
    // Moves every node of `other`, in order, after `position`.
    void splice_all(node* position, color_list& other);
    // Moves one node of `other` after `position`.
    void move_one(color_list& other, node* position, node* n);
    void clear() { erase_range(begin(), end()); }

    // Re-sizes the shared pool; a video_exception when it cannot (nodes still in use).
    static void set_allocation(int32_t per_block, int32_t max_blocks);
    static OB::allocator<node>& pool();

private:
    static void link_after(node* position, node* n);
    static void unlink(node* n);

    node sentinel_;
    double count_ = 0.0;
};
