/*
 * Drives the checks made before a batch starts, with the item list, setting loader, destination
 * lookup, prompts and QuickTime back end replaced by small fakes. The fakes share one global
 * record: a test puts item statuses and answers into it, runs batch_check_items or
 * batch_check_item_setting, and reads back changed statuses, reports and notes. SetUp rebuilds the
 * record and the hooks before each test, and TearDown removes the back ends and error hooks.
 */
#include "base/error_hook.h"
#include "engine/batch_check.h"
#include "engine/compress.h"
#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/output_backends.h"
#include "engine/quicktime/qt_backend.h"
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

// Holds both what the fakes answer and what they were told. An empty kind list means destination
// kind 0 for all items; scom says whether the fake back end finds codecs of that kind.
struct batch_fake {
    std::vector<int16_t> status;
    std::vector<int16_t> kind;
    std::vector<int16_t> reports;
    std::vector<int16_t> notes;
    std::string folder;
    std::string prefix;
    int asked = 0;
    bool scom = true;
};

batch_fake b;

// Packs the first character into the highest byte, so codes read left to right in hexadecimal.
constexpr uint32_t fourcc(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

class batch_check_test : public ::testing::Test {
protected:
    zt::temp_dir dir;
    void SetUp() override
    {
        b = {};
        b.folder = (dir.path() / "out").string();
        // A report given as text is noted as 0 and a numbered one by its number. The silent code
        // is skipped, since it only tells callers to stop.
        error_hook_install([](int16_t code, const char*) { if (code != error_code_silent) b.reports.push_back(0); },
                           [](int16_t code, int16_t id) { if (code != error_code_silent) b.reports.push_back(id); });
        batch_check_env& env = batch_check_environment();
        env = {};
        env.item_count = [] { return int32_t(b.status.size()); };
        env.status = [](int32_t i) { return b.status[size_t(i)]; };
        env.set_status = [](int32_t i, int16_t status, int16_t) { b.status[size_t(i)] = status; };
        env.load_setting = [](const char*) { return int16_t(0); };
        env.dest_kind = [](int32_t i) { return b.kind.empty() ? int16_t(0) : b.kind[size_t(i)]; };
        env.folder_by_label = [](const char*, char* out, int32_t size) {
            std::snprintf(out, size_t(size), "%s", b.folder.c_str());
            return int16_t(0);
        };
        env.default_dest = [](char* out, int32_t size, bool) {
            std::snprintf(out, size_t(size), "%s", b.folder.c_str());
            return int16_t(0);
        };
        env.show_note = [](int16_t note) { b.notes.push_back(note); };
        engine_ui() = {};
        engine_ui().server_url_prefix = [](int16_t, char* out, int32_t size) {
            std::snprintf(out, size_t(size), "%s", b.prefix.c_str());
        };
        engine_ui().input_box = [](const char*, char* answer, int32_t) {
            ++b.asked;
            std::strcpy(answer, "rtsp://server/");
            return true;
        };
        engine_stages() = {};
        output_backends_reset();
        // QuickTime is the one format registered, which lets a test get the missing back end case
        // just by choosing another format.
        engine_backend qt;
        qt.out_create = [] { return int16_t(0); };
        qt.codec_exists = [](uint32_t kind, uint32_t, uint32_t) { return kind != fourcc("scom") || b.scom; };
        output_backend_register(format_quicktime, qt);
        set_curr_deflt(g_settings_current);
    }
    void TearDown() override
    {
        output_backends_reset();
        error_hook_install(nullptr, nullptr);
    }
};

TEST_F(batch_check_test, items_without_setting_or_nothing_to_run)
{
    // The second item has no setting, so the whole check stops with message 1303.
    b.status = {1, 0};
    EXPECT_EQ(batch_check_items(), error_code_silent);
    EXPECT_EQ(b.reports, std::vector<int16_t>{1303});
    b.reports.clear();
    // None of these statuses is one to run, so the user gets a note rather than an error.
    b.status = {13, 13, 17};
    EXPECT_EQ(batch_check_items(), error_code_silent);
    EXPECT_EQ(b.notes, std::vector<int16_t>{2004});
}

TEST_F(batch_check_test, an_output_format_without_back_end_marks_the_item_not_ready)
{
    b.status = {1};
    g_settings_current.output_format = format_avi;
    EXPECT_EQ(batch_check_items(), error_code_silent);
    EXPECT_EQ(b.status[0], 4);
    EXPECT_EQ(b.reports, std::vector<int16_t>{0});
    b.status = {1};
    b.reports.clear();
    // This format has a numbered message of its own, where AVI above gave a text report.
    g_settings_current.output_format = format_real;
    EXPECT_EQ(batch_check_items(), error_code_silent);
    EXPECT_EQ(b.reports, std::vector<int16_t>{1801});
}

TEST_F(batch_check_test, missing_sound_codec)
{
    b.scom = false;
    // With the sound compressors missing, QDM2 is quietly exchanged for QDMC and the check passes.
    // No such exchange is made for twos, so that setting is reported and refused.
    g_settings_current.audio_encode_quicktime_codec = fourcc("QDM2");
    EXPECT_EQ(batch_check_item_setting("/a.mov", "S"), 0);
    EXPECT_EQ(g_settings_current.audio_encode_quicktime_codec, fourcc("QDMC"));
    g_settings_current.audio_encode_quicktime_codec = fourcc("twos");
    EXPECT_EQ(batch_check_item_setting("/a.mov", "S"), error_code_silent);
    EXPECT_EQ(b.reports, std::vector<int16_t>{0});
}

// After the program's start-up the default setting's compressors (Cinepak, IMA 4:1) are
// found where the start checks look for them.
TEST_F(batch_check_test, the_default_setting_passes_with_the_installed_compressors)
{
    b.status = {1};
    ASSERT_EQ(compress_init(), 0);
    // Replaces the fixture's fake, which claims to find almost everything, so that the lookup
    // really reaches the compressors set up by compress_init.
    qt_backend_install();
    EXPECT_EQ(batch_check_item_setting("/a.mov", "S"), 0);
    EXPECT_TRUE(b.reports.empty());
    compress_shutdown();
}

TEST_F(batch_check_test, streaming_server_address_is_asked_when_short)
{
    uint8_t group = 0, item = 0;
    for (const char* element : {"output>quicktime>prepare_for_streaming_server>"}) {
        // The option is looked up by its element path, so the test does not depend on its numbers.
        // Group stays 0 when the path is not found, and the ASSERT below then stops the test.
        const settings_option_element* table = settings_option_elements();
        for (int32_t i = 0; i < settings_option_elements_count(); ++i)
            if (table[i].element && std::strcmp(table[i].element, element) == 0) {
                group = table[i].group;
                item = table[i].item;
            }
    }
    ASSERT_NE(group, 0);
    settings_option_set(0, group, item, 1);
    b.prefix = "rtsp://";
    EXPECT_EQ(batch_check_item_setting("/a.mov", "S"), 0);
    EXPECT_EQ(b.asked, 1);
    b.prefix = "rtsp://x";
    EXPECT_EQ(batch_check_item_setting("/a.mov", "S"), 0);
    EXPECT_EQ(b.asked, 1);
}

TEST_F(batch_check_test, destinations_are_examined_only_for_several_items)
{
    // The temporary directory is new for each test, so the out folder does not exist yet. One item
    // leaves it that way; two items have their destinations examined, and that creates it.
    b.status = {1};
    b.kind = {1};
    EXPECT_EQ(batch_check_items(), 0);
    EXPECT_FALSE(zt::fs::exists(b.folder));
    b.status = {1, 1};
    b.kind = {1, 1};
    EXPECT_EQ(batch_check_items(), 0);
    EXPECT_TRUE(zt::fs::is_directory(b.folder)) << b.reports.size();
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
