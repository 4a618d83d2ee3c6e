// The sweep of the private temporary folder at a start: the folders of runs that ended
// (however they ended) go, and so does what a start killed halfway through making its folder
// left, at once rather than after a while; a folder whose owner still holds its lock stays.
#include "engine/media_out.h"
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// TMPDIR pointed at a folder of the test's own while it lives.
class private_tmp {
public:
    private_tmp()
    {
        if (const char* old = std::getenv("TMPDIR"))
            saved = old;
        ::setenv("TMPDIR", dir.path().c_str(), 1);
        char folder[1024];
        EXPECT_EQ(media_temp_private_folder(folder, sizeof folder), 0);
        base = folder;
    }
    ~private_tmp()
    {
        if (saved.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", saved.c_str(), 1);
    }
    zt::fs::path base;

private:
    zt::temp_dir dir;
    std::string saved;
};

// A folder `name` in `base`, with an owner file unless `owner` is false.
void make_folder(const zt::fs::path& base, const std::string& name, bool owner)
{
    zt::fs::create_directories(base / name);
    if (owner)
        zt::write_text(base / name / ".owner", "");
}

}  // namespace

TEST(media_temp_sweep, ended_and_half_made_folders_go_and_locked_ones_stay)
{
    private_tmp tmp;
    const struct {
        const char* name;
        bool owner, locked, stays;
    } folders[] = {
        {"run-ended1", true, false, false},
        {"run-alive1", true, true, true},
        // A start killed after making its folder: with and without its owner file.
        {"new-killed", true, false, false},
        {"new-empty1", false, false, false},
        // A start still making its folder holds the lock already.
        {"new-making", true, true, true},
        // Not the program's: left alone.
        {"other-name", true, false, true},
    };
    std::vector<int> locks;
    for (const auto& f : folders) {
        make_folder(tmp.base, f.name, f.owner);
        if (f.locked) {
            // Another open of the file: its lock is another owner's, as a second process's is.
            const int fd = ::open((tmp.base / f.name / ".owner").c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
            locks.push_back(fd);
        }
    }
    // A half-made folder a start has filled already stays while its owner file is missing
    // (its owner file comes next); only an empty one is taken.
    make_folder(tmp.base, "new-filling", false);
    zt::write_text(tmp.base / "new-filling" / "scratch", "x");

    EXPECT_EQ(media_temp_sweep(), 3);
    for (const auto& f : folders)
        EXPECT_EQ(zt::fs::exists(tmp.base / f.name), f.stays) << f.name;
    EXPECT_TRUE(zt::fs::exists(tmp.base / "new-filling"));
    for (int fd : locks)
        ::close(fd);
    // Their owners gone, the locked ones go at the next sweep.
    EXPECT_EQ(media_temp_sweep(), 2);
    EXPECT_FALSE(zt::fs::exists(tmp.base / "run-alive1"));
    EXPECT_FALSE(zt::fs::exists(tmp.base / "new-making"));
}

}  // namespace TEST_FILE_NAMESPACE
