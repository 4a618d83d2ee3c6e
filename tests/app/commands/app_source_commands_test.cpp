// The source commands the remote control and the File and Batch menus run, on a real batch
// file with no window shown: an image sequence becomes a movie item of the emptied batch, a
// file no picture reader takes is refused with its message, a cancelled dialog keeps the
// batch, and the commands whose windows this build lacks end quietly.
#include "app/commands/app_source_commands.h"
#include "app/commands/win_process_fixture.h"

#include "app/commands/app_window_services.h"
#include "app/remote/app_remote.h"
#include "base/error_hook.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Answers each kind of request from a table; a kind not in it is cancelled.
struct answers {
    std::map<std::string, std::string> by_kind;
    std::vector<std::string> asked;
};

int32_t answer(const w32_modal_request& r, void* user)
{
    auto* a = static_cast<answers*>(user);
    a->asked.push_back(r.kind);
    const auto at = a->by_kind.find(r.kind);
    if (at == a->by_kind.end() || !r.answer)
        return IDCANCEL;
    std::snprintf(r.answer, size_t(r.answer_size), "%s", at->second.c_str());
    return IDOK;
}

std::vector<std::pair<int16_t, int16_t>> g_reports;

class source_commands : public win_process_fixture {
protected:
    answers script;

    void SetUp() override
    {
        win_process_fixture::SetUp();
        if (HasFatalFailure())
            return;
        open_jobs_batch();
        if (HasFatalFailure())
            return;
        w32_set_modal_hook(answer, &script);
        g_reports.clear();
        error_hook_install(nullptr, [](int16_t code, int16_t id) { g_reports.emplace_back(code, id); });
    }

    void TearDown() override
    {
        error_hook_install(nullptr, nullptr);
        w32_set_modal_hook(nullptr, nullptr);
        win_process_fixture::TearDown();
    }

    // Ten numbered pictures in their own folder; the first one's path.
    std::string make_sequence()
    {
        zt::fs::create_directories(dir / "seq");
        const std::string first = (dir / "seq" / "pic001.png").string();
        zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 10 '" +
                (dir / "seq" / "pic%03d.png").string() + "'");
        return first;
    }

    static std::string item_path(int16_t row)
    {
        tb_fsspec file{};
        if (batch_get_item_fsspec(row, &file, 1, false) != 0)
            return {};
        return std::string(reinterpret_cast<const char*>(file.name + 1), file.name[0]);
    }
};

TEST_F(source_commands, an_image_sequence_becomes_the_only_item_at_the_chosen_rate)
{
    const zt::fs::path old = mf::make_movie(dir, "old.mov", "-c:v mjpeg -q:v 5", "testsrc=size=64x48:rate=10", "0.3");
    ASSERT_EQ(win_process_add_file(old.c_str(), "", ""), 0);
    script.by_kind = {{"open_file", make_sequence()}, {"choice", "15"}};
    // Through the remote control, as another program sends it.
    remote_control_dispatch(1369, 0, 0);
    ASSERT_EQ(g_batch.count(), 1) << "the batch is emptied first";
    EXPECT_TRUE(win_process_is_selected(0));
    const std::string movie = item_path(0);
    ASSERT_FALSE(movie.empty());
    EXPECT_NE(movie.find(".mov"), std::string::npos) << movie;
    std::string probe;
    zt::run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=r_frame_rate,nb_read_frames "
            "-of csv=p=0 '" + movie + "'", &probe);
    EXPECT_EQ(probe, "15/1,10\n");
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(source_commands, a_refused_or_cancelled_sequence_keeps_the_batch)
{
    const std::string first = make_sequence();
    const zt::fs::path kept = mf::make_movie(dir, "kept.mov", "-c:v mjpeg -q:v 5", "testsrc=size=64x48:rate=10", "0.3");
    ASSERT_EQ(win_process_add_file(kept.c_str(), "", ""), 0);
    zt::write_text(dir / "notes001.txt", "not a picture");
    struct row {
        std::map<std::string, std::string> by_kind;
        int16_t result;
        std::vector<std::pair<int16_t, int16_t>> reports;
    };
    const row rows[] = {
        {{}, -1, {}},                                                  // no file chosen
        {{{"open_file", first}}, -1, {}},                              // no rate chosen
        {{{"open_file", first}, {"choice", "7.5"}}, -1, {}},           // not an offered rate
        {{{"open_file", (dir / "notes001.txt").string()}, {"choice", "15"}}, -2003, {{-2003, 1510}}},
    };
    for (const row& r : rows) {
        script.by_kind = r.by_kind;
        g_reports.clear();
        EXPECT_EQ(cmd_open_sequence(), r.result);
        ASSERT_EQ(g_batch.count(), 1);
        EXPECT_EQ(item_path(0), kept.string());
        EXPECT_EQ(g_reports, r.reports);
    }
}

TEST_F(source_commands, commands_whose_windows_are_missing_end_quietly)
{
    const zt::fs::path movie = mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 5", "testsrc=size=64x48:rate=10", "0.3");
    ASSERT_EQ(win_process_add_file(movie.c_str(), "", ""), 0);
    ASSERT_EQ(win_process_add_file(movie.c_str(), "", ""), 0);
    win_process_select_all();
    for (uint32_t message : {1370u, 1372u, 1392u, 1394u})
        EXPECT_EQ(remote_control_dispatch(message, 0, 0), 0) << message;
    // The setting choice keeps one row selected, the first of those that were.
    EXPECT_TRUE(win_process_is_selected(0));
    EXPECT_FALSE(win_process_is_selected(1));
    EXPECT_EQ(g_batch.count(), 2);
    EXPECT_TRUE(script.asked.empty()) << "nothing may ask without its window";
    // Seen once in a shuffled run and never again: the report, should it come back, says which.
    EXPECT_TRUE(g_reports.empty()) << "code " << g_reports.front().first << ", message " << g_reports.front().second;
}

TEST_F(source_commands, the_colour_table_of_the_front_picture_is_saved_where_asked)
{
    app_window_service_hooks& windows = app_window_services();
    windows.front_color_table = [](qt_color_table* out) -> int16_t {
        for (int i = 0; i < 4; ++i)
            out->colors.push_back({uint16_t(i * 0x4000), uint16_t(0xFFFF - i * 0x4000), 0x8000});
        return 0;
    };
    windows.front_picture_name = [](std::string* name) {
        *name = "/videos/a very long source name for a movie.mov";
        return true;
    };
    const std::string target = (dir / "colours.bmp").string();
    script.by_kind = {{"save_file", target}};
    EXPECT_EQ(cmd_save_color_table(), 0);
    EXPECT_TRUE(zt::fs::exists(target));
    std::string probe;
    zt::run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + target + "'", &probe);
    EXPECT_EQ(probe, "bmp\n");
    windows.front_color_table = [](qt_color_table*) -> int16_t { return -1; };
    EXPECT_EQ(cmd_save_color_table(), -1);
    EXPECT_EQ(g_reports, (std::vector<std::pair<int16_t, int16_t>>{{-1, 2908}}));
    windows = {};
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
