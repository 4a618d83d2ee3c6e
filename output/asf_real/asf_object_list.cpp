/*
 * Links and unlinks nodes taken from a block pool. initialise must come before the first append;
 * the elements are never freed here and stay with the caller.
 */
#include "output/asf_real/asf_object_list.h"

asf_result asf_object_list::initialise(uint32_t blocks_per_page)
{
    clear();
    return pool_.initialise(sizeof(node), blocks_per_page, 1, false, alignof(node));
}

asf_object_list::node* asf_object_list::append(void* element)
{
    void* block = nullptr;
    if (pool_.allocate(&block))
        return nullptr;
    node* n = static_cast<node*>(block);
    n->element = element;
    n->next = nullptr;
    n->prev = last_;
    (last_ ? last_->next : first_) = n;
    last_ = n;
    ++count_;
    return n;
}

asf_result asf_object_list::unlink(node* n)
{
    if (!n)
        return asf_e_invalidarg;
    (n->prev ? n->prev->next : first_) = n->next;
    (n->next ? n->next->prev : last_) = n->prev;
    --count_;
    return pool_.free(n);
}

void asf_object_list::clear()
{
    node* n = first_;
    while (n) {
        // Read before the node goes back to the pool, which may reuse its memory.
        node* next = n->next;
        pool_.free(n);
        n = next;
    }
    first_ = last_ = nullptr;
    count_ = 0;
}
