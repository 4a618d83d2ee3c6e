/*
 * Exercises the shell's file dialogs, input box, dialog key filter and event dispatch without a
 * person at the screen. A modal hook stands in for the user: it records what a dialog was asked to
 * show and returns a scripted answer or a cancel, and the tests then compare the reply with that
 * script. The key filter and dispatch tests need no hook and feed event records straight to the
 * routines. Several tests touch global state, such as the event list, the event table and the
 * chained filter, and clear it before they end.
 */
#include "app/commands/app_commands.h"
#include "app/services/app_errors.h"
#include "app/shell/app_dialogs.h"
#include "app/shell/app_loop.h"
#include "app/start/app_startup.h"
#include "events/event_table.h"
#include "events/eventstream.h"
#include "platform/win/win.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Answers every modal request: file dialogs and the input box with `answer` (or a cancel),
// message boxes with OK; each request is recorded.
struct answering {
    std::string answer;
    // When false, the hook cancels everything except message boxes.
    bool ok = true;
    // Grows over the whole test, so checks on the latest request look at the last entry.
    std::vector<std::string> kinds;
    // What the latest dialog other than a message box was given; a new request overwrites it.
    std::string text, caption, filter;
};

int32_t answer_request(const w32_modal_request& r, void* user)
{
    auto* a = static_cast<answering*>(user);
    a->kinds.push_back(r.kind);
    // Returns before the fields below are recorded, so an error message shown after a dialog does
    // not overwrite that dialog's text and caption.
    if (std::strcmp(r.kind, "message_box") == 0)
        return IDOK;
    a->text = r.text;
    a->caption = r.caption;
    a->filter = r.filter ? r.filter : "";
    if (!a->ok)
        return IDCANCEL;
    std::strncpy(r.answer, a->answer.c_str(), static_cast<size_t>(r.answer_size) - 1);
    return IDOK;
}

// The name is a counted string: byte 0 holds the length and the characters start at byte 1, so
// 3,'a','b','c' gives "abc". A length of 0 gives an empty string, which the tests read as no file
// chosen.
std::string name_of(const std_file_reply& reply)
{
    return std::string(reinterpret_cast<const char*>(reply.file_spec.name + 1), reply.file_spec.name[0]);
}

class app_dialogs : public testing::Test {
protected:
    void SetUp() override { w32_set_modal_hook(answer_request, &hook); }
    // The hook holds a pointer to this fixture's member, so it must be removed before the fixture
    // goes away.
    void TearDown() override { w32_set_modal_hook(nullptr, nullptr); }
    answering hook;
    zt::temp_dir dir;
};

}  // namespace

TEST_F(app_dialogs, put_file_fills_the_reply_with_the_full_path_or_stays_unconfirmed_when_cancelled)
{
    const std::string existing = (dir.path() / "old.txt").string();
    // The file has to exist on disk for the reply to report a replacement.
    zt::write_file(existing, {'x'});
    struct {
        std::string answer;
        bool ok, good, replacing;
    } cases[] = {
        {(dir.path() / "new.txt").string(), true, true, false},
        {existing, true, true, true},
        {existing, false, false, false},
    };
    for (const auto& c : cases) {
        hook.answer = c.answer;
        hook.ok = c.ok;
        std_file_reply reply{};
        // Starts out confirmed, so the cancelled row proves that the call itself clears the flag.
        reply.good = true;
        hi_put_file("Save the report as:", nullptr, "System Config Info.txt", &reply, false);
        EXPECT_EQ(hook.caption, "Save the report as:");
        EXPECT_EQ(hook.text, "System Config Info.txt");
        EXPECT_EQ(reply.good, c.good) << c.answer;
        EXPECT_EQ(reply.replacing, c.replacing) << c.answer;
        EXPECT_EQ(name_of(reply), c.good ? c.answer : "") << c.answer;
    }
}

TEST_F(app_dialogs, the_native_save_dialog_starts_from_the_reply_path_and_offers_event_streams)
{
    const std::string start = (dir.path() / "EventStream.kxes").string();
    std_file_reply reply{};
    // The file does not exist yet, hence the not-found result, but the spec is still filled in and
    // supplies the starting path.
    ASSERT_EQ(tb_make_fsspec_path(start.c_str(), &reply.file_spec), tb_err_fnf);

    hook.ok = false;
    // With the last argument true, the prompt and default name are not what the dialog shows: the
    // recorded text is the path from the reply.
    hi_put_file("unused", nullptr, "unused", &reply, true);
    EXPECT_FALSE(reply.good);
    EXPECT_EQ(hook.text, start);
    EXPECT_NE(hook.filter.find("*.kxes"), std::string::npos);
    EXPECT_EQ(name_of(reply), start);  // a cancel keeps the starting path

    hook.ok = true;
    hook.answer = (dir.path() / "Chosen.kxes").string();
    hi_put_file("unused", nullptr, "unused", &reply, true);
    EXPECT_TRUE(reply.good);
    EXPECT_EQ(name_of(reply), hook.answer);
}

TEST_F(app_dialogs, a_chosen_path_too_long_for_the_reply_is_refused_with_an_error)
{
    // The path has 1 + 300 + 4 = 305 characters, while a single length byte can count no more than
    // 255.
    hook.answer = "/" + std::string(300, 'a') + ".txt";
    std_file_reply reply{};
    hi_put_file("Save as:", nullptr, "a.txt", &reply, false);
    EXPECT_FALSE(reply.good);
    EXPECT_EQ(reply.file_spec.name[0], 0);
    // Two requests are expected in this order: the save dialog, then the message box that reports
    // the refusal.
    ASSERT_EQ(hook.kinds.size(), 2u);
    EXPECT_EQ(hook.kinds[1], "message_box");
}

namespace {

// True means hide. The length test keeps the suffix comparison within the string, and a name that
// is just ".txt" is not hidden.
bool hide_text_files(const tb_cat_info* info)
{
    const std::string path(reinterpret_cast<const char*>(info->name + 1), info->name[0]);
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
}

}  // namespace

TEST_F(app_dialogs, get_file_answers_the_chosen_file_unless_cancelled_hidden_by_the_filter_or_a_folder)
{
    const std::string movie = (dir.path() / "a.mov").string();
    const std::string text = (dir.path() / "b.txt").string();
    zt::write_file(movie, {'m'});
    zt::write_file(text, {'t'});
    const tb_ostype types[] = {tb_fourcc("MooV")};
    struct {
        std::string answer;
        bool ok, good;
    } cases[] = {{movie, true, true}, {movie, false, false}, {text, true, false}, {dir.path().string(), true, false}};
    // The last two rows are confirmed in the dialog and refused afterwards: the text file because
    // the filter hides it, the folder because it is not a file. Both leave the name empty, just as
    // a cancel does.
    for (const auto& c : cases) {
        hook.answer = c.answer;
        hook.ok = c.ok;
        std_file_reply reply{};
        hi_get_file("not shown", hide_text_files, 1, types, &reply);
        EXPECT_EQ(hook.kinds.back(), "open_file");
        EXPECT_EQ(hook.caption, "");
        EXPECT_EQ(reply.good, c.good) << c.answer;
        EXPECT_EQ(name_of(reply), c.good ? c.answer : "") << c.answer;
    }
}

// The import command reads the chosen event-stream file into the event list and the event
// table; a cancelled dialog imports nothing.
TEST_F(app_dialogs, the_import_command_reads_the_chosen_event_stream_file)
{
    const std::string file = (dir.path() / "events.kxes").string();
    zt::write_text(file, "<EventStream><keyframe time=\"0:0:1.000\"/><marker time=\"0:0:2.000\"/></EventStream>");
    hook.answer = file;
    hook.ok = false;
    // A cancel is reported as -1, and the list must still be empty, so the two entries counted
    // later come from the confirmed import alone.
    EXPECT_EQ(cmd_import_event_text(), -1);
    EXPECT_EQ(g_event_stream.size(), 0u);
    hook.ok = true;
    EXPECT_EQ(cmd_import_event_text(), 0);
    EXPECT_EQ(hook.kinds.back(), "open_file");
    EXPECT_EQ(g_event_stream.size(), 2u);
    EXPECT_EQ(g_event_table.count, 2);
    // The list and the table are global and would carry these two events into later tests.
    g_event_stream.clear();
    event_table_clear_all();
}

TEST_F(app_dialogs, get_file_multi_asks_with_the_standard_dialog_only_without_file_kinds)
{
    const std::string movie = (dir.path() / "a.mov").string();
    zt::write_file(movie, {'m'});
    hook.answer = movie;
    std_file_reply reply{};
    // The two calls differ in their seventh argument alone. With true no dialog is opened and the
    // reply stays unconfirmed; with false the standard dialog runs and its answer fills the reply.
    hi_get_file_multi(nullptr, nullptr, 0, nullptr, &reply, false, true, false, 0);
    EXPECT_TRUE(hook.kinds.empty());
    EXPECT_FALSE(reply.good);
    hi_get_file_multi(nullptr, nullptr, 0, nullptr, &reply, false, false, false, 0);
    EXPECT_TRUE(reply.good);
    EXPECT_EQ(name_of(reply), movie);
}

TEST(app_folder_filter, only_visible_folders_stay)
{
    // The filter returns true for what it hides, so the first row, a folder without the invisible
    // flag, is the one entry that stays. Files are hidden whatever their flag.
    struct {
        uint8_t attributes;
        uint16_t finder_flags;
        bool hidden;
    } cases[] = {
        {tb_attr_folder, 0, false},
        {tb_attr_folder, tb_finder_invisible, true},
        {0, 0, true},
        {0, tb_finder_invisible, true},
    };
    for (const auto& c : cases) {
        tb_cat_info info{};
        info.attributes = c.attributes;
        info.finder_flags = c.finder_flags;
        EXPECT_EQ(hi_folder_filter(&info), c.hidden) << int(c.attributes) << " " << c.finder_flags;
    }
}

TEST_F(app_dialogs, the_input_box_answers_under_the_product_title)
{
    // Room for 15 characters and the terminator; the last part of the test depends on this size.
    char text[16] = "Setting 1";
    hook.answer = "My setting";
    EXPECT_TRUE(hi_input_box("Name of the setting:", text, sizeof text));
    EXPECT_STREQ(text, "My setting");
    EXPECT_EQ(hook.kinds.back(), "input_box");
    EXPECT_EQ(hook.text, "Name of the setting:");
    EXPECT_EQ(hook.caption, app_get_title());

    hook.ok = false;
    EXPECT_FALSE(hi_input_box("Name of the setting:", text, sizeof text));
    EXPECT_STREQ(text, "My setting");

    hook.ok = true;
    // At 29 characters this does not fit in 16 bytes. The answer is refused rather than shortened,
    // and the earlier text stays as it was.
    hook.answer = "a name longer than the buffer";
    EXPECT_FALSE(hi_input_box("Name of the setting:", text, sizeof text));
    EXPECT_STREQ(text, "My setting");
}

namespace {

w32_lresult dialog_proc(w32_hwnd h, uint32_t m, w32_wparam w, w32_lparam l)
{
    return w32_def_window_proc(h, m, w, l);
}

std::vector<int> g_chained_calls;

// Claims whatever event it receives and writes 99, a value the key filter does not choose itself,
// so the item number shows which of the two filters answered.
bool chained_filter(w32_hwnd, const event_record* event, int16_t* item)
{
    g_chained_calls.push_back(event->message & 0xFF);
    *item = 99;
    return true;
}

}  // namespace

TEST(app_dialog_filters, return_and_escape_choose_items_one_and_two_and_other_events_go_to_the_chained_filter)
{
    w32_wndclass wc{};
    wc.proc = dialog_proc;
    wc.class_name = "KeyFilterDialog";
    w32_register_class(&wc);
    w32_hwnd dialog = w32_create_window(0, "KeyFilterDialog", "Dialog", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0,
                                        nullptr, nullptr);
    // The number after the parent is the child's id, by which the lookups below find it; an id
    // that no child has gives null.
    w32_hwnd ok = w32_create_window(0, "KeyFilterDialog", "OK", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, dialog, 1,
                                    nullptr, nullptr);
    w32_hwnd cancel = w32_create_window(0, "KeyFilterDialog", "Cancel", WS_CHILD | WS_VISIBLE, 100, 10, 80, 24, dialog,
                                        2, nullptr, nullptr);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(dlg_get_item_handle(dialog, 1), ok);
    EXPECT_EQ(dlg_get_item_handle(dialog, 2), cancel);
    EXPECT_EQ(dlg_get_item_handle(dialog, 3), nullptr);

    // Both the kind of event and the character count: 13 is taken when what is 3 or 5 but not when
    // it is 1. A period chooses item two with modifier 0x0100 and is passed on without it.
    struct {
        int16_t what;
        int32_t ch;
        int16_t modifiers;
        bool taken;
        int16_t item;
    } cases[] = {
        {3, 13, 0, true, 1},  {3, 3, 0, true, 1},        {5, 13, 0, true, 1},  {3, 27, 0, true, 2},
        {3, '.', 0x0100, true, 2}, {3, '.', 0, false, 0}, {3, 'a', 0, false, 0}, {1, 13, 0, false, 0},
    };
    // The table runs twice, without and with a chained filter. For 'a' the first pass returns
    // false and leaves item 0; the second returns true with 99 and one recorded call. Keys that
    // the filter takes itself must not reach the chained one in either pass.
    for (bool chained : {false, true}) {
        dlg_set_chained_filter(chained ? chained_filter : nullptr);
        for (const auto& c : cases) {
            g_chained_calls.clear();
            event_record event{};
            event.what = c.what;
            event.message = c.ch;
            event.modifiers = c.modifiers;
            int16_t item = 0;
            const bool own = c.taken;
            EXPECT_EQ(dlg_key_filter(dialog, &event, &item), own || chained) << c.ch;
            EXPECT_EQ(item, own ? c.item : (chained ? 99 : 0)) << c.ch;
            EXPECT_EQ(g_chained_calls.size(), !own && chained ? 1u : 0u) << c.ch;
        }
    }
    // The chained filter is kept between calls, so it is removed before other code can meet it.
    dlg_set_chained_filter(nullptr);
    EXPECT_EQ(w32_control_hilite(ok), 0);  // the flash ends with the button normal again
    EXPECT_EQ(w32_control_hilite(cancel), 0);
    EXPECT_FALSE(dlg_event_filter(dialog, nullptr, nullptr));
    w32_destroy_window(dialog);
}

TEST(app_event_dispatch, suspend_and_resume_set_the_system_ready_flag_and_null_events_run_the_idle_tasks)
{
    event_record event{};
    event.what = 15;
    // The low bit carries the new state when the top byte is 1: 0x01000001 sets the flag and
    // 0x01000000 clears it.
    event.message = 0x01000001;
    EXPECT_FALSE(event_dispatch_window(&event));
    EXPECT_TRUE(g_app.system_ready);
    event.message = 0x01000000;
    event_dispatch_window(&event);
    EXPECT_FALSE(g_app.system_ready);
    // The value does not fit a positive int32_t, so the cast is written out.
    event.message = static_cast<int32_t>(0xFA000000);
    event_dispatch_window(&event);
    EXPECT_FALSE(g_app.system_ready);

    // The counter may already have moved in earlier tests, so the check is on the difference.
    const int64_t before = app_idle_task_count();
    // Left zeroed, its what of 0 makes this a null event, and dispatching it must run the idle
    // tasks exactly once.
    event_record idle{};
    event_dispatch_window(&idle);
    EXPECT_EQ(app_idle_task_count(), before + 1);
}

}  // namespace TEST_FILE_NAMESPACE
