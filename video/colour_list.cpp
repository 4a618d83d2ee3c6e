/*
 * Links nodes into a ring closed by the sentinel, so work at either end needs no null checks.
 * Nodes are taken from and returned to the shared pool, while splice_all and move_one only relink
 * them. link_after and unlink leave count_ alone; their callers adjust it.
 */
#include "video/colour_list.h"

#include "base/video_exception.h"

#include <new>

color_list::color_list()
{
    sentinel_.next = &sentinel_;
    sentinel_.prev = &sentinel_;
}

color_list::~color_list() { clear(); }

OB::allocator<color_list::node>& color_list::pool()
{
    // Kept for the life of the process: lists held by other statics return their nodes here
    // whatever order those statics end in.
    static auto* shared = new OB::allocator<node>();
    return *shared;
}

void color_list::set_allocation(int32_t per_block, int32_t max_blocks)
{
    try {
        pool().set_allocation(per_block, max_blocks);
    } catch (const std::bad_alloc&) {
        throw video_exception(-108, -1, "color_list::set_allocation: memory allocation failed.", "COLLIST", 15);
    }
}

void color_list::link_after(node* position, node* n)
{
    n->prev = position;
    n->next = position->next;
    // position->next must still be the old neighbour here, so it is overwritten last.
    position->next->prev = n;
    position->next = n;
}

void color_list::unlink(node* n)
{
    n->prev->next = n->next;
    n->next->prev = n->prev;
}

void color_list::push_front(const color_entry& entry) { insert_after(&sentinel_, entry); }

void color_list::insert_after(node* position, const color_entry& entry)
{
    node* n = pool().allocate();
    // color_histogram::add_color relies on this exception to mark itself full.
    if (!n) throw std::bad_alloc();
    n->entry = entry;
    link_after(position, n);
    count_ += 1.0;
}

void color_list::erase(node* n)
{
    unlink(n);
    pool().free(n);
    count_ -= 1.0;
}

void color_list::erase_range(node* first, node* last)
{
    while (first != last) {
        // Read before erase gives the node back to the pool.
        node* next = first->next;
        erase(first);
        first = next;
    }
}

void color_list::splice_all(node* position, color_list& other)
{
    // An empty list must stop here: its first and last are its own sentinel, which would be linked
    // into this ring.
    if (!(other.count_ > 0.0)) return;
    node* first = other.sentinel_.next;
    node* last = other.sentinel_.prev;
    other.sentinel_.next = &other.sentinel_;
    other.sentinel_.prev = &other.sentinel_;
    first->prev = position;
    last->next = position->next;
    position->next->prev = last;
    position->next = first;
    count_ += other.count_;
    other.count_ = 0.0;
}

void color_list::move_one(color_list& other, node* position, node* n)
{
    // n must belong to other, or the counts drift, and position must be a different node, since n
    // is unlinked first.
    unlink(n);
    other.count_ -= 1.0;
    link_after(position, n);
    count_ += 1.0;
}
