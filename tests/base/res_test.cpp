/*
 * Checks named resources in a resource file and alias records that lead back to a file. The first
 * test works on one open resource file from creation to close, so its steps build on each other:
 * two items are added, one is looked up by name, and both are deleted. The second resolves an
 * alias while its file exists and again after it is removed.
 */
#include "base/fsspec.h"
#include "base/res.h"

#include "platform/toolbox/tb_alias.h"
#include "platform/toolbox/tb_resources.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace TEST_FILE_NAMESPACE {

namespace {

const tb_ostype type_test = tb_fourcc("Zst ");

tb_fsspec spec_of(const zt::fs::path& path)
{
    tb_fsspec file_spec{};
    tb_make_fsspec_path(path.c_str(), &file_spec);
    return file_spec;
}

// The handle holds exactly the characters, without a NUL, so readers must go by its size.
tb_handle handle_of(const char* text)
{
    auto size = static_cast<int32_t>(std::strlen(text));
    tb_handle h = tb_new_handle(size);
    std::memcpy(*h, text, static_cast<size_t>(size));
    return h;
}

}  // namespace

TEST(res, named_resources_are_added_found_replaced_and_deleted)
{
    zt::temp_dir dir;
    tb_fsspec file_spec = spec_of(dir / "batch");
    tb_res_create(&file_spec, 0, 0);
    ASSERT_EQ(tb_res_error(), 0);
    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0);

    EXPECT_EQ(res_add_named(handle_of("first"), type_test, 128, "Item one"), 0);
    tb_handle kept = handle_of("second");
    // No "Item two" exists yet, so replacing also serves to add it, under id 129.
    EXPECT_EQ(res_replace_named(kept, type_test, "Item two", 129), 0);
    EXPECT_EQ(tb_home_res_file(kept), -1);  // detached again: still the caller's
    tb_dispose_handle(kept);

    tb_handle found = nullptr;
    EXPECT_EQ(res_get_named(type_test, "Item two", &found), 0);
    ASSERT_NE(found, nullptr);
    // The length comes from the handle, since the stored bytes have no terminator.
    EXPECT_EQ(std::string(*found, static_cast<size_t>(tb_get_handle_size(found))), "second");
    char name[256];
    EXPECT_EQ(res_get_name(found, name), 0);
    EXPECT_STREQ(name, "Item two");

    EXPECT_EQ(res_delete_named(type_test, "Item two"), 0);
    EXPECT_EQ(res_delete_named(type_test, "Item two"), -1);
    // Id 128 is "Item one", this time deleted by number. A second delete of either item reports
    // -1.
    EXPECT_EQ(res_delete(type_test, 128), 0);
    EXPECT_EQ(res_delete(type_test, 128), -1);
    EXPECT_EQ(tb_count1_resources(type_test), 0);
    tb_res_close(ref);
    mem_compact();
}

TEST(res, alias_records_find_the_file_again)
{
    zt::temp_dir dir;
    zt::write_text(dir / "clip.mov", "x");
    tb_fsspec target = spec_of(dir / "clip.mov");
    tb_handle alias = nullptr;
    ASSERT_EQ(fsspec_new_alias(nullptr, &target, &alias), 0);
    // Starts out empty, so a match with the target can come only from resolving the alias.
    tb_fsspec back{};
    EXPECT_EQ(tb_resolve_alias(nullptr, alias, &back), 0);
    EXPECT_TRUE(fsspec_equal(&back, &target));

    zt::fs::remove(dir / "clip.mov");
    EXPECT_EQ(tb_resolve_alias(nullptr, alias, &back), -43);
    tb_dispose_handle(alias);

    tb_fsspec empty{};
    // A spec with an empty name points at no file and is refused.
    EXPECT_EQ(fsspec_new_alias(nullptr, &empty, &alias), -1);
}

}  // namespace TEST_FILE_NAMESPACE
