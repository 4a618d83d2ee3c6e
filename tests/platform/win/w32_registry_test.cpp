/*
 * Checks integer lookups in a registry kept as an ini file, with XDG_CONFIG_HOME pointed at a
 * temporary directory so that the user's own settings stay out of it.
 */
#include "platform/win/win.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace TEST_FILE_NAMESPACE {

TEST(w32_registry, values_are_read_by_key_path_and_name_without_letter_case)
{
    zt::temp_dir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    int32_t value = -5;
    // This read comes before the file exists, and the later ones must see the new file, so a miss
    // must not be remembered.
    EXPECT_EQ(w32_registry_get_int("Software\\Pobrik\\Support\\", "cdebug", &value), -43);  // no file

    std::filesystem::create_directories(config / "Zentrel");
    zt::write_text(config / "Zentrel" / "registry.ini",
                   "; settings of the support library\n"
                   "[Software\\Other]\ncdebug=7\n"
                   "[software\\pobrik\\support]\nCDebug = 1\nhex=0x10\nbad=1x\n");
    // A missing key or name gives -43 and a malformed number such as 1x gives -50; both leave the
    // caller's value at -5.
    struct row {
        const char* key;
        const char* name;
        int16_t result;
        int32_t value;
    } rows[] = {
        {"Software\\Pobrik\\Support\\", "cdebug", 0, 1},
        {"Software\\Pobrik\\Support", "CDEBUG", 0, 1},
        {"Software\\Pobrik\\Support\\", "hex", 0, 16},
        {"Software\\Pobrik\\Support\\", "bad", -50, -5},
        {"Software\\Pobrik\\Support\\", "missing", -43, -5},
        {"Software\\Nobody", "cdebug", -43, -5},
    };
    for (const row& r : rows) {
        value = -5;
        EXPECT_EQ(w32_registry_get_int(r.key, r.name, &value), r.result) << r.key << " " << r.name;
        EXPECT_EQ(value, r.value) << r.key << " " << r.name;
    }
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace TEST_FILE_NAMESPACE
