// The progress window of movies flattened in place, as start-up wires it: the engine's flatten
// reaches the shell's window through the slot start-up fills, and a test answers the window.
#include "app/start/app_assembly.h"
#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "engine/quicktime/qt_movie_commands.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/win/win.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

struct step {
    std::string text, caption;
    uint32_t percent;
};

int32_t record(const w32_modal_request& r, void* user)
{
    if (std::string(r.kind) == "movie_progress")
        static_cast<std::vector<step>*>(user)->push_back({r.text, r.caption, r.type});
    return IDOK;
}

}  // namespace

// A movie whose movie atom comes last, flattened in place: the window opens with text 23000,
// its bar grows to the whole and ends full, and it closes; the movie then starts with its
// movie atom and plays the same frames.
TEST(app_movie_progress, a_flatten_in_place_shows_its_progress_to_the_end)
{
    zt::temp_dir dir;
    ASSERT_EQ(app_res_open(), 0);
    const engine_ui_hooks saved = engine_ui();
    ASSERT_EQ(app_assemble_range("app_engine_ui_install", "app_engine_ui_install"), 0);
    const zt::fs::path movie = mf::make_video_only(dir, "clip.mov", "-c:v mjpeg");
    std::string before;
    ASSERT_EQ(zt::run("ffmpeg -v error -i " + mf::q(movie) + " -f framemd5 -", &before), 0);
    ASSERT_NE(zt::read_file(movie)[7], 'v');  // 'moov' is not first yet

    std::vector<step> steps;
    w32_set_modal_hook(record, &steps);
    EXPECT_EQ(qt_flat_in_place(movie.string()), 0);
    w32_set_modal_hook(nullptr, nullptr);
    engine_ui() = saved;

    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front().caption, "open");
    EXPECT_EQ(steps.back().caption, "close");
    uint32_t last = 0;
    for (size_t i = 1; i + 1 < steps.size(); ++i) {
        EXPECT_EQ(steps[i].caption, "update");
        EXPECT_EQ(steps[i].text, text_res_get(23000));
        EXPECT_GE(steps[i].percent, last);
        last = steps[i].percent;
    }
    EXPECT_EQ(last, 0x10000u);
    const std::vector<uint8_t> flat = zt::read_file(movie);
    ASSERT_GT(flat.size(), 8u);
    EXPECT_EQ(std::string(flat.begin() + 4, flat.begin() + 8), "moov");
    std::string after;
    ASSERT_EQ(zt::run("ffmpeg -v error -i " + mf::q(movie) + " -f framemd5 -", &after), 0);
    EXPECT_EQ(after, before);
}

}  // namespace TEST_FILE_NAMESPACE
