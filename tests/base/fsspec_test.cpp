/*
 * Checks file specs and the calls that rename, copy, measure and clear the files they name,
 * working on real files in a temporary folder wherever the disk is involved. spec_of turns a path
 * into a spec and name_of reads the full path back out of its length-prefixed name, while pstr and
 * u build the length-prefixed names that the child and rename calls take. Results are compared as
 * numbers, with 0 for success, and after a failed rename or copy the tests also look at what is
 * left on disk.
 */
#include "base/fsspec.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace TEST_FILE_NAMESPACE {

namespace {

namespace fs = std::filesystem;

// The spec is zeroed first and the result of the call is dropped, because many tests pass paths
// where no file exists yet.
fsspec spec_of(const fs::path& path)
{
    fsspec file_spec{};
    tb_make_fsspec_path(path.c_str(), &file_spec);
    return file_spec;
}

// Byte 0 holds the length and the text starts at byte 1, so the string is built from the count and
// needs no closing NUL.
std::string name_of(const fsspec& file_spec)
{
    return std::string(reinterpret_cast<const char*>(file_spec.name + 1), file_spec.name[0]);
}

// The length goes into one byte, so the text must have at most 255 characters; 256 would be stored
// as 0.
std::string pstr(const std::string& text)
{
    return std::string(1, static_cast<char>(text.size())) + text;
}

// The pointer leads into s itself, so s must outlive it and stay unchanged; that is why the tests
// keep their names in local strings.
const unsigned char* u(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(Fsspec, NameToCstrAndEquality)
{
    fsspec a = spec_of("/tmp/zentrel-a");
    char text[256];
    fsspec_name_to_cstr(&a, text);
    EXPECT_STREQ(text, "/tmp/zentrel-a");

    fsspec b = a;
    EXPECT_TRUE(fsspec_equal(&a, &b));
    // Only the parent id differs here, so equal names alone do not make two specs equal.
    b.parid = a.parid + 1;
    EXPECT_FALSE(fsspec_equal(&a, &b));
    b = a;
    // With the length in byte 0, the index name[0] is the last character: the final 'a' becomes
    // 'A', which shows that case counts.
    b.name[b.name[0]] = 'A';
    EXPECT_FALSE(fsspec_equal(&a, &b));
}

TEST(Fsspec, MakeTempIncreasesTheLastCharacter)
{
    zt::temp_dir dir;
    zt::write_text(dir / "movie.mov", "src");
    fsspec src = spec_of(dir / "movie.mov");
    fsspec temp{};
    // The last character goes up by one, so "movie.mov" gives "movie.mow".
    ASSERT_EQ(fsspec_make_temp(&src, &temp), 0);
    EXPECT_EQ(name_of(temp), (dir / "movie.mow").string());
    EXPECT_EQ(temp.vref, tb_default_vref);

    // With mow and mox both taken, the search goes on to the first free name, moy. The source spec
    // must come out unchanged.
    zt::write_text(dir / "movie.mow", "");
    zt::write_text(dir / "movie.mox", "");
    ASSERT_EQ(fsspec_make_temp(&src, &temp), 0);
    EXPECT_EQ(name_of(temp), (dir / "movie.moy").string());
    EXPECT_EQ(name_of(src), (dir / "movie.mov").string());
}

TEST(Fsspec, MakeTempNeverNamesAFolderOrWrapsToNul)
{
    zt::temp_dir dir;
    // '.' + 1 is '/': that would name something inside a folder "movie".
    zt::write_text(dir / "movie.", "");
    fsspec src = spec_of(dir / "movie.");
    fsspec temp{};
    ASSERT_EQ(fsspec_make_temp(&src, &temp), 0);
    // The step from '.' (0x2E) skips '/' (0x2F) and lands on '0' (0x30).
    EXPECT_EQ(name_of(temp), (dir / "movie0").string());

    std::string last = (dir / "x").string();
    // One more than 0xff does not fit in a byte and would become NUL, cutting the name short, so
    // the call has to give up with -48.
    last.back() = static_cast<char>(0xff);
    fsspec high = spec_of(last);
    EXPECT_EQ(fsspec_make_temp(&high, &temp), -48);
}

TEST(Fsspec, ChildCheck)
{
    zt::temp_dir dir;
    zt::write_text(dir / "there", "");
    fsspec folder = spec_of(dir.path());
    fsspec out{};
    std::string there = pstr("there");
    std::string missing = pstr("missing");
    EXPECT_EQ(fsspec_child_check(&folder, u(there), &out), 0);
    EXPECT_EQ(name_of(out), (dir / "there").string());
    // A child that does not exist is still a success, and the joined path is filled in so that the
    // caller can create it.
    EXPECT_EQ(fsspec_child_check(&folder, u(missing), &out), 0);
    EXPECT_EQ(name_of(out), (dir / "missing").string());
    // A name never leaves the folder: separators, dot names, NULs and the empty name are
    // refused as bad names.
    for (std::string bad : {std::string("none/x"), std::string("../../escape"), std::string(".."),
                            std::string("."), std::string("/etc/passwd"), std::string("a\0b", 3), std::string()}) {
        // The explicit length 3 given for "a\0b" keeps its NUL inside the string, and the length
        // byte carries all three characters to the call.
        std::string name = pstr(bad);
        EXPECT_EQ(fsspec_child_check(&folder, u(name), &out), -37) << bad;
    }
    // Two leading dots are fine as long as they are not the whole name.
    std::string dots = pstr("..name");
    EXPECT_EQ(fsspec_child_check(&folder, u(dots), &out), 0);
    EXPECT_EQ(fsspec_child_check(nullptr, u(there), &out), -1);
    EXPECT_EQ(fsspec_child_check(&folder, nullptr, &out), -1);
    EXPECT_EQ(fsspec_child_check(&folder, u(there), nullptr), -1);
    // 250 characters fit a length byte by themselves, but not once the folder path and a separator
    // stand in front, so the result is the bad-name code.
    std::string long_name = pstr(std::string(250, 'n'));
    EXPECT_EQ(fsspec_child_check(&folder, u(long_name), &out), -37);
}

TEST(Fsspec, RenameReplacesInOneStep)
{
    zt::temp_dir dir;
    zt::write_text(dir / "old", "new content");
    zt::write_text(dir / "old.#res", "res");
    zt::write_text(dir / "target", "target content");
    fsspec file_spec = spec_of(dir / "old");
    std::string target = pstr((dir / "target").string());
    // The target already exists and is replaced, and the ".#res" companion moves along under the
    // new name.
    EXPECT_EQ(fsspec_rename(&file_spec, u(target)), 0);
    EXPECT_EQ(zt::read_text(dir / "target"), "new content");
    EXPECT_EQ(zt::read_text(dir / "target.#res"), "res");
    EXPECT_FALSE(fs::exists(dir / "old"));

    // A bare name stays in the file's folder.
    fsspec moved = spec_of(dir / "target");
    std::string bare = pstr("renamed");
    EXPECT_EQ(fsspec_rename(&moved, u(bare)), 0);
    EXPECT_EQ(zt::read_text(dir / "renamed"), "new content");
    EXPECT_EQ(zt::read_text(dir / "renamed.#res"), "res");
}

TEST(Fsspec, FailedRenameKeepsTheTarget)
{
    zt::temp_dir dir;
    zt::write_text(dir / "target", "precious");
    fsspec gone = spec_of(dir / "source-that-does-not-exist");
    std::string target = pstr((dir / "target").string());
    // With no source to move, the rename must fail before anything happens to the existing target.
    EXPECT_EQ(fsspec_rename(&gone, u(target)), -1);
    EXPECT_EQ(zt::read_text(dir / "target"), "precious");

    // A folder cannot take the place of a file: the file stays.
    fs::create_directory(dir / "folder");
    zt::write_text(dir / "folder" / "x", "");
    fsspec folder = spec_of(dir / "folder");
    EXPECT_EQ(fsspec_rename(&folder, u(target)), -1);
    EXPECT_EQ(zt::read_text(dir / "target"), "precious");
}

TEST(Fsspec, RenameToKeepsAnExistingFile)
{
    zt::temp_dir dir;
    zt::write_text(dir / "a", "A");
    zt::write_text(dir / "b", "B");
    fsspec a = spec_of(dir / "a");
    fsspec b = spec_of(dir / "b");
    fsspec c = spec_of(dir / "c");
    // Unlike fsspec_rename, this call takes a spec as its destination and refuses with -48 when a
    // file is already there.
    EXPECT_EQ(fsspec_rename_to(&a, &b), -48);
    EXPECT_EQ(zt::read_text(dir / "b"), "B");
    EXPECT_EQ(fsspec_rename_to(&a, &c), 0);
    EXPECT_EQ(zt::read_text(dir / "c"), "A");
}

TEST(Fsspec, FileSize)
{
    zt::temp_dir dir;
    zt::write_text(dir / "f", "12345");
    fsspec f = spec_of(dir / "f");
    // Starts at a value no file size can have, so the 5 below must have been written by the call.
    int32_t size = -1;
    EXPECT_EQ(fsspec_get_file_size(&f, 0, &size), 0);
    EXPECT_EQ(size, 5);
    fsspec missing = spec_of(dir / "missing");
    EXPECT_EQ(fsspec_get_file_size(&missing, 0, &size), -43);
}

TEST(Fsspec, VolumeNameAndFreeSpace)
{
    zt::temp_dir dir;
    // The file is never created: the volume has to be found for output that is still to be
    // written.
    fsspec file_spec = spec_of(dir / "output-not-written-yet.mov");
    char name[256];
    int32_t free_kb = -1;
    ASSERT_EQ(fsspec_volume_name(&file_spec, name, sizeof name, 0, &free_kb), 0);
    EXPECT_EQ(name[0], '/');
    // rfind with position 0 matches at the very start or not at all, so this asks whether the
    // volume name is a prefix of the folder's path.
    EXPECT_EQ(dir.path().string().rfind(name, 0), 0u) << name;
    EXPECT_GE(free_kb, 0);

    // Three bytes leave room for two characters and the NUL. A longer volume name is cut to fit
    // instead of failing, and a null free-space pointer is accepted.
    char small[3];
    ASSERT_EQ(fsspec_volume_name(&file_spec, small, sizeof small, 0, nullptr), 0);
    EXPECT_LE(std::strlen(small), 2u);

    // Filled in by hand to hold a path without a leading slash, which the call refuses.
    fsspec relative{};
    relative.name[0] = 3;
    std::memcpy(relative.name + 1, "a/b", 3);
    EXPECT_EQ(fsspec_volume_name(&relative, name, sizeof name, 0, &free_kb), -1);
    EXPECT_EQ(fsspec_volume_name(nullptr, name, sizeof name, 0, &free_kb), -1);
}

TEST(Fsspec, ResForkClear)
{
    zt::temp_dir dir;
    zt::write_text(dir / "f", "data");
    zt::write_text(dir / "f.#res", "resources");
    fsspec f = spec_of(dir / "f");
    // Clearing empties the companion file but leaves it in place, and the data file keeps its
    // content.
    EXPECT_EQ(fsspec_res_fork_clear(&f), 0);
    EXPECT_EQ(fs::file_size(dir / "f.#res"), 0u);
    EXPECT_EQ(zt::read_text(dir / "f"), "data");
    fsspec missing = spec_of(dir / "missing");
    EXPECT_EQ(fsspec_res_fork_clear(&missing), -43);
    EXPECT_EQ(flush_volume(tb_default_vref), 0);
}

TEST(Fsspec, CopyFileCopiesBothPartsAndReportsFailure)
{
    zt::temp_dir dir;
    zt::write_text(dir / "batch", "list");
    zt::write_text(dir / "batch.#res", "items");
    zt::write_text(dir / "copy", "old");
    fsspec src = spec_of(dir / "batch");
    fsspec dst = spec_of(dir / "copy");
    // The destination holds "old" beforehand, so the copy also has to replace existing content.
    EXPECT_EQ(copy_file(&src, &dst), 0);
    EXPECT_EQ(zt::read_text(dir / "copy"), "list");
    EXPECT_EQ(zt::read_text(dir / "copy.#res"), "items");

    fsspec missing = spec_of(dir / "missing");
    EXPECT_EQ(copy_file(&missing, &dst), -43);
    // The folder "none" does not exist, which gives -120, a different code from the -43 for a
    // missing source. Neither failure may disturb the earlier copy.
    fsspec nowhere = spec_of(dir / "none" / "copy");
    EXPECT_EQ(copy_file(&src, &nowhere), -120);
    EXPECT_EQ(zt::read_text(dir / "copy"), "list");
}

TEST(Fsspec, CopyFileWhereNothingCanBeWrittenFails)
{
    zt::temp_dir dir;
    zt::write_text(dir / "src", "x");
    fsspec src = spec_of(dir / "src");
    // No file can be made in a process's /proc folder, whoever runs the test.
    fsspec dst = spec_of("/proc/self/zentrel-copy");
    // No particular error code is expected, just a failure that leaves no file behind.
    EXPECT_NE(copy_file(&src, &dst), 0);
    EXPECT_FALSE(fs::exists("/proc/self/zentrel-copy"));
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
