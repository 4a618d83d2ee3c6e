// A hook slot: empty until installed, called through when filled, and an empty slot that is
// tested tells the reporter which slot it is; reading it without testing does not.
#include "base/hook.h"

#include <gtest/gtest.h>

#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

std::vector<const void*> g_reached;

int twice(int n) { return 2 * n; }

}  // namespace

TEST(hook, an_empty_slot_tested_tells_the_reporter_and_a_filled_one_calls_through)
{
    g_reached.clear();
    hook_set_empty_reporter([](const void* slot) { g_reached.push_back(slot); });
    struct table {
        hook<int(int)> doubled;
        hook<void()> nothing;
    } t;
    // Reading the slot or comparing it with null is no use of it.
    EXPECT_TRUE(t.doubled == nullptr);
    EXPECT_EQ(t.doubled.get(), nullptr);
    EXPECT_TRUE(g_reached.empty());
    EXPECT_EQ(t.doubled ? t.doubled(4) : -1, -1);
    EXPECT_FALSE(t.nothing);
    EXPECT_EQ(g_reached, (std::vector<const void*>{&t.doubled, &t.nothing}));

    g_reached.clear();
    t.doubled = twice;
    EXPECT_EQ(t.doubled ? t.doubled(4) : -1, 8);
    t.doubled = [](int n) { return n + 1; };
    EXPECT_EQ(t.doubled(4), 5);
    EXPECT_TRUE(g_reached.empty());
    t.doubled = nullptr;
    EXPECT_FALSE(t.doubled);
    EXPECT_EQ(g_reached.size(), 1u);
    hook_set_empty_reporter(nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
