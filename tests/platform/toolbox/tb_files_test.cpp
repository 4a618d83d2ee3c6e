/*
 * Exercises the file layer on real files, mostly in a temporary folder, and checks the numeric
 * result codes together with what is left on disk. A path is first turned into a tb_fsspec; that
 * spec, or the reference number an open returns, is what the later calls take. Many tests also
 * follow the companion file, the same name with .#res added, which has to be moved and deleted
 * together with its data file. Contents are read back through the test helpers rather than through
 * the layer, so a wrong write cannot be hidden by a matching wrong read.
 */
#include "platform/toolbox/tb_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

namespace fs = std::filesystem;

// Returns the spec whatever the result was, because several tests need one for a file that does
// not exist yet. Pass code to see the result of the call.
tb_fsspec spec_of(const fs::path& path, int16_t* code = nullptr)
{
    tb_fsspec file_spec{};
    int16_t err = tb_make_fsspec_path(path.c_str(), &file_spec);
    if (code)
        *code = err;
    return file_spec;
}

// Byte 0 of the name is its length and the text starts at byte 1, so the length is passed
// explicitly and no terminator is needed. The field holds the whole path, not only its last part.
std::string name_of(const tb_fsspec& file_spec)
{
    return std::string(reinterpret_cast<const char*>(file_spec.name + 1), file_spec.name[0]);
}

// Builds the length-prefixed form the layer takes for names. The length is cast to one byte, so
// the text must not exceed 255 bytes: 256 would be stored as 0.
std::vector<unsigned char> pstr(const std::string& text)
{
    std::vector<unsigned char> out(1 + text.size());
    out[0] = static_cast<unsigned char>(text.size());
    std::memcpy(out.data() + 1, text.data(), text.size());
    return out;
}

struct make_case {
    const char* what;
    std::string relative;  // below the test folder; "" = the folder itself
    int16_t expected;
};

TEST(TbFiles, MakeFsspecAnswersExistence)
{
    zt::temp_dir dir;
    zt::write_text(dir / "here.txt", "x");
    fs::create_directory(dir / "sub");
    // The codes separate two kinds of absence: -43 when the folder is there but the file is not,
    // -120 when the path breaks off earlier. A file standing where a folder is needed counts as
    // the second kind.
    const make_case cases[] = {
        {"existing file", "here.txt", 0},
        {"existing folder", "sub", 0},
        {"missing file in existing folder", "gone.txt", -43},
        {"missing parent folder", "nofolder/file.txt", -120},
        {"parent is a file", "here.txt/file.txt", -120},
    };
    for (const auto& c : cases) {
        int16_t code;
        tb_fsspec file_spec = spec_of(dir / c.relative, &code);
        EXPECT_EQ(code, c.expected) << c.what;
        // The name field is filled whether or not the file exists.
        EXPECT_EQ(name_of(file_spec), (dir / c.relative).string()) << c.what;
    }
}

TEST(TbFiles, MakeFsspecFromItsOwnName)
{
    zt::temp_dir dir;
    zt::write_text(dir / "f", "");
    tb_fsspec file_spec = spec_of(dir / "f");
    // The name passed in lies inside the spec that receives the answer, so the call must not clear
    // or overwrite the output before it has finished with the input.
    EXPECT_EQ(tb_make_fsspec(file_spec.vref, file_spec.parid, file_spec.name, &file_spec), 0);
    EXPECT_EQ(name_of(file_spec), (dir / "f").string());
}

TEST(TbFiles, NamesThatDoNotFitAreRefusedNotCut)
{
    tb_fsspec file_spec{};
    EXPECT_EQ(tb_make_fsspec_path("", &file_spec), -37);
    // One slash and 254 letters make 255 bytes, the most a length byte can count. The name is
    // accepted, and -43 only says that no such file exists in the root folder.
    std::string fits = "/" + std::string(254, 'a');
    EXPECT_EQ(tb_make_fsspec_path(fits.c_str(), &file_spec), -43);
    EXPECT_EQ(file_spec.name[0], 255);
    // One letter more makes 256 bytes. The refusal leaves a name of length 0, so no shortened path
    // that could name a different file stays in the spec.
    std::string too_long = "/" + std::string(255, 'a');
    EXPECT_EQ(tb_make_fsspec_path(too_long.c_str(), &file_spec), -37);
    EXPECT_EQ(file_spec.name[0], 0);
    // A length byte of 0 is refused with the same code as the empty C string.
    unsigned char empty[1] = {0};
    EXPECT_EQ(tb_make_fsspec(0, 0, empty, &file_spec), -37);
}

TEST(TbFiles, RelativeNameIsTakenFromTheCurrentFolder)
{
    zt::temp_dir dir;
    zt::write_text(dir / "rel.txt", "x");
    fs::path old = fs::current_path();
    fs::current_path(dir.path());
    tb_fsspec file_spec{};
    auto name = pstr("rel.txt");
    int16_t code = tb_make_fsspec(0, 0, name.data(), &file_spec);
    // The current folder belongs to the whole process, so it is put back before the checks and
    // before the temporary folder is removed.
    fs::current_path(old);
    EXPECT_EQ(code, 0);
    // The current folder may be reported with symbolic links already resolved, so the expected
    // path is made canonical before the two are compared.
    EXPECT_EQ(fs::path(name_of(file_spec)), fs::canonical(dir / "rel.txt"));
}

TEST(TbFiles, CreateDeleteAndFolderErrors)
{
    zt::temp_dir dir;
    tb_fsspec file = spec_of(dir / "new.dat");
    EXPECT_EQ(tb_create(&file, tb_fourcc("Zent"), tb_fourcc("TEXT")), 0);
    // Creating is not idempotent: a file that is already there is reported with -48.
    EXPECT_EQ(tb_create(&file, tb_fourcc("Zent"), tb_fourcc("TEXT")), -48);
    tb_fsspec orphan = spec_of(dir / "none" / "new.dat");
    EXPECT_EQ(tb_create(&orphan, 0, 0), -120);

    tb_fsspec folder = spec_of(dir / "folder");
    int32_t id = 0;
    EXPECT_EQ(tb_dir_create(&folder, &id), 0);
    EXPECT_GT(id, 0);
    // The id is filled by the first call only to be checked as positive; a folder that exists
    // already gives the same -48 as a file.
    EXPECT_EQ(tb_dir_create(&folder, &id), -48);
    zt::write_text(dir / "folder" / "inside", "x");
    // A folder with an entry in it is refused with -47. Once the entry is gone, the same call on
    // the same spec succeeds.
    EXPECT_EQ(tb_delete(&folder), -47);
    fs::remove(dir / "folder" / "inside");
    EXPECT_EQ(tb_delete(&folder), 0);
    EXPECT_FALSE(fs::exists(dir / "folder"));

    EXPECT_EQ(tb_delete(&file), 0);
    // The file is gone but its folder remains, hence -43. The orphan's folder was never there,
    // hence -120, the same split as when a spec is made.
    EXPECT_EQ(tb_delete(&file), -43);
    EXPECT_EQ(tb_delete(&orphan), -120);
}

TEST(TbFiles, ReadWriteAndPositioning)
{
    zt::temp_dir dir;
    tb_fsspec file_spec = spec_of(dir / "data.bin");
    ASSERT_EQ(tb_create(&file_spec, 0, 0), 0);
    int16_t ref = 0;
    ASSERT_EQ(tb_open_df(&file_spec, tb_perm_rdwr, &ref), 0);
    EXPECT_GT(ref, 0);

    // The count works both ways: bytes wanted on the way in, bytes actually moved on the way out.
    // It has to be set again before each call.
    int32_t count = 10;
    EXPECT_EQ(tb_fs_write(ref, &count, "0123456789"), 0);
    EXPECT_EQ(count, 10);
    int32_t value = -1;
    EXPECT_EQ(tb_get_eof(ref, &value), 0);
    EXPECT_EQ(value, 10);
    // Reading and writing share one mark, so it stands at 10 after the write and has to be moved
    // before anything can be read back.
    EXPECT_EQ(tb_get_fpos(ref, &value), 0);
    EXPECT_EQ(value, 10);

    struct seek_case {
        int16_t mode;
        int32_t offset;
        int16_t expected_code;
        int32_t expected_mark;
    };
    // The rows depend on their order, because each starts from the mark the previous one left in
    // the 10-byte file: 3, then 3 + 2 = 5, then 10 - 4 = 6. From there -7 would lead to -1, so the
    // mark stays at 6. A mode of 0 is refused with -50 and leaves the mark at 10.
    const seek_case seeks[] = {
        {tb_from_start, 3, 0, 3},
        {tb_from_mark, 2, 0, 5},
        {tb_from_eof, -4, 0, 6},
        {tb_from_mark, -7, -40, 6},    // before the start: refused, mark unchanged
        {tb_from_start, 12, -39, 10},  // past the end: stops at the end
        {0, 0, -50, 10},
    };
    for (const auto& s : seeks) {
        EXPECT_EQ(tb_set_fpos(ref, s.mode, s.offset), s.expected_code) << s.mode << " " << s.offset;
        ASSERT_EQ(tb_get_fpos(ref, &value), 0);
        EXPECT_EQ(value, s.expected_mark) << s.mode << " " << s.offset;
    }

    char buffer[16] = {};
    ASSERT_EQ(tb_set_fpos(ref, tb_from_start, 4), 0);
    count = 3;
    EXPECT_EQ(tb_fs_read(ref, &count, buffer), 0);
    EXPECT_EQ(std::string(buffer, 3), "456");
    // Three bytes were read from position 4, so the mark is at 7 and only three of the eight bytes
    // wanted are left. The call answers -39 yet still delivers them, and count tells how many are
    // valid.
    count = 8;
    EXPECT_EQ(tb_fs_read(ref, &count, buffer), -39);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::string(buffer, 3), "789");

    // The mark stood at 10 after the short read. Cutting the file to 4 bytes pulls it back to the
    // new end, since it may not lie beyond it.
    EXPECT_EQ(tb_set_eof(ref, 4), 0);
    EXPECT_EQ(tb_get_fpos(ref, &value), 0);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(tb_set_eof(ref, -1), -50);
    EXPECT_EQ(tb_fs_close(ref), 0);
    // The refused length of -1 changed nothing: the file holds the four bytes left by the cut.
    EXPECT_EQ(zt::read_text(dir / "data.bin"), "0123");

    // A closed or never-opened reference number is refused.
    EXPECT_EQ(tb_fs_close(ref), -51);
    count = 1;
    EXPECT_EQ(tb_fs_read(ref, &count, buffer), -51);
    EXPECT_EQ(tb_fs_read(0, &count, buffer), -51);
    EXPECT_EQ(tb_get_eof(-3, &value), -51);
}

TEST(TbFiles, OpenErrorsAndReadOnlyFiles)
{
    zt::temp_dir dir;
    zt::write_text(dir / "ro.txt", "abc");
    int16_t ref = 0;
    tb_fsspec missing = spec_of(dir / "missing");
    EXPECT_EQ(tb_open_df(&missing, tb_perm_read, &ref), -43);
    tb_fsspec no_parent = spec_of(dir / "x" / "missing");
    EXPECT_EQ(tb_open_df(&no_parent, tb_perm_read, &ref), -120);
    tb_fsspec folder = spec_of(dir.path());
    // The folder exists, so neither -43 nor -120 fits; opening it as a file is answered as a wrong
    // parameter value, the same -50 as a bad seek mode.
    EXPECT_EQ(tb_open_df(&folder, tb_perm_read, &ref), -50);

    tb_fsspec ro = spec_of(dir / "ro.txt");
    ASSERT_EQ(tb_open_df(&ro, tb_perm_read, &ref), 0);
    int32_t count = 1;
    // The refusal comes from the permission the file was opened with. The count is set to 0, so a
    // caller that looks only at the count also sees that nothing was written.
    EXPECT_EQ(tb_fs_write(ref, &count, "z"), -61);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(tb_set_eof(ref, 0), -61);
    EXPECT_EQ(tb_fs_close(ref), 0);
    EXPECT_EQ(zt::read_text(dir / "ro.txt"), "abc");
}

TEST(TbFiles, TableOfOpenFilesFillsUp)
{
    zt::temp_dir dir;
    zt::write_text(dir / "f", "x");
    tb_fsspec file_spec = spec_of(dir / "f");
    std::vector<int16_t> refs;
    int16_t ref = 0;
    int16_t code = 0;
    // One file may be open many times, and each open takes a place in the table. The bound of
    // 10000 ends the loop if no limit is met; code is then still 0 and the check for -42 fails.
    while ((code = tb_open_df(&file_spec, tb_perm_read, &ref)) == 0 && refs.size() < 10000)
        refs.push_back(ref);
    EXPECT_EQ(code, -42);
    EXPECT_GT(refs.size(), 8u);
    for (int16_t r : refs) {
        EXPECT_GT(r, 0);
        EXPECT_EQ(tb_fs_close(r), 0);
    }
    // Closing must give the places back, otherwise this open would still answer -42.
    ASSERT_EQ(tb_open_df(&file_spec, tb_perm_read, &ref), 0);
    EXPECT_EQ(tb_fs_close(ref), 0);
}

TEST(TbFiles, ResourcePartIsTheCompanionFile)
{
    zt::temp_dir dir;
    zt::write_text(dir / "movie.mov", "data");
    tb_fsspec file_spec = spec_of(dir / "movie.mov");
    int16_t ref = 0;
    // Opening for reading does not create a missing companion, while opening for reading and
    // writing does. The order matters here, because after the second open the first could no
    // longer fail.
    EXPECT_EQ(tb_open_rf(&file_spec, tb_perm_read, &ref), -43);
    ASSERT_EQ(tb_open_rf(&file_spec, tb_perm_rdwr, &ref), 0);
    int32_t count = 3;
    EXPECT_EQ(tb_fs_write(ref, &count, "res"), 0);
    EXPECT_EQ(tb_fs_close(ref), 0);
    EXPECT_EQ(zt::read_text(dir / "movie.mov.#res"), "res");
    EXPECT_EQ(zt::read_text(dir / "movie.mov"), "data");

    tb_fsspec missing = spec_of(dir / "gone.mov");
    // Write access creates a companion only beside an existing data file, so no .#res file without
    // an owner appears.
    EXPECT_EQ(tb_open_rf(&missing, tb_perm_rdwr, &ref), -43);
    EXPECT_FALSE(fs::exists(dir / "gone.mov.#res"));
}

TEST(TbFiles, RenameMovesTheCompanionAndHonoursReplace)
{
    zt::temp_dir dir;
    zt::write_text(dir / "a", "A");
    zt::write_text(dir / "a.#res", "ra");
    zt::write_text(dir / "b", "B");
    tb_fsspec a = spec_of(dir / "a");
    // The target is passed as a length-prefixed full path, not as a spec and not as a bare name.
    auto b_path = pstr((dir / "b").string());

    // Without leave to replace, an existing target stops the rename before either file is touched.
    EXPECT_EQ(tb_rename(&a, b_path.data(), false), -48);
    EXPECT_EQ(zt::read_text(dir / "a"), "A");
    EXPECT_EQ(zt::read_text(dir / "b"), "B");

    EXPECT_EQ(tb_rename(&a, b_path.data(), true), 0);
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_FALSE(fs::exists(dir / "a.#res"));
    EXPECT_EQ(zt::read_text(dir / "b"), "A");
    EXPECT_EQ(zt::read_text(dir / "b.#res"), "ra");

    tb_fsspec b = spec_of(dir / "b");
    auto c_path = pstr((dir / "c").string());
    EXPECT_EQ(tb_rename(&b, c_path.data(), false), 0);
    EXPECT_EQ(zt::read_text(dir / "c"), "A");
    EXPECT_EQ(zt::read_text(dir / "c.#res"), "ra");

    tb_fsspec gone = spec_of(dir / "gone");
    // The missing source decides the answer, although the target exists and may be replaced. Were
    // c removed first, its contents would be lost for nothing.
    EXPECT_EQ(tb_rename(&gone, c_path.data(), true), -43);
}

TEST(TbFiles, FailedReplaceKeepsTheTarget)
{
    zt::temp_dir dir;
    zt::write_text(dir / "keep", "target");
    fs::create_directory(dir / "folder");
    zt::write_text(dir / "folder" / "child", "x");
    // A folder cannot replace a file: the rename fails and the target must survive.
    tb_fsspec folder = spec_of(dir / "folder");
    auto keep_path = pstr((dir / "keep").string());
    // The exact code is left open; what counts is that the call fails and that the target was not
    // removed ahead of the failed rename.
    EXPECT_NE(tb_rename(&folder, keep_path.data(), true), 0);
    EXPECT_EQ(zt::read_text(dir / "keep"), "target");
    // A target in a folder that does not exist.
    zt::write_text(dir / "src", "s");
    tb_fsspec src = spec_of(dir / "src");
    auto nowhere = pstr((dir / "none" / "x").string());
    EXPECT_EQ(tb_rename(&src, nowhere.data(), true), -120);
    EXPECT_EQ(zt::read_text(dir / "src"), "s");
}

TEST(TbFiles, ReplacedFileLosesItsStaleCompanion)
{
    zt::temp_dir dir;
    zt::write_text(dir / "new", "N");
    zt::write_text(dir / "old", "O");
    // The incoming file has no companion of its own. If old.#res stayed, its resources would from
    // then on be taken for those of the new contents.
    zt::write_text(dir / "old.#res", "stale");
    tb_fsspec src = spec_of(dir / "new");
    auto old_path = pstr((dir / "old").string());
    EXPECT_EQ(tb_rename(&src, old_path.data(), true), 0);
    EXPECT_EQ(zt::read_text(dir / "old"), "N");
    EXPECT_FALSE(fs::exists(dir / "old.#res"));
}

TEST(TbFiles, DeleteTakesTheCompanionAlong)
{
    zt::temp_dir dir;
    zt::write_text(dir / "f", "x");
    zt::write_text(dir / "f.#res", "r");
    tb_fsspec file_spec = spec_of(dir / "f");
    EXPECT_EQ(tb_delete(&file_spec), 0);
    EXPECT_FALSE(fs::exists(dir / "f"));
    EXPECT_FALSE(fs::exists(dir / "f.#res"));
}

// A companion that cannot go keeps the file too: both or neither.
TEST(TbFiles, DeleteKeepsBothWhenTheCompanionCannotGo)
{
    zt::temp_dir dir;
    zt::write_text(dir / "f", "x");
    // A folder with an entry in it cannot be unlinked like a file, which makes the companion's
    // half of the delete fail while the data file alone could go.
    fs::create_directory(dir / "f.#res");
    zt::write_text(dir / "f.#res" / "inside", "r");
    tb_fsspec file_spec = spec_of(dir / "f");
    EXPECT_NE(tb_delete(&file_spec), 0);
    EXPECT_EQ(zt::read_text(dir / "f"), "x");
    EXPECT_TRUE(fs::exists(dir / "f.#res" / "inside"));
    // The two entries are f and f.#res. A third would be something set aside during the attempt
    // and not put back.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// Names up to the limit can be copied and their companions rewritten: temporary names are
// short, whatever the length of the name they stand in for.
TEST(TbFiles, LongNamesCopyAndKeepNoTemporaries)
{
    for (size_t length : {244u, 247u, 250u}) {
        SCOPED_TRACE(length);
        zt::temp_dir dir;
        std::string name(length, 'n');  // with ".#res" the companion is at most 255 bytes
        zt::write_text(dir / "src", "data");
        zt::write_text(dir / "src.#res", "res");
        tb_fsspec from = spec_of(dir / "src");
        // With the folder in front, such a path can pass the 255 bytes a spec name holds. The copy
        // calls take the target as a C string, which has no such bound.
        std::string to = (dir / name).string();
        EXPECT_EQ(tb_copy_data(&from, to.c_str()), 0);
        EXPECT_EQ(tb_copy_res(&from, to.c_str()), 0);
        EXPECT_EQ(zt::read_text(dir / name), "data");
        EXPECT_EQ(zt::read_text(dir / (name + ".#res")), "res");
        // The four entries are src and the copy, each with its companion; a forgotten temporary
        // file would make it five.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
    }
}

TEST(TbFiles, CompanionsAreRecognisedInAnyLetterCase)
{
    zt::temp_dir dir;
    zt::write_text(dir / "Batch.bat", "d");
    zt::write_text(dir / "Batch.bat.#RES", "upper");
    tb_fsspec file_spec = spec_of(dir / "Batch.bat");

    tb_cat_info info;
    ASSERT_EQ(tb_get_cat_info(&file_spec, &info), 0);
    // The length is that of the text upper, so the companion was found although its suffix is
    // written .#RES.
    EXPECT_EQ(info.res_length, 5);
    int16_t ref = 0;
    ASSERT_EQ(tb_open_rf(&file_spec, tb_perm_read, &ref), 0);
    char buffer[8] = {};
    int32_t count = 5;
    EXPECT_EQ(tb_fs_read(ref, &count, buffer), 0);
    EXPECT_EQ(std::string(buffer, 5), "upper");
    EXPECT_EQ(tb_fs_close(ref), 0);

    auto moved = pstr((dir / "Moved.bat").string());
    ASSERT_EQ(tb_rename(&file_spec, moved.data(), false), 0);
    EXPECT_FALSE(fs::exists(dir / "Batch.bat.#RES"));
    // The suffix takes its usual lower-case form at the new name, whatever case it had before the
    // move.
    EXPECT_EQ(zt::read_text(dir / "Moved.bat.#res"), "upper");

    zt::write_text(dir / "Other", "o");
    zt::write_text(dir / "Other.#Res", "r");
    tb_fsspec other = spec_of(dir / "Other");
    EXPECT_EQ(tb_delete(&other), 0);
    EXPECT_FALSE(fs::exists(dir / "Other.#Res"));
    // Only the suffix may differ in case: another file's companion is left alone.
    zt::write_text(dir / "lower", "l");
    zt::write_text(dir / "LOWER.#res", "not mine");
    tb_fsspec lower = spec_of(dir / "lower");
    EXPECT_EQ(tb_delete(&lower), 0);
    EXPECT_TRUE(fs::exists(dir / "LOWER.#res"));
}

TEST(TbFiles, CopyDataReplacesAndCopyResFollows)
{
    zt::temp_dir dir;
    zt::write_text(dir / "src", "source bytes");
    zt::write_text(dir / "src.#res", "rsrc");
    zt::write_text(dir / "dst", "old");
    zt::write_text(dir / "plain", "plain");
    tb_fsspec src = spec_of(dir / "src");
    // There is no flag for replacing as there is for a rename: an existing destination is
    // overwritten. Data and companion are copied by separate calls, so a full copy needs both.
    EXPECT_EQ(tb_copy_data(&src, (dir / "dst").c_str()), 0);
    EXPECT_EQ(tb_copy_res(&src, (dir / "dst").c_str()), 0);
    EXPECT_EQ(zt::read_text(dir / "dst"), "source bytes");
    EXPECT_EQ(zt::read_text(dir / "dst.#res"), "rsrc");
    // A file without companion replaces the destination's companion with none.
    tb_fsspec plain = spec_of(dir / "plain");
    EXPECT_EQ(tb_copy_data(&plain, (dir / "dst").c_str()), 0);
    EXPECT_EQ(tb_copy_res(&plain, (dir / "dst").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / "dst.#res"));
    // Failures are answered and leave the destination alone.
    tb_fsspec missing = spec_of(dir / "missing");
    EXPECT_EQ(tb_copy_data(&missing, (dir / "dst").c_str()), -43);
    EXPECT_EQ(tb_copy_data(&src, (dir / "none" / "dst").c_str()), -120);
    EXPECT_EQ(zt::read_text(dir / "dst"), "plain");
    // No leftovers of the copy beside the destination.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++entries;
    // These are src, src.#res, dst and plain. The companion of dst went when plain, which has
    // none, was copied over it.
    EXPECT_EQ(entries, 4);
}

TEST(TbFiles, CatalogueInformation)
{
    zt::temp_dir dir;
    zt::write_text(dir / "file.txt", "12345");
    zt::write_text(dir / "file.txt.#res", "rr");
    zt::write_text(dir / ".hidden", "");
    fs::create_directory(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "link");

    struct cat_case {
        const char* name;
        uint8_t attributes;
        uint16_t flags;
        int32_t data_length;
        int32_t res_length;
    };
    // A leading dot makes a file invisible. A link to a folder is reported as a folder and also
    // carries the alias flag, so the caller can tell the two apart.
    const cat_case cases[] = {
        {"file.txt", 0, 0, 5, 2},
        {".hidden", 0, tb_finder_invisible, 0, 0},
        {"folder", tb_attr_folder, 0, 0, 0},
        {"link", tb_attr_folder, tb_finder_is_alias, 0, 0},
    };
    for (const auto& c : cases) {
        tb_fsspec file_spec = spec_of(dir / c.name);
        tb_cat_info info;
        ASSERT_EQ(tb_get_cat_info(&file_spec, &info), 0) << c.name;
        // The mask limits the comparison to the folder and locked bits; other attribute bits may
        // be set without failing the test.
        EXPECT_EQ(info.attributes & (tb_attr_folder | tb_attr_locked), c.attributes) << c.name;
        EXPECT_EQ(info.finder_flags, c.flags) << c.name;
        EXPECT_EQ(info.data_length, c.data_length) << c.name;
        EXPECT_EQ(info.res_length, c.res_length) << c.name;
        // One is added for the length byte, so the lengths are compared as well as the text.
        EXPECT_EQ(std::memcmp(info.name, file_spec.name, file_spec.name[0] + 1u), 0) << c.name;
    }
    tb_fsspec missing = spec_of(dir / "missing");
    tb_cat_info info;
    EXPECT_EQ(tb_get_cat_info(&missing, &info), -43);
}

TEST(TbFiles, TypeAndCreatorAreKeptWhereTheFileSystemCan)
{
    zt::temp_dir dir;
    tb_fsspec file_spec = spec_of(dir / "typed");
    ASSERT_EQ(tb_create(&file_spec, tb_fourcc("Zent"), tb_fourcc("TEXT")), 0);
    tb_cat_info info;
    ASSERT_EQ(tb_get_cat_info(&file_spec, &info), 0);
    // A type of 0 straight after creating the file with TEXT means that nothing was stored, and
    // the checks below would then test the file system rather than the layer.
    if (info.type == 0)
        GTEST_SKIP() << "no extended attributes on this file system";
    EXPECT_EQ(info.type, tb_fourcc("TEXT"));
    EXPECT_EQ(info.creator, tb_fourcc("Zent"));
}

TEST(TbFiles, ResolveAliasFollowsSymbolicLinks)
{
    zt::temp_dir dir;
    fs::create_directory(dir / "real");
    zt::write_text(dir / "file", "x");
    // The relative target counts from the folder that holds the link, not from the current folder
    // of the process.
    fs::create_directory_symlink("real", dir / "rel_link");
    fs::create_symlink(dir / "rel_link", dir / "chain");
    fs::create_symlink(dir / "nowhere", dir / "dangling");

    // The chain leads to rel_link and from there to real, so the links must be followed to the
    // end. The spec is rewritten in place and then names the real folder.
    tb_fsspec file_spec = spec_of(dir / "chain");
    bool is_folder = false;
    bool aliased = false;
    ASSERT_EQ(tb_resolve_alias_file(&file_spec, true, &is_folder, &aliased), 0);
    EXPECT_TRUE(is_folder);
    EXPECT_TRUE(aliased);
    EXPECT_EQ(fs::path(name_of(file_spec)), dir / "real");

    file_spec = spec_of(dir / "file");
    // Both flags are still true from the call before, so this also shows that they are cleared and
    // not merely set when they apply.
    ASSERT_EQ(tb_resolve_alias_file(&file_spec, true, &is_folder, &aliased), 0);
    EXPECT_FALSE(is_folder);
    EXPECT_FALSE(aliased);
    EXPECT_EQ(fs::path(name_of(file_spec)), dir / "file");

    file_spec = spec_of(dir / "dangling");
    EXPECT_EQ(tb_resolve_alias_file(&file_spec, true, &is_folder, &aliased), -43);
}

TEST(TbFiles, ErrnoMapping)
{
    // EMFILE gives the same -42 as the layer's own full table, and ENOTDIR the same -120 as a
    // missing parent folder, so a caller sees one code for both origins.
    const std::pair<int, int16_t> cases[] = {
        {ENOENT, -43}, {ENOTDIR, -120}, {EEXIST, -48}, {ENOTEMPTY, -47}, {EACCES, -54},
        {EROFS, -44},  {ENOSPC, -34},   {ENAMETOOLONG, -37}, {EMFILE, -42}, {EIO, -36},
    };
    for (const auto& [error_number, code] : cases)
        EXPECT_EQ(tb_errno_code(error_number), code) << error_number;
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
