// A fixed-capacity node pool: nodes are made in whole blocks and handed out from a free
// stack, so taking a node never allocates. The colour lists share one pool and each colour
// tree has its own.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace OB {

template <class T>
class allocator {
public:
    virtual ~allocator() = default;

    // Releases every block, then sizes the pool and makes its first block. Throws
    // std::bad_alloc when a node is still in use or memory runs out.
    void set_allocation(int32_t per_block, int32_t max_blocks)
    {
        if (!release_all() || per_block <= 0 || max_blocks <= 0) throw std::bad_alloc();
        nodes_per_block_ = per_block;
        max_blocks_ = max_blocks;
        free_.reserve(size_t(per_block) * size_t(max_blocks));
        if (!add_block()) {
            release_all();
            throw std::bad_alloc();
        }
    }

    // A free node, or null when the pool is exhausted.
    T* allocate()
    {
        if (free_.empty() && !add_block()) return nullptr;
        T* node = free_.back();
        free_.pop_back();
        return node;
    }

    void free(T* node) { free_.push_back(node); }

    // False, changing nothing, while some node is still in use.
    bool release_all()
    {
        if (size_t(blocks_.size()) * size_t(nodes_per_block_) != free_.size()) return false;
        blocks_.clear();
        free_.clear();
        free_.shrink_to_fit();
        nodes_per_block_ = 0;
        max_blocks_ = 0;
        return true;
    }

    int32_t free_count() const { return int32_t(free_.size()); }

private:
    bool add_block()
    {
        if (int32_t(blocks_.size()) >= max_blocks_) return false;
        std::unique_ptr<T[]> block(new (std::nothrow) T[size_t(nodes_per_block_)]);
        if (!block) return false;
        for (int32_t i = nodes_per_block_ - 1; i >= 0; --i) free_.push_back(&block[size_t(i)]);
        blocks_.push_back(std::move(block));
        return true;
    }

    int32_t nodes_per_block_ = 0;
    int32_t max_blocks_ = 0;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::vector<T*> free_;
};

}  // namespace OB
