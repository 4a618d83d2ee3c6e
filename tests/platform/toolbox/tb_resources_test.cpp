/*
 * Tests the resource layer on files it writes itself and on a hand-made fixture, and reads the raw
 * bytes back to see what reached the disk. Opening a spec gives a reference number and makes that
 * file the current one, where searches begin. Resources are passed around as handles that belong
 * to the open file until they are detached or removed. Changes go to the disk with an update or a
 * close, while a partial write goes there at once. Open files and the last error are state shared
 * by the whole process, so tests close what they open and read tb_res_error straight after the
 * call it concerns.
 */
#include "platform/toolbox/tb_resources.h"
#include "platform/toolbox/tb_resources_in_place.h"
#include "platform/toolbox/tb_resources_map.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr tb_ostype txts = tb_fourcc("TXTs");
constexpr tb_ostype data_type = tb_fourcc("DATA");
constexpr tb_ostype errs = tb_fourcc("ERRs");

// Fills in the name directly instead of asking the file layer, so the resource tests do not depend
// on it and the file need not exist. The length is cast to one byte, so the path must not exceed
// 255 bytes.
tb_fsspec spec_for(const zt::fs::path& path)
{
    tb_fsspec file_spec{};
    std::string text = path.string();
    file_spec.name[0] = static_cast<unsigned char>(text.size());
    std::memcpy(file_spec.name + 1, text.data(), text.size());
    return file_spec;
}

// Resources live in a companion beside the named file. Raw reads, writes and size checks must use
// this path, while the layer itself is given the plain one.
std::string res_path(const zt::fs::path& path)
{
    return path.string() + tb_res_suffix;
}

// Builds a length-prefixed name. A call such as pstr("x").data() is valid as an argument, because
// the temporary lives until the end of the full expression; the pointer must not be kept longer.
std::vector<unsigned char> pstr(const std::string& text)
{
    std::vector<unsigned char> out(text.size() + 1);
    out[0] = static_cast<unsigned char>(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        out[i + 1] = static_cast<unsigned char>(text[i]);
    return out;
}

// The length comes from the handle, so null bytes inside or at the end of the data are kept. The
// handle must not be null, as it is dereferenced unchecked.
std::string bytes_of(tb_handle h)
{
    return std::string(*h, static_cast<size_t>(tb_get_handle_size(h)));
}

// The caller owns the result until tb_add_resource accepts it. After a refused add it still has to
// be disposed by the caller.
tb_handle handle_of(const std::string& bytes)
{
    tb_handle h = tb_new_handle(static_cast<int32_t>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// The buffer has room for the length byte and the longest name of 255 characters. The null
// arguments stand for the id and type that are not wanted.
std::string name_of(tb_handle h)
{
    unsigned char name[256];
    tb_get_res_info(h, nullptr, nullptr, name);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

// A file with the given resources of one type, written through the layer.
void make_file(const zt::fs::path& path, tb_ostype type, const std::vector<std::pair<int16_t, std::string>>& items)
{
    // A failing ASSERT here returns from this helper only. The calling test goes on and fails at
    // its own open of the file.
    tb_fsspec file_spec = spec_for(path);
    tb_res_create(&file_spec, 0, 0);
    ASSERT_EQ(tb_res_error(), tb_no_err);
    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0);
    for (auto& [id, text] : items) {
        // The handle passes to the open file with the add, so it is not disposed here; the close
        // writes the data out.
        tb_add_resource(handle_of(text), type, id, nullptr);
        ASSERT_EQ(tb_res_error(), tb_no_err);
    }
    tb_res_close(ref);
    ASSERT_EQ(tb_res_error(), tb_no_err);
}

// Gives each test its own temporary folder, so files of equal name in different tests do not meet
// and damage done by one test is not seen by the next.
class tb_resources_file : public testing::Test {
protected:
    // A private copy of the hand-made fixture, so tests may change it.
    zt::fs::path copy_fixture()
    {
        zt::fs::path path = dir_ / "classic.rsrc";
        // Only the companion is created. The returned path names a data file that does not exist,
        // and the tests rely on tb_res_open needing just the companion.
        zt::fs::copy_file(zt::fixture("classic.rsrc.#res"), res_path(path));
        return path;
    }
    zt::temp_dir dir_;
};

}  // namespace

TEST_F(tb_resources_file, written_file_reads_back_whole)
{
    zt::fs::path path = dir_ / "written";
    tb_fsspec file_spec = spec_for(path);
    tb_res_create(&file_spec, tb_fourcc("ZNTL"), tb_fourcc("BTCH"));
    ASSERT_EQ(tb_res_error(), tb_no_err);
    EXPECT_TRUE(zt::fs::exists(path));  // the data part is created as well
    tb_res_create(&file_spec, 0, 0);
    EXPECT_EQ(tb_res_error(), tb_err_dupfn);

    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(tb_res_current(), ref);
    // The explicit length keeps the final null byte. Built from the literal alone, the string
    // would end before it and have five bytes instead of six.
    tb_handle a = handle_of(std::string("first\0", 6));
    tb_add_resource(a, txts, 300, pstr("named").data());
    tb_set_res_attrs(a, 0x20);
    // These three cover the edges: a negative id, an empty block with an empty name, and 32767,
    // the largest id that fits in 16 bits.
    tb_add_resource(handle_of(std::string(1000, 'x')), txts, -7, nullptr);
    tb_add_resource(handle_of(""), errs, 1309, pstr("").data());
    tb_add_resource(handle_of("\x01\x02"), data_type, 32767, nullptr);
    tb_res_close(ref);
    ASSERT_EQ(tb_res_error(), tb_no_err);

    // Reopening makes the checks below read what was stored in the file, not the handles that were
    // just added.
    ref = tb_res_open(&file_spec, tb_perm_read);
    ASSERT_GT(ref, 0);
    ASSERT_EQ(tb_count1_types(), 3);
    tb_ostype types[3];
    for (int16_t i = 1; i <= 3; ++i)
        tb_get1_ind_type(&types[i - 1], i);
    // Types come back in the order in which they were first added, which is neither alphabetical
    // nor sorted by id.
    EXPECT_EQ(types[0], txts);
    EXPECT_EQ(types[1], errs);
    EXPECT_EQ(types[2], data_type);
    EXPECT_EQ(tb_count1_resources(txts), 2);

    tb_handle h = tb_get1_resource(txts, 300);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(bytes_of(h), std::string("first\0", 6));
    EXPECT_EQ(name_of(h), "named");
    EXPECT_EQ(tb_get_res_attrs(h), 0x20);
    int16_t id = 0;
    tb_ostype type = 0;
    tb_get_res_info(h, &id, &type, nullptr);
    EXPECT_EQ(id, 300);
    EXPECT_EQ(type, txts);
    EXPECT_EQ(tb_home_res_file(h), ref);

    EXPECT_EQ(bytes_of(tb_get1_resource(txts, -7)), std::string(1000, 'x'));
    EXPECT_EQ(name_of(tb_get1_resource(txts, -7)), "");
    EXPECT_EQ(tb_get_handle_size(tb_get1_resource(errs, 1309)), 0);
    EXPECT_EQ(bytes_of(tb_get1_resource(data_type, 32767)), "\x01\x02");
    EXPECT_EQ(tb_get_named_resource(txts, pstr("NAMED").data()), h);  // names ignore case
    // Looking up by index or by id must lead to the same handle, because a loaded resource has
    // only one.
    EXPECT_EQ(tb_get1_ind_resource(txts, 2), tb_get1_resource(txts, -7));
    // Indexes start at 1, so with two resources 3 is the first one out of range.
    EXPECT_EQ(tb_get1_ind_resource(txts, 3), nullptr);
    EXPECT_EQ(tb_res_error(), tb_err_res_not_found);
    // The ids in use are -7 and 300. An answer of 128 shows that the search for a free id begins
    // there and not at 1.
    EXPECT_EQ(tb_unique1_id(txts), 128);
    tb_res_close(ref);
    // With the last open file closed no file is current, which is reported as 0.
    EXPECT_EQ(tb_res_current(), 0);
}

TEST_F(tb_resources_file, hand_made_file_is_read_and_written_back_byte_for_byte)
{
    zt::fs::path path = copy_fixture();
    // Read before the file is opened, so it is the untouched fixture that the later contents are
    // measured against.
    std::vector<uint8_t> original = zt::read_file(res_path(path));
    tb_fsspec file_spec = spec_for(path);
    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0) << tb_res_error();

    ASSERT_EQ(tb_count1_types(), 3);
    tb_handle greeting = tb_get1_named_resource(txts, pstr("Greeting").data());
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(bytes_of(greeting), std::string("Hello, world.\0", 14));
    EXPECT_EQ(tb_get_res_attrs(greeting), 0x20);
    tb_handle second = tb_get1_resource(txts, 129);
    EXPECT_EQ(bytes_of(second), std::string("Second text\0", 12));
    EXPECT_EQ(name_of(second), "");
    tb_handle bytes = tb_get1_resource(data_type, -5);
    // The data starts with a null byte and ends with 0xff, so handling it as text would lose or
    // change it.
    EXPECT_EQ(bytes_of(bytes), std::string("\x00\x01\x02\xff", 4));
    EXPECT_EQ(name_of(bytes), "Bytes");
    EXPECT_EQ(tb_get_res_attrs(bytes), 0x08);
    EXPECT_EQ(bytes_of(tb_get1_resource(errs, 1309)), std::string("Not a folder.\0", 14));

    // Marking a resource changed forces a rewrite; unchanged data gives the same bytes.
    tb_changed_resource(second);
    EXPECT_EQ(tb_get_res_attrs(second), 0x02);
    tb_res_update(ref);
    ASSERT_EQ(tb_res_error(), tb_no_err);
    // The update clears the changed mark 0x02 again. Were it to stay, the same resource would
    // count as unsaved at the close.
    EXPECT_EQ(tb_get_res_attrs(second), 0);
    EXPECT_EQ(zt::read_file(res_path(path)), original);
    tb_res_close(ref);
    EXPECT_EQ(zt::read_file(res_path(path)), original);
}

namespace {

// The most significant byte comes first. Each byte is widened before the shift, because as a plain
// int a value of 0x80 or more shifted by 24 would reach the sign bit. The caller makes sure that
// four bytes exist from the given position.
uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// put16 stores only the low 16 bits of its argument, so the whole value can be passed for the
// second half.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    put16(b, at, v >> 16);
    put16(b, at + 2, v);
}

// Positions inside the fixture, read from its own header and map.
struct layout {
    // The map starts where bytes 4 to 7 of the header say, and the name list at the offset held in
    // bytes 26 and 27 of the map. The other positions hold for the fixture alone: after a two-byte
    // count, its three type entries of 8 bytes end at 2 + 24 = 26, where the first reference list
    // begins. The last name is Bytes with its length byte, 6 bytes from the end.
    explicit layout(const std::vector<uint8_t>& b)
        : map(be32(b, 4)), types(map + 28), names(map + ((b[map + 26] << 8) | b[map + 27])),
          txts_entry(types + 2), data_entry(types + 10), txts_refs(types + 26), last_name(b.size() - 6)
    {
    }
    // Members are initialised in the order declared here. map must stay first and types before the
    // three positions computed from it, or those would use values not yet set.
    size_t map, types, names, txts_entry, data_entry, txts_refs, last_name;
};

// A way to spoil the fixture and the error it must cause. apply is a plain function pointer, so
// the lambdas in the table cannot capture; what they need arrives as arguments.
struct damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>& b, const layout& at);
    int16_t expected;
};

// Each row spoils one spot of an otherwise good file. Values such as 0xFFFFFFF0 aim at sums: with
// 16 or more added they wrap round in 32 bits and look small again. Counts are stored less one, so
// 0xFFFF stands for 65536 references. A reference takes 12 bytes, so txts_refs + 12 is the id of
// the second one, here set to the 128 already used by the first. Only the empty file is expected
// to give tb_err_eof.
const damage damages[] = {
    {"empty file", [](auto& b, auto&) { b.clear(); }, tb_err_eof},
    {"header cut short", [](auto& b, auto&) { b.resize(10); }, tb_err_map_read},
    {"map cut short", [](auto& b, auto& at) { b.resize(at.map + 20); }, tb_err_map_read},
    {"last name cut short", [](auto& b, auto&) { b.pop_back(); }, tb_err_map_read},
    {"data offset inside the header", [](auto& b, auto&) { put32(b, 0, 4); }, tb_err_map_read},
    {"data offset past the end", [](auto& b, auto&) { put32(b, 0, 0x10000); }, tb_err_map_read},
    {"data length past the end", [](auto& b, auto&) { put32(b, 8, 0x10000); }, tb_err_map_read},
    {"data offset wraps in 32 bits", [](auto& b, auto&) { put32(b, 0, 0xFFFFFFF0); }, tb_err_map_read},
    {"map length wraps in 32 bits", [](auto& b, auto&) { put32(b, 12, 0xFFFFFFF0); }, tb_err_map_read},
    {"map overlaps the data", [](auto& b, auto&) { put32(b, 4, 0x100); }, tb_err_map_read},
    {"map too short for its header", [](auto& b, auto&) { put32(b, 12, 20); }, tb_err_map_read},
    {"type list past the map", [](auto& b, auto& at) { put16(b, at.map + 24, 0xFFF0); }, tb_err_map_read},
    {"type list inside the map header", [](auto& b, auto& at) { put16(b, at.map + 24, 4); }, tb_err_map_read},
    {"name list past the map", [](auto& b, auto& at) { put16(b, at.map + 26, 0xFFF0); }, tb_err_map_read},
    {"name list before the type list", [](auto& b, auto& at) { put16(b, at.map + 26, 20); }, tb_err_map_read},
    {"type count too large", [](auto& b, auto& at) { put16(b, at.types, 0x0400); }, tb_err_map_read},
    {"reference count too large", [](auto& b, auto& at) { put16(b, at.txts_entry + 4, 0x00FF); }, tb_err_map_read},
    {"reference count of 65536", [](auto& b, auto& at) { put16(b, at.txts_entry + 4, 0xFFFF); }, tb_err_map_read},
    {"reference list overlaps the type list", [](auto& b, auto& at) { put16(b, at.txts_entry + 6, 2); }, tb_err_map_read},
    {"two types share a reference list",
     [](auto& b, auto& at) { put16(b, at.data_entry + 6, (b[at.txts_entry + 6] << 8) | b[at.txts_entry + 7]); },
     tb_err_map_read},
    {"reference list past the map", [](auto& b, auto& at) { put16(b, at.data_entry + 6, 0xFF00); }, tb_err_map_read},
    {"resource data past the data area", [](auto& b, auto& at) { b[at.txts_refs + 5] = 0x7F; }, tb_err_map_read},
    {"resource length past the data area", [](auto& b, auto&) { put32(b, 256, 0xFFFFFFF0); }, tb_err_map_read},
    {"name offset out of range", [](auto& b, auto& at) { put16(b, at.txts_refs + 2, 0x0100); }, tb_err_map_read},
    {"name length past the map", [](auto& b, auto& at) { b[at.last_name] = 0xFF; }, tb_err_map_read},
    {"duplicate id", [](auto& b, auto& at) { put16(b, at.txts_refs + 12, 128); }, tb_err_map_read},
    {"duplicate type", [](auto& b, auto& at) { std::memcpy(&b[at.data_entry], "TXTs", 4); }, tb_err_map_read},
};

}  // namespace

TEST_F(tb_resources_file, damaged_files_are_refused)
{
    zt::fs::path path = copy_fixture();
    const std::vector<uint8_t> good = zt::read_file(res_path(path));
    // Measured once on the good bytes. Measured on a damaged copy, the positions would themselves
    // be wrong or lie outside the data.
    layout at(good);
    // Confirms the fixed offsets against the fixture. If its last name were another one, some rows
    // would spoil the wrong place and still seem to pass.
    ASSERT_EQ(std::string(good.begin() + at.last_name + 1, good.end()), "Bytes");
    tb_fsspec file_spec = spec_for(path);
    for (const damage& d : damages) {
        // Every row starts from the good bytes again, so damage does not add up.
        std::vector<uint8_t> bad = good;
        d.apply(bad, at);
        zt::write_file(res_path(path), bad);
        EXPECT_EQ(tb_res_open(&file_spec, tb_perm_rdwr), -1) << d.what;
        EXPECT_EQ(tb_res_error(), d.expected) << d.what;
        // The open asks for write access, yet a refused file must stay as it was, so that its
        // contents are not lost to an attempt at reading them.
        EXPECT_EQ(zt::read_file(res_path(path)), bad) << d.what;
    }
    // No refused open may leave a half-opened file behind as the current one.
    EXPECT_EQ(tb_res_current(), 0);
}

TEST_F(tb_resources_file, missing_resources_are_told_apart)
{
    tb_fsspec file_spec = spec_for(dir_ / "nothing");
    EXPECT_EQ(tb_res_open(&file_spec, tb_perm_read), -1);
    EXPECT_EQ(tb_res_error(), tb_err_fnf);
    // Once the data file exists, the missing companion is no longer a missing file: the answer
    // changes from file not found to end of file.
    zt::write_text(dir_ / "nothing", "data only");
    EXPECT_EQ(tb_res_open(&file_spec, tb_perm_read), -1);
    EXPECT_EQ(tb_res_error(), tb_err_eof);
}

TEST_F(tb_resources_file, companion_found_without_regard_to_case)
{
    zt::fs::path path = dir_ / "upper";
    // The suffix is written in capitals on disk, while the open is given the plain path only and
    // has to find the companion itself.
    zt::fs::copy_file(zt::fixture("classic.rsrc.#res"), path.string() + ".#RES");
    tb_fsspec file_spec = spec_for(path);
    int16_t ref = tb_res_open(&file_spec, tb_perm_read);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(tb_count1_types(), 3);
    tb_res_close(ref);
}

TEST_F(tb_resources_file, search_goes_from_the_current_file_to_older_ones)
{
    // Id 2 is in both files with different text, so the text that comes back tells which file was
    // searched first.
    make_file(dir_ / "older", txts, {{1, "old one"}, {2, "old two"}});
    make_file(dir_ / "newer", txts, {{2, "new two"}, {3, "new three"}});
    tb_fsspec older_spec = spec_for(dir_ / "older");
    tb_fsspec newer_spec = spec_for(dir_ / "newer");
    int16_t older = tb_res_open(&older_spec, tb_perm_read);
    int16_t newer = tb_res_open(&newer_spec, tb_perm_read);
    ASSERT_GT(older, 0);
    ASSERT_GT(newer, 0);
    ASSERT_NE(older, newer);
    EXPECT_EQ(tb_res_current(), newer);
    // Opening a file a second time gives the same reference number instead of a second one, so a
    // single close is enough for it later.
    EXPECT_EQ(tb_res_open(&older_spec, tb_perm_read), older);  // already open: made current
    EXPECT_EQ(tb_res_current(), older);
    tb_res_use(newer);

    EXPECT_EQ(bytes_of(tb_get_resource(txts, 1)), "old one");
    EXPECT_EQ(tb_home_res_file(tb_get_resource(txts, 1)), older);
    EXPECT_EQ(bytes_of(tb_get_resource(txts, 2)), "new two");
    EXPECT_EQ(tb_get1_resource(txts, 1), nullptr);
    EXPECT_EQ(tb_res_error(), tb_err_res_not_found);
    // The total counts id 2 once in each file, 2 + 2 = 4, although a search finds only the one in
    // the newer file.
    EXPECT_EQ(tb_count_resources(txts), 4);
    EXPECT_EQ(tb_count1_resources(txts), 2);

    tb_res_use(older);
    EXPECT_EQ(tb_get_resource(txts, 3), nullptr);  // newer files are not searched
    EXPECT_EQ(bytes_of(tb_get_resource(txts, 2)), "old two");
    EXPECT_EQ(tb_count_resources(txts), 2);

    // An unknown reference number is an error and leaves the current file unchanged.
    tb_res_use(999);
    EXPECT_EQ(tb_res_error(), tb_err_res_file_not_found);
    EXPECT_EQ(tb_res_current(), older);

    tb_res_use(newer);
    tb_res_close(newer);
    // Closing the current file makes the next older open one current, so the files should be
    // closed from the newest back.
    EXPECT_EQ(tb_res_current(), older);
    tb_res_close(older);
    EXPECT_EQ(tb_res_current(), 0);
    // The number is no longer valid after the close. A second close reports that and does not
    // touch another file.
    tb_res_close(older);
    EXPECT_EQ(tb_res_error(), tb_err_rfnum);
}

// Follows who owns a handle: the file after a get or an add, the caller after a detach or a
// remove. Only the owner may dispose it without the other side having to notice.
TEST_F(tb_resources_file, handles_follow_get_release_detach_and_remove)
{
    zt::fs::path path = dir_ / "handles";
    make_file(path, txts, {{1, "one"}, {2, "two"}, {3, "three"}});
    tb_fsspec file_spec = spec_for(path);
    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0);

    tb_handle one = tb_get1_resource(txts, 1);
    EXPECT_EQ(tb_get_resource(txts, 1), one);  // the same resource gives the same handle
    EXPECT_TRUE(tb_hget_state(one) & tb_hstate_resource);

    // Released with a change: the change is written all the same.
    tb_set_handle_size(one, 3);
    std::memcpy(*one, "ONE", 3);
    tb_changed_resource(one);
    tb_release_resource(one);
    EXPECT_EQ(tb_res_error(), tb_no_err);
    // The old handle is not used after the release; the resource is asked for anew, and the
    // changed text shows that the release did not drop it.
    EXPECT_EQ(bytes_of(tb_get1_resource(txts, 1)), "ONE");

    // Detached: the handle is the caller's, the file keeps the resource.
    tb_handle two = tb_get1_resource(txts, 2);
    tb_detach_resource(two);
    EXPECT_FALSE(tb_hget_state(two) & tb_hstate_resource);
    EXPECT_EQ(tb_home_res_file(two), -1);
    EXPECT_EQ(tb_res_error(), tb_err_res_not_found);
    // The file loads the resource again into a new handle, so the detached one and this one are
    // separate copies of the same data.
    tb_handle two_again = tb_get1_resource(txts, 2);
    ASSERT_NE(two_again, nullptr);
    EXPECT_EQ(bytes_of(two_again), "two");
    EXPECT_EQ(bytes_of(two), "two");
    tb_release_resource(two);  // not a resource any more: left alone
    EXPECT_EQ(tb_res_error(), tb_err_res_not_found);
    tb_dispose_handle(two);

    // Removed: gone from the file, the handle stays the caller's and can be added again.
    tb_handle three = tb_get1_resource(txts, 3);
    tb_remove_resource(three);
    EXPECT_EQ(tb_res_error(), tb_no_err);
    EXPECT_EQ(tb_get1_resource(txts, 3), nullptr);
    tb_add_resource(three, txts, 30, pstr("moved").data());
    EXPECT_EQ(tb_res_error(), tb_no_err);

    // A duplicate id, a handle that is already a resource, and a null handle are refused.
    tb_handle dup = handle_of("dup");
    tb_add_resource(dup, txts, 30, nullptr);
    EXPECT_EQ(tb_res_error(), tb_err_add_res);
    tb_add_resource(three, txts, 31, nullptr);
    EXPECT_EQ(tb_res_error(), tb_err_add_res);
    tb_add_resource(nullptr, txts, 32, nullptr);
    EXPECT_EQ(tb_res_error(), tb_err_nil_handle);
    // A refused add does not take the handle over, so it is still the caller's to dispose. three,
    // in contrast, belongs to the file since its add succeeded.
    tb_dispose_handle(dup);

    // Renumbering onto an id in use is refused; onto a free one it works.
    tb_set_res_info(three, 1, nullptr);
    EXPECT_EQ(tb_res_error(), tb_err_add_res);
    tb_set_res_info(three, 33, pstr("renamed").data());
    EXPECT_EQ(tb_res_error(), tb_no_err);

    // A resource handle disposed by its user is forgotten, not freed twice, even when the
    // user cleared its state bits first.
    tb_dispose_handle(tb_get1_resource(txts, 2));
    tb_handle cleared = tb_get1_resource(txts, 2);
    tb_hset_state(cleared, 0);
    tb_dispose_handle(cleared);
    tb_res_close(ref);
    ASSERT_EQ(tb_res_error(), tb_no_err);

    ref = tb_res_open(&file_spec, tb_perm_read);
    ASSERT_GT(ref, 0);
    // Left are 1 with its changed text, 2 as it was, and the former 3 under its last id 33.
    // Detaching and disposing a handle took nothing out of the file.
    EXPECT_EQ(tb_count1_resources(txts), 3);
    EXPECT_EQ(bytes_of(tb_get1_resource(txts, 1)), "ONE");
    EXPECT_EQ(bytes_of(tb_get1_resource(txts, 2)), "two");
    tb_handle moved = tb_get1_resource(txts, 33);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(bytes_of(moved), "three");
    EXPECT_EQ(name_of(moved), "renamed");
    tb_res_close(ref);
}

TEST_F(tb_resources_file, read_only_files_and_protected_resources_refuse_changes)
{
    zt::fs::path path = copy_fixture();
    std::vector<uint8_t> original = zt::read_file(res_path(path));
    tb_fsspec file_spec = spec_for(path);
    int16_t ref = tb_res_open(&file_spec, tb_perm_read);
    ASSERT_GT(ref, 0);
    tb_handle h = tb_get1_resource(txts, 128);
    // On a file opened for reading even marking a resource as changed is refused. Otherwise the
    // close would be left with a change that it cannot write.
    tb_changed_resource(h);
    EXPECT_EQ(tb_res_error(), tb_err_res_attr);
    tb_remove_resource(h);
    EXPECT_EQ(tb_res_error(), tb_err_res_attr);
    tb_set_res_attrs(h, 0);
    EXPECT_EQ(tb_res_error(), tb_err_res_attr);
    tb_handle extra = handle_of("x");
    tb_add_resource(extra, txts, 5, nullptr);
    EXPECT_EQ(tb_res_error(), tb_err_res_attr);
    tb_dispose_handle(extra);
    tb_res_close(ref);
    EXPECT_EQ(zt::read_file(res_path(path)), original);

    // The file may be written now, so the refusals below come from the resource's own attribute
    // 0x08, which applies whatever the file's permission is.
    ref = tb_res_open(&file_spec, tb_perm_rdwr);
    tb_handle locked = tb_get1_resource(data_type, -5);  // marked protected
    tb_remove_resource(locked);
    EXPECT_EQ(tb_res_error(), tb_err_res_attr);
    tb_set_res_info(locked, 7, nullptr);
    EXPECT_EQ(tb_res_error(), tb_err_res_attr);
    tb_res_close(ref);
    EXPECT_EQ(zt::read_file(res_path(path)), original);
}

TEST_F(tb_resources_file, a_file_too_large_for_the_layout_is_not_written_and_the_old_one_stays)
{
    zt::fs::path path = copy_fixture();
    std::vector<uint8_t> original = zt::read_file(res_path(path));
    tb_fsspec file_spec = spec_for(path);
    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0);
    // Data offsets have 24 bits: a resource that starts past 16 MB cannot be stored.
    tb_handle big = tb_new_handle_clear(0x1000000);
    ASSERT_NE(big, nullptr);
    tb_add_resource(big, txts, 500, nullptr);
    // The block before it takes 0x1000000 bytes, one more than the largest 24-bit offset 0xFFFFFF,
    // so no place behind it can be stored.
    tb_add_resource(handle_of("after"), txts, 501, nullptr);
    tb_res_update(ref);
    EXPECT_EQ(tb_res_error(), tb_err_add_res);
    EXPECT_EQ(zt::read_file(res_path(path)), original);
    // The failed update kept the changes in memory. With the large block gone the rest fits, and
    // the close writes it, including the resource numbered 501.
    tb_remove_resource(big);
    tb_dispose_handle(big);
    tb_res_close(ref);
    EXPECT_EQ(tb_res_error(), tb_no_err);
    ref = tb_res_open(&file_spec, tb_perm_read);
    EXPECT_EQ(bytes_of(tb_get1_resource(txts, 501)), "after");
    tb_res_close(ref);
}

namespace {

// Every resource of the current file as "type id name: data" lines, in map order.
std::string contents_of_current()
{
    // Walks by index, since the ids and types in a damaged file cannot be known beforehand. The
    // type is printed as a number because its bytes need not be readable. A listed resource that
    // cannot be loaded ends the walk with a fixed word the caller checks for.
    std::string all;
    for (int16_t t = 1; t <= tb_count1_types(); ++t) {
        tb_ostype type = 0;
        tb_get1_ind_type(&type, t);
        for (int16_t i = 1; i <= tb_count1_resources(type); ++i) {
            tb_handle h = tb_get1_ind_resource(type, i);
            if (!h)
                return "unreadable";
            int16_t id = 0;
            tb_get_res_info(h, &id, nullptr, nullptr);
            all += std::to_string(type) + " " + std::to_string(id) + " " + name_of(h) + ": " + bytes_of(h) + "\n";
        }
    }
    return all;
}

}  // namespace

// Random damage: each file is either refused as damaged or read whole, and what is read can
// be written and read back unchanged. Run under the sanitizers this also shows that nothing
// is read outside the file.
TEST_F(tb_resources_file, randomly_damaged_files_are_refused_or_read_whole)
{
    zt::fs::path path = copy_fixture();
    const std::vector<uint8_t> good = zt::read_file(res_path(path));
    tb_fsspec file_spec = spec_for(path);
    // The fixed seed and the generator written out here give the same 400 files in every run, so
    // the round number in a failure message is enough to find the bytes again. The low 8 bits are
    // dropped because they repeat quickly in this kind of generator.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bad = good;
        // Every tenth round cuts the file to a shorter length, possibly 0. The others overwrite
        // one to three bytes, where a byte may be hit twice or get the value it had.
        if (round % 10 == 0) {
            bad.resize(next(static_cast<uint32_t>(good.size())));
        } else {
            for (uint32_t n = 1 + next(3); n > 0; --n)
                bad[next(static_cast<uint32_t>(bad.size()))] = static_cast<uint8_t>(next(256));
        }
        zt::write_file(res_path(path), bad);
        int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
        if (ref < 0) {
            int16_t err = tb_res_error();
            // End of file is accepted for an empty file only; whatever else is refused has to be
            // reported as a damaged map.
            EXPECT_TRUE(err == tb_err_map_read || (bad.empty() && err == tb_err_eof)) << round << ": " << err;
            continue;
        }
        ++opened;
        std::string before = contents_of_current();
        ASSERT_NE(before, "unreadable") << round;
        // The mark is there to make the close write the file. Damage can also leave a file that
        // lists no types, and then there is nothing to mark.
        if (tb_count1_types() > 0) {
            tb_ostype type = 0;
            tb_get1_ind_type(&type, 1);
            tb_changed_resource(tb_get1_ind_resource(type, 1));
        }
        tb_res_close(ref);
        ASSERT_EQ(tb_res_error(), tb_no_err) << round;
        ref = tb_res_open(&file_spec, tb_perm_read);
        ASSERT_GT(ref, 0) << round;
        // The text includes types, ids, names, data and their order, so a rewrite that moved or
        // lost something would show.
        EXPECT_EQ(contents_of_current(), before) << round;
        tb_res_close(ref);
    }
    // Were every round refused, the half of the test that writes and reads back would never run
    // and the test would pass without showing it.
    EXPECT_GT(opened, 0);
}

// Ids are 16-bit: an id outside that range is refused at every call that takes one, never
// wrapped onto another resource's id.
namespace {

// Replaces resource `id` of `type` in the open file `ref` with `bytes` and updates the file.
void replace(int16_t ref, tb_ostype type, int16_t id, const std::string& bytes)
{
    // The old resource has to go first, as adding a second one with the same id is refused.
    // Removing makes the handle the caller's, so it is disposed here.
    if (tb_handle old = tb_get1_resource(type, id)) {
        tb_remove_resource(old);
        tb_dispose_handle(old);
    }
    tb_handle h = handle_of(bytes);
    tb_add_resource(h, type, id, nullptr);
    tb_res_update(ref);
    ASSERT_EQ(tb_res_error(), tb_no_err);
    tb_release_resource(h);
}

}  // namespace

// Updates add only what changed to the file; the file stays readable after each, what an
// update cut short left behind is ignored, and the space no longer used is taken back.
TEST_F(tb_resources_file, updates_keep_the_file_readable_and_its_size_bounded)
{
    zt::fs::path path = dir_ / "updated";
    const std::string big(200000, 'b');
    make_file(path, data_type, {{1, big}, {2, "two"}});
    tb_fsspec file_spec = spec_for(path);
    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0);
    // Each round replaces a block of 30000 to 30059 bytes and adds one new small resource, so both
    // the data and the map change with every update.
    for (int i = 0; i < 60; ++i) {
        replace(ref, data_type, 2, std::string(size_t(30000 + i), char('a' + i % 26)));
        replace(ref, txts, int16_t(200 + i), "item " + std::to_string(i));
    }
    // A killed update leaves bytes after the end; the header does not point at them.
    {
        // The file is lengthened behind the back of the open reference, so the next update meets a
        // file that differs in size from the one it last wrote.
        std::vector<uint8_t> bytes = zt::read_file(res_path(path));
        bytes.insert(bytes.end(), 5000, 0xEE);
        zt::write_file(res_path(path), bytes);
    }
    replace(ref, data_type, 3, "three");
    tb_res_close(ref);
    ASSERT_EQ(tb_res_error(), tb_no_err);
    // Live data is about 230 KB; 60 updates of 30 KB each would pass 2 MB without reclaiming.
    EXPECT_LT(zt::fs::file_size(res_path(path)), 1500000u);

    ref = tb_res_open(&file_spec, tb_perm_read);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(bytes_of(tb_get1_resource(data_type, 1)), big);
    // The last round had i = 59: 30000 + 59 bytes of the letter at 59 % 26 = 7, which is h.
    EXPECT_EQ(bytes_of(tb_get1_resource(data_type, 2)), std::string(30059, char('a' + 59 % 26)));
    EXPECT_EQ(bytes_of(tb_get1_resource(data_type, 3)), "three");
    EXPECT_EQ(tb_count1_resources(txts), 60);
    EXPECT_EQ(bytes_of(tb_get1_resource(txts, 259)), "item 59");
    tb_res_close(ref);
}

// A file replaced on disk while it is open (copied over by another file) is written whole
// at the next update, never extended as if it were still the one read.
TEST_F(tb_resources_file, a_file_replaced_on_disk_is_written_whole)
{
    zt::fs::path path = dir_ / "replaced";
    make_file(path, data_type, {{1, "one"}});
    tb_fsspec file_spec = spec_for(path);
    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0);
    // The other file puts its own data at the offsets remembered from the first. An update that
    // only added to it would leave a map pointing at foreign bytes.
    zt::fs::copy_file(zt::fixture("classic.rsrc.#res"), res_path(path), zt::fs::copy_options::overwrite_existing);
    replace(ref, data_type, 2, "two");
    tb_res_close(ref);
    ref = tb_res_open(&file_spec, tb_perm_read);
    ASSERT_GT(ref, 0);
    // The fixture has three types. A single one here shows that nothing of it survived and that
    // the open file's own resources were written.
    EXPECT_EQ(tb_count1_types(), 1);
    EXPECT_EQ(bytes_of(tb_get1_resource(data_type, 1)), "one");
    EXPECT_EQ(bytes_of(tb_get1_resource(data_type, 2)), "two");
    tb_res_close(ref);
}

// Updates that would carry the data past its 24-bit offsets while what is used still fits
// are written whole, and succeed.
TEST_F(tb_resources_file, updates_near_the_offset_limit_reclaim_space_first)
{
    zt::fs::path path = dir_ / "near_limit";
    make_file(path, data_type, {{1, std::string(9000000, 'n')}});
    tb_fsspec file_spec = spec_for(path);
    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0);
    // If every replacement were added behind the last, the third would start at 9 + 4 + 4 = 17
    // million bytes, beyond the 24-bit limit of 16,777,216. The data in use stays at 13 million,
    // so each update has to succeed.
    for (char c : {'x', 'y', 'z'})
        replace(ref, data_type, 2, std::string(4000000, c));
    tb_res_close(ref);
    ref = tb_res_open(&file_spec, tb_perm_read);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(bytes_of(tb_get1_resource(data_type, 2)), std::string(4000000, 'z'));
    EXPECT_EQ(tb_get_handle_size(tb_get1_resource(data_type, 1)), 9000000);
    tb_res_close(ref);
}

// A partial write changes the data where it stands in the file; a range past the end is
// refused, and data not yet in the file goes in with an update of the whole map.
TEST_F(tb_resources_file, partial_writes_change_data_in_place)
{
    zt::fs::path path = dir_ / "partial";
    make_file(path, data_type, {{1, "0123456789"}, {2, "other"}});
    tb_fsspec file_spec = spec_for(path);
    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0);
    const auto size_before = zt::fs::file_size(res_path(path));
    tb_handle h = tb_get1_resource(data_type, 1);
    // Three bytes from offset 3 replace 345. The handle must show the change as well as the file,
    // and the file keeps its size because nothing is appended.
    tb_write_partial_resource(h, 3, "abc", 3);
    EXPECT_EQ(tb_res_error(), tb_no_err);
    EXPECT_EQ(bytes_of(h), "012abc6789");
    EXPECT_EQ(zt::fs::file_size(res_path(path)), size_before);
    // 8 + 3 = 11 runs past the 10 bytes of the resource. A partial write cannot lengthen it, so
    // nothing of the range is written.
    tb_write_partial_resource(h, 8, "xyz", 3);
    EXPECT_EQ(tb_res_error(), tb_err_past_end);
    tb_handle fresh = handle_of("new data");
    tb_add_resource(fresh, data_type, 3, nullptr);
    tb_write_partial_resource(fresh, 0, "NEW", 3);
    EXPECT_EQ(tb_res_error(), tb_no_err);
    // Seen by another reader of the file before this one closes it.
    tb_res_map map;
    // The bytes on disk are parsed separately, since the open reference could answer from handles
    // in memory and hide a write that never reached the file.
    ASSERT_EQ(tb_res_map_parse(zt::read_file(res_path(path)), &map), tb_no_err);
    ASSERT_EQ(map.types.size(), 1u);
    ASSERT_EQ(map.types[0].refs.size(), 3u);
    EXPECT_EQ(std::string(map.types[0].refs[0]->bytes.begin(), map.types[0].refs[0]->bytes.end()), "012abc6789");
    EXPECT_EQ(std::string(map.types[0].refs[2]->bytes.begin(), map.types[0].refs[2]->bytes.end()), "NEW data");
    tb_res_close(ref);
}

// In a scratch folder (a run's temporary folder) files are not forced to the disk, but every
// kind of write still lands in the file: a whole write, an appended update and a partial
// write are all read back by another reader.
TEST_F(tb_resources_file, writes_in_a_scratch_folder_land_in_the_file)
{
    // The setting holds for the whole process and not for one file, so it is cleared with a null
    // path once the writing is done.
    tb_res_set_scratch_folder(dir_.path().string().c_str());
    zt::fs::path path = dir_ / "scratch";
    make_file(path, data_type, {{1, "0123456789"}});
    tb_fsspec file_spec = spec_for(path);
    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0);
    replace(ref, data_type, 2, "appended");
    // The first two of the ten bytes are replaced where they stand, so the resource reads
    // ab23456789 afterwards.
    tb_write_partial_resource(tb_get1_resource(data_type, 1), 0, "ab", 2);
    EXPECT_EQ(tb_res_error(), tb_no_err);
    tb_res_close(ref);
    tb_res_set_scratch_folder(nullptr);
    tb_res_map map;
    ASSERT_EQ(tb_res_map_parse(zt::read_file(res_path(path)), &map), tb_no_err);
    ASSERT_EQ(map.types.size(), 1u);
    ASSERT_EQ(map.types[0].refs.size(), 2u);
    EXPECT_EQ(std::string(map.types[0].refs[0]->bytes.begin(), map.types[0].refs[0]->bytes.end()), "ab23456789");
    EXPECT_EQ(std::string(map.types[0].refs[1]->bytes.begin(), map.types[0].refs[1]->bytes.end()), "appended");
}

TEST_F(tb_resources_file, ids_outside_sixteen_bits_are_refused)
{
    zt::fs::path path = dir_ / "ids";
    // 40000 cut to 16 bits is 40000 - 65536 = -25536. A call that wrapped the id would find this
    // resource instead of failing, which makes the mistake visible.
    make_file(path, tb_fourcc("TEXT"), {{-25536, "wrapped"}, {7, "seven"}});
    tb_fsspec file_spec = spec_for(path);
    int16_t ref = tb_res_open(&file_spec, tb_perm_rdwr);
    ASSERT_GT(ref, 0);
    // 32768 and -32769 are the first values beyond each end of the 16-bit range; the other two lie
    // well outside it.
    for (int32_t id : {40000, -40000, 32768, -32769}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(tb_get_resource(tb_fourcc("TEXT"), id), nullptr);
        EXPECT_EQ(tb_res_error(), tb_err_param);
        EXPECT_EQ(tb_get1_resource(tb_fourcc("TEXT"), id), nullptr);
        EXPECT_EQ(tb_res_error(), tb_err_param);
        tb_handle h = handle_of("new");
        tb_add_resource(h, tb_fourcc("TEXT"), id, nullptr);
        EXPECT_EQ(tb_res_error(), tb_err_param);
        tb_dispose_handle(h);
        tb_handle seven = tb_get1_resource(tb_fourcc("TEXT"), 7);
        ASSERT_NE(seven, nullptr);
        tb_set_res_info(seven, id, nullptr);
        EXPECT_EQ(tb_res_error(), tb_err_param);
        // A refused renumbering must leave the old id in place; 0 is set beforehand so that an
        // unfilled answer would not look right.
        int16_t kept = 0;
        tb_get_res_info(seven, &kept, nullptr, nullptr);
        EXPECT_EQ(kept, 7);
    }
    // Still the two resources from the start: none of the refused adds left an entry behind.
    EXPECT_EQ(tb_count1_resources(tb_fourcc("TEXT")), 2);
    tb_res_close(ref);
}

}  // namespace TEST_FILE_NAMESPACE
