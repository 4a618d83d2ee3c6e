/*
 * Checks the three containers by their limits: how they grow, what they refuse and what remains
 * after elements are taken out. The block pool hands out fixed-size elements from pages and
 * recognises its own blocks by a tag in front of each. The list stores caller-owned pointers in
 * nodes that later serve as handles for unlinking, and the array holds pointer-sized values.
 */
#include "output/asf_real/asf_block_pool.h"
#include "output/asf_real/asf_object_list.h"
#include "output/asf_real/asf_pointer_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace TEST_FILE_NAMESPACE {

TEST(asf_block_pool_test, refuses_bad_set_up_and_doubled_or_stray_frees)
{
    asf_block_pool pool;
    EXPECT_EQ(pool.initialise(0, 4, 1, false, 4), asf_e_invalidarg);
    EXPECT_EQ(pool.initialise(16, 0, 1, false, 4), asf_e_invalidarg);
    // An alignment of 3 is refused, unlike the 4 and 8 used elsewhere. After these refusals the
    // pool is still not set up, so allocate fails too.
    EXPECT_EQ(pool.initialise(16, 4, 1, false, 3), asf_e_invalidarg);
    void* block = nullptr;
    EXPECT_EQ(pool.allocate(&block), asf_e_unexpected);

    ASSERT_EQ(pool.initialise(16, 4, 1, false, 4), asf_ok);
    EXPECT_EQ(pool.allocate(nullptr), asf_e_invalidarg);
    ASSERT_EQ(pool.allocate(&block), asf_ok);
    std::memset(block, 0xAB, 16);  // the caller's element is all its own
    EXPECT_EQ(pool.free(block), asf_ok);
    EXPECT_EQ(pool.free(block), asf_e_fail);

    // Memory that carries no block tag in front of it.
    std::vector<uint8_t> stray(256, 0);
    // Pointing 128 bytes in keeps the look at the tag in front of the pointer inside this vector.
    EXPECT_EQ(pool.free(stray.data() + 128), asf_e_invalidarg);
}

TEST(asf_block_pool_test, grows_by_pages_and_gives_back_a_surplus_empty_page)
{
    asf_block_pool pool;
    ASSERT_EQ(pool.initialise(24, 2, 5, true, 8), asf_ok);
    EXPECT_EQ(pool.page_count(), 1u);  // with release on, one page now at most
    void* b[4] = {};
    for (void*& p : b)
        ASSERT_EQ(pool.allocate(&p), asf_ok);
    EXPECT_EQ(pool.page_count(), 2u);
    for (void* p : b)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    pool.free(b[0]);
    pool.free(b[1]);  // the first page is empty, the second full: kept
    EXPECT_EQ(pool.page_count(), 2u);
    pool.free(b[2]);
    pool.free(b[3]);  // both empty: the first goes
    EXPECT_EQ(pool.page_count(), 1u);
}

TEST(asf_object_list_test, appends_unlinks_and_clears_in_order)
{
    asf_object_list list;
    // Seven elements follow, more than the 3 given here, so appending has to grow the list.
    ASSERT_EQ(list.initialise(3), asf_ok);
    int values[7] = {};
    std::vector<asf_object_list::node*> nodes;
    for (int& v : values)
        nodes.push_back(list.append(&v));
    EXPECT_EQ(list.count(), 7u);
    // A middle node, the head and the tail take different paths through the links.
    EXPECT_EQ(list.unlink(nodes[3]), asf_ok);
    EXPECT_EQ(list.unlink(nodes[0]), asf_ok);
    EXPECT_EQ(list.unlink(nodes[6]), asf_ok);
    std::vector<void*> seen;
    for (auto* n = list.first(); n; n = n->next)
        seen.push_back(n->element);
    EXPECT_EQ(seen, (std::vector<void*>{&values[1], &values[2], &values[4], &values[5]}));
    EXPECT_EQ(list.last()->element, &values[5]);
    list.clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.first(), nullptr);
}

TEST(asf_pointer_array_test, grows_by_an_eighth_within_limits)
{
    struct row {
        size_t from;
        size_t capacity;
    } rows[] = {{100, 112}, {10, 14}, {10000, 11024}};
    for (const row& r : rows) {
        asf_pointer_array a;
        ASSERT_TRUE(a.set_size(r.from, 0));
        a.set_at_grow(r.from - 1, 7);
        ASSERT_TRUE(a.set_size(r.from + 1));
        EXPECT_EQ(a.capacity(), r.capacity) << r.from;
        EXPECT_EQ(a.at(r.from - 1), 7u);
        EXPECT_EQ(a.at(r.from), 0u);
    }
}

TEST(asf_pointer_array_test, removes_ranges_that_lie_within_it)
{
    asf_pointer_array a;
    for (uintptr_t i = 0; i < 5; ++i)
        ASSERT_TRUE(a.set_at_grow(i, i));
    // 2 + 3 ends exactly at size 5 and is allowed; with four elements the same range runs past the
    // end and must change nothing.
    EXPECT_TRUE(a.remove(2, 3));
    EXPECT_EQ(a.size(), 2u);
    asf_pointer_array b;
    for (uintptr_t i = 0; i < 4; ++i)
        b.set_at_grow(i, 10 + i);
    EXPECT_FALSE(b.remove(2, 3));
    EXPECT_EQ(b.size(), 4u);
    EXPECT_TRUE(b.remove(1, 1));
    EXPECT_EQ(b.at(1), 12u);
}

}  // namespace TEST_FILE_NAMESPACE
