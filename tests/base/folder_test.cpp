/*
 * Checks the folder walk, the find callback that runs on it, and folder creation, on small trees
 * in temporary folders. The walk takes a Pascal string path or a file spec and calls back once per
 * entry with the full path, passing the user pointer through; record_entry uses that to collect
 * names in a seen_rec. Callers learn of bad arguments by the returned code, but of a search's
 * outcome only by the record they passed in.
 */
#include "base/folder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

namespace fs = std::filesystem;

// The length must fit in one byte, so text may have at most 255 characters.
std::string pstr(const std::string& text)
{
    return std::string(1, static_cast<char>(text.size())) + text;
}

// Points into the string's own storage: the string must stay alive and unchanged while the pointer
// is used. The find records below keep such a pointer throughout a walk.
const unsigned char* u(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// What a walk saw: each entry's path below the walked folder, "/" added for folders.
struct seen_rec {
    std::string root;
    std::vector<std::string> entries;
    // An empty stop_at matches no entry, so the walk runs to its end.
    std::string stop_at;
};

void record_entry(const tb_cat_info* entry, bool* stop, void* user)
{
    auto* seen = static_cast<seen_rec*>(user);
    std::string full(reinterpret_cast<const char*>(entry->name + 1), entry->name[0]);
    // Drops the root and the slash after it: with root "/t", "/t/a/x" becomes "a/x".
    std::string rel = full.substr(seen->root.size() + 1);
    if (entry->attributes & tb_attr_folder)
        rel += "/";
    // Nothing but the path and the folder bit is set.
    EXPECT_EQ(entry->attributes & ~tb_attr_folder, 0);
    EXPECT_EQ(entry->data_length, 0);
    seen->entries.push_back(rel);
    // The entry is stored before the flag is raised, so the stopping entry is part of the result.
    if (rel == seen->stop_at)
        *stop = true;
}

// a/  a/deep/  a/deep/z  a/x  b  c.#res
void make_tree(const fs::path& root)
{
    fs::create_directories(root / "a" / "deep");
    zt::write_text(root / "a" / "deep" / "z", "");
    zt::write_text(root / "a" / "x", "");
    zt::write_text(root / "b", "");
    zt::write_text(root / "c.#res", "");
}

TEST(Folder, WalkVisitsEveryEntryInNameOrder)
{
    zt::temp_dir dir;
    make_tree(dir.path());
    struct depth_case {
        int max_depth;
        std::vector<std::string> expected;
    };
    // Depth 0 sets no limit, 1 gives only the folder's own entries and 2 one level more. A folder
    // comes before its contents, and these come before its next sibling: "a/deep/z" precedes
    // "a/x".
    const depth_case cases[] = {
        {0, {"a/", "a/deep/", "a/deep/z", "a/x", "b", "c.#res"}},
        {1, {"a/", "b", "c.#res"}},
        {2, {"a/", "a/deep/", "a/x", "b", "c.#res"}},
    };
    for (const auto& c : cases) {
        seen_rec seen{dir.path().string(), {}, ""};
        std::string path = pstr(dir.path().string());
        EXPECT_EQ(folder_walk(0, 0, u(path), c.max_depth, record_entry, &seen), 0);
        EXPECT_EQ(seen.entries, c.expected) << "depth " << c.max_depth;
    }
}

TEST(Folder, StopFlagEndsTheWalkAfterTheEntry)
{
    zt::temp_dir dir;
    make_tree(dir.path());
    seen_rec seen{dir.path().string(), {}, "a/deep/"};
    tb_fsspec file_spec;
    ASSERT_EQ(tb_make_fsspec_path(dir.path().c_str(), &file_spec), 0);
    // Stopping is not an error: the code is still 0, and not even the contents of "a/deep/" are
    // visited.
    EXPECT_EQ(folder_walk_fsspec(&file_spec, 0, record_entry, &seen), 0);
    const std::vector<std::string> expected = {"a/", "a/deep/"};
    EXPECT_EQ(seen.entries, expected);
}

TEST(Folder, WalkErrors)
{
    zt::temp_dir dir;
    zt::write_text(dir / "file", "");
    seen_rec seen{dir.path().string(), {}, ""};
    std::string file = pstr((dir / "file").string());
    // A file in the folder's place gives -120, a missing path -43 and a null callback -50, each
    // before any entry is passed on.
    EXPECT_EQ(folder_walk(0, 0, u(file), 0, record_entry, &seen), -120);
    std::string missing = pstr((dir / "missing").string());
    EXPECT_EQ(folder_walk(0, 0, u(missing), 0, record_entry, &seen), -43);
    std::string folder = pstr(dir.path().string());
    EXPECT_EQ(folder_walk(0, 0, u(folder), 0, nullptr, &seen), -50);
    EXPECT_TRUE(seen.entries.empty());
}

TEST(Folder, WalkDoesNotFollowLinksToFolders)
{
    zt::temp_dir dir;
    fs::create_directory(dir / "sub");
    zt::write_text(dir / "sub" / "f", "");
    fs::create_directory_symlink(dir.path(), dir / "sub" / "loop");
    seen_rec seen{dir.path().string(), {}, ""};
    std::string path = pstr(dir.path().string());
    EXPECT_EQ(folder_walk(0, 0, u(path), 0, record_entry, &seen), 0);
    // The link points back to the walked folder, so following it would never end. It is listed
    // without a slash, as something other than a folder.
    const std::vector<std::string> expected = {"sub/", "sub/f", "sub/loop"};
    EXPECT_EQ(seen.entries, expected);
}

TEST(Folder, EntriesTooLongForTheNameFieldArePassedOver)
{
    zt::temp_dir dir;
    // With the slash the full path is 256 characters, one more than the length byte can count: a
    // 20-character folder gives 20 + 1 + 235. The walk skips it and still returns 0.
    std::string long_name(255 - dir.path().string().size(), 'n');
    zt::write_text(dir / long_name, "");
    zt::write_text(dir / "short", "");
    seen_rec seen{dir.path().string(), {}, ""};
    std::string path = pstr(dir.path().string());
    EXPECT_EQ(folder_walk(0, 0, u(path), 0, record_entry, &seen), 0);
    const std::vector<std::string> expected = {"short"};
    EXPECT_EQ(seen.entries, expected);
}

TEST(Folder, FindCallbackMatchesFullPathOrLastComponent)
{
    zt::temp_dir dir;
    fs::create_directories(dir / "one" / "Audio");
    zt::write_text(dir / "Video", "");  // a file of the wanted name is not a folder
    fs::create_directories(dir / "two" / "Video");
    std::string path = pstr(dir.path().string());

    std::string audio = pstr("Audio");
    // A bare name is compared with the last component, a wanted text that is a full path with the
    // whole path.
    folder_find_rec find{u(audio), {}, false};
    EXPECT_EQ(folder_walk(0, 0, u(path), 0, folder_find_callback, &find), 0);
    ASSERT_TRUE(find.found_flag);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(find.found.name + 1), find.found.name[0]),
              (dir / "one" / "Audio").string());

    std::string video = pstr((dir / "two" / "Video").string());
    folder_find_rec by_path{u(video), {}, false};
    EXPECT_EQ(folder_walk(0, 0, u(path), 0, folder_find_callback, &by_path), 0);
    EXPECT_TRUE(by_path.found_flag);

    // Case matters. The walk returns 0 whether or not the folder was found, so found_flag has to
    // be checked.
    std::string none = pstr("audio");
    folder_find_rec missing{u(none), {}, false};
    EXPECT_EQ(folder_walk(0, 0, u(path), 0, folder_find_callback, &missing), 0);
    EXPECT_FALSE(missing.found_flag);
}

TEST(Folder, CreateFolder)
{
    zt::temp_dir dir;
    std::string with_slash = pstr((dir / "made").string() + "/");
    EXPECT_EQ(folder_create(0, 0, u(with_slash), nullptr), 0);
    EXPECT_TRUE(fs::is_directory(dir / "made"));
    // The trailing slash is accepted, but the caller's string must not be changed to remove it.
    EXPECT_EQ(with_slash.back(), '/');
    EXPECT_EQ(folder_create(0, 0, u(with_slash), nullptr), -1);
    std::string orphan = pstr((dir / "none" / "made").string());
    // A missing parent is an error; only the last folder of the path is made.
    EXPECT_EQ(folder_create(0, 0, u(orphan), nullptr), -120);

    tb_fsspec file_spec;
    tb_make_fsspec_path((dir / "other").c_str(), &file_spec);
    EXPECT_EQ(folder_create_fsspec(&file_spec, 0, nullptr), 0);
    EXPECT_TRUE(fs::is_directory(dir / "other"));
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
