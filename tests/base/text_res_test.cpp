/*
 * Exercises the lookup of 'TXTs' texts and of items in 'STR#' lists, both by number, and checks
 * what a lookup returns, how it cuts long texts and what it leaves behind in the resource manager.
 * Some tests read the application's own resource file; others write a small file into a temporary
 * folder, through open_texts or by hand, and look things up there. The tests share process-wide
 * state: which resource files are open, in what order, and which one is current. A test that opens
 * a file therefore closes it again before it ends.
 */
#include "base/text_res.h"

#include "platform/toolbox/tb_resources.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr tb_ostype txts = tb_fourcc("TXTs");

// Writes the path into the spec as a length-prefixed name: the count in name[0], the characters
// from name[1] on. The count is one byte, so the path may have at most 255 bytes.
tb_fsspec spec_for(const zt::fs::path& path)
{
    tb_fsspec file_spec{};
    std::string text = path.string();
    file_spec.name[0] = static_cast<unsigned char>(text.size());
    std::memcpy(file_spec.name + 1, text.data(), text.size());
    return file_spec;
}

// A resource file with the given 'TXTs' resources, left open and current.
int16_t open_texts(const zt::fs::path& path, const std::vector<std::pair<int16_t, std::string>>& texts)
{
    tb_fsspec file_spec = spec_for(path);
    tb_res_create(&file_spec, 0, 0);
    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    for (auto& [id, text] : texts) {
        // One byte more than the text, so that its terminating zero is stored in the resource too.
        tb_handle h = tb_new_handle(static_cast<int32_t>(text.size() + 1));
        std::memcpy(*h, text.c_str(), text.size() + 1);
        tb_add_resource(h, txts, id, nullptr);
    }
    tb_res_update(ref);
    return ref;
}

}  // namespace

TEST(text_res, application_texts_are_found_by_number)
{
    EXPECT_EQ(app_res_open(), tb_no_err);
    EXPECT_GT(app_res_file(), 0);
    EXPECT_STREQ(text_res_get(20314), "File not found.");
    EXPECT_STREQ(text_res_get(5012), "Error");
    // The length-prefixed form has its count in p[0] and its characters from p + 1, so the string
    // is built from the count and not by looking for a terminator.
    const unsigned char* p = text_res_get_pstr(20314);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1), p[0]), "File not found.");
    char own[text_res_buffer_size];
    EXPECT_EQ(text_res_get_into(own, 23198), own);
    EXPECT_STREQ(own, "bytes");
}

TEST(text_res, shared_buffer_holds_the_last_text)
{
    char* first = text_res_get(20314);
    char* second = text_res_get(20312);
    // Both calls return the same address, so the second lookup overwrites the first text. A caller
    // that needs a text beyond the next lookup has to copy it or use text_res_get_into.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "The disk is full.");
}

TEST(text_res, id_zero_and_missing_texts_are_empty)
{
    // The old content shows that an empty result was really written and not just left over.
    char buffer[text_res_buffer_size] = "stale";
    tb_get1_resource(txts, 1);  // leaves a resource error behind, whatever is open
    int16_t before = tb_res_error();
    EXPECT_EQ(text_res_load(0, buffer), tb_no_err);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(tb_res_error(), before);  // id 0 never reaches the resource manager

    std::strcpy(buffer, "stale");
    EXPECT_EQ(text_res_load(32700, buffer), tb_err_res_not_found);
    EXPECT_STREQ(buffer, "");
    EXPECT_STREQ(text_res_get(32700), "");
    EXPECT_EQ(text_res_get_pstr(32700)[0], 0);
    // A null buffer is accepted: the text is found and the call still reports success.
    EXPECT_EQ(text_res_load(20314, nullptr), tb_no_err);
}

TEST(text_res, current_resource_file_is_restored_and_newer_files_are_not_searched)
{
    ASSERT_EQ(app_res_open(), tb_no_err);
    zt::temp_dir dir;
    // 20314 is in both files, 7 only in this one. A search that began at the current file would
    // return this file's text for 20314 and "seven" for 7.
    int16_t ref = open_texts(dir / "doc", {{20314, "not the application's"}, {7, "seven"}});
    ASSERT_GT(ref, 0);
    ASSERT_EQ(tb_res_current(), ref);
    EXPECT_STREQ(text_res_get(20314), "File not found.");
    EXPECT_STREQ(text_res_get(7), "");
    EXPECT_EQ(tb_res_current(), ref);
    tb_res_close(ref);
}

TEST(text_res, long_texts_are_cut_at_255_characters_on_a_character_boundary)
{
    // With the application's file closed, the test file can be opened ahead of it; the lookups
    // below open the application's file again.
    app_res_close();
    zt::temp_dir dir;
    // Opened before the application's file, so a search from that file reaches it.
    int16_t ref = open_texts(dir / "long", {{1, std::string(300, 'a')},
                                            {2, std::string(254, 'b') + "\xC3\xA9" + "tail"},
                                            {3, std::string(255, 'c')}});
    ASSERT_GT(ref, 0);
    EXPECT_EQ(std::string(text_res_get(1)), std::string(255, 'a'));
    // 254 letters and the first byte of the two-byte character would make 255, but that would
    // split the character, so the cut falls before it, at 254. Text 3 has exactly 255 bytes and
    // stays whole.
    EXPECT_EQ(std::string(text_res_get(2)), std::string(254, 'b'));
    EXPECT_EQ(std::string(text_res_get(3)), std::string(255, 'c'));
    EXPECT_EQ(text_res_get_pstr(1)[0], 255);
    char small[8];
    // The size includes the terminator: 8 bytes hold seven letters.
    EXPECT_STREQ(text_res_get_into(small, 1, sizeof small), "aaaaaaa");
    EXPECT_EQ(tb_res_current(), ref);
    app_res_close();
    tb_res_close(ref);
}

// String lists: the item by its number; an item the list lacks, or one that claims more bytes
// than the list holds, is an empty text.
TEST(text_res, string_list_items_are_found_by_number_within_the_list)
{
    char text[text_res_buffer_size];
    ASSERT_EQ(text_res_list_item(129, 5, text), tb_no_err);
    EXPECT_STREQ(text, "Keyframe");
    app_res_close();
    zt::temp_dir dir;
    tb_fsspec file_spec = spec_for(dir / "lists");
    tb_res_create(&file_spec, 0, 0);
    const int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0);
    // The lengths are given explicitly because the zero bytes would otherwise end the strings, and
    // the literals are split so that a hex escape does not swallow the letters after it. The
    // second list is cut to 7 bytes: its second item claims 9 characters and only one follows. The
    // third is too short even for its count.
    const std::string lists[] = {std::string("\x00\x03\x02" "ab\x00\x01" "c", 8),
                                 std::string("\x00\x05\x02" "ab\x09" "cut", 7), std::string("\x00", 1)};
    for (int16_t id = 1; id <= 3; ++id) {
        const std::string& bytes = lists[id - 1];
        tb_handle h = tb_new_handle(static_cast<int32_t>(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        tb_add_resource(h, tb_fourcc("STR#"), id, nullptr);
    }
    tb_res_update(ref);
    // Items count from 1, so 0 and 4 both miss the three-item list. Item 2 of list 1 is present
    // but empty, and there is no list 9.
    const struct {
        int16_t id, item;
        const char* text;
    } cases[] = {{1, 1, "ab"}, {1, 2, ""}, {1, 3, "c"}, {1, 4, ""}, {1, 0, ""}, {2, 1, "ab"}, {2, 2, ""},
                 {3, 1, ""},   {9, 1, ""}};
    for (const auto& c : cases) {
        std::strcpy(text, "unchanged");
        text_res_list_item(c.id, c.item, text);
        EXPECT_STREQ(text, c.text) << c.id << " " << c.item;
    }
    app_res_close();
    tb_res_close(ref);
}

}  // namespace TEST_FILE_NAMESPACE
