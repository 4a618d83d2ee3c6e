/*
 * Exercises the file and system helpers on the real file system, and the colour picker through a
 * modal hook. File tests work in temporary folders of their own; file_move and folder_delete take
 * paths with a length byte in front, which pstr builds and p passes on. Temporary file names carry
 * a running number, so the test reads the first one it gets and counts on from there. TMPDIR, the
 * processor binding and the modal hook belong to the whole process, and the tests that change them
 * put them back.
 */
#include "controls/shell_files.h"
#include "controls/shell_dialogs.h"
#include "platform/win/controls.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sched.h>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// One byte holds the length, so the path may have at most 255 characters.
std::string pstr(const std::string& text)
{
    return std::string(1, static_cast<char>(text.size())) + text;
}

// The pointer is valid as long as the string lives. A temporary from pstr lasts until the end of
// the full expression, which covers the call it is passed to.
const unsigned char* p(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The number in "…/Zentrel<n>.ext".
long number_of(const std::string& path)
{
    // The last match is taken, since a folder in the path may contain the word too. Seven letters
    // are skipped and strtol stops at the dot: Zentrel12.mov gives 12.
    const size_t at = path.rfind("Zentrel");
    return at == std::string::npos ? -1 : std::strtol(path.c_str() + at + 7, nullptr, 10);
}

}  // namespace

TEST(shell_files, temporary_names_count_up_skip_taken_names_and_never_open_them)
{
    const zt::temp_dir dir;
    std::string folder = dir.path().string() + "/";
    char out[4096];
    ASSERT_EQ(temp_file_name(folder.data(), out, sizeof out, "mov"), 0);
    // The separator is cut in place, so folder must be writable. Its size() does not change, which
    // is why the texts are compared through c_str(), and later calls pass the shortened path.
    EXPECT_STREQ(folder.c_str(), dir.path().c_str()) << "the trailing separator goes from the caller's text";
    const long first = number_of(out);
    EXPECT_EQ(std::string(out), dir.path().string() + "/Zentrel" + std::to_string(first) + ".mov");
    // The name comes with an empty file already created, which keeps it taken.
    EXPECT_TRUE(zt::fs::is_regular_file(out));
    EXPECT_EQ(zt::fs::file_size(out), 0u);

    // The next two names are taken: a file and a link to a file elsewhere.
    const zt::temp_dir elsewhere;
    zt::write_text(elsewhere / "target", "keep");
    zt::write_text(dir / ("Zentrel" + std::to_string(first + 1) + ".mov"), "someone's");
    zt::fs::create_symlink(elsewhere / "target", dir / ("Zentrel" + std::to_string(first + 2) + ".mov"));
    ASSERT_EQ(temp_file_name(folder.data(), out, sizeof out, "mov"), 0);
    // The numbers first + 1 and first + 2 are passed over, and the reads below show that neither
    // the file nor the link's target was written to.
    EXPECT_EQ(number_of(out), first + 3);
    EXPECT_EQ(zt::read_text(dir / ("Zentrel" + std::to_string(first + 1) + ".mov")), "someone's");
    EXPECT_EQ(zt::read_text(elsewhere / "target"), "keep");

    // No extension: .tmp; a long one is cut to 11 characters.
    ASSERT_EQ(temp_file_name(folder.data(), out, sizeof out, nullptr), 0);
    EXPECT_EQ(zt::fs::path(out).extension(), ".tmp");
    ASSERT_EQ(temp_file_name(folder.data(), out, sizeof out, "abcdefghijklmnop"), 0);
    EXPECT_EQ(zt::fs::path(out).extension(), ".abcdefghijk");

    // Refusals: no such folder, no room for the name, no buffer.
    std::string missing = (dir / "missing").string();
    EXPECT_EQ(temp_file_name(missing.data(), out, sizeof out, "mov"), -43);
    EXPECT_EQ(temp_file_name(folder.data(), out, 8, "mov"), -37);
    EXPECT_EQ(temp_file_name(folder.data(), nullptr, 0, "mov"), -50);
}

// TMPDIR set for one test and put back however it ends.
class scoped_tmpdir {
public:
    explicit scoped_tmpdir(const char* value)
    {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // from getenv. had_ tells an unset variable from an empty one.
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        saved_ = old ? old : "";
        setenv("TMPDIR", value, 1);
    }
    ~scoped_tmpdir()
    {
        if (had_)
            setenv("TMPDIR", saved_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool had_ = false;
    std::string saved_;
};

TEST(shell_files, without_a_folder_names_lie_in_the_private_temporary_folder)
{
    const zt::temp_dir tmp;
    // Declared after tmp, so it is destroyed first: TMPDIR is back to its old value before the
    // folder it named goes away.
    const scoped_tmpdir tmpdir(tmp.path().c_str());
    char path[4096];
    sys_get_temp_path(path, sizeof path);
    const std::string expected = tmp.path().string() + "/zentrel-" + std::to_string(getuid()) + "/";
    EXPECT_EQ(std::string(path), expected);
    struct stat st {};
    // Asking for the path also creates the folder, open to its owner alone.
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    char out[4096];
    ASSERT_EQ(temp_file_name(nullptr, out, sizeof out, "avi"), 0);
    EXPECT_EQ(zt::fs::path(out).parent_path().string() + "/", expected);

    // A folder of that name open to others is refused, never written into.
    chmod(expected.c_str(), 0777);
    // With mode 0777 the name request fails with -54, and the path request answers with an empty
    // string.
    EXPECT_EQ(temp_file_name(nullptr, out, sizeof out, "avi"), -54);
    sys_get_temp_path(path, sizeof path);
    EXPECT_STREQ(path, "");
    chmod(expected.c_str(), 0700);
}

TEST(shell_files, a_move_never_replaces_a_file_on_one_or_across_file_systems)
{
    const zt::temp_dir dir;
    zt::write_text(dir / "a", "source");
    zt::write_text(dir / "b", "existing");
    // A refused move must leave both files as they were, so both are read back as well as the
    // result.
    EXPECT_FALSE(file_move(p(pstr((dir / "a").string())), p(pstr((dir / "b").string())), 1));
    EXPECT_EQ(zt::read_text(dir / "a"), "source");
    EXPECT_EQ(zt::read_text(dir / "b"), "existing");

    EXPECT_TRUE(file_move(p(pstr((dir / "a").string())), p(pstr((dir / "c").string())), 0));
    EXPECT_FALSE(zt::fs::exists(dir / "a"));
    EXPECT_EQ(zt::read_text(dir / "c"), "source");
    EXPECT_FALSE(file_move(p(pstr((dir / "missing").string())), p(pstr((dir / "d").string())), 0));

    // /dev/shm is another file system: the file is copied, then the source removed.
    if (!zt::fs::is_directory("/dev/shm"))
        GTEST_SKIP() << "no /dev/shm";
    // The process number in the name keeps test runs going on at the same time apart.
    const std::string shm = "/dev/shm/zentrel-move-" + std::to_string(getpid());
    zt::write_text(shm, "existing");
    EXPECT_FALSE(file_move(p(pstr((dir / "c").string())), p(pstr(shm)), 1));
    EXPECT_EQ(zt::read_text(shm), "existing");
    EXPECT_TRUE(zt::fs::exists(dir / "c"));
    // With the existing file gone, the same move goes through.
    unlink(shm.c_str());
    EXPECT_TRUE(file_move(p(pstr((dir / "c").string())), p(pstr(shm)), 0));
    EXPECT_EQ(zt::read_text(shm), "source");
    EXPECT_FALSE(zt::fs::exists(dir / "c"));
    unlink(shm.c_str());
}

TEST(shell_files, folder_delete_removes_only_an_empty_folder_and_never_follows_a_link)
{
    const zt::temp_dir dir;
    zt::fs::create_directory(dir / "empty");
    zt::fs::create_directory(dir / "full");
    zt::write_text(dir / "full" / "f", "x");
    // The link's target is empty, so a delete that followed the link would succeed; the -1 and the
    // surviving folder show that it was not followed.
    zt::fs::create_directory(dir / "target");
    zt::fs::create_directory_symlink(dir / "target", dir / "link");
    EXPECT_EQ(folder_delete(p(pstr((dir / "empty").string()))), 0);
    EXPECT_FALSE(zt::fs::exists(dir / "empty"));
    EXPECT_EQ(folder_delete(p(pstr((dir / "full").string()))), -1);
    EXPECT_TRUE(zt::fs::exists(dir / "full" / "f"));
    EXPECT_EQ(folder_delete(p(pstr((dir / "link").string()))), -1);
    EXPECT_TRUE(zt::fs::is_symlink(dir / "link"));
    EXPECT_TRUE(zt::fs::is_directory(dir / "target"));
    EXPECT_EQ(folder_delete(p(pstr((dir / "missing").string()))), -1);
}

TEST(shell_files, system_folders_and_processors)
{
    char path[4096];
    sys_get_system_dir(path, sizeof path);
    EXPECT_TRUE(zt::fs::is_directory(path)) << path;
    EXPECT_NE(path[std::strlen(path) - 1], '/');
    sys_get_documents_dir(path, sizeof path);
    ASSERT_GT(std::strlen(path), 1u);
    EXPECT_EQ(path[std::strlen(path) - 1], '/');
    // Two bytes cannot hold the path, and the answer is an empty string, not a cut one.
    sys_get_documents_dir(path, 2);
    EXPECT_STREQ(path, "");
    EXPECT_GE(sys_processor_count(), 1);

    // The processors this process may use, not the machine's: one when it is bound to one.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Binds to the first processor in the current set, because processor 0 need not be among those
    // allowed.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(sys_processor_count(), 1);
    // The old set is restored before the last check, so later tests in this process are not left
    // on one processor.
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(sys_processor_count(), CPU_COUNT(&all));
}

namespace {

// A null answer leaves the starting colour in the request's buffer as the reply.
struct colour_answer {
    std::string seen_start;
    std::string seen_prompt;
    const char* answer = nullptr;
    int32_t result = IDOK;
};

int32_t answer_colour(const w32_modal_request& request, void* user)
{
    auto* a = static_cast<colour_answer*>(user);
    EXPECT_STREQ(request.kind, "choose_color");
    a->seen_prompt = request.text;
    // The start is copied before the answer is written, because both use the same buffer.
    a->seen_start = request.answer;
    if (a->answer)
        std::snprintf(request.answer, static_cast<size_t>(request.answer_size), "%s", a->answer);
    return a->result;
}

}  // namespace

TEST(shell_files, the_colour_picker_starts_on_the_colour_and_answers_sixteen_bit_components)
{
    colour_answer a;
    a.answer = "#FF8000";
    w32_set_modal_hook(answer_colour, &a);
    // Each component is offered by its high byte, so 0x56FF shows as 56. On the way back the byte
    // is repeated: 80 becomes 0x8080 and FF becomes 0xFFFF.
    ui_rgb colour{0x1200, 0x3400, 0x56FF};
    EXPECT_EQ(color_pick(colour, &colour, "Fade from"), 0);
    EXPECT_EQ(a.seen_start, "#123456");
    EXPECT_EQ(a.seen_prompt, "Fade from");
    EXPECT_EQ(colour, (ui_rgb{0xFFFF, 0x8080, 0}));

    a.result = IDCANCEL;
    EXPECT_EQ(color_pick(colour, &colour, "Fade from"), -1);
    // Cancelling and an unreadable answer both return -1, and after the cancel the colour still
    // holds the earlier choice.
    EXPECT_EQ(colour, (ui_rgb{0xFFFF, 0x8080, 0}));
    a.result = IDOK;
    a.answer = "not a colour";
    EXPECT_EQ(color_pick(colour, &colour, "Fade from"), -1);
    // The hook holds a pointer to the local a, so it has to be removed before the test returns.
    w32_set_modal_hook(nullptr, nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
