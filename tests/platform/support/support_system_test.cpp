/*
 * Checks the platform support layer against the real process: the debug log is read back from disk
 * after each change, and the answers about the program path and the data folder are compared with
 * what the test helpers report. ZENTREL_HOME selects the data folder for the read-only check, so
 * that test changes it and has to put it back for the tests that follow.
 */
#include "platform/support/support.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace TEST_FILE_NAMESPACE {

TEST(support_debug_file, lines_are_added_and_the_file_can_be_emptied)
{
    const std::string path = support_debug_file_path();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), zt::home_dir());
    WINAPI_DebugFile_Clear();
    EXPECT_EQ(zt::read_text(path), "");
    WINAPI_DebugFile_Add("QTmissing");
    WINAPI_DebugFile_Add("Successful exit");
    EXPECT_EQ(zt::read_text(path), "QTmissing\nSuccessful exit\n");
    WINAPI_DebugFile_Clear();
    EXPECT_EQ(zt::read_text(path), "");
}

TEST(support_system, the_program_path_and_the_platform_answers)
{
    char path[300];
    const int32_t n = WINAPI_GetModuleFilename(nullptr, path, sizeof path);
    EXPECT_EQ(std::string(path), (zt::bin_dir() / "support_tests").string());
    EXPECT_EQ(n, static_cast<int32_t>(std::string(path).size()));
    // The path does not fit in five bytes. The count of 4 leaves one byte for the terminator.
    char small[5];
    EXPECT_EQ(WINAPI_GetModuleFilename(nullptr, small, sizeof small), 4);
    int32_t major = 0;
    int32_t minor = -1;
    EXPECT_EQ(WINAPI_GetOSVersionInfo(&major, &minor), 0);
    EXPECT_GE(major, 4);
    EXPECT_GE(WINAPI_GetScreenBitDepth(), 8);
}

TEST(support_system, a_data_folder_that_cannot_be_written_counts_as_read_only_media)
{
    EXPECT_FALSE(WINAPI_IsModuleOnReadOnlyMedia(nullptr));
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    zt::temp_dir dir;
    std::filesystem::create_directories(dir / "ro");
    chmod((dir / "ro").c_str(), 0555);
    // Copied into a string because setenv may invalidate the pointer getenv returned. The variable
    // must be set, since a string cannot be built from a null pointer.
    const std::string saved = std::getenv("ZENTREL_HOME");
    setenv("ZENTREL_HOME", (dir / "ro").c_str(), 1);
    EXPECT_TRUE(WINAPI_IsModuleOnReadOnlyMedia(nullptr));
    setenv("ZENTREL_HOME", saved.c_str(), 1);
    chmod((dir / "ro").c_str(), 0755);
}

}  // namespace TEST_FILE_NAMESPACE
