// Adding, removing and changing items, their companions, the kinds of file the batch takes,
// and a run that meets items whose setting does not load.
#include "batch_fixture.h"

#include "batch/batch_run.h"
#include "engine/source/qt_input.h"
#include "engine/source/qv_sam_adapter.h"
#include "framework/audio_prep.h"
#include "batch/batch_wiring.h"
#include "platform/toolbox/tb_resources.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"
#include "settings/settings_overlay.h"
#include "settings/settings_record.h"

#include <cstring>

namespace TEST_FILE_NAMESPACE {

namespace {

using bt::file_spec;

// Gives each test a new, empty batch that is already open. If it cannot be made, the failed ASSERT
// in SetUp keeps the test body from running.
class batch_queue_test : public bt::batch_test {
protected:
    void SetUp() override
    {
        bt::batch_test::SetUp();
        ASSERT_EQ(batch_new_file(file_spec(file)), 0);
    }
};

TEST_F(batch_queue_test, adding_needs_an_open_batch_and_a_kind_of_file_this_build_reads)
{
    const zt::fs::path mov = movie("clip.mov");
    batch_close();
    EXPECT_EQ(batch_add_movie(file_spec(mov), "", nullptr, 0, false), -1);  // no batch file open
    ASSERT_EQ(batch_open_file(file_spec(file)), 0);

    const zt::fs::path avi = mf::make_movie(dir, "clip.avi", "-c:v mjpeg -c:a pcm_s16le");
    EXPECT_EQ(batch_add_movie(file_spec(avi), "", nullptr, 0, false), -999);
    // Exactly one report: the refused AVI makes one, while the earlier attempt without an open
    // batch returned -1 silently.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].second.find("clip.avi"), std::string::npos) << reports[0].second;
    EXPECT_EQ(g_batch.count(), 0);

    add(mov);
    ASSERT_EQ(g_batch.count(), 1);
    const batch_entry& e = g_batch.entries[0];
    EXPECT_EQ(e.status, batch_no_setting);
    EXPECT_EQ(e.priority, 5);
    EXPECT_EQ(e.interlaced, 255);
    // batch_res_id is the id of the records that belong to the batch as a whole, so an item must
    // not get it.
    EXPECT_NE(e.item_id, batch_res_id);
    // Only the list entry holds the adapter after the add.
    EXPECT_EQ(e.adapter->ref_count, 1);
}

TEST_F(batch_queue_test, companions)
{
    // The files contain a single letter, so a match can rest on their names alone.
    zt::write_text(dir / "film.avi", "x");
    zt::write_text(dir / "film.wav", "x");
    zt::write_text(dir / "talk.mov", "x");
    zt::write_text(dir / "talk.wav", "x");
    zt::write_text(dir / "tone.wav", "x");
    zt::write_text(dir / "notes", "x");
    zt::write_text(dir / "notes.kxes", "x");
    batch_set_companion_sound(true);
    struct row {
        const char* file;
        const char* extension;
        const char* found;  // null: no companion
    };
    // The expected strings are built first and outlive the table, which only points to their
    // characters.
    const std::string d = dir.path().string() + "/";
    const std::string film = d + "film.avi + wav";
    const std::string notes = d + "notes.kxes";
    // A sound file counts for the AVI, and the name found is then the movie's name with " + wav"
    // added. The MOV gets none although talk.wav lies beside it, and tone.wav is not its own
    // companion. The other extension is simply appended, so "notes" leads to "notes.kxes".
    const row rows[] = {
        {"film.avi", "wav", film.c_str()},
        {"talk.mov", "wav", nullptr},
        {"tone.wav", "wav", nullptr},
        {"notes", "kxes", notes.c_str()},
        {"talk.mov", "kxes", nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        tb_fsspec out{};
        const bool found = batch_find_companion(file_spec(dir / r.file), r.extension, &out);
        EXPECT_EQ(found, r.found != nullptr);
        if (found && r.found) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out.name + 1), out.name[0]), r.found);
        }
    }
    batch_set_companion_sound(false);
    tb_fsspec out{};
    EXPECT_FALSE(batch_find_companion(file_spec(dir / "film.avi"), "wav", &out));
}

TEST_F(batch_queue_test, removing_keeps_ids_and_the_batch_level_records)
{
    const zt::fs::path mov = movie("clip.mov");
    add(mov);
    add(mov);
    add(mov);
    const int16_t second = g_batch.entries[1].item_id;
    const int16_t third = g_batch.entries[2].item_id;

    // With false the item is only marked as deleted and keeps its place in the list; with true,
    // further down, it is taken out.
    batch_remove(0, false);
    EXPECT_EQ(g_batch.count(), 3);
    EXPECT_EQ(g_batch.entries[0].status, batch_deleted);

    // An item that carries the batch-level id (a file made elsewhere) takes no batch record
    // with it.
    tb_handle list = tb_new_handle_clear(1024);
    std::strcpy(*list, "Web Video");
    ASSERT_EQ(batch_set_settings_list(list), 0);
    // The test's handle is disposed right after the call, so the text read back at the end cannot
    // come from it.
    tb_dispose_handle(list);
    batch_entry e;
    ASSERT_EQ(batch_get_item(0, &e), 0);
    // Removing an item deletes the records stored under its id. With the batch-level id, that
    // would take the settings list away too, unless the removal leaves that id alone.
    e.item_id = batch_res_id;
    ASSERT_EQ(batch_set_item(0, e), 0);
    batch_remove(0, true);
    ASSERT_EQ(g_batch.count(), 2);
    // The remaining items move up one place but keep their ids, which tie them to their records.
    EXPECT_EQ(g_batch.entries[0].item_id, second);
    EXPECT_EQ(g_batch.entries[1].item_id, third);
    tb_handle kept = nullptr;
    ASSERT_EQ(batch_get_settings_list(&kept), 0);
    EXPECT_STREQ(*kept, "Web Video");
    // The handle from batch_get_settings_list belongs to the caller, who disposes it.
    tb_dispose_handle(kept);
}

TEST_F(batch_queue_test, item_fields_and_records)
{
    add(movie("clip.mov"), "Web Video");
    EXPECT_EQ(batch_set_item_setting_name(0, "Web Video"), 0);
    EXPECT_EQ(g_batch.entries[0].status, batch_no_setting);  // same name: status kept
    // A name the item cannot keep whole is refused, not cut: the item keeps its setting.
    EXPECT_EQ(batch_set_item_setting_name(0, "A name longer than thirty-one characters"), -999);
    EXPECT_EQ(g_batch.entries[0].status, batch_no_setting);
    EXPECT_STREQ(g_batch.entries[0].setting_name, "Web Video");
    // 31 characters is the longest name accepted. As it differs from the old name, the status also
    // changes to batch_ready.
    EXPECT_EQ(batch_set_item_setting_name(0, "Thirty-one characters exactly.."), 0);
    EXPECT_EQ(g_batch.entries[0].status, batch_ready);
    EXPECT_EQ(std::strlen(g_batch.entries[0].setting_name), 31u);

    // The right edge equals the left, so the rectangle is empty and does not count as a crop. The
    // next one is 48 high and 64 wide and does.
    EXPECT_EQ(batch_set_item_crop_source(0, kx_rect{0, 0, 48, 0}), 0);
    EXPECT_EQ(g_batch.entries[0].cropped, 0);
    EXPECT_EQ(batch_set_item_crop_source(0, kx_rect{0, 0, 48, 64}), 0);
    EXPECT_EQ(g_batch.entries[0].cropped, 1);

    int32_t in = 5, out = 5;
    EXPECT_EQ(batch_get_item_inout(0, &in, &out), -1);  // none stored: stored now
    EXPECT_EQ(in, 0);
    EXPECT_EQ(batch_get_item_inout(0, &in, &out), 0);

    // Index -1 is accepted for a crop but refused for a setting override; 7 is past the end of the
    // list and is refused.
    EXPECT_EQ(batch_set_item_crop(-1, kx_rect{}), 0);
    EXPECT_EQ(batch_set_item_crop(7, kx_rect{}), -1);
    EXPECT_EQ(batch_set_item_setting_override(-1, "x"), -1);
    kx_rect crop{1, 1, 1, 1};
    EXPECT_EQ(batch_get_item_crop(0, &crop), -1);
    // A failed read clears the rectangle, so the 1 set beforehand is gone.
    EXPECT_EQ(crop.bottom, 0);

    // A text that cannot be read as settings is refused, and the item is not marked as having
    // modified options.
    EXPECT_NE(batch_set_item_modified_setting(0, "not a settings document"), 0);
    EXPECT_EQ(g_batch.entries[0].has_modified_options, 0);
}

TEST_F(batch_queue_test, a_run_counts_items_whose_setting_does_not_load_as_failed)
{
    const zt::fs::path mov = movie("clip.mov");
    add(mov, "No Such Setting");
    add(mov, "Nor This One");
    // Puts the batch straight into the state in which it picks the next item. Index -1 stands
    // before the first item, so the first batch_idle takes item 0.
    g_batch.state = batch_choosing;
    g_batch.current_index = -1;
    batch_idle();
    EXPECT_EQ(g_batch.entries[0].status, batch_error);
    EXPECT_NE(g_batch.entries[0].status_detail, 0);
    EXPECT_EQ(g_batch.failure_count, 1);
    EXPECT_FALSE(reports.empty());
    // Each batch_idle deals with one item. The first failure does not end the run; the third call
    // finds nothing left and stops it.
    batch_idle();
    EXPECT_EQ(g_batch.entries[1].status, batch_error);
    EXPECT_EQ(g_batch.failure_count, 2);
    batch_idle();
    EXPECT_EQ(g_batch.state, batch_stopped_state);
    batch_close();
    // The error status has to be in the file, not just in memory.
    ASSERT_EQ(batch_open_file(file_spec(file)), 0);
    EXPECT_EQ(g_batch.entries[1].status, batch_error);
}

TEST_F(batch_queue_test, in_and_out_points_from_the_input_windows_time)
{
    add(movie("clip.mov"));
    batch_entry e;
    ASSERT_EQ(batch_get_item(0, &e), 0);
    // Makes the item the current one by hand, as no input window does it here. The audio and media
    // layers are initialised before analyze, and the timescale and duration are read after it.
    g_batch.current_item_id = e.item_id;
    media_cur_source = e.adapter;
    audio_init();
    qt_media_init();
    ASSERT_EQ(e.adapter->analyze(), 0);
    const int32_t scale = e.adapter->get_timescale();
    const int32_t duration = e.adapter->get_duration();
    // Static, because a lambda without captures can reach only static or global variables.
    static int32_t view_time = 0;
    batch_window_hooks window;
    window.view_time = [](int32_t* t, int32_t* s) {
        *t = view_time;
        *s = 600;
        return true;
    };
    batch_window_install(window);
    // The view time is in 1/600 s, as the hook reports, while in and out are in the source's own
    // timescale: 300 is half a second, so scale / 2.
    struct step {
        bool in_point;
        int32_t view;  // 1/600 s
        int32_t in, out;
    };
    // The steps build on each other. With the in point at scale / 2, view time 450 gives an out
    // point of scale * 3 / 4. 150 would give a quarter second, before the in point, so the out
    // point returns to the full duration. -60 is held at 0.
    const step steps[] = {
        {true, 300, scale / 2, duration},   // no out point yet: the whole source
        {false, 450, scale / 2, scale * 3 / 4},
        {false, 150, scale / 2, duration},  // before the in point: the whole source again
        {true, -60, 0, duration},
    };
    for (const step& st : steps) {
        view_time = st.view;
        st.in_point ? batch_set_in_point_here() : batch_set_out_point_here();
        int32_t in = -1, out = -1;
        ASSERT_EQ(batch_get_item_inout(0, &in, &out), 0);
        EXPECT_EQ(in, st.in) << st.view;
        EXPECT_EQ(out, st.out) << st.view;
        // An item counts as trimmed only while its points leave out some of the source; after the
        // last step they cover it all again.
        EXPECT_EQ(g_batch.entries[0].trimmed, in == 0 && out == duration ? 0 : 1);
    }
    // The pointer refers to the adapter of an item in the batch, so it is cleared before the batch
    // is closed in TearDown.
    media_cur_source = nullptr;
    qt_media_in_dispose();
    audio_close_buffers();
}

// A job's copy of the setting takes the options the item's modified setting has on.
TEST_F(batch_queue_test, a_job_takes_the_options_of_its_items_modified_setting)
{
    add(movie("clip.mov"), "Web Video");
    batch_install_services();
    // Selects the record the settings functions work on. The option is switched on in the item's
    // record, from which settings_save_item_modified stores it with item 0.
    set_curr_deflt(g_settings_item);
    g_settings_item.clear_options();
    g_settings_item.option_set(3, 2, 1);
    ASSERT_EQ(settings_save_item_modified(0), 0);
    EXPECT_EQ(g_batch.entries[0].has_modified_options, 1);

    set_curr_deflt(g_settings_current);
    // The current settings start without options, so one that is on after the next call can only
    // have come from the item.
    g_settings_current.clear_options();
    g_batch.current_index = 0;
    settings_apply_item_override();
    EXPECT_TRUE(settings_option_is_on(settings_sel_process, 3, 2));
    // With no current item the same call switches the option off again, so one job's options do
    // not carry over into the next.
    g_batch.current_index = -1;
    settings_apply_item_override();
    EXPECT_FALSE(settings_option_is_on(settings_sel_process, 3, 2));
    batch_remove_services();
}

// A batch file holds only so many resources: an item the file could not keep, with what a
// run stores for it, is refused when it is added, with a message, and the items saved before
// stay; once there is room again, it is added.
TEST_F(batch_queue_test, an_item_the_batch_file_cannot_hold_is_refused_when_added)
{
    const zt::fs::path mov = movie("clip.mov");
    add(mov);
    const int16_t saved = tb_res_current();
    // New resources go into the current file, so the batch's own file is selected while the
    // fillers are added.
    tb_res_use(g_batch.res_refnum);
    constexpr tb_ostype filler = tb_fourcc("FILL");
    // The fillers bring the file close to its limit but not over it: the update still has to
    // succeed. What is missing is the room for another item together with its records.
    for (int16_t id = 1; id <= 5450; ++id)
        tb_add_resource(tb_new_handle_clear(1), filler, id, nullptr);
    tb_res_update(g_batch.res_refnum);
    ASSERT_EQ(tb_res_error(), 0);
    tb_res_use(saved);

    EXPECT_EQ(batch_add_movie(file_spec(mov), "", nullptr, 0, false), -999);
    // The refusal is reported exactly once, and the item already in the batch stays.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, -194);
    EXPECT_NE(reports[0].second.find("no room"), std::string::npos) << reports[0].second;
    EXPECT_EQ(g_batch.count(), 1);
    batch_close();
    ASSERT_EQ(batch_open_file(file_spec(file)), 0);
    EXPECT_EQ(g_batch.count(), 1);

    // The batch was reopened in between, so its reference number is read afresh.
    tb_res_use(g_batch.res_refnum);
    // Taking out 200 fillers makes the room that the refused item lacked, and the same add now
    // succeeds.
    for (int16_t id = 1; id <= 200; ++id) {
        tb_handle h = tb_get1_resource(filler, id);
        tb_remove_resource(h);
        tb_dispose_handle(h);
    }
    tb_res_use(saved);
    add(mov);
    EXPECT_EQ(g_batch.count(), 2);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
