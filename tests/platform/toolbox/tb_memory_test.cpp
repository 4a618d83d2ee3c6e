/*
 * Checks the memory layer by allocating, resizing and releasing real blocks. A handle points to
 * the block's pointer, so a block may move while the handle stays valid; locking forbids the move,
 * and reserved room makes it unnecessary. Calls without a result code report through tb_mem_error,
 * which is read right after the call it concerns. A record attached to a handle is released along
 * with it or when its size is set.
 */
#include "platform/toolbox/tb_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace TEST_FILE_NAMESPACE {

TEST(tb_memory, handle_holds_its_data_and_keeps_it_when_resized)
{
    tb_handle h = tb_new_handle(4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(tb_mem_error(), tb_no_err);
    std::memcpy(*h, "abcd", 4);
    // Growing this far may move the block, so the contents are reached through *h again
    // afterwards. A block pointer kept from before the call could be stale.
    tb_set_handle_size(h, 100000);
    EXPECT_EQ(tb_mem_error(), tb_no_err);
    EXPECT_EQ(tb_get_handle_size(h), 100000);
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
    tb_set_handle_size(h, 2);
    EXPECT_EQ(tb_get_handle_size(h), 2);
    EXPECT_EQ(std::memcmp(*h, "ab", 2), 0);
    tb_dispose_handle(h);
}

TEST(tb_memory, cleared_blocks_are_zero_and_empty_blocks_are_usable)
{
    tb_handle h = tb_new_handle_clear(64);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ((*h)[i], 0);
    tb_dispose_handle(h);

    // Size 0 is a valid request and must not look like a failure: the handle and its block pointer
    // are both non-null, and data can be appended to it.
    tb_handle empty = tb_new_handle(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(*empty, nullptr);
    EXPECT_EQ(tb_get_handle_size(empty), 0);
    EXPECT_EQ(tb_ptr_and_hand("xyz", empty, 3), tb_no_err);
    EXPECT_EQ(tb_get_handle_size(empty), 3);
    EXPECT_EQ(std::memcmp(*empty, "xyz", 3), 0);
    tb_dispose_handle(empty);

    char* p = tb_new_ptr_clear(16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[15], 0);
    tb_dispose_ptr(p);
}

TEST(tb_memory, locked_block_never_moves)
{
    tb_handle h = tb_new_handle(1000);
    ASSERT_NE(h, nullptr);
    tb_hlock(h);
    EXPECT_EQ(tb_hget_state(h) & tb_hstate_locked, tb_hstate_locked);
    char* before = *h;
    tb_set_handle_size(h, 10);
    EXPECT_EQ(tb_mem_error(), tb_no_err);
    tb_set_handle_size(h, 1000);  // still inside the block's room
    EXPECT_EQ(tb_mem_error(), tb_no_err);
    // This exceeds the block's room, and growing would mean moving it, which the lock forbids.
    // Size and address stay as they were, and the same request succeeds once the handle is
    // unlocked.
    tb_set_handle_size(h, 1 << 20);
    EXPECT_EQ(tb_mem_error(), tb_err_memfull);
    EXPECT_EQ(tb_get_handle_size(h), 1000);
    EXPECT_EQ(*h, before);
    tb_hunlock(h);
    EXPECT_EQ(tb_hget_state(h) & tb_hstate_locked, 0);
    tb_set_handle_size(h, 1 << 20);
    EXPECT_EQ(tb_mem_error(), tb_no_err);
    tb_dispose_handle(h);
}

// A module's record beside a block goes with the handle and whenever anyone sets the size; the
// module takes it out around its own resizing; a record of another kind is never handed out.
TEST(tb_memory, attachment_goes_with_the_handle_and_with_a_new_size)
{
    // Static, because a lambda that converts to a plain function pointer cannot capture a local
    // variable.
    static int released = 0;
    const tb_attachment_release mine = [](void* p) {
        ++released;
        delete static_cast<int*>(p);
    };
    // The release function doubles as the key of a record, so asking with another function finds
    // nothing, even though a record is attached.
    const tb_attachment_release other = [](void*) {};
    tb_handle h = tb_new_handle(8);
    tb_set_handle_attachment(h, new int(1), mine);
    EXPECT_EQ(*static_cast<int*>(tb_handle_attachment(h, mine)), 1);
    EXPECT_EQ(tb_handle_attachment(h, other), nullptr);
    tb_set_handle_size(h, 8);  // even the same size: the caller may have rewritten the block
    EXPECT_EQ(released, 1);
    EXPECT_EQ(tb_handle_attachment(h, mine), nullptr);

    tb_set_handle_attachment(h, new int(2), mine);
    // Taking the record out hands it to the caller without releasing it, so the resize and the
    // append leave the counter at 1. Once it is put back, the next append releases it.
    void* taken = tb_take_handle_attachment(h, mine);
    tb_set_handle_size(h, 100);
    EXPECT_EQ(tb_ptr_and_hand("ab", h, 2), tb_no_err);
    EXPECT_EQ(released, 1);
    tb_set_handle_attachment(h, taken, mine);
    EXPECT_EQ(tb_ptr_and_hand("cd", h, 2), tb_no_err);
    EXPECT_EQ(released, 2);
    tb_set_handle_attachment(h, new int(3), mine);
    // Only the bytes are copied. If both handles held the record, it would be released twice.
    tb_handle copy = tb_hand_to_hand(h);
    EXPECT_EQ(tb_handle_attachment(copy, mine), nullptr);
    tb_dispose_handle(copy);
    tb_dispose_handle(h);
    EXPECT_EQ(released, 3);
}

// Room reserved lets the block grow without moving, even locked; a locked block is never moved
// to make room.
TEST(tb_memory, reserved_room_grows_in_place)
{
    tb_handle h = tb_new_handle(10);
    // Reserving changes the room and not the size, which stays at 10 until it is set.
    ASSERT_EQ(tb_reserve_handle(h, 1 << 16), tb_no_err);
    EXPECT_EQ(tb_get_handle_size(h), 10);
    tb_hlock(h);
    char* before = *h;
    tb_set_handle_size(h, 1 << 16);
    EXPECT_EQ(tb_mem_error(), tb_no_err);
    EXPECT_EQ(*h, before);
    EXPECT_EQ(tb_reserve_handle(h, 1 << 20), tb_err_memfull);
    EXPECT_EQ(*h, before);
    tb_dispose_handle(h);
    EXPECT_EQ(tb_reserve_handle(nullptr, 4), tb_err_nil_handle);
}

TEST(tb_memory, state_bits_round_trip)
{
    tb_handle h = tb_new_handle(1);
    int8_t state = static_cast<int8_t>(tb_hstate_locked | tb_hstate_purgeable);
    tb_hset_state(h, state);
    EXPECT_EQ(tb_hget_state(h), state);
    tb_hset_state(h, 0);
    tb_dispose_handle(h);
}

TEST(tb_memory, copies_are_independent)
{
    tb_handle h = tb_new_handle(3);
    std::memcpy(*h, "abc", 3);
    tb_handle copy = tb_hand_to_hand(h);
    ASSERT_NE(copy, nullptr);
    (*h)[0] = 'z';
    EXPECT_EQ(tb_get_handle_size(copy), 3);
    EXPECT_EQ(std::memcmp(*copy, "abc", 3), 0);
    tb_dispose_handle(copy);
    tb_dispose_handle(h);

    char buf[] = "012345";
    // The bytes 0123 move one place to the right. A plain forward copy would read bytes it had
    // just overwritten and give 000005.
    tb_block_move(buf, buf + 1, 4);  // overlapping ranges
    EXPECT_STREQ(buf, "001235");
}

TEST(tb_memory, impossible_sizes_and_null_handles_are_errors)
{
    EXPECT_EQ(tb_new_handle(-1), nullptr);
    EXPECT_EQ(tb_mem_error(), tb_err_memfull);
    EXPECT_EQ(tb_new_handle_clear(-5), nullptr);
    EXPECT_EQ(tb_mem_error(), tb_err_memfull);
    EXPECT_EQ(tb_new_ptr(-1), nullptr);
    EXPECT_EQ(tb_mem_error(), tb_err_memfull);

    tb_handle h = tb_new_handle(8);
    tb_set_handle_size(h, -1);
    EXPECT_EQ(tb_mem_error(), tb_err_memfull);
    // A refused resize leaves the block with its old size and usable.
    EXPECT_EQ(tb_get_handle_size(h), 8);
    EXPECT_EQ(tb_ptr_and_hand("x", h, -1), tb_err_memfull);
    EXPECT_EQ(tb_ptr_and_hand("x", h, 0x7FFFFFFF), tb_err_memfull);  // the sum would overflow
    EXPECT_EQ(tb_get_handle_size(h), 8);
    tb_dispose_handle(h);

    // 0 is also the size of a valid empty handle, so only the error code tells the two apart.
    EXPECT_EQ(tb_get_handle_size(nullptr), 0);
    EXPECT_EQ(tb_mem_error(), tb_err_nil_handle);
    tb_set_handle_size(nullptr, 4);
    EXPECT_EQ(tb_mem_error(), tb_err_nil_handle);
    EXPECT_EQ(tb_ptr_and_hand("x", nullptr, 1), tb_err_nil_handle);
    EXPECT_EQ(tb_hand_to_hand(nullptr), nullptr);
    EXPECT_EQ(tb_mem_error(), tb_err_nil_handle);
    tb_hlock(nullptr);
    EXPECT_EQ(tb_mem_error(), tb_err_nil_handle);
}

TEST(tb_memory, free_memory_is_reported)
{
    EXPECT_GT(tb_free_mem(), 0);
    EXPECT_GT(tb_max_block(), 0);
}

}  // namespace TEST_FILE_NAMESPACE
