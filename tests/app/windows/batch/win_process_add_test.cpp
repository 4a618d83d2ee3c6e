// Adding files to the batch: the chosen-files list, fitting a preview, the dialog's filter and
// last folder, preview pictures; then, on the window made offscreen with real movies, Add
// Files, drops, a single file handed over, and the entries' analysis with its progress.
#include "app/commands/app_batch_ops.h"
#include "app/commands/app_menus.h"
#include "app/commands/win_proc_list_rows.h"
#include "app/commands/win_process.h"
#include "app/commands/win_process_fixture.h"
#include "app/frame_classes.h"
#include "app/services/app_state.h"
#include "app/services/app_texts.h"
#include "app/shell/app_events.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/batch/win_process_add.h"
#include "app/windows/batch/win_process_window.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "controls/batch_list.h"
#include "controls/ditem.h"
#include "engine/source/qt_input.h"
#include "engine/source/qv_sam_adapter.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/win/w32_internal.h"
#include "platform/win/win.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

std::string selected(int32_t n)
{
    char path[8192] = "unchanged";
    const int16_t r = win_process_get_selected_file(n, path, sizeof path);
    return r == 0 ? std::string(path) : "-1:" + std::string(path);
}

// The chosen files are kept whole, however many and however deep: each one comes back.
TEST(chosen_files, every_chosen_file_comes_back_whole)
{
    std::string folder = "/media";
    for (int i = 0; i < 40; ++i)
        folder += "/level" + std::to_string(i);
    std::vector<std::string> three = {"/clips/a.mov", "/clips/CLIP.MOV", "/clips/sub dir/c d.mov"};
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(folder + "/movie number " + std::to_string(i) + ".mov");
    std::vector<std::string> apart = {"/a/x/one.mov", "/a/y/two.mov", "/b/three.mov"};
    struct row {
        const char* what;
        std::vector<std::string> paths;
    };
    const row rows[] = {
        {"empty", {}},
        {"one full path", {folder + "/only one.mov"}},
        {"three names", three},
        {"300 names in a deep folder", many},
        {"folders apart", apart},
    };
    for (const row& r : rows) {
        win_process_choose_files(r.paths);
        ASSERT_EQ(win_process_count_selected_files(), int32_t(r.paths.size())) << r.what;
        for (size_t i = 0; i < r.paths.size(); ++i)
            EXPECT_EQ(selected(int32_t(i + 1)), r.paths[i]) << r.what << " #" << i + 1;
        EXPECT_EQ(selected(int32_t(r.paths.size() + 1)), "-1:") << r.what << ": past the end";
        EXPECT_EQ(selected(0), "-1:") << r.what << ": n = 0";
    }
    // The dialog's own form: the folder, the names, a double NUL; a single path and two NULs.
    const char multiple[] = "/clips\0a.mov\0b.mov\0";
    win_process_set_selected_files(multiple, sizeof multiple);
    EXPECT_EQ(win_process_count_selected_files(), 2);
    EXPECT_EQ(selected(2), "/clips/b.mov");
    const char single[] = "/clips/a.mov\0";
    win_process_set_selected_files(single, sizeof single);
    EXPECT_EQ(win_process_count_selected_files(), 1);
    EXPECT_EQ(selected(1), "/clips/a.mov");
    EXPECT_EQ(win_process_get_selected_file(1, nullptr, 100), -1) << "a null path";
    win_process_set_selected_files(nullptr, 0);
    EXPECT_EQ(win_process_count_selected_files(), 0);
    EXPECT_EQ(selected(1), "-1:");
}

TEST(preview_fit, shrinks_to_the_bounds_keeps_the_aspect_and_survives_zero_sizes)
{
    struct row {
        int16_t w, h, bw, bh;
        int16_t want_w, want_h;
    };
    const row rows[] = {
        {320, 240, 433, 160, 213, 160}, {100, 50, 433, 160, 100, 50}, {2000, 10, 433, 160, 433, 2},
        {433, 160, 433, 160, 433, 160}, {0, 0, 433, 160, 0, 0},       {0, 240, 433, 160, 0, 160},
        {320, 240, 0, 0, 0, 0},         {320, 240, 0, 160, 0, 0},     {1, 32767, 433, 160, 0, 160},
    };
    for (const row& r : rows) {
        win_rect bounds{0, 0, r.bh, r.bw};
        win_process_fit_rect(win_rect{0, 0, r.h, r.w}, &bounds);
        EXPECT_EQ(bounds.top, 0);
        EXPECT_EQ(bounds.left, 0);
        EXPECT_EQ(bounds.right, r.want_w) << r.w << "x" << r.h << " in " << r.bw << "x" << r.bh;
        EXPECT_EQ(bounds.bottom, r.want_h) << r.w << "x" << r.h << " in " << r.bw << "x" << r.bh;
    }
}

TEST(open_dialog, the_filter_text_follows_the_kinds_asked_for)
{
    EXPECT_EQ(win_process_filter_text(false, true, true, false),
              "Media Files_*.mov;*.qt;*.avi;*.wav;*.aif;*.aiff;*.dv;*.mp3;*.mpg_"
              "Image Files_*.bmp;*.gif;*.jpg;*.pct;*.pic;*.pict;*.png;*.psd;*.qtif;*.tif;*.tiff_"
              "All Files (*.*)_*.*__");
    EXPECT_EQ(win_process_filter_text(true, false, true, true),
              "Image Files_*.bmp;*.jpg;*.pict;*.pct;*.pic;*.psd_KXES Files_*.kxes_All Files (*.*)_*.*__");
    EXPECT_EQ(win_process_filter_text(false, false, false, false), "All Files (*.*)_*.*__");
}

TEST(open_dialog, the_wizard_hides_batch_files_and_invisible_files)
{
    struct row {
        uint32_t type;
        uint16_t flags;
        bool hidden;
    };
    const row rows[] = {{0x42744348, 0, true},     {0x4D6F6F56, 0, false}, {0x4D6F6F56, 0x4000, true},
                        {0x53657474, 0x0100, false}, {0, 0, false}};
    for (const row& r : rows)
        EXPECT_EQ(win_process_hide_batch_files({r.type, r.flags}), r.hidden) << std::hex << r.type << " " << r.flags;
}

TEST(preview_picture, a_frame_is_fitted_scaled_and_kept_with_its_size)
{
    // A frame whose red tells the column and green the row.
    const int32_t w = 320, h = 240;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            rgb[size_t(y * w + x) * 3] = uint8_t(x * 255 / (w - 1));
            rgb[size_t(y * w + x) * 3 + 1] = uint8_t(y * 255 / (h - 1));
            rgb[size_t(y * w + x) * 3 + 2] = 77;
        }
    struct row {
        bool bounded;
        int32_t bw, bh, want_w, want_h;
    };
    const row rows[] = {{false, 0, 0, 213, 160}, {true, 100, 50, 67, 50}, {true, 640, 480, 320, 240}};
    for (const row& r : rows) {
        tb_handle picture = nullptr;
        ASSERT_TRUE(r.bounded ? win_process_make_preview_bounded(rgb.data(), w, h, &picture, r.bw, r.bh)
                              : win_process_make_preview(rgb.data(), w, h, &picture));
        const auto* p = reinterpret_cast<const uint8_t*>(*picture);
        const int32_t pw = p[0] << 8 | p[1], ph = p[2] << 8 | p[3];
        EXPECT_EQ(pw, r.want_w);
        EXPECT_EQ(ph, r.want_h);
        EXPECT_EQ(win_process_picture_rect.right, r.want_w);
        EXPECT_EQ(win_process_picture_rect.bottom, r.want_h);
        // Corners and centre come from the same places of the frame.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{pw - 1, ph - 1}, std::pair{pw / 2, ph / 2}}) {
            const uint8_t* px = p + 4 + size_t(y * pw + x) * 3;
            EXPECT_NEAR(px[0], (x + 0.5) * 255.0 / pw, 3.0) << x << "," << y;
            EXPECT_NEAR(px[1], (y + 0.5) * 255.0 / ph, 3.0) << x << "," << y;
            EXPECT_EQ(px[2], 77);
        }
        tb_dispose_handle(picture);
    }
    tb_handle none = nullptr;
    EXPECT_FALSE(win_process_make_preview(rgb.data(), 0, 240, &none));
    EXPECT_FALSE(win_process_make_preview(nullptr, 320, 240, &none));
    EXPECT_EQ(none, nullptr);
}

// What a test's hook was asked, and how it answers a file dialog and a progress step.
struct hook_record {
    std::vector<std::string> kinds;
    std::vector<std::string> texts;
    std::string answer_files;  // paths one a line; empty: cancel
    std::string filter;
    std::string caption;
    bool cancel_progress = false;
    uint32_t cancel_progress_at = 0;  // a progress step answered with a cancel (0: none)
};
hook_record g_hook;

int32_t answer_hook(const w32_modal_request& request, void*)
{
    g_hook.kinds.push_back(request.kind);
    g_hook.texts.push_back(request.text);
    const std::string kind = request.kind;
    if (kind == "open_files") {
        g_hook.filter = request.filter ? request.filter : "";
        g_hook.caption = request.caption;
        if (g_hook.answer_files.empty())
            return IDCANCEL;
        std::snprintf(request.answer, size_t(request.answer_size), "%s", g_hook.answer_files.c_str());
        return IDOK;
    }
    if (kind == "progress")
        return g_hook.cancel_progress || (g_hook.cancel_progress_at != 0 && request.type == g_hook.cancel_progress_at)
                   ? IDCANCEL
                   : IDOK;
    return IDOK;
}

std::vector<std::string> sources()
{
    std::vector<std::string> names;
    for (const batch_entry& e : g_batch.entries)
        names.push_back(e.source_path);
    return names;
}

// The window made in the frame, offscreen, on the batch file "Jobs", with adding installed as
// start-up installs it.
class batch_add : public win_process_fixture {
protected:
    void SetUp() override
    {
        win_process_fixture::SetUp();
        if (HasFatalFailure())
            return;
        unregister_frame_classes();
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        win_layer_init();
        ASSERT_EQ(win_mdi_create_frame(), 0);
        w32_show_window(app_frame_window(), SW_SHOWNORMAL);
        ASSERT_EQ(ditem_table_init(), 0);
        // The QuickTime input reads the movies' frames for their previews.
        qt_media_init();
        win_process_window_install();
        win_process_add_install();
        ASSERT_EQ(win_process_create(), 0);
        open_jobs_batch();
        g_app.system_ready = true;
        g_hook = hook_record{};
        w32_set_modal_hook(answer_hook, nullptr);
    }
    void TearDown() override
    {
        w32_set_modal_hook(nullptr, nullptr);
        g_prefs.set_i16(prefs_at_list_mode, 0);
        win_process_set_progress_delay(1000);
        win_process_add_environment() = win_process_add_services{};
        win_process_dispose();
        batch_list_hooks() = batch_list_services{};
        qv_sam_preview() = qv_sam_preview_services{};
        ditem_table_free();
        win_mdi_shutdown();
        unregister_frame_classes();
        g_app.system_ready = false;
        win_process_fixture::TearDown();
    }

    std::string movie(const std::string& name)
    {
        return mf::make_movie(dir, name, "-c:v mjpeg -q:v 5", "testsrc=size=64x48:rate=10", "0.3").string();
    }

    // What the batch file holds on the disk now, whatever the program still keeps in memory:
    // its two parts copied aside and opened as the batch, each entry's source with " (no
    // reference)" when its file reference was not written. The window's batch comes back after.
    std::vector<std::string> held_on_disk()
    {
        const zt::fs::path side = dir / ("on-disk-" + std::to_string(++copies_));
        zt::fs::create_directories(side);
        for (const std::string& part : {std::string("Jobs"), std::string("Jobs") + tb_res_suffix})
            zt::fs::copy_file(dir / part, side / part);
        win_process_close_batch();
        tb_fsspec file{};
        tb_make_fsspec_path((side / "Jobs").c_str(), &file);
        std::vector<std::string> held = {"the copy does not open"};
        if (win_process_open_batch(file) == 0) {
            held = sources();
            for (int16_t i = 0; i < g_batch.count(); ++i) {
                tb_fsspec source{};
                if (batch_get_item_fsspec(i, &source, 0, true) != 0)
                    held[size_t(i)] += " (no reference)";
            }
            win_process_close_batch();
        }
        open_jobs_batch();
        return held;
    }

private:
    int copies_ = 0;
};

TEST_F(batch_add, add_files_replaces_the_entries_and_a_cancel_keeps_them)
{
    zt::fs::create_directories(dir / "a.lnk");
    const std::string a = movie("a.mov");
    const std::string clip = movie("CLIP.MOV");
    const std::string inside = movie("a.lnk/c.mov");
    const std::string old = movie("old.mov");
    ASSERT_EQ(app_batch().add_file(old.c_str(), "", ""), 0);
    ASSERT_EQ(app_batch().add_file(old.c_str(), "", ""), 0);
    g_hook.answer_files = a + "\n" + clip + "\n" + inside + "\n";
    EXPECT_EQ(app_batch().add_files(), 0);
    EXPECT_EQ(sources(), (std::vector<std::string>{a, clip, inside}));
    for (const batch_entry& e : g_batch.entries)
        EXPECT_EQ(e.status, batch_no_setting);
    EXPECT_EQ(list_view_get_count(batch_list_handle()), 3);
    EXPECT_EQ(g_hook.caption, text_res_get(812));
    EXPECT_NE(g_hook.filter.find("Media Files (*.mov *.qt"), std::string::npos) << g_hook.filter;
    EXPECT_EQ(std::string(g_prefs.text(prefs_at_open_folder)), dir.path().string() + "/");
    // The batch file holds the three for the next start.
    win_process_close_batch();
    open_jobs_batch();
    EXPECT_EQ(sources(), (std::vector<std::string>{a, clip, inside}));

    // Cancelled: nothing changes, the last folder starts the next dialog.
    g_hook.answer_files.clear();
    g_hook.texts.clear();
    EXPECT_EQ(win_process_add(), -1);
    EXPECT_EQ(sources(), (std::vector<std::string>{a, clip, inside}));
    ASSERT_FALSE(g_hook.texts.empty());
    EXPECT_EQ(g_hook.texts.back(), dir.path().string() + "/");
}

// The last folder is kept whole: one the preferences' field cannot hold leaves the one before.
TEST_F(batch_add, the_last_folder_is_kept_whole_or_not_at_all)
{
    win_process_keep_folder("/media/first/");
    struct row {
        std::string folder;
        std::string kept;
    };
    const std::string fits = "/" + std::string(prefs_open_folder_size - 3, 'f') + "/";
    const std::string too_long = "/" + std::string(prefs_open_folder_size - 2, 'g') + "/";
    const row rows[] = {
        {"/media/clips/", "/media/clips/"},
        {fits, fits},
        {too_long, fits},
        {"", fits},
        {"/media/a.lnk/", "/media/a.lnk/"},
    };
    for (const row& r : rows) {
        win_process_keep_folder(r.folder);
        EXPECT_EQ(std::string(g_prefs.text(prefs_at_open_folder)), r.kept) << r.folder.size();
    }
}

TEST_F(batch_add, a_file_that_cannot_be_added_is_passed_over_and_the_others_are_added)
{
    const std::string a = movie("a.mov");
    const std::string b = movie("b.mov");
    g_hook.answer_files = a + "\n" + (dir / "gone.mov").string() + "\n" + b;
    EXPECT_EQ(win_process_add(), 0) << "the last file's error";
    EXPECT_EQ(sources(), (std::vector<std::string>{a, b}));
    g_hook.answer_files = a + "\n" + (dir / "gone.mov").string();
    EXPECT_NE(win_process_add(), 0) << "the last file failed";
    EXPECT_EQ(sources(), (std::vector<std::string>{a}));
}

TEST_F(batch_add, a_full_batch_shows_note_2001_and_asks_for_no_files)
{
    app_clear_quiet();
    g_batch.entries.resize(size_t(batch_max_items));
    g_hook.answer_files = movie("a.mov");
    EXPECT_EQ(win_process_add(), 0);
    const int32_t asked = int32_t(std::count(g_hook.kinds.begin(), g_hook.kinds.end(), std::string("open_files")));
    EXPECT_EQ(asked, 0);
    std::string note;
    ASSERT_TRUE(app_resource_text(tb_fourcc("MSGs"), 2001, &note));
    bool noted = false;
    for (const std::string& text : g_hook.texts)
        noted = noted || text == note;
    EXPECT_TRUE(noted) << "note 2001 told";
    EXPECT_EQ(g_batch.count(), batch_max_items);
    g_batch.entries.clear();
    app_set_quiet();
}

TEST_F(batch_add, a_drop_replaces_the_batch_and_a_handed_over_file_adds_to_it)
{
    const std::string a = movie("a.mov");
    const std::string b = movie("b.mov");
    const std::string c = movie("c.mov");
    ASSERT_EQ(wprh_WV_AddSingleFile(a.c_str(), nullptr, ""), 0);
    static int32_t new_sources;
    new_sources = 0;
    win_process_add_environment().new_source = [] { ++new_sources; };
    // The list's own sort after a drop is the list's tests' subject: here the rows stay in the
    // order they were added.
    win_process_add_environment().sort_list = nullptr;
    // From the desktop, through the window's slot 11 as the window layer hands a drop over,
    // with a file among them that cannot be added.
    const std::vector<std::string> dropped = {b, (dir / "gone.mov").string(), c};
    win_event_process(11, reinterpret_cast<intptr_t>(&dropped), 0, 0);
    EXPECT_EQ(sources(), (std::vector<std::string>{b, c}));
    EXPECT_EQ(new_sources, 1);
    EXPECT_EQ(list_view_get_count(batch_list_handle()), 2);
    EXPECT_TRUE(win_process_is_selected(1)) << "the last added row is selected";
    EXPECT_FALSE(win_process_is_selected(0));
    // A single file handed over joins them, with or without a setting.
    ASSERT_EQ(app_batch().add_file(a.c_str(), "Web", ""), 0);
    EXPECT_EQ(sources(), (std::vector<std::string>{b, c, a}));
    EXPECT_EQ(list_view_get_count(batch_list_handle()), 3);
    struct row {
        const char* setting;
        int16_t status;
    };
    for (const row& r : {row{"Web", batch_ready}, row{"", batch_no_setting}, row{nullptr, batch_no_setting}}) {
        ASSERT_EQ(win_process_drop_files({a}, r.setting), 0);
        ASSERT_EQ(g_batch.count(), 1);
        EXPECT_EQ(g_batch.entries[0].status, r.status) << (r.setting ? r.setting : "(null)");
        EXPECT_STREQ(g_batch.entries[0].setting_name, r.setting ? r.setting : "");
    }
}

// A drop or Add Files writes the batch file once, at its end: however it ends, the file then
// holds every entry that was added, with its file reference.
TEST_F(batch_add, the_batch_file_holds_every_added_entry_however_the_adding_ends)
{
    const std::string old = movie("old.mov");
    const std::string a = movie("a.mov");
    const std::string b = movie("b.mov");
    const std::string c = movie("c.mov");
    const std::string gone = (dir / "gone.mov").string();
    win_process_add_environment().sort_list = nullptr;  // the rows in the order they were added
    // An analysis that fails with an error the adding does not catch, at the third entry.
    static int32_t analysed;
    static int32_t fail_at;
    batch_window().analyze_item = [](int16_t) {
        if (++analysed == fail_at)
            throw std::runtime_error("analysis failed");
    };
    enum class how { drop, add_files };
    struct row {
        const char* what;
        how by;
        std::vector<std::string> files;
        uint32_t cancel_at;  // the drop's progress step cancelled
        int32_t fail_at;     // the analysis that fails
        std::vector<std::string> held;
    };
    const row rows[] = {
        {"a whole drop", how::drop, {a, b, c}, 0, 0, {a, b, c}},
        {"a drop with a file passed over", how::drop, {a, gone, b}, 0, 0, {a, b}},
        {"a drop cancelled at its second file", how::drop, {a, b, c}, 2, 0, {a, b}},
        {"a drop cut short by an error at its third file", how::drop, {a, b, c}, 0, 3, {a, b, c}},
        {"Add Files", how::add_files, {a, gone, c}, 0, 0, {a, c}},
        {"Add Files cut short by an error at its second file", how::add_files, {c, b, a}, 0, 2, {c, b}},
    };
    for (const row& r : rows) {
        ASSERT_EQ(win_process_drop_files({old}, ""), 0) << r.what;
        analysed = 0;
        fail_at = r.fail_at;
        g_hook.cancel_progress_at = r.cancel_at;
        bool failed = false;
        try {
            if (r.by == how::drop) {
                win_process_drop_files(r.files, "");
            } else {
                g_hook.answer_files.clear();
                for (const std::string& f : r.files)
                    g_hook.answer_files += f + "\n";
                win_process_add();
            }
        } catch (const std::runtime_error&) {
            failed = true;
        }
        g_hook.cancel_progress_at = 0;
        fail_at = 0;
        EXPECT_EQ(failed, r.fail_at != 0) << r.what;
        EXPECT_EQ(sources(), r.held) << r.what;
        EXPECT_EQ(held_on_disk(), r.held) << r.what;
    }
}

// File > Add Files, as the menu runs it: the note that files can also be dropped comes once,
// after the third, whether or not files were chosen.
TEST_F(batch_add, the_third_add_files_tells_that_files_can_be_dropped)
{
    std::string note;
    ASSERT_TRUE(app_resource_text(tb_fourcc("MSGs"), 1011, &note));
    app_clear_quiet();
    const std::string a = movie("a.mov");
    // What each use asked, in order: "dialog" for the open dialog, "note" for note 1011.
    std::vector<std::vector<std::string>> asked;
    for (int use = 1; use <= 5; ++use) {
        g_hook.kinds.clear();
        g_hook.texts.clear();
        g_hook.answer_files = use == 2 ? a : "";  // the second chooses a file, the others cancel
        app_file_menu(8);
        std::vector<std::string> seen;
        for (size_t i = 0; i < g_hook.kinds.size(); ++i)
            if (g_hook.kinds[i] == "open_files")
                seen.push_back("dialog");
            else if (g_hook.texts[i] == note)
                seen.push_back("note");
        asked.push_back(seen);
    }
    app_set_quiet();
    const std::vector<std::string> dialog = {"dialog"};
    const std::vector<std::string> dialog_then_note = {"dialog", "note"};
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{dialog, dialog, dialog_then_note, dialog, dialog}));
    EXPECT_EQ(sources(), (std::vector<std::string>{a})) << "the cancels kept what the second added";
}

// The frame round the preview while a drag with files is over the window: drawn by exclusive or,
// so the second drawing takes it away and leaves the window's picture as it was.
TEST_F(batch_add, the_drag_frame_comes_and_goes_leaving_the_picture_as_it_was)
{
    g_prefs.set_i16(prefs_at_list_mode, 2);
    ASSERT_EQ(win_process_drop_files({mf::make_movie(dir, "wide.mov", "-c:v mjpeg -q:v 3",
                                                     "testsrc=size=320x240:rate=10", "0.3")
                                          .string()},
                                     ""),
              0);
    for (int pass = 0; pass < 3; ++pass)
        QApplication::processEvents();
    const qt_rect preview = win_process_shown_preview();
    ASSERT_GT(preview.right - preview.left, 0);
    qt_gworld port = win_process_window()->port;
    ASSERT_NE(port, nullptr);
    const qt_rect bounds = qt_gworld_bounds(port);
    const int32_t row_bytes = qt_gworld_row_bytes(port);
    const auto picture = [&] {
        const uint8_t* base = qt_gworld_base(port);
        return std::vector<uint8_t>(base, base + size_t(row_bytes) * size_t(bounds.bottom - bounds.top));
    };
    const std::vector<uint8_t> before = picture();
    QWidget* view = win_native_of(win_process_window())->widget.data();
    ASSERT_NE(view, nullptr);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile((dir / "wide.mov").c_str())});
    QMimeData web;
    web.setUrls({QUrl("http://example.com/clip.mov")});
    struct step {
        const char* what;
        QMimeData* data;  // null: the drag leaves
        bool over;
        bool framed;
    };
    const step steps[] = {
        {"a drag of web addresses", &web, false, false},
        {"a drag of files comes over", &files, true, true},
        {"it leaves", nullptr, false, false},
        {"it comes back", &files, true, true},
        {"it leaves again", nullptr, false, false},
    };
    const int32_t depth_bytes = qt_gworld_depth(port) / 8;
    for (const step& s : steps) {
        if (s.data) {
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, s.data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &enter);
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(view, &leave);
        }
        EXPECT_EQ(win_process_drag_over(), s.over) << s.what;
        const std::vector<uint8_t> now = picture();
        if (!s.framed) {
            EXPECT_EQ(now, before) << s.what;
            continue;
        }
        // Changed: the pixels of a frame two pixels outside the preview, and nothing else.
        int32_t changed = 0;
        int32_t elsewhere = 0;
        for (int32_t y = 0; y < bounds.bottom - bounds.top; ++y)
            for (int32_t x = 0; x < bounds.right - bounds.left; ++x) {
                const size_t at = size_t(y) * size_t(row_bytes) + size_t(x) * size_t(depth_bytes);
                if (std::memcmp(&now[at], &before[at], size_t(depth_bytes)) == 0)
                    continue;
                ++changed;
                const bool on_frame = (y == preview.top - 2 || y == preview.bottom + 1 || x == preview.left - 2 ||
                                       x == preview.right + 1) &&
                                      y >= preview.top - 2 && y <= preview.bottom + 1 && x >= preview.left - 2 &&
                                      x <= preview.right + 1;
                elsewhere += on_frame ? 0 : 1;
            }
        EXPECT_GT(changed, 2 * (preview.right - preview.left)) << s.what;
        EXPECT_EQ(elsewhere, 0) << s.what;
    }
}

// After a drop the list is sorted by its column: the entry added last keeps the selection in
// its new row, in the batch and in the list the person sees.
TEST_F(batch_add, after_a_drop_and_the_sort_the_last_added_entry_is_selected)
{
    const std::string a = movie("a.mov");
    const std::string b = movie("b.mov");
    const std::string c = movie("c.mov");
    win_proc_list_state().sort_column = 1;  // by name
    struct row {
        int32_t direction;  // 2 rising, 4 falling
        std::vector<std::string> dropped;
        std::vector<std::string> shown;
        int32_t selected;
    };
    const row rows[] = {
        {2, {c, a, b}, {a, b, c}, 1},
        {2, {b, c, a}, {a, b, c}, 0},
        {4, {a, c, b}, {c, b, a}, 1},
        {4, {b, a, c}, {c, b, a}, 0},
    };
    for (const row& r : rows) {
        win_proc_list_state().sort_direction = int16_t(r.direction);
        ASSERT_EQ(win_process_drop_files(r.dropped, ""), 0);
        EXPECT_EQ(sources(), r.shown);
        for (int32_t n = 0; n < 3; ++n) {
            const bool want = n == r.selected;
            EXPECT_EQ(win_process_is_selected(int16_t(n)), want) << r.dropped.back() << " row " << n;
            int32_t shown_row = n;
            EXPECT_EQ(batch_list_get_selection(false, &shown_row), want) << r.dropped.back() << " row " << n;
        }
    }
}

TEST_F(batch_add, a_drop_or_add_files_while_a_job_runs_changes_nothing)
{
    const std::string a = movie("a.mov");
    const std::string b = movie("b.mov");
    ASSERT_EQ(wprh_WV_AddSingleFile(a.c_str(), "Web", ""), 0);
    g_process.state = process_compressing;
    const std::vector<std::string> dropped = {b};
    EXPECT_EQ(win_process_drop_files(dropped, ""), -2);
    win_event_process(11, reinterpret_cast<intptr_t>(&dropped), 0, 0);
    // Add Files asks for nothing while the batch runs.
    g_hook.answer_files = b;
    EXPECT_EQ(win_process_add(), 0);
    EXPECT_EQ(std::count(g_hook.kinds.begin(), g_hook.kinds.end(), std::string("open_files")), 0);
    g_process.state = process_idle_state;
    EXPECT_EQ(sources(), (std::vector<std::string>{a}));
    EXPECT_EQ(g_batch.entries[0].status, batch_ready);
}

TEST_F(batch_add, list_mode_2_gives_each_entry_its_preview_and_the_list_its_thumbnails)
{
    g_prefs.set_i16(prefs_at_list_mode, 2);
    win_process_add_environment().sort_list = nullptr;  // the rows in the order they were added
    const std::string wide = mf::make_movie(dir, "wide.mov", "-c:v mjpeg -q:v 3", "testsrc=size=320x240:rate=10", "0.3").string();
    const std::string small = movie("small.mov");
    win_process_picture_rect = kx_rect{0, 0, 55, 77};
    ASSERT_EQ(win_process_drop_files({wide, small}, ""), 0);
    ASSERT_EQ(g_batch.count(), 2);
    struct want {
        int32_t w, h;
    };
    const want wants[] = {{48, 36}, {48, 36}};
    for (int32_t row = 0; row < 2; ++row) {
        const batch_entry& e = g_batch.entries[size_t(row)];
        ASSERT_NE(e.preview_picture, nullptr) << row;
        EXPECT_EQ(e.preview_kind, 1) << row;
        const auto* p = reinterpret_cast<const uint8_t*>(*e.preview_picture);
        EXPECT_EQ(p[0] << 8 | p[1], row == 0 ? 213 : 64) << "the preview fits 433 x 160";
        EXPECT_EQ(p[2] << 8 | p[3], row == 0 ? 160 : 48);
        EXPECT_EQ(win_process_picture_rect.right, 77) << "the window's picture rectangle is put back";
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(batch_list_hooks().thumbnail(row, &pixels, &w, &h)) << row;
        EXPECT_EQ(w, wants[row].w);
        EXPECT_EQ(h, wants[row].h);
        ASSERT_EQ(pixels.size(), size_t(w) * h);
        // The test pattern's picture, not a blank: many colours.
        std::vector<uint32_t> colours(pixels);
        std::sort(colours.begin(), colours.end());
        EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 8) << row;
    }
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    EXPECT_FALSE(batch_list_hooks().thumbnail(2, &pixels, &w, &h)) << "no such row";
    EXPECT_FALSE(batch_list_hooks().thumbnail(-1, &pixels, &w, &h));
}

TEST_F(batch_add, a_cancelled_analysis_leaves_the_later_entries_without_pictures)
{
    g_prefs.set_i16(prefs_at_list_mode, 2);
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(movie("m" + std::to_string(i) + ".mov"));
    ASSERT_EQ(win_process_drop_files(files, ""), 0);
    for (batch_entry& e : g_batch.entries) {
        tb_dispose_handle(e.preview_picture);
        e.preview_picture = nullptr;
    }
    // Shown from the first entry on, cancelled at once: none analysed.
    win_process_set_progress_delay(0);
    g_hook.cancel_progress = true;
    g_hook.kinds.clear();
    EXPECT_TRUE(win_process_analyze_all());
    EXPECT_EQ(std::count(g_hook.kinds.begin(), g_hook.kinds.end(), std::string("progress")), 1);
    for (const batch_entry& e : g_batch.entries)
        EXPECT_EQ(e.preview_picture, nullptr);
    // Let through: every entry gets its picture.
    g_hook.cancel_progress = false;
    EXPECT_FALSE(win_process_analyze_all());
    for (const batch_entry& e : g_batch.entries)
        EXPECT_NE(e.preview_picture, nullptr);
    // Nobody there and no hook: no dialog, never cancelled.
    w32_set_modal_hook(nullptr, nullptr);
    for (batch_entry& e : g_batch.entries) {
        tb_dispose_handle(e.preview_picture);
        e.preview_picture = nullptr;
    }
    EXPECT_FALSE(win_process_analyze_all());
    for (const batch_entry& e : g_batch.entries)
        EXPECT_NE(e.preview_picture, nullptr);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
