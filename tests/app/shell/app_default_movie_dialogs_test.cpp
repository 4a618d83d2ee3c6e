// The preferences dialog's two default-movie entries, answered as a person would through the
// test hook: the picture chosen in the open-file dialog becomes the default movie of choice 1
// (start-up's hooks, the preference read as stored), and the text options come back at the
// dialog's next opening.
#include "app/services/app_prefs.h"
#include "app/shell/app_default_movie_dialogs.h"
#include "app/start/app_assembly.h"
#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "engine/quicktime/multi_movie.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/win/controls.h"
#include "platform/win/win.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// What the hook answers: IDOK with `answer` written over the request's, or IDCANCEL.
struct script {
    std::string kind;
    int32_t result = IDOK;
    std::string answer;
    std::string seen;  // the answer room as the dialog filled it
    int asked = 0;

    script() = default;
    script(std::string k, int32_t r, std::string a = {}) : kind(std::move(k)), result(r), answer(std::move(a)) {}
};

int32_t answer(const w32_modal_request& r, void* user)
{
    auto* s = static_cast<script*>(user);
    if (s->kind != r.kind)
        return IDCANCEL;
    ++s->asked;
    if (r.answer) {
        s->seen = r.answer;
        if (s->result == IDOK)
            std::snprintf(r.answer, size_t(r.answer_size), "%s", s->answer.c_str());
    }
    return s->result;
}

class default_movie_dialogs : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(app_res_open(), 0);
        multi_movie_init();
        w32_set_modal_hook(answer, &s);
    }
    void TearDown() override
    {
        w32_set_modal_hook(nullptr, nullptr);
        multi_movie_init();
    }
    zt::temp_dir dir;
    script s;
};

}  // namespace

TEST_F(default_movie_dialogs, the_chosen_picture_becomes_the_default_movie)
{
    const zt::fs::path picture = dir / "Picture.jpg";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=96x72 -frames:v 1 " + mf::q(picture)), 0);
    s = script{"open_file", IDCANCEL};
    EXPECT_EQ(multi_movie_choose_file(), -998);
    EXPECT_TRUE(g_multi_movie.picture_path.empty());
    s = script{"open_file", IDOK, picture.string()};
    EXPECT_EQ(multi_movie_choose_file(), 0);
    EXPECT_EQ(s.asked, 1);
    EXPECT_EQ(g_multi_movie.picture_path, picture.string());
    s = script{"open_file", IDCANCEL};
    EXPECT_EQ(multi_movie_choose_file(), -998);
    EXPECT_EQ(g_multi_movie.picture_path, picture.string());  // cancelled: the old choice stays

    // Choice 1 as the preferences store it, read through the hooks start-up installs.
    const engine_ui_hooks saved = engine_ui();
    ASSERT_EQ(app_assemble_range("app_engine_ui_install", "app_engine_ui_install"), 0);
    const int16_t choice = g_prefs.i16(prefs_at_fallback_choice);
    g_prefs.set_i16(prefs_at_fallback_choice, 1);
    g_multi_movie.master_path = (dir / "Clip_MSTR.mov").string();
    const int16_t made = multi_movie_make_default();
    g_prefs.set_i16(prefs_at_fallback_choice, choice);
    engine_ui() = saved;
    ASSERT_EQ(made, 0);
    const zt::fs::path movie = dir / "Default.mov";
    EXPECT_EQ(mf::stream_value(movie, "v:0", "codec_name"), "mjpeg");
    EXPECT_EQ(mf::stream_value(movie, "v:0", "width"), "96");
    EXPECT_EQ(mf::stream_value(movie, "v:0", "height"), "72");
}

TEST_F(default_movie_dialogs, text_options_are_kept_for_the_next_opening)
{
    const std::vector<std::string> fonts = w32_font_families();
    ASSERT_FALSE(fonts.empty());
    const std::string font = w32_font_resolve("DejaVu Sans");
    s = script{"text_options", IDOK, "text=Needs a newer player\nfont=" + font + "\nsecond=3\nnumbers=4,5,-6\nstyle=5\n"};
    EXPECT_EQ(multi_movie_options_dialog(), 0);
    EXPECT_EQ(s.asked, 1);
    // The first opening offers the first installed font: none was chosen yet.
    EXPECT_NE(s.seen.find("font=" + fonts.front() + "\n"), std::string::npos) << s.seen;
    const multi_movie_text_options& kept = g_multi_movie.text_options;
    EXPECT_EQ(kept.text, "Needs a newer player");
    EXPECT_EQ(kept.font, font);
    EXPECT_EQ(kept.second_menu, 3);
    EXPECT_EQ(kept.numbers[0], 4);
    EXPECT_EQ(kept.numbers[2], -6);
    EXPECT_EQ(kept.style, 5);

    const struct {
        int32_t result;
        std::string answer;
    } refused[] = {{IDCANCEL, "text=Other\n"}, {IDOK, "font=No Such Font At All\n"}, {IDOK, "numbers=1,x,3\n"},
                   {IDOK, "style=300\n"}};
    for (const auto& r : refused) {
        s = script{"text_options", r.result, r.answer};
        EXPECT_EQ(multi_movie_options_dialog(), -998) << r.answer;
        EXPECT_EQ(s.seen, "text=Needs a newer player\nfont=" + font + "\nsecond=3\nnumbers=4,5,-6\nstyle=5\n");
        EXPECT_EQ(kept.text, "Needs a newer player") << r.answer;
    }
}

}  // namespace TEST_FILE_NAMESPACE
