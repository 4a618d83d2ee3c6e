#include "sources/bridges/kx_semaphore.h"
#include "sources/bridges/kx_shared_memory.h"
#include "bridge_peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>

namespace TEST_FILE_NAMESPACE {

using bridge_test::objects_left;
using bridge_test::use_own_tag;

std::string shm_file(const char* name)
{
    char path[256];
    return std::string("/dev/shm") + w32_named_object_path(name, path, sizeof path);
}

TEST(named_objects, a_block_carries_its_size_and_both_sides_see_each_others_writes)
{
    const std::string tag = use_own_tag();
    {
        kx_shared_memory creator;
        kx_shared_memory opener;
        ASSERT_TRUE(creator.create("BLOCK", 100));
        EXPECT_EQ(zt::fs::file_size(shm_file("BLOCK")), 104u);
        EXPECT_EQ(std::memcmp(creator.get_data() - 4, "\x64\0\0\0", 4), 0);  // word 0: 100, little-endian
        ASSERT_TRUE(opener.open("BLOCK"));
        EXPECT_EQ(opener.get_size(), 100u);
        creator.get_data()[99] = 0x5A;
        EXPECT_EQ(opener.get_data()[99], 0x5A);
        opener.get_data()[0] = 0xA5;
        EXPECT_EQ(creator.get_data()[0], 0xA5);

        // A name in use is refused and the first block is left as it was; so is opening twice.
        kx_shared_memory second;
        EXPECT_FALSE(second.create("BLOCK", 50));
        EXPECT_FALSE(second.is_open());
        EXPECT_FALSE(opener.open("BLOCK"));
        EXPECT_EQ(creator.get_size(), 100u);
        EXPECT_EQ(creator.get_data()[99], 0x5A);

        // Closed: no size, and closing again does nothing.
        opener.close();
        opener.close();
        EXPECT_EQ(opener.get_size(), 0u);
        EXPECT_EQ(opener.get_data(), nullptr);
        // A mapping stays usable after its creator removed the name.
        ASSERT_TRUE(opener.open("BLOCK"));
        creator.close();
        EXPECT_EQ(opener.get_data()[99], 0x5A);
        EXPECT_FALSE(kx_shared_memory().open("BLOCK"));
    }
    EXPECT_TRUE(objects_left(tag).empty());
}

TEST(named_objects, missing_names_and_sizes_the_size_word_cannot_hold_are_refused)
{
    use_own_tag();
    kx_shared_memory block;
    kx_semaphore semaphore;
    EXPECT_FALSE(block.open("NOTHING"));
    EXPECT_FALSE(semaphore.open("NOTHING"));
    EXPECT_FALSE(block.create("ZERO", 0));
    EXPECT_FALSE(block.create("HUGE", UINT32_MAX - 3));  // size + 4 would wrap
    EXPECT_FALSE(block.create("bad/name", 10));
    EXPECT_FALSE(block.is_open());
    EXPECT_FALSE(semaphore.is_open());
    EXPECT_FALSE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.release());
}

TEST(named_objects, a_wait_takes_a_count_only_after_a_release)
{
    const std::string tag = use_own_tag();
    {
        kx_semaphore a;
        kx_semaphore b;
        ASSERT_TRUE(a.create("SEM", 0, 10));
        ASSERT_TRUE(b.open("SEM"));
        EXPECT_FALSE(kx_semaphore().create("SEM", 0, 10));
        EXPECT_FALSE(b.wait(50));
        std::thread later([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            a.release();
        });
        EXPECT_TRUE(b.wait(-1));
        later.join();
        // Two releases let two waits through, and no third.
        EXPECT_TRUE(b.release());
        EXPECT_TRUE(a.release());
        EXPECT_EQ(a.pending(), 2);
        EXPECT_TRUE(a.wait(0));
        EXPECT_TRUE(b.wait(0));
        EXPECT_FALSE(a.wait(20));
        b.close();
        b.close();
        EXPECT_EQ(b.pending(), 0);
    }
    EXPECT_TRUE(objects_left(tag).empty());
}

// Objects another user owns or others may write are not ours to trust, nor is a block whose
// size word claims more than the block holds.
TEST(named_objects, foreign_writable_and_overstated_objects_are_refused)
{
    use_own_tag();
    struct row {
        const char* name;
        void (*spoil)(const std::string& path);
        bool needs_root;
    } rows[] = {
        {"WRITABLE", [](const std::string& p) { chmod(p.c_str(), 0666); }, false},
        {"FOREIGN", [](const std::string& p) { ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0); }, true},
        {"OVERSTATED",
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_RDWR);
             const uint8_t word[4] = {0xFD, 0, 0, 0};  // 253 bytes of data claimed in a 104-byte block
             ASSERT_EQ(pwrite(fd, word, 4, 0), 4);
             ::close(fd);
         },
         false},
    };
    for (const row& r : rows) {
        if (r.needs_root && geteuid() != 0) {
            std::printf("skipped %s: changing an object's owner needs root\n", r.name);
            continue;
        }
        kx_shared_memory creator;
        ASSERT_TRUE(creator.create(r.name, 100)) << r.name;
        r.spoil(shm_file(r.name));
        kx_shared_memory opener;
        EXPECT_FALSE(opener.open(r.name)) << r.name;
        EXPECT_FALSE(opener.is_open()) << r.name;
        if (std::strcmp(r.name, "OVERSTATED") == 0)
            continue;  // a semaphore has no size word
        const std::string sem_name = std::string(r.name) + "_SEM";
        kx_semaphore sem;
        ASSERT_TRUE(sem.create(sem_name.c_str(), 0, 1)) << r.name;
        r.spoil(shm_file(sem_name.c_str()));
        EXPECT_FALSE(kx_semaphore().open(sem_name.c_str())) << r.name;
    }
}

}  // namespace TEST_FILE_NAMESPACE
