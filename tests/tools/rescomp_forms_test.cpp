#include "tools/rescomp_forms.h"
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

std::string hex_of(const std::string& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

std::vector<rescomp_item> parse_ok(const std::string& source)
{
    std::vector<rescomp_item> items;
    std::vector<std::string> errors;
    rescomp_parse("f.src", source, &items, &errors);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    return items;
}

}  // namespace

// Each form compiles to the record the program reads, byte for byte (the golden hex is worked
// out from the record layouts by hand), and its dump compiles back to the same bytes.
TEST(rescomp_forms, each_form_compiles_to_its_record_and_dumps_back)
{
    struct row {
        const char* source;
        const char* name;
        const char* golden;
    };
    const row rows[] = {
        {"PANl 501 \"T\" fixed=1 help=\"H\"\n  popup \"L\" 1 2 3 4 1001 4 help=\"X\"\n", "T",
         "0001" "4800" "0001" "0004" "4c00" "0001" "0002" "0003" "0004" "03e9" "0004" "5800"},
        {"PANl 1763 \"\" fixed=0\n", "", "0000" "00" "0000"},
        {"PANl 502 \"Two\"\n  check \"a\" -5 0 10 16 0 0\n  slider5 \"\" 0 20 100 40 -100 100 help=\"v\"\n", "Two",
         "0000" "00" "0002" "0003" "6100" "fffb" "0000" "000a" "0010" "0000" "0000" "00"
         "000c" "00" "0000" "0014" "0064" "0028" "ff9c" "0064" "7600"},
        {"MENU 1001 \"C\"\n  item \"A\"\n  item \"-\"\n", "",
         "03e9" "0000" "0000" "0000" "0000" "ffffffff" "0143" "0141" "00000000" "012d" "00000000" "00"},
        {"IntV 11002 kind=2\n  choice \"T\" \"D\" 1\n", "", "0002" "0001" "5400" "4400" "0001"},
        {"TEXT 11002 \"ab\\r\" \"c\"\n", "", "61620d63"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.source);
        std::vector<rescomp_item> items = parse_ok(r.source);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(hex_of(items[0].text), r.golden);
        EXPECT_EQ(items[0].name, r.name);
        std::string dumped;
        ASSERT_TRUE(rescomp_form_dump(items[0].type, items[0].id, items[0].name, 0, items[0].text, &dumped));
        std::vector<rescomp_item> again = parse_ok(dumped);
        ASSERT_EQ(again.size(), 1u) << dumped;
        EXPECT_EQ(again[0].text, items[0].text) << dumped;
        EXPECT_EQ(again[0].name, items[0].name) << dumped;
    }
}

// Through the tool: a file of every form dumps in the structured form, and compiling the dump
// gives the same file. Hex lines below a form do not continue it.
TEST(rescomp_forms, the_tool_dumps_forms_and_compiles_the_dump_to_the_same_file)
{
    zt::temp_dir dir;
    zt::write_text(dir / "in.src",
                   "PANl 101 \"Format\" fixed=1 help=\"The file \\\"kind\\\".\"\n"
                   "  # comments and blank lines may stand between the entries\n"
                   "\n"
                   "  popup \"\" 0 0 180 18 1001 4 help=\"Choose\"\n"
                   "  text \"Plain & simple <b>\" 0 24 200 40 0 2\n"
                   "MENU 1001 (\"Formats\") attrs=0x20 \"Formats\"\n"
                   "  item \"QuickTime\"\n"
                   "IntV 11003 kind=1\n"
                   "TEXT 11100 \"" + std::string(600, 's') + "\"\n"
                   "PANl 130 (\"panel\") $\"\"\n");
    std::string out;
    ASSERT_EQ(zt::run(rescomp() + " -o " + quoted(dir / "a.#res") + " " + quoted(dir / "in.src") + " 2>&1", &out), 0)
        << out;
    std::string dumped;
    ASSERT_EQ(zt::run(rescomp() + " --dump " + quoted(dir / "a.#res"), &dumped), 0);
    for (const char* line : {"PANl 101 \"Format\" fixed=1 help=\"The file \\\"kind\\\".\"  # ",
                             "\n  popup \"\" 0 0 180 18 1001 4 help=\"Choose\"\n",
                             "\n  text \"Plain & simple <b>\" 0 24 200 40 0 2\n",
                             "MENU 1001 (\"Formats\") attrs=0x20 \"Formats\"  # 37 bytes\n  item \"QuickTime\"\n",
                             "IntV 11003 kind=1  # 4 bytes\n", "TEXT 11100 \"sss", "PANl 130 (\"panel\") $\"\""})
        EXPECT_NE(dumped.find(line), std::string::npos) << line << "\n" << dumped;
    zt::write_text(dir / "dump.src", dumped);
    ASSERT_EQ(zt::run(rescomp() + " -o " + quoted(dir / "b.#res") + " " + quoted(dir / "dump.src") + " 2>&1", &out), 0)
        << out;
    EXPECT_EQ(zt::read_file(dir / "b.#res"), zt::read_file(dir / "a.#res"));
}

// A layout that does not fit its record fails the build: the tool names the line and writes
// nothing.
TEST(rescomp_forms, a_form_that_does_not_fit_its_record_is_refused)
{
    std::string controls;
    for (int i = 0; i < 21; ++i)
        controls += "  check \"c\" 0 0 10 10 0 0\n";
    std::string choices;
    for (int i = 0; i < 21; ++i)
        choices += "  choice \"t\" \"d\" 0\n";
    const std::string long_text(256, 'x');
    struct row {
        std::string source;
        const char* message;
    };
    const row rows[] = {
        {"PANl 101 \"t\"\n" + controls, ":22: a pane group holds at most 20 controls"},
        {"PANl 101 \"" + long_text + "\"\n", ":1: a group title of 256 bytes"},
        {"PANl 101 \"t\" help=\"" + long_text + "\"\n", ":1: help= of 256 bytes"},
        {"PANl 101 \"t\"\n  button \"" + long_text + "\" 0 0 1 1 0 0\n", ":2: a label of 256 bytes"},
        {"PANl 164 \"t\"\n", ":1: a pane group's item (id mod 100) is 1 to 63"},
        {"PANl 100 \"t\"\n", ":1: a pane group's item (id mod 100) is 1 to 63"},
        {"PANl 101 \"t\" fixed=2\n", ":1: fixed= is 0 or 1"},
        {"PANl 101 \"t\"\n  check \"c\" 0 0 10 40000 0 0\n", ":2: bottom is a number from -32768 to 32767"},
        {"PANl 101 \"t\"\n  check \"c\" 0 0 10 10 0\n", ":2: value 2 is missing"},
        {"PANl 101 \"t\"\n  popup \"c\" 0 0 10 10 0 0 extra\n", ":2: unexpected text"},
        {"MENU 5 \"m\"\n  item \"" + std::string(33, 'e') + "\"\n", ":2: a menu entry of 33 bytes; at most 32 fit"},
        {"IntV 11002 kind=2\n" + choices, ":22: a choice list holds at most 20 choices"},
        {"TEXT 5 \"" + std::string(200, 't') + "\"" + std::string(180, ' ') + "$\"00\"\n",
         ":1: a page text holds texts in double quotes"},
        {"PANl 101 \"t\"\n$\"00\"\n", ":2: a continued hex block needs a hex-block resource above it"},
    };
    zt::temp_dir dir;
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        zt::write_text(dir / "bad.src", r.source);
        std::string out;
        EXPECT_EQ(zt::run(rescomp() + " -o " + quoted(dir / "out.#res") + " " + quoted(dir / "bad.src") + " 2>&1",
                          &out),
                  1);
        EXPECT_NE(out.find((dir / "bad.src").string() + r.message), std::string::npos) << out;
        EXPECT_FALSE(zt::fs::exists(dir / "out.#res"));
    }
}

// Blocks that are not one whole record of their type are dumped as hex, so the dump still
// gives the same bytes back: a cut, a count past the limit, trailing bytes, a menu whose id
// is not its own.
TEST(rescomp_forms, blocks_that_are_not_whole_records_dump_as_hex)
{
    std::vector<rescomp_item> items = parse_ok("PANl 101 \"t\"\n  check \"c\" 0 0 10 10 0 0 help=\"h\"\n");
    ASSERT_EQ(items.size(), 1u);
    const std::string good = items[0].text;
    std::string out;
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(rescomp_form_dump(items[0].type, 101, "t", 0, good.substr(0, cut), &out)) << cut;
    EXPECT_FALSE(rescomp_form_dump(items[0].type, 101, "t", 0, good + "x", &out));
    std::string many = good;
    many[3] = 0;
    many[4] = 21;  // the count
    EXPECT_FALSE(rescomp_form_dump(items[0].type, 101, "t", 0, many, &out));
    std::vector<rescomp_item> menu = parse_ok("MENU 7 \"m\"\n  item \"a\"\n");
    EXPECT_TRUE(rescomp_form_dump(menu[0].type, 7, "", 0, menu[0].text, &out));
    EXPECT_FALSE(rescomp_form_dump(menu[0].type, 8, "", 0, menu[0].text, &out));
    EXPECT_FALSE(rescomp_form_dump(tb_fourcc("TEXT"), 1, "", 0, std::string("a\0b", 3), &out));
}

}  // namespace TEST_FILE_NAMESPACE
