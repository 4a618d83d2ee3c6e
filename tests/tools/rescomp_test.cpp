#include "tools/rescomp_source.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

std::string rescomp()
{
    return (zt::bin_dir() / "rescomp").string();
}

std::string quoted(const zt::fs::path& path)
{
    return "'" + path.string() + "'";
}

}  // namespace

TEST(rescomp, dump_of_the_application_resources_lists_the_texts)
{
    std::string out;
    ASSERT_EQ(zt::run(rescomp() + " --dump " + quoted(zt::bin_dir() / "zentrel.#res"), &out), 0);
    EXPECT_NE(out.find("TXTs 20314 \"File not found.\"  # 16 bytes\n"), std::string::npos) << out;
    EXPECT_NE(out.find("TXTs 23115 \"The folder \\\"%s\\\" could not be created.\""), std::string::npos);
    EXPECT_NE(out.find("ERRs 1309 \""), std::string::npos);
    std::vector<int> ids{5009, 5010, 5012, 23115, 23116, 23144, 23145, 23146, 23147, 23196, 23197, 23198, 23199};
    for (int id = 20300; id <= 20348; ++id)
        ids.push_back(id);
    for (int id : ids)
        EXPECT_NE(out.find("TXTs " + std::to_string(id) + " \""), std::string::npos) << id;
}

TEST(rescomp, dump_shows_names_and_data_that_is_not_text)
{
    zt::temp_dir dir;
    zt::fs::copy_file(zt::fixture("classic.rsrc.#res"), dir / "classic.rsrc.#res");
    std::string out;
    ASSERT_EQ(zt::run(rescomp() + " --dump " + quoted(dir / "classic.rsrc"), &out), 0);
    EXPECT_EQ(out,
              "TXTs 128 (\"Greeting\") attrs=0x20 \"Hello, world.\"  # 14 bytes\n"
              "TXTs 129 \"Second text\"  # 12 bytes\n"
              "DATA -5 (\"Bytes\") attrs=0x08 $\"0001 02ff\"  # 4 bytes\n"
              "ERRs 1309 \"Not a folder.\"  # 14 bytes\n");
}

// Dump then compile gives the file back byte for byte: for the program's resources, for a
// file made elsewhere, and for every form a resource can take.
TEST(rescomp, dump_then_compile_gives_the_same_file)
{
    zt::temp_dir dir;
    std::string texts_of_every_byte;
    for (int c = 1; c < 256; ++c)
        texts_of_every_byte.push_back(static_cast<char>(c));
    std::string source =
        "STR# 128 $\"0002 0341 4243 0144\"\n"
        "PAT# 129 attrs=0x20 $\"aa55 aa55 aa55 aa55\" $\"ff\"\n"
        "PANl 130 (\"panel\") $\"\"\n"
        "IntV 131 $\"00 01 00 02 00\"\n"
        "'a b.' -1 \"quoted type\"\n"
        "0x00ff2700 2 (\"nul\\0name\") \"hex type\"\n"
        "DATA 3 $\"" + std::string(600, '7') + "\"\n"
        "TXTs 4 \"" + rescomp_quote(texts_of_every_byte).substr(1);
    source += "\n";
    zt::write_text(dir / "in.src", source);
    std::string out;
    ASSERT_EQ(zt::run(rescomp() + " -o " + quoted(dir / "a.#res") + " " + quoted(dir / "in.src") + " 2>&1", &out), 0) << out;

    const zt::fs::path files[] = {dir / "a.#res", zt::bin_dir() / "zentrel.#res", zt::fixture("classic.rsrc.#res")};
    for (const zt::fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::string dumped;
        ASSERT_EQ(zt::run(rescomp() + " --dump " + quoted(file) + " 2>&1", &dumped), 0) << dumped;
        zt::write_text(dir / "dump.src", dumped);
        zt::fs::remove(dir / "b.#res");
        ASSERT_EQ(zt::run(rescomp() + " -o " + quoted(dir / "b.#res") + " " + quoted(dir / "dump.src") + " 2>&1", &out), 0)
            << out << dumped;
        EXPECT_EQ(zt::read_file(dir / "b.#res"), zt::read_file(file)) << dumped;
    }

    std::string dumped;
    ASSERT_EQ(zt::run(rescomp() + " --dump " + quoted(dir / "a.#res"), &dumped), 0);
    for (const char* line : {"STR# 128 $\"0002 0341 4243 0144\"  # 8 bytes\n",
                             "PAT# 129 attrs=0x20 $\"aa55 aa55 aa55 aa55 ff\"  # 9 bytes\n",
                             "PANl 130 (\"panel\") $\"\"  # 0 bytes\n",
                             "0x00ff2700 2 (\"nul\\000name\") \"hex type\"  # 9 bytes\n",
                             "'a b.' -1 \"quoted type\"  # 12 bytes\n"})
        EXPECT_NE(dumped.find(line), std::string::npos) << line << dumped;
}

TEST(rescomp, compiled_source_dumps_back_to_the_same_source)
{
    zt::temp_dir dir;
    const std::string source =
        "# a comment line\n"
        "\n"
        "TXTs 1 \"plain\"\n"
        "MSGs -32768 (\"named\") \"tab\\tquote\\\" back\\\\ nl\\n\"   # trailing comment\n"
        "'ab c' 32767 \"joined \" \"text\"\n"
        "ERRs 7 \"hex\\x41 oct\\101 bell\\a\"\n";
    zt::write_text(dir / "in.src", source);
    ASSERT_EQ(zt::run(rescomp() + " -o " + quoted(dir / "out.#res") + " " + quoted(dir / "in.src") + " 2>&1"), 0);
    std::string out;
    ASSERT_EQ(zt::run(rescomp() + " --dump " + quoted(dir / "out.#res"), &out), 0);
    EXPECT_EQ(out,
              "TXTs 1 \"plain\"  # 6 bytes\n"
              "MSGs -32768 (\"named\") \"tab\\tquote\\\" back\\\\ nl\\n\"  # 21 bytes\n"
              "'ab c' 32767 \"joined text\"  # 12 bytes\n"
              "ERRs 7 \"hexA octA bell\\007\"  # 16 bytes\n");
    EXPECT_FALSE(zt::fs::exists(dir / "out"));  // no data part is made for the output
}

TEST(rescomp, malformed_sources_are_refused_with_their_line_numbers)
{
    zt::temp_dir dir;
    zt::write_text(dir / "bad.src",
                   "TXTs 1 \"good\"\n"
                   "TXT 2 \"short type\"\n"
                   "TXTs 70000 \"id out of range\"\n"
                   "TXTs 4 \"unterminated\n"
                   "TXTs 5 no quotes\n"
                   "TXTs 6 \"bad escape \\q\"\n"
                   "TXTs 1 \"duplicate\"\n"
                   "TXTs 8 \"nul \\0 inside\"\n"
                   "TXTs 9\n"
                   "TXTs 10 (\"name\" \"missing parenthesis\"\n"
                   "TXTs 11 \"" + std::string(256, 'x') + "\"\n"
                   "TXTs 12 \"raw " + std::string(1, '\0') + " nul\"\n"
                   "TXTs 13 \"text\" $\"00\"\n"
                   "TXTs 14 $\"0g\"\n"
                   "TXTs 15 $\"012\"\n"
                   "TXTs 16 attrs=300 \"x\"\n"
                   "0x1234 17 \"short hex type\"\n");
    zt::write_text(dir / "other.src", "\nTXTs 4 \"fine here\"\nTXTs 1 \"duplicate across files\"\n");
    std::string out;
    int status = zt::run(rescomp() + " -o " + quoted(dir / "out.#res") + " " + quoted(dir / "bad.src") + " " +
                             quoted(dir / "other.src") + " 2>&1",
                         &out);
    EXPECT_EQ(status, 1);
    std::string bad = (dir / "bad.src").string();
    std::string other = (dir / "other.src").string();
    for (const std::string& where : {bad + ":2: ", bad + ":3: ", bad + ":4: ", bad + ":5: ", bad + ":6: ",
                                     bad + ":7: duplicate resource TXTs 1 (first at " + bad + ":1)",
                                     bad + ":8: ", bad + ":9: ", bad + ":10: ", bad + ":11: ",
                                     bad + ":12: a NUL inside a text", bad + ":13: ", bad + ":14: ", bad + ":15: ",
                                     bad + ":16: ", bad + ":17: ",
                                     other + ":3: duplicate resource TXTs 1"})
        EXPECT_NE(out.find(where), std::string::npos) << where << "\n" << out;
    EXPECT_EQ(out.find(bad + ":1:"), std::string::npos) << out;
    EXPECT_EQ(out.find(other + ":2:"), std::string::npos) << out;
    EXPECT_FALSE(zt::fs::exists(dir / "out.#res"));
}

TEST(rescomp, parser_takes_the_longest_text_that_fits)
{
    std::vector<rescomp_item> items;
    std::vector<std::string> errors;
    rescomp_parse("x.src", "TXTs 1 \"" + std::string(255, 'y') + "\"", &items, &errors);
    ASSERT_TRUE(errors.empty());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text.size(), 255u);
    EXPECT_EQ(items[0].where, "x.src:1");
    EXPECT_EQ(rescomp_type_text(tb_fourcc("STR#")), "STR#");
    EXPECT_EQ(rescomp_type_text(tb_fourcc("snd ")), "'snd '");
}

TEST(rescomp, unreadable_or_missing_input_is_an_error)
{
    zt::temp_dir dir;
    std::string out;
    EXPECT_EQ(zt::run(rescomp() + " -o " + quoted(dir / "o.#res") + " " + quoted(dir / "none.src") + " 2>&1", &out), 1);
    EXPECT_NE(out.find("none.src: cannot be read"), std::string::npos) << out;
    EXPECT_EQ(zt::run(rescomp() + " --dump " + quoted(dir / "none") + " 2>&1", &out), 1);
    EXPECT_EQ(zt::run(rescomp() + " 2>&1", &out), 2);
}

// A string list: the count, then each text with its length in front; entries over 255 bytes
// and other contents are refused.
TEST(rescomp, string_lists_compile_to_a_count_and_length_prefixed_texts)
{
    std::vector<rescomp_item> items;
    std::vector<std::string> errors;
    rescomp_parse("x.src", "STR# 129 list \"Chapter\" \"\" \"a\\\"b\"\nSTR# 130 list", &items, &errors);
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].is_data);
    EXPECT_EQ(items[0].text, std::string("\x00\x03\x07" "Chapter\x00\x03" "a\"b", 15));
    EXPECT_EQ(items[1].text, std::string("\x00\x00", 2));
    items.clear();
    rescomp_parse("y.src", "STR# 1 list \"" + std::string(256, 'x') + "\"\nSTR# 2 list $\"00\"\nSTR# 3 listing \"a\"",
                  &items, &errors);
    EXPECT_TRUE(items.empty());
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("y.src:1: a list entry of 256 bytes"), std::string::npos) << errors[0];

    // A list continues on the lines below it that start with a text, comments between; texts
    // with no list above them are refused.
    items.clear();
    errors.clear();
    rescomp_parse("z.src", "MENU 1 (\"M\") list \"a\"\n  \"bc\" \"\"  # two\n# between\n\n \"d\"\n", &items, &errors);
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, std::string("\x00\x04\x01" "a\x02" "bc\x00\x01" "d", 10));
    rescomp_parse("w.src", "TXTs 1 \"text\"\n\"more\"\n", &items, &errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("w.src:2: continued texts need a string list"), std::string::npos) << errors[0];
}

// A hex block continued over several lines, with comments and blank lines between, is one
// resource; a continuation needs a hex-block resource above it in the same source.
TEST(rescomp, hex_blocks_continue_on_the_following_lines)
{
    struct row {
        const char* source;
        const char* bytes;  // the resource's bytes, or null when the source is refused
    };
    const row rows[] = {
        {"DATA 1 $\"01\"\n  $\"02 03\" $\"04\"  # a field\n# between\n\n  $\"05\"\n", "\x01\x02\x03\x04\x05"},
        {"$\"01\"\n", nullptr},
        {"TXTs 1 \"text\"\n$\"01\"\n", nullptr},
        {"STR# 1 list \"a\"\n$\"01\"\n", nullptr},
        {"DATA 1 $\"01\"\n$\"01\" \"text\"\n", nullptr},
        {"DATA 1 (\"bad\n$\"01\"\n", nullptr},
    };
    for (const row& r : rows) {
        std::vector<rescomp_item> items;
        std::vector<std::string> errors;
        rescomp_parse("x.src", r.source, &items, &errors);
        if (!r.bytes) {
            EXPECT_FALSE(errors.empty()) << r.source;
            continue;
        }
        ASSERT_TRUE(errors.empty()) << r.source << errors.front();
        ASSERT_EQ(items.size(), 1u) << r.source;
        EXPECT_EQ(items[0].text, std::string(r.bytes)) << r.source;
    }
}

// A type whose first character is "#" dumps quoted: unquoted, compiling the dump read that
// line as a comment and dropped the resource without a word. "#" later in a type stays plain.
TEST(rescomp, a_type_starting_with_a_hash_dumps_quoted_and_compiles_back)
{
    zt::temp_dir dir;
    zt::write_text(dir / "in.src", "'#abc' 5 \"first\"\nab#c 6 \"second\"\n");
    ASSERT_EQ(zt::run(rescomp() + " -o " + quoted(dir / "one.#res") + " " + quoted(dir / "in.src") + " 2>&1"), 0);
    std::string dumped;
    ASSERT_EQ(zt::run(rescomp() + " --dump " + quoted(dir / "one.#res"), &dumped), 0);
    EXPECT_EQ(dumped, "'#abc' 5 \"first\"  # 6 bytes\nab#c 6 \"second\"  # 7 bytes\n");
    zt::write_text(dir / "dump.src", dumped);
    ASSERT_EQ(zt::run(rescomp() + " -o " + quoted(dir / "two.#res") + " " + quoted(dir / "dump.src") + " 2>&1"), 0);
    std::string again;
    ASSERT_EQ(zt::run(rescomp() + " --dump " + quoted(dir / "two.#res"), &again), 0);
    EXPECT_EQ(again, dumped);
}

}  // namespace TEST_FILE_NAMESPACE
