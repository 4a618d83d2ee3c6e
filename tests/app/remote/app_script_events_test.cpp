// The scripting events' handlers, called directly as a transport would call them, on a real
// batch file with no window shown: what each event does with good parameters, and how
// parameters another program got wrong are refused.
#include "app/remote/app_script_events.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/app_commands.h"
#include "app/commands/app_remote_commands.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_prefs.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "engine/engine_hooks.h"
#include "engine/process_state.h"
#include "platform/quicktime/movie_fixtures.h"
#include "settings/settings_current.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr tb_ostype type_bool = tb_fourcc("bool");
constexpr tb_ostype type_text = tb_fourcc("TEXT");
constexpr tb_ostype type_long = tb_fourcc("long");
constexpr tb_ostype type_fss = tb_fourcc("fss ");

int g_starts = 0;

class script_events : public testing::Test {
protected:
    zt::temp_dir dir;
    zt::fs::path movie_path;
    int16_t saved_state = g_process.state;
    engine_batch_hooks saved_batch = engine_batch();

    void SetUp() override
    {
        app_res_open();
        ASSERT_EQ(prefs_init(nullptr), 0);
        batch_init();
        win_process_batch_install();
        // The run itself is the driver's: here a start is only counted.
        app_batch_ops ops = app_batch();
        ops.start = [] {
            ++g_starts;
            return int16_t(0);
        };
        app_batch_ops_install(ops);
        g_starts = 0;
        g_process.state = process_idle_state;
        tb_fsspec file{};
        tb_make_fsspec_path((dir / "Jobs").c_str(), &file);
        ASSERT_EQ(win_process_open_batch(file), 0);
        movie_path = mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 5", "testsrc=size=64x48:rate=10", "0.3");
        aevent_install();
        engine_batch().item_count = [] { return int32_t(g_batch.count()); };
        zt::fs::create_directories(dir / "out");
    }

    void TearDown() override
    {
        tb_fsspec forgotten{};
        aevent_take_output(&forgotten);
        app_set_close_source(false);
        app_clear_quiet();
        batch_close();
        batch_init();
        batch_window_install({});
        app_batch_ops_install({});
        prefs_close("", 164, 0);
        g_process.state = saved_state;
        engine_batch() = saved_batch;
        ae_remove_all_handlers();
    }

    static ae_desc fss_param(const std::string& path, tb_ostype keyword = ae_key_direct, ae_desc event = {})
    {
        uint8_t bytes[aevent_fss_size];
        EXPECT_TRUE(aevent_pack_fss(path.c_str(), bytes));
        ae_put_param_ptr(&event, keyword, type_fss, bytes, aevent_fss_size);
        return event;
    }

    static ae_desc names(const std::vector<std::string>& list)
    {
        ae_desc items;
        items.type = ae_type_list;
        for (const std::string& name : list)
            ae_put_ptr(&items, type_text, name.data(), int32_t(name.size()));
        ae_desc event;
        ae_put_param_desc(&event, ae_key_direct, items);
        return event;
    }

    void add_rows(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(win_process_add_file(movie_path.c_str(), "", ""), 0);
    }

    static int16_t call(const char (&id)[4], const ae_desc& event, ae_desc* reply = nullptr)
    {
        ae_handler handler = nullptr;
        intptr_t refcon = 0;
        EXPECT_EQ(ae_get_handler(aevent_class, aevent_id(id), &handler, &refcon), 0) << id;
        return handler ? handler(&event, reply, refcon) : int16_t(-1);
    }
};

}  // namespace

// Start-up installs a handler for every event, and the media layer's way to the output file.
TEST_F(script_events, every_event_has_its_handler)
{
    for (const char* id : {"Sta", "Set", "Alt", "Cus", "Add", "Clr", "Sal", "Dst", "Rdy", "PMo", "PMc", "QXo", "QXc",
                           "AFd", "ARd", "GFd", "GRd", "CDt"}) {
        char letters[4] = {id[0], id[1], id[2], 0};
        EXPECT_EQ(ae_get_handler(aevent_class, aevent_id(reinterpret_cast<const char(&)[4]>(letters)), nullptr,
                                 nullptr),
                  0)
            << id;
    }
    EXPECT_EQ(ae_get_handler(aevent_class, aevent_id("Xyz"), nullptr, nullptr), ae_err_no_handler);
    EXPECT_FALSE(engine_batch().take_event_output == nullptr);
}

// A start on an empty batch does nothing and reports nothing. With one item, the close-source
// flag follows 'cln' (false without it) and 'dst' is the output file the media layer takes
// once; a settings event between forgets it. With several items 'dst' is a folder made the
// default destination, and no job takes it as its file.
TEST_F(script_events, a_start_event_starts_with_its_destination)
{
    ae_desc event = fss_param((dir / "out" / "made.mov").string(), aevent_id("dst"));
    EXPECT_EQ(call("Sta", event), 0);
    EXPECT_EQ(g_starts, 0);
    tb_fsspec taken{};
    EXPECT_FALSE(aevent_take_output(&taken));

    add_rows(1);
    app_set_close_source(true);
    ASSERT_EQ(call("Sta", event), 0);
    EXPECT_EQ(g_starts, 1);
    EXPECT_FALSE(app_close_source_after_job());
    EXPECT_TRUE(app_no_user_dialogs());  // quiet until the run ends
    ASSERT_TRUE(engine_batch().take_event_output(&taken));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken.name + 1), taken.name[0]),
              (dir / "out" / "made.mov").string());
    EXPECT_FALSE(engine_batch().take_event_output(&taken));
    app_clear_quiet();

    const uint8_t yes = 1;
    ae_put_param_ptr(&event, aevent_id("cln"), type_bool, &yes, 1);
    ASSERT_EQ(call("Sta", event), 0);
    EXPECT_TRUE(app_close_source_after_job());
    EXPECT_EQ(call("Set", names({})), 0);
    EXPECT_FALSE(aevent_take_output(&taken));
    app_clear_quiet();

    add_rows(1);
    EXPECT_EQ(call("Sta", fss_param((dir / "out" / "made.mov").string(), aevent_id("dst"))), tb_err_dirnf);
    ASSERT_EQ(call("Sta", fss_param((dir / "out").string(), aevent_id("dst"))), 0);
    EXPECT_EQ(g_starts, 3);
    EXPECT_FALSE(aevent_take_output(&taken));
    tb_fsspec folder{};
    ASSERT_EQ(batch_resolve_default_dest(&folder), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(folder.name + 1), folder.name[0]), (dir / "out").string());
}

// File specifications that are cut short, relative, hold a NUL or name a folder that is not
// there are refused, and nothing starts or is added.
TEST_F(script_events, bad_file_specifications_are_refused)
{
    add_rows(1);
    uint8_t bytes[aevent_fss_size];
    ASSERT_TRUE(aevent_pack_fss("/tmp/x", bytes));
    struct bad_case {
        const char* what;
        std::vector<uint8_t> data;
        tb_ostype type;
        int16_t error;
    };
    std::vector<uint8_t> relative(bytes, bytes + aevent_fss_size);
    relative[7] = 't';
    std::vector<uint8_t> nul(bytes, bytes + aevent_fss_size);
    nul[9] = 0;
    std::vector<uint8_t> empty(bytes, bytes + aevent_fss_size);
    empty[6] = 0;
    const bad_case cases[] = {
        {"short", std::vector<uint8_t>(bytes, bytes + 10), type_fss, -50},
        {"relative", relative, type_fss, -50},
        {"nul", nul, type_fss, -50},
        {"empty", empty, type_fss, -50},
        {"text", std::vector<uint8_t>(bytes, bytes + aevent_fss_size), type_text, ae_err_coercion},
    };
    for (const bad_case& c : cases) {
        ae_desc start, add;
        ae_put_param_ptr(&start, aevent_id("dst"), c.type, c.data.data(), int32_t(c.data.size()));
        ae_put_param_ptr(&add, ae_key_direct, c.type, c.data.data(), int32_t(c.data.size()));
        EXPECT_EQ(call("Sta", start), c.error) << c.what;
        EXPECT_EQ(call("Add", add), c.error) << c.what;
    }
    EXPECT_EQ(call("Sta", fss_param((dir / "nowhere" / "x.mov").string(), aevent_id("dst"))), tb_err_dirnf);
    EXPECT_EQ(g_starts, 0);
    EXPECT_EQ(g_batch.count(), 1);
    EXPECT_FALSE(app_no_user_dialogs());
}

// Adding: a file is added as a new selected row; a missing file or a folder is refused with
// its error. Select all, clear (refused while a job runs) and the
// default destination folder.
TEST_F(script_events, files_are_added_cleared_and_given_a_folder)
{
    ASSERT_EQ(call("Add", fss_param(movie_path.string())), 0);
    EXPECT_EQ(g_batch.count(), 1);
    EXPECT_TRUE(win_process_is_selected(0));
    EXPECT_EQ(call("Add", fss_param((dir / "missing.mov").string())), -43);
    EXPECT_EQ(call("Add", fss_param((dir / "out").string())), tb_err_not_file);
    EXPECT_EQ(g_batch.count(), 1);

    add_rows(1);
    win_process_select_none();
    ASSERT_EQ(call("Sal", {}), 0);
    EXPECT_TRUE(win_process_is_selected(0) && win_process_is_selected(1));
    g_process.state = process_compressing;
    EXPECT_EQ(call("Clr", {}), -2);
    EXPECT_EQ(g_batch.count(), 2);
    g_process.state = process_idle_state;
    EXPECT_EQ(call("Clr", {}), 0);
    EXPECT_EQ(g_batch.count(), 0);

    EXPECT_EQ(call("Dst", fss_param(movie_path.string())), tb_err_dirnf);
    ASSERT_EQ(call("Dst", fss_param((dir / "out").string())), 0);
    tb_fsspec folder{};
    ASSERT_EQ(batch_resolve_default_dest(&folder), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(folder.name + 1), folder.name[0]), (dir / "out").string());
    EXPECT_FALSE(app_no_user_dialogs());
}

// Settings lists give the selected row its settings (the alternates as one group); too many
// names, a name too long for its entry or one that reaches outside the settings folder are
// refused and change nothing; an item that is not text is an empty entry.
TEST_F(script_events, settings_lists_are_applied_or_refused_whole)
{
    add_rows(1);
    ASSERT_EQ(call("Set", names({"Web", "CD"})), 0);
    ASSERT_EQ(g_batch.count(), 2);
    EXPECT_STREQ(g_batch.entries[0].setting_name, "Web");
    EXPECT_STREQ(g_batch.entries[1].setting_name, "CD");
    EXPECT_EQ(g_batch.entries[1].group_id, 0);
    win_process_select_none();
    ASSERT_EQ(win_process_find_entry("a.mov", "CD"), 0);
    ASSERT_EQ(call("Alt", names({"Low", "High"})), 0);
    ASSERT_EQ(g_batch.count(), 3);
    EXPECT_NE(g_batch.entries[1].group_id, 0);
    EXPECT_EQ(g_batch.entries[1].group_id, g_batch.entries[2].group_id);

    const std::vector<std::vector<std::string>> refused = {
        std::vector<std::string>(101, "Web"), {"Web", "../x"}, {"a/b"}, {std::string(256, 'x')}};
    for (const std::vector<std::string>& bad : refused) {
        EXPECT_EQ(call("Set", names(bad)), -50) << bad.back();
        EXPECT_EQ(g_batch.count(), 3);
        EXPECT_STREQ(g_batch.entries[1].setting_name, "Low");
    }
    ae_desc items;
    items.type = ae_type_list;
    const int32_t number = 7;
    ae_put_ptr(&items, type_long, &number, 4);
    ae_desc event;
    ae_put_param_desc(&event, ae_key_direct, items);
    ASSERT_EQ(call("Set", event), 0);
    EXPECT_STREQ(g_batch.entries[1].setting_name, "");
    EXPECT_EQ(call("Set", ae_desc{}), ae_err_not_found);
}

// A custom setting becomes the selected row's own setting, or with 'aMOD' its modified
// setting; a text that is no setting or too long is refused.
TEST_F(script_events, a_custom_setting_reaches_the_selected_row)
{
    add_rows(1);
    const std::string document = zt::read_text(zt::fixture("settings/default.xml"));
    ae_desc event;
    ae_put_param_ptr(&event, ae_key_direct, type_text, document.data(), int32_t(document.size()));
    ASSERT_EQ(call("Cus", event), 0);
    EXPECT_STREQ(g_batch.entries[0].setting_name, settings_custom_name);
    const uint8_t yes = 1;
    ae_put_param_ptr(&event, tb_fourcc("aMOD"), type_bool, &yes, 1);
    ASSERT_EQ(call("Cus", event), 0);
    kx_string modified;
    ASSERT_EQ(batch_get_item_modified_setting(0, modified), 0);
    EXPECT_EQ(std::string(modified.c_str(), size_t(modified.length())), document);

    for (const std::string& bad : {std::string("not a setting"), std::string(70000, '<'), std::string()}) {
        ae_desc wrong;
        ae_put_param_ptr(&wrong, ae_key_direct, type_text, bad.data(), int32_t(bad.size()));
        EXPECT_NE(call("Cus", wrong), 0) << bad.size();
    }
    EXPECT_EQ(call("Cus", ae_desc{}), ae_err_not_found);
}

// Ready answers whether a job runs; the hand-over events check their parameters and say that
// they cannot open a hand-over here; the empty handlers do nothing.
TEST_F(script_events, ready_and_the_hand_over_events)
{
    ae_desc reply;
    ASSERT_EQ(call("Rdy", {}, &reply), 0);
    uint8_t ready = 0;
    ASSERT_EQ(ae_get_param_ptr(&reply, ae_key_direct, type_bool, nullptr, &ready, 1, nullptr), 0);
    EXPECT_EQ(ready, 1);
    g_process.state = process_compressing;
    ASSERT_EQ(call("Rdy", {}, &reply), 0);
    ASSERT_EQ(ae_get_param_ptr(&reply, ae_key_direct, type_bool, nullptr, &ready, 1, nullptr), 0);
    EXPECT_EQ(ready, 0);
    g_process.state = process_idle_state;

    ae_desc items;
    items.type = ae_type_list;
    const uint8_t record[308] = {};
    ae_put_ptr(&items, type_long, record, sizeof record);
    ae_desc one;
    ae_put_param_desc(&one, ae_key_direct, items);
    EXPECT_EQ(call("PMo", one), ae_err_not_handled);
    ae_desc version_two = one;
    const int32_t two = 2;
    ae_put_param_ptr(&version_two, tb_fourcc("PlgV"), type_long, &two, 4);
    EXPECT_EQ(call("PMo", version_two), 0);
    ae_put_ptr(&items, type_long, record, sizeof record);
    ae_desc pair;
    ae_put_param_desc(&pair, ae_key_direct, items);
    EXPECT_EQ(call("PMo", pair), 0);
    EXPECT_EQ(call("QXo", version_two), 0);
    for (const char* id : {"AFd", "ARd", "GFd", "GRd", "CDt"}) {
        char letters[4] = {id[0], id[1], id[2], 0};
        ae_handler handler = nullptr;
        ASSERT_EQ(ae_get_handler(aevent_class, aevent_id(reinterpret_cast<const char(&)[4]>(letters)), &handler,
                                 nullptr),
                  0);
        EXPECT_EQ(handler(&one, nullptr, 0), 0) << id;
    }
}

}  // namespace TEST_FILE_NAMESPACE
