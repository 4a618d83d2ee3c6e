#include "sources/bridges/kx_ipc.h"

#include "bridge_peer.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

using bridge_test::objects_left;
using bridge_test::peer;
using bridge_test::use_own_tag;

const char* const base_name = "ZentrelQTExport";

uint32_t request_word(kx_ipc& channel)
{
    const uint8_t* p = channel.param_block().get_data();
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Opening without the component, with part of its objects, or creating over them: each fails
// and leaves nothing of the channel's open.
TEST(kx_ipc, opening_fails_whole_and_leaves_nothing_open)
{
    const std::string tag = use_own_tag();
    kx_ipc channel;
    EXPECT_EQ(channel.open(kx_ipc::ipc_open, 0, 0, base_name), kx_ipc::ipc_failed);
    EXPECT_FALSE(channel.is_open());

    // Only the two blocks exist (made here, as a component that stopped half-way would).
    kx_shared_memory param, data;
    ASSERT_TRUE(param.create("ZentrelQTExportparam", 128));
    ASSERT_TRUE(data.create("ZentrelQTExportdata", 1024));
    EXPECT_EQ(channel.open(kx_ipc::ipc_open, 0, 0, base_name), kx_ipc::ipc_failed);
    EXPECT_FALSE(channel.is_open());
    EXPECT_FALSE(channel.param_block().is_open());
    EXPECT_FALSE(channel.data_block().is_open());
    // Open-or-create opens the blocks, misses the semaphores, closes the blocks again and then
    // cannot create over the existing blocks.
    EXPECT_EQ(channel.open(kx_ipc::ipc_open_or_create, 128, 1024, base_name), kx_ipc::ipc_failed);
    EXPECT_FALSE(channel.param_block().is_open());
    EXPECT_EQ(objects_left(tag).size(), 2u);
    param.close();
    data.close();
    EXPECT_TRUE(objects_left(tag).empty());

    zt::temp_dir dir;
    peer component({}, dir.path(), "zentrel-qtexport-peer");
    ASSERT_TRUE(component.ready());
    EXPECT_EQ(channel.open(kx_ipc::ipc_create, 128, 1024, base_name), kx_ipc::ipc_failed);
    EXPECT_FALSE(channel.is_open());
    EXPECT_EQ(objects_left(tag).size(), 4u);
}

// The program's side opens the component's channel, closes it (sending the end request) and
// opens it again while the component still holds it.
TEST(kx_ipc, a_closed_channel_opens_again_while_the_component_holds_it)
{
    use_own_tag();
    zt::temp_dir dir;
    peer component({"--connections", "2"}, dir.path(), "zentrel-qtexport-peer");
    kx_ipc channel;
    ASSERT_EQ(channel.open(kx_ipc::ipc_open, 0, 0, base_name), kx_ipc::ipc_opened);
    EXPECT_EQ(channel.open(kx_ipc::ipc_open, 0, 0, base_name), kx_ipc::ipc_failed);  // already open
    EXPECT_TRUE(channel.is_open());
    channel.close();
    EXPECT_FALSE(channel.is_open());
    ASSERT_EQ(channel.open(kx_ipc::ipc_open, 0, 0, base_name), kx_ipc::ipc_opened);
    channel.close();
    EXPECT_EQ(component.wait_exit(), 0);
    EXPECT_EQ(component.log(), (std::vector<std::string>{"3", "3"}));
}

// Destroying the program's open channel writes code 3 and releases the request semaphore once,
// without waiting for an answer that never comes; a channel made on the component's side sends
// nothing.
TEST(kx_ipc, destroying_an_open_channel_sends_the_end_request_without_waiting)
{
    const std::string tag = use_own_tag();
    kx_ipc component;
    ASSERT_EQ(component.open(kx_ipc::ipc_open_or_create, 128, 1024, base_name), kx_ipc::ipc_created);
    {
        kx_ipc program;
        ASSERT_EQ(program.open(kx_ipc::ipc_open, 0, 0, base_name), kx_ipc::ipc_opened);
        EXPECT_EQ(program.param_block().get_size(), 128u);
        EXPECT_EQ(program.data_block().get_size(), 1024u);
    }
    EXPECT_EQ(request_word(component), 3u);
    EXPECT_EQ(component.request_semaphore().pending(), 1);
    EXPECT_TRUE(component.request_semaphore().wait(0));
    component.close();
    EXPECT_EQ(component.request_semaphore().pending(), 0);
    EXPECT_TRUE(objects_left(tag).empty());
}

}  // namespace TEST_FILE_NAMESPACE
