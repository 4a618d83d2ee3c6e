// The hardware encoder check with stand-in libraries: absent, present with its entry, present
// without it; never able to encode, reported in the system information, sent 'CLOS' at exit.
#include "mpeg/mpeg_dmp.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// Each test writes a library path into registry.ini under a temporary XDG_CONFIG_HOME, then goes
// through init, the encode question, the system information and the shutdown in that order. The
// library with an entry appends the calls it gets to calls.txt, so reading that file between steps
// shows which step sent what. The module is reset on both sides of a test, so no library state
// carries over.
class mpeg_dmp : public testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied before setenv, which may invalidate the pointer from getenv. had_config tells an
        // unset variable from an empty one.
        saved_config = old ? old : "";
        had_config = old != nullptr;
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        setenv("ZT_DMP_LOG", (dir / "calls.txt").c_str(), 1);
        mpeg_dmp_reset();
    }
    void TearDown() override
    {
        mpeg_dmp_reset();
        if (had_config)
            setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        unsetenv("ZT_DMP_LOG");
    }
    void library_at(const std::string& path)
    {
        zt::fs::create_directories(dir / "Zentrel");
        zt::write_text(dir / "Zentrel" / "registry.ini", "[Software\\Zentrel\\HardwareMPEG]\nLibrary=" + path + "\n");
    }
    std::string info()
    {
        // The text already in the buffer shows that the call appends.
        char text[256] = "Before. ";
        mpeg_dmp_system_info(text, sizeof text);
        return text;
    }
    // No log file reads as no calls.
    std::string calls() { return zt::fs::exists(dir / "calls.txt") ? zt::read_text(dir / "calls.txt") : ""; }

    zt::temp_dir dir;
    std::string saved_config;
    bool had_config = false;
};

TEST_F(mpeg_dmp, absent_library)
{
    for (const std::string& path : {std::string(), std::string("libzt_dmp_with_entry.so"),
                                    (dir / "missing.so").string()}) {
        SCOPED_TRACE(path);
        mpeg_dmp_reset();
        library_at(path);  // none, a bare name (never searched for), a missing file
        EXPECT_EQ(mpeg_dmp_init(), 0);
        EXPECT_FALSE(mpeg_dmp_can_encode(0));
        EXPECT_EQ(info(), "Before. Hardware MPEG encoder: not present.");
        EXPECT_EQ(mpeg_dmp_shutdown(), 0);
    }
    EXPECT_EQ(calls(), "");
}

TEST_F(mpeg_dmp, present_library_is_reported_and_closed_but_never_encodes)
{
    library_at(std::getenv("ZT_DMP_WITH_ENTRY"));
    EXPECT_EQ(mpeg_dmp_init(), 0);
    EXPECT_FALSE(mpeg_dmp_can_encode(1));  // loads it again, for good
    EXPECT_EQ(info(), "Before. Hardware MPEG encoder: present (not used for encoding).");
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(mpeg_dmp_shutdown(), 0);
    // The log gives the command's four bytes, highest first, then the selector and the parameter's
    // first integer. A null parameter would end the line with -1, so the last 0 shows that one was
    // passed.
    EXPECT_EQ(calls(), "CLOS 0 0\n");
}

TEST_F(mpeg_dmp, library_without_its_entry_gets_no_close)
{
    library_at(std::getenv("ZT_DMP_WITHOUT_ENTRY"));
    EXPECT_EQ(mpeg_dmp_init(), 0);
    EXPECT_FALSE(mpeg_dmp_can_encode(0));
    EXPECT_EQ(info(), "Before. Hardware MPEG encoder: present (not used for encoding).");
    EXPECT_EQ(mpeg_dmp_shutdown(), 0);
    EXPECT_EQ(calls(), "");
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
