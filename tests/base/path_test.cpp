/*
 * Checks the text helpers for paths and file names: cutting extensions, fitting a name to a
 * maximum length, adding separators, splitting a path and spotting resource companions. Most of
 * them change their argument in place, so each case is first copied into a local buffer. Some take
 * C strings and others length-prefixed ones, for which p and set_p convert.
 */
#include "base/path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

std::string p(const unsigned char* s)
{
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// out needs room for the length byte plus the text, and the text may have at most 255 characters.
void set_p(unsigned char* out, const std::string& text)
{
    out[0] = static_cast<unsigned char>(text.size());
    std::memcpy(out + 1, text.data(), text.size());
}

TEST(Path, StripExtension)
{
    // Only the part after the last dot goes, and only if it is short: the four letters of "mpeg"
    // are cut, the five characters of "mpeg4" are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"clip.mpeg", "clip"}, {"a.b.c", "a.b"},   {"movie", "movie"}, {"abc", "abc"},
        {"ab.c", "ab"},        {"clip.mpeg4", "clip.mpeg4"},         {"x.mov", "x"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        char name[64];
        std::strcpy(name, in);
        int length = path_strip_extension(name);
        EXPECT_STREQ(name, out) << in;
        EXPECT_EQ(length, static_cast<int>(std::strlen(out))) << in;
    }
}

TEST(Path, FileNameFit)
{
    struct fit_case {
        const char* name;
        const char* suffix;
        int max;
        const char* expected;
    };
    // The maximum counts the whole result. For "abcdefghijklmnop" with a limit of 12, the suffix
    // takes 4 and the two dots 2, which leaves 6 characters of the stem.
    const fit_case cases[] = {
        // 16 characters ending in .mov, suffix of 4, maximum 12: stem of 2, "..", suffix.
        {"abcdefghijkl.mov", "_300", 12, "ab.._300.mov"},
        {"clip.mov", "_300", 40, "clip_300.mov"},
        {"a.mo", "_1", 3, "a.mo_1.mov"},            // shorter than 5: no cut, whatever the max
        {"clip.avi", "_300", 40, "clip.avi_300"},   // another extension: suffix at the end
        {"abcdefghijklmnop", "_300", 12, "abcdef.._300"},
        {"abcdefgh.mov", "_30", 15, "abcdefgh_30.mov"},  // exactly at the maximum
    };
    for (const auto& c : cases) {
        char name[64];
        std::strcpy(name, c.name);
        file_name_fit(name, c.suffix, ".mov", c.max);
        EXPECT_STREQ(name, c.expected) << c.name;
    }
    char name[64] = "abcdefghijkl.mov";
    file_name_fit(name, "_300", ".mov", 12);
    EXPECT_EQ(std::strlen(name), 12u);
}

TEST(Path, SeparatorsAndSanitising)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/a", "/tmp/a/"}, {"/tmp/a/", "/tmp/a/"}, {"", ""}, {"x", "x/"},
    };
    for (const auto& [in, out] : cases) {
        char path[64];
        std::strcpy(path, in);
        // Despite its name this call appends a forward slash, just as path_add_slash does. A path
        // that already ends in one, or is empty, stays as it is.
        path_add_backslash(path);
        EXPECT_STREQ(path, out) << in;
        // The first call changed the buffer, so the input is copied in again.
        std::strcpy(path, in);
        path_add_slash(path);
        EXPECT_STREQ(path, out) << in;
    }
    path_add_backslash(nullptr);

    char name[] = "my file #2.mov";
    // Each unwanted character becomes one underscore, so the space and '#' side by side give two
    // and the length stays the same.
    text_sanitize_file_name(name);
    EXPECT_STREQ(name, "my_file__2.mov");
}

TEST(Path, FolderAndFileNameParts)
{
    struct part_case {
        const char* path;
        const char* folder;
        const char* file;
    };
    const part_case cases[] = {
        {"/home/u/clip.mov", "/home/u/", "clip.mov"},
        {"clip.mov", "", "clip.mov"},
        {"/home/u/", "/home/u/", ""},
        {"/", "/", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        unsigned char path[256];
        unsigned char file[256];
        set_p(path, c.path);
        // The file name has to be read first, because path_strip_file_name cuts it off the same
        // buffer. The folder part keeps its slash, so folder and file joined give the path again.
        path_get_file_name(path, file);
        EXPECT_EQ(p(file), c.file) << c.path;
        int length = path_strip_file_name(path);
        EXPECT_EQ(p(path), c.folder) << c.path;
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.folder))) << c.path;
    }
}

TEST(Path, ResourceCompanionNamesInAnyCase)
{
    // The dot before '#' is not required, but something must stand in front of the suffix: "x#Res"
    // counts and "#Res" alone does not.
    const std::pair<const char*, bool> cases[] = {
        {"batch.#res", true},  {"batch.#Res", true}, {"batch.#RES", true}, {"x#Res", true},
        {"#Res", false},       {"#res", false},      {"batch", false},     {"res", false},
        {"batch.res", false},  {"", false},
    };
    for (const auto& [name, expected] : cases) {
        unsigned char pname[256];
        set_p(pname, name);
        EXPECT_EQ(name_is_res_sidecar(pname), expected) << name;
    }
    EXPECT_FALSE(name_is_res_sidecar(nullptr));
}

TEST(Path, TextIdentical)
{
    // Zero means identical, as with memcmp. Different lengths are never identical, even when one
    // text begins with the other.
    EXPECT_EQ(text_identical("abc", "abc", 3, 3), 0);
    EXPECT_NE(text_identical("abc", "abC", 3, 3), 0);
    EXPECT_NE(text_identical("abc", "abcd", 3, 4), 0);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
