/*
 * Tests how output file names are composed and how a job's output is placed in a folder. The
 * fixture resets the engine's global state and hooks for each test, and its hooks answer from
 * file-level variables, so a test steers the engine by assigning those variables. Naming tests
 * load names into g_media_out and compare the path that media_make_out_name rewrites in place.
 * Placement tests add a temporary folder with a source file in it, call media_out_choose_location,
 * then read g_media_out.final_name or, for a refusal, the ids collected in g_reports.
 */
#include "base/error_hook.h"
#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "support/test_support.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// One entry per reported error, in order: the id for an error raised by id, 0 for one raised with
// text. Comparing the whole vector also catches extra reports.
std::vector<int16_t> g_reports;
std::string g_dest;
std::string g_custom;
std::string g_source;
bool g_add_setting = false;
bool g_multi = false;

// Writes a length byte followed by the characters, with no terminator. The text may have at most
// 255 characters, and out needs room for one byte more than the text.
void set_pstr(unsigned char* out, const std::string& text)
{
    out[0] = static_cast<unsigned char>(text.size());
    std::memcpy(out + 1, text.data(), text.size());
}

std::string pstr(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

class media_names_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports.clear();
        error_hook_install([](int16_t, const char*) { g_reports.push_back(0); },
                           [](int16_t, int16_t id) { g_reports.push_back(id); });
        // Hook tables are blanked before this test's own hooks go in, so nothing installed by an
        // earlier test can answer here.
        engine_ui() = {};
        engine_batch() = {};
        engine_source() = {};
        g_process = {};
        g_process.state = process_idle_state;
        g_media_out = {};
        set_curr_deflt(g_settings_current);
        set_curr_deflt(g_settings_process);
        std::strcpy(settings_current_name, "Web");
        g_add_setting = false;
        g_multi = false;
        g_custom.clear();
        engine_ui().add_setting_name = [] { return g_add_setting; };
        engine_batch().is_multi = [] { return g_multi; };
    }
    // The name hooks and the setting's name go with the test: a later job in the same process
    // would otherwise name its files after this test's setting.
    void TearDown() override
    {
        error_hook_install(nullptr, nullptr);
        engine_ui() = {};
        engine_batch() = {};
        settings_current_name[0] = 0;
    }

    // Text and switch are set separately, so a suffix can be present but turned off: ".mov" with
    // the switch off gives Clip_Web02, with it on Clip_Web02.mov.
    void suffix(bool on, const char* text)
    {
        settings_set_text(g_settings_current.output_file_suffix_value, text);
        settings_option_set(0, 1, 4, on ? 1 : 0);
    }

    // Both names are stored on every call, empty ones included, so one row's name cannot leak into
    // the next. The path is input and output at once, and 256 bytes hold the length byte plus the
    // longest possible name.
    std::string make(const std::string& final_name, const std::string& work, int16_t kind, int16_t number)
    {
        set_pstr(g_media_out.final_name, final_name);
        set_pstr(g_media_out.work_spec.name, work);
        unsigned char path[256];
        set_pstr(path, "/out/" + final_name);
        media_make_out_name(path, kind, number, false);
        return pstr(path);
    }
};

TEST_F(media_names_test, names_follow_the_setting_number_and_kind)
{
    struct row {
        bool add_setting;
        bool suffix_on;
        const char* suffix;
        const char* final_name;
        const char* work;
        int16_t kind;
        int16_t number;
        const char* expected;
    };
    // With an empty final name the base comes from the work name. Under suffix ".mov",
    // Clip_Work.mov loses its whole "_Work.mov" ending and gives Clip_Stop; under ".avi" only the
    // extension goes, giving Clip_Work_Stop. Numbers are padded to two digits, and 0 adds none.
    const row rows[] = {
        {true, false, ".mov", "Clip.mov", "", 4, 2, "/out/Clip_Web02"},
        {true, true, ".mov", "Clip.mov", "", 4, 2, "/out/Clip_Web02.mov"},
        {false, true, ".mov", "", "Clip_Work.mov", 13, 0, "/out/Clip_Stop"},
        {false, true, ".avi", "", "Clip_Work.mov", 13, 0, "/out/Clip_Work_Stop"},
        {false, true, ".mov", "Clip.mov", "", 4, 9, "/out/Clip09.mov"},
        {false, true, ".mov", "Clip.mov", "", 4, 10, "/out/Clip10.mov"},
        {false, true, ".mov", "Clip.mov", "", 1, 0, "/out/Clip_Work"},
        {false, true, ".mov", "Clip_Stop.mov", "", 5, 0, "/out/Clip_Stop.html"},
        {false, true, ".mov", "Clip.mov", "", 15, 0, "/out/Clip.mov"},
        {false, true, ".mov", "Clip.mov", "", 16, 0, "/out/Clip"},
        {false, false, ".mov", "Clip.mov", "", 0, 0, "/out/Clip"},
    };
    for (const row& r : rows) {
        g_add_setting = r.add_setting;
        g_multi = true;
        suffix(r.suffix_on, r.suffix);
        EXPECT_EQ(make(r.final_name, r.work, r.kind, r.number), r.expected) << r.final_name << " kind " << r.kind;
    }
}

TEST_F(media_names_test, every_suffix_kind)
{
    suffix(true, ".mov");
    // Indexed by kind, so the order matters, and a new kind needs both an entry here and a higher
    // loop bound. Kinds 0, 4 and 15 yield the suffix set above.
    const char* expected[] = {".mov", "_Work", "_Susp", "_Unflattened", ".mov", ".html", ".rtsp", ".ram",
                              ".rt", ".smil", ".wvx", ".wax", ".asf", "_Stop", ".smi", ".mov", "", ""};
    for (int16_t kind = 0; kind <= 17; ++kind)
        EXPECT_EQ(make("A.mov", "", kind, 1), std::string("/out/A01") + expected[kind]) << "kind " << kind;
    // An attended job's final name with no number is the chosen name itself.
    EXPECT_EQ(make("A.mov", "", 4, 0), "A.mov");
}

TEST_F(media_names_test, long_names_are_cut_to_31_characters_base_first)
{
    g_add_setting = true;
    g_multi = true;
    suffix(false, ".mov");
    std::strcpy(settings_current_name, "123456789");  // setting part "_123456789", 10 characters
    const std::string base(40, 'b');
    // substr(5) drops "/out/". The parts total 40 + 10 characters, 19 too many, and all 19 come
    // off the longer base, leaving 21.
    const std::string name = make(base + ".mov", "", 16, 0).substr(5);
    EXPECT_EQ(name, std::string(21, 'b') + "_123456789");
    EXPECT_EQ(name.size(), 31u);
    // Equal lengths: the setting part loses first.
    std::strcpy(settings_current_name, std::string(30, 's').c_str());
    // Both parts are 31 characters here, the setting's underscore included. The base must keep at
    // least 16, which leaves at most 15 for the setting.
    const std::string both = make(std::string(31, 'b') + ".mov", "", 16, 0).substr(5);
    EXPECT_EQ(both.size(), 31u);
    EXPECT_EQ(both.substr(0, 16), std::string(16, 'b'));
}

TEST_F(media_names_test, name_parts_from_outside_stay_in_the_folder)
{
    // Each slash turns into an underscore while the dots stay, since dots without a separator
    // cannot lead to another folder.
    suffix(true, "/../../x");
    const std::string name = make("Clip.mov", "", 4, 1);
    EXPECT_EQ(name, "/out/Clip01_.._.._x");
    char leaf[8] = "..";
    media_safe_leaf(leaf);
    EXPECT_STREQ(leaf, "_");
}

TEST_F(media_names_test, extensions_by_format)
{
    // The last three formats expect an empty string, so a caller must cope with having no
    // extension.
    const std::pair<uint8_t, const char*> rows[] = {{1, ".mov"}, {8, ".asf"}, {9, ".avi"}, {51, ".mpg"}, {52, ".mpg"},
                                                    {70, ".bnk"}, {101, ".jpg"}, {103, ".png"}, {104, ".pct"},
                                                    {105, ".qtif"}, {201, ".aif"}, {4, ""}, {102, ""}, {203, ""}};
    settings_record s;
    for (const auto& [format, extension] : rows) {
        s.output_format = format;
        char out[16];
        media_format_extension(s, out);
        EXPECT_STREQ(out, extension) << int(format);
    }
    // For format 2 the extension also depends on the compatibility version: 5 gives .rm and 4
    // gives .ra.
    s.output_format = 2;
    s.output_real_compatibility_version = 5;
    char out[16];
    media_format_extension(s, out);
    EXPECT_STREQ(out, ".rm");
    s.output_real_compatibility_version = 4;
    media_format_extension(s, out);
    EXPECT_STREQ(out, ".ra");
}

// Automatic placement in a folder: a free numbered name, never the source, never outside.
class placement_test : public media_names_test {
protected:
    zt::temp_dir dir;
    void SetUp() override
    {
        // Must come first: the base SetUp clears the hook tables and g_custom, and would wipe the
        // hooks installed below.
        media_names_test::SetUp();
        g_dest = dir.path().string();
        g_source = (dir.path() / "Clip.mov").string();
        zt::write_text(g_source, "source");
        engine_source().present = [] { return true; };
        engine_source().file_spec = [](tb_fsspec* out) {
            return tb_make_fsspec_path(g_source.c_str(), out) == 0;
        };
        engine_batch().default_dest = [](char* out, int32_t size, bool) {
            std::snprintf(out, size_t(size), "%s", g_dest.c_str());
            return int16_t(0);
        };
        // Returning false for an empty name makes the job fall back to an automatic name; a test
        // sets g_custom to take the other path.
        engine_batch().item_custom_name = [](char* out, int32_t size) {
            std::snprintf(out, size_t(size), "%s", g_custom.c_str());
            return !g_custom.empty();
        };
        suffix(true, ".mov");
    }
};

TEST_F(placement_test, automatic_name_never_replaces_the_source)
{
    ASSERT_EQ(media_out_choose_location(), 0);
    EXPECT_EQ(pstr(g_media_out.final_name), g_dest + "/Clip01.mov");
    // The source already holds Clip.mov, so numbering began at 01; occupying that name too must
    // push the next choice to 02.
    zt::write_text(dir / "Clip01.mov", "earlier output");
    ASSERT_EQ(media_out_choose_location(), 0);
    EXPECT_EQ(pstr(g_media_out.final_name), g_dest + "/Clip02.mov");
}

// A job nobody runs from the command line gets the output format's suffix too, from its first
// try on: not the source's own name with its extension.
TEST_F(placement_test, automatic_name_takes_the_settings_suffix_attended_or_not)
{
    struct row {
        bool unattended;
        const char* suffix;
        const char* expected;
    };
    // The source is Clip.mov, so only the .mov rows collide with it and need a number.
    const row rows[] = {
        {false, ".avi", "/Clip.avi"}, {true, ".avi", "/Clip.avi"}, {false, ".asf", "/Clip.asf"},
        {false, ".rm", "/Clip.rm"},   {false, ".mov", "/Clip01.mov"}, {true, ".mov", "/Clip01.mov"},
    };
    // Static so that the captureless lambda below can read it while the loop changes it.
    static bool command_line = false;
    engine_batch().state = [] { return int16_t(1); };
    engine_ui().command_line_mode = [] { return command_line; };
    for (const row& r : rows) {
        command_line = r.unattended;
        ASSERT_EQ(process_is_unattended(), r.unattended);
        suffix(true, r.suffix);
        ASSERT_EQ(media_out_choose_location(), 0) << r.suffix;
        EXPECT_EQ(pstr(g_media_out.final_name), g_dest + r.expected) << r.suffix << " unattended " << r.unattended;
    }
}

TEST_F(placement_test, own_name_equal_to_the_source_is_refused)
{
    g_custom = "Clip.mov";
    // A name the user chose is refused with one report, not quietly numbered as an automatic one
    // would be.
    EXPECT_EQ(media_out_choose_location(), error_code_silent);
    EXPECT_EQ(g_reports, std::vector<int16_t>{1515});
    EXPECT_EQ(zt::read_text(g_source), "source");
    // Another name for the same file is the source too.
    zt::fs::create_symlink(g_source, dir / "Alias.mov");
    // Comparing path text alone would let this through; the link has to be recognised as the
    // source file.
    g_custom = "Alias.mov";
    EXPECT_EQ(media_out_choose_location(), error_code_silent);
}

TEST_F(placement_test, own_name_with_separators_stays_in_the_destination)
{
    for (const char* custom : {"../escape.mov", "..", "sub/dir/name.mov", "/etc/passwd"}) {
        g_custom = custom;
        ASSERT_EQ(media_out_choose_location(), 0) << custom;
        const std::string final_name = pstr(g_media_out.final_name);
        EXPECT_EQ(zt::fs::path(final_name).parent_path(), dir.path()) << final_name;
        // A path ending in "/.." still has the destination as its parent_path, so the check above
        // would not catch it.
        EXPECT_NE(zt::fs::path(final_name).filename(), "..");
    }
}

TEST_F(placement_test, all_numbers_taken_fails)
{
    zt::write_text(dir / "Clip.mov", "x");
    // Together with Clip.mov this uses up every two-digit number, so the search must end in an
    // error instead of reusing a name or moving on to 100.
    for (int n = 1; n <= 99; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Clip%02d.mov", n);
        zt::write_text(dir / name, "x");
    }
    EXPECT_EQ(media_out_choose_location(), error_code_silent);
    EXPECT_EQ(g_reports, std::vector<int16_t>{1520});
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
