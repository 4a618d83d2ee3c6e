// The wizard's model with no window: the page history, the controls of each page, the keys,
// the grouping rules of the choice lists, the answers kept across Back and Next and reset on
// a new source, the connection total, the lists a source without video or a CD-ROM delivery
// is offered, and opening the wizard on the batch. The choice lists and texts are the
// program's own resources; the program around the wizard is a small stand-in that records
// what the wizard asked of it.
#include "app/commands/app_menus.h"
#include "app/commands/app_window_services.h"
#include "app/services/app_texts.h"
#include "app/windows/wizard/winwiz.h"
#include "app/windows/wizard/winwiz_env.h"
#include "app/windows/wizard/winwiz_view.h"
#include "base/text_res.h"
#include "platform/win/win.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// What the stand-in program holds and what the wizard did to it.
struct program {
    int16_t count = 2;
    int16_t selected = 1;
    bool source_open = true;
    int16_t source_row = 1;
    bool opens = true;  // opening a row's source succeeds
    wizard_source source{true, true, true, true, false};
    std::set<int16_t> hidden;  // resources that are missing
    std::vector<std::string> calls;
    int16_t error_message = 0;
    bool window_opens = true;
};

program g;

void note(const std::string& call)
{
    g.calls.push_back(call);
}

bool has_call(const std::string& call)
{
    for (const std::string& c : g.calls)
        if (c == call)
            return true;
    return false;
}

void install_stand_in()
{
    g = program{};
    wizard_env& e = wizard_environment();
    e = wizard_env{};
    e.idle = [] { return true; };
    e.batch_count = [] { return g.count; };
    e.selected_row = [] { return g.selected; };
    e.select_row = [](int16_t row) { g.selected = row, note("select " + std::to_string(row)); };
    e.source_open = [] { return g.source_open; };
    e.source_is_row = [](int16_t row) { return row == g.source_row; };
    e.close_source = [] { g.source_open = false, note("close source"); };
    e.open_row_source = [](int16_t row) {
        note("open " + std::to_string(row));
        g.source_open = g.opens;
        g.source_row = row;
        return int16_t(g.opens ? 0 : -43);
    };
    e.source = [] {
        wizard_source s = g.source;
        s.present = g.source_open;
        return s;
    };
    e.report_error = [](int16_t, int16_t message) { g.error_message = message; };
    e.enable_other_windows = [](bool on) { note(on ? "enable others" : "disable others"); };
    e.request_stop = [] { note("stop"); };
    e.start_batch = [] { note("start"); };
    e.ask_movie = [](std::string*) {
        note("ask movie");
        return false;
    };
    e.resource = [](uint32_t type, int16_t id, std::string* bytes) {
        return !g.hidden.count(id) && app_resource_bytes(type, id, bytes);
    };
    e.text = winwiz_app_text;
    wizard_view_ops& v = wizard_view();
    v = wizard_view_ops{};
    v.open = [] {
        note("window");
        return g.window_opens;
    };
    v.dispose = [] { note("dispose"); };
    win_wizard_init();
}

class wizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(app_res_open(), 0);
        install_stand_in();
    }
    void TearDown() override { winwiz_dispose(); }
};

// Opens the wizard on page 2 of a source with video and sound.
void open_on_page_2()
{
    ASSERT_EQ(winwiz_show(), 0);
    ASSERT_TRUE(winwiz_now().window);
    ASSERT_EQ(winwiz_now().page, 2);
}

void choose(int32_t i, int32_t v = 1)
{
    winwiz_choice_hit(i, v);
}

std::string selected_of(const wizard_answers& a)
{
    std::string out;
    for (const wizard_choice& c : a.choices)
        out += c.selected ? 'x' : '-';
    return out;
}

std::string row_of(int16_t page, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += wizard_answers_now().rows[page][i] ? 'x' : '-';
    return out;
}

}  // namespace

TEST_F(wizard, the_history_skips_the_top_page_holds_twenty_and_back_ends_on_page_1)
{
    open_on_page_2();
    winwiz_state& s = winwiz_now();
    EXPECT_EQ(s.history_top, 0);
    EXPECT_EQ(winwiz_history_push(2), 0);
    EXPECT_EQ(s.history_top, 0) << "the top page is not pushed again";
    for (int16_t p = 3; s.history_top < wizard_history_size - 1; ++p)
        EXPECT_EQ(winwiz_history_push(int16_t(3 + p % 2)), 0);
    EXPECT_EQ(s.history_top, 19);
    EXPECT_EQ(winwiz_history_push(6), -1) << "a full history takes no more";
    EXPECT_EQ(s.history_top, 19);

    // Back from the first page of the history: the pop fails and the wizard goes to page 1.
    winwiz_history_clear();
    winwiz_history_push(2);
    int16_t page = 0;
    EXPECT_EQ(winwiz_history_pop(&page), -1);
    winwiz_back();
    EXPECT_EQ(s.page, 1);
    winwiz_back();
    EXPECT_EQ(s.page, 1) << "Back does nothing more on page 1";

    // A page number from outside the table in the history is no page to go back to.
    winwiz_history_clear();
    winwiz_history_push(40);
    winwiz_history_push(5);
    EXPECT_EQ(winwiz_history_pop(&page), -1);
    winwiz_goto(true, 31);
    winwiz_goto(true, 0);
    winwiz_goto(true, -3);
    EXPECT_EQ(s.page, 1) << "pages outside 1-30 are never entered";
}

TEST_F(wizard, each_page_has_its_controls)
{
    open_on_page_2();
    struct row {
        const char* what;
        int16_t page;
        bool source_open;
        int16_t history_top;
        // quit, back, next, open movie, save setting, still count, scale, quality: "-" absent,
        // "o" present and off, "x" present and on.
        const char* expected;
    };
    const row rows[] = {
        {"page 1 without a source: no Next", 1, false, 0, "xo-x----"},
        {"page 1 with a source", 1, true, 0, "xoxx----"},
        {"page 2, nothing chosen, one page", 2, true, 0, "xoo-----"},
        {"page 19 from two pages", 19, true, 1, "xxx-----"},
        {"page 23: the still count", 23, true, 1, "xxx--x--"},
        {"page 24: scale and quality", 24, true, 1, "xxx---xx"},
        {"page 30: Save Setting", 30, true, 1, "xxx-x---"},
    };
    for (const row& r : rows) {
        g.source_open = r.source_open;
        winwiz_goto(false, r.page);
        winwiz_now().history_top = r.history_top;
        const wizard_controls_plan p = winwiz_controls();
        std::string got;
        for (const wizard_control_plan* c : {&p.quit, &p.back, &p.next, &p.open_movie, &p.save_setting,
                                             &p.still_count, &p.scale, &p.quality})
            got += !c->exists ? '-' : c->enabled ? 'x' : 'o';
        EXPECT_EQ(got, r.expected) << r.what;
    }
    g.source_open = true;
    const wizard_controls_plan p = winwiz_controls();
    EXPECT_EQ(p.next.rect, (wizard_rect{395, 512, 415, 592}));
    EXPECT_EQ(p.back.rect, (wizard_rect{395, 427, 415, 507}));
    EXPECT_EQ(p.quit.rect, (wizard_rect{395, 342, 415, 422}));
    winwiz_goto(false, 23);
    EXPECT_EQ(winwiz_controls().still_count.minimum, 2);
    EXPECT_EQ(winwiz_controls().still_count.maximum, 10);
}

// Next reads Finish on the pages where it finishes: page 22 with AVI, with RealMedia or Windows
// Media, or with several QuickTime audiences; pages 24 and 30 always.
TEST_F(wizard, next_reads_finish_on_the_finishing_pages)
{
    open_on_page_2();
    wizard_answers& a = wizard_answers_now();
    struct row {
        int16_t page;
        uint8_t avi;
        int16_t web_method;
        int16_t audiences;
        int16_t text;
    };
    const row rows[] = {
        {22, 0, 0, 1, wizard_text_next}, {22, 1, 0, 1, wizard_text_finish}, {22, 0, 1, 1, wizard_text_finish},
        {22, 0, 2, 0, wizard_text_finish}, {22, 0, 0, 2, wizard_text_finish}, {24, 0, 0, 0, wizard_text_finish},
        {30, 0, 0, 0, wizard_text_finish}, {19, 1, 2, 3, wizard_text_next},   {2, 0, 0, 0, wizard_text_next},
    };
    for (const row& r : rows) {
        a.avi = r.avi;
        a.web_method = r.web_method;
        a.audience_count = r.audiences;
        winwiz_goto(false, r.page);
        EXPECT_EQ(winwiz_controls().next.text, r.text) << "page " << r.page;
        EXPECT_FALSE(winwiz_app_text(r.text).empty());
    }
}

TEST_F(wizard, return_opens_a_movie_on_page_1_and_the_arrows_walk_except_on_page_30)
{
    open_on_page_2();
    winwiz_goto(true, 1);
    winwiz_key(13);
    EXPECT_TRUE(has_call("ask movie")) << "Return on page 1 runs Open Movie";
    g.calls.clear();
    winwiz_key(3);
    EXPECT_TRUE(has_call("ask movie")) << "so does Enter";

    winwiz_restart_with_movie();
    ASSERT_EQ(winwiz_now().page, 2);
    winwiz_key(13);
    EXPECT_EQ(winwiz_now().page, 2) << "Next is off until a delivery is chosen";
    choose(0);
    winwiz_key(29);
    EXPECT_EQ(winwiz_now().page, 4) << "the right arrow presses Next";
    winwiz_key(28);
    EXPECT_EQ(winwiz_now().page, 2) << "the left arrow presses Back";
    winwiz_key(13);
    EXPECT_EQ(winwiz_now().page, 4) << "Return presses Next";

    winwiz_goto(true, 30);
    winwiz_key(28);
    EXPECT_EQ(winwiz_now().page, 30) << "the arrows do nothing on page 30";
    winwiz_key(29);
    EXPECT_EQ(winwiz_now().page, 30);
}

// A click on choice i (with the control's new value) under each page's grouping rule; the page
// starts from its remembered (default) selections.
TEST_F(wizard, each_page_groups_its_choices)
{
    open_on_page_2();
    struct click {
        int32_t i, v;
    };
    struct row {
        const char* what;
        int16_t page;
        int16_t web_method, delivery;
        std::vector<click> clicks;
        const char* expected;
    };
    const row rows[] = {
        {"page 19 defaults", 19, 0, 0, {}, "---x--x-"},
        {"page 19: a click in one group leaves the other", 19, 0, 0, {{1, 1}}, "-x----x-"},
        {"page 19: choice 7 takes its value", 19, 0, 0, {{4, 1}, {7, 1}}, "---xx--x"},
        {"page 28 defaults", 28, 0, 0, {}, "---x--xx"},
        {"page 28: the second group", 28, 0, 0, {{5, 1}}, "---x-x-x"},
        {"page 21 defaults", 21, 0, 0, {}, "--x--x-x"},
        {"page 21: three groups", 21, 0, 0, {{0, 1}, {3, 1}, {6, 1}}, "x--x--x-"},
        {"page 22 on the web with QuickTime", 22, 0, 0, {{4, 1}, {0, 1}}, "x---x-x"},
        {"page 22: the selected fade clicked again clears it", 22, 0, 0, {{4, 1}, {4, 0}}, "------x"},
        {"page 22: another fade colour", 22, 0, 0, {{3, 1}, {5, 1}}, "-----xx"},
        {"page 22 off the web: choice 5 is not a fade", 22, 0, 1, {{3, 1}, {5, 1}}, "---x-x"},
        {"page 22 with RealMedia", 22, 1, 0, {{3, 1}, {1, 1}}, "-x-x-"},
        {"page 23 defaults", 23, 0, 0, {}, "x-x-"},
        {"page 23: two pairs", 23, 0, 0, {{1, 1}, {3, 1}}, "-x-x"},
        {"kind 1 (page 4): one choice", 4, 0, 0, {{0, 1}, {2, 1}}, "--x"},
        {"kind 1: the chosen one clicked again stays", 4, 0, 0, {{2, 1}, {2, 0}}, "--x"},
        {"kind 3 (page 5): several", 5, 0, 0, {{0, 1}, {3, 1}, {0, 0}}, "---x-"},
    };
    for (const row& r : rows) {
        wizard_answers_reset(&wizard_answers_now());
        wizard_answers_now().web_method = r.web_method;
        wizard_answers_now().delivery = r.delivery;
        winwiz_goto(false, r.page);
        for (const click& c : r.clicks)
            choose(c.i, c.v);
        EXPECT_EQ(selected_of(wizard_answers_now()), r.expected) << r.what;
        EXPECT_EQ(row_of(r.page, std::string(r.expected).size()), r.expected) << r.what << " (remembered)";
    }
}

TEST_F(wizard, the_answers_are_kept_across_back_and_next)
{
    open_on_page_2();
    choose(0);  // the web
    winwiz_next();
    ASSERT_EQ(winwiz_now().page, 4);
    EXPECT_EQ(row_of(22, 2), "-x") << "the web normalizes the volume";
    choose(2);  // Windows Media
    winwiz_next();
    ASSERT_EQ(winwiz_now().page, 26);
    choose(0);
    winwiz_next();
    ASSERT_EQ(winwiz_now().page, 27);
    choose(1);
    choose(3);
    winwiz_back();
    winwiz_back();
    ASSERT_EQ(winwiz_now().page, 4);
    EXPECT_EQ(selected_of(wizard_answers_now()), "--x");
    EXPECT_EQ(wizard_answers_now().web_method, 2);
    winwiz_back();
    ASSERT_EQ(winwiz_now().page, 2);
    EXPECT_EQ(selected_of(wizard_answers_now()), "x----");
    winwiz_next();
    winwiz_next();
    winwiz_next();
    ASSERT_EQ(winwiz_now().page, 27);
    EXPECT_EQ(selected_of(wizard_answers_now()), "-x-x-") << "page 27 shows what was checked before";
    // With sound and a video track: 28, then 29, then the finishing options.
    winwiz_next();
    EXPECT_EQ(winwiz_now().page, 28);
    winwiz_next();
    EXPECT_EQ(winwiz_now().page, 29);
}

TEST_F(wizard, a_reset_sets_the_default_answers)
{
    open_on_page_2();
    wizard_answers& a = wizard_answers_now();
    choose(1);
    a.rows[5][2] = 1;
    a.setting_name = "Mine";
    winwiz_now().still_count = 9;
    winwiz_restart();
    EXPECT_EQ(winwiz_now().page, 1);
    EXPECT_EQ(a.delivery, 0);
    EXPECT_EQ(a.rate_choice, -1);
    EXPECT_EQ(a.page6_choice, -1);
    EXPECT_EQ(a.audio_flag, -1);
    EXPECT_EQ(a.audience_count, 0);
    EXPECT_TRUE(a.setting_name.empty());
    EXPECT_EQ(winwiz_now().still_count, 4);
    EXPECT_EQ(winwiz_now().scale, 100);
    EXPECT_EQ(winwiz_now().quality, 50);
    std::string set;
    for (int p = 0; p <= wizard_last_page; ++p)
        for (int c = 0; c < wizard_row_choices; ++c)
            if (a.rows[p][c])
                set += std::to_string(p) + "." + std::to_string(c) + " ";
    EXPECT_EQ(set, "3.0 3.1 19.3 19.6 21.2 21.5 21.7 22.6 23.0 23.2 28.3 28.6 28.7 ");
}

TEST(wizard_rates, the_connection_total_of_pages_5_and_6)
{
    struct row {
        std::vector<int> five, six;
        double expected;
    };
    const row rows[] = {
        {{}, {}, 2500},          {{3}, {1}, 40000},   {{1}, {}, 3750},     {{1, 4}, {}, 40000},
        {{2}, {2}, 40000},       {{0}, {1, 2}, 20000}, {{4}, {2}, 160000},
    };
    for (const row& r : rows) {
        wizard_answers a;
        wizard_answers_reset(&a);
        for (int c : r.five)
            a.rows[5][c] = 1;
        for (int c : r.six)
            a.rows[6][c] = 1;
        EXPECT_EQ(wizard_connection_total(a), r.expected);
    }
}

TEST_F(wizard, clicks_on_pages_5_and_6_recompute_the_total)
{
    open_on_page_2();
    winwiz_goto(true, 5);
    choose(3);
    winwiz_goto(true, 6);
    choose(1);
    EXPECT_EQ(g_wizard_settings().total, 40000);
    EXPECT_EQ(wizard_answers_now().rate_choice, 3);
    EXPECT_EQ(wizard_answers_now().page6_choice, 1);
}

TEST_F(wizard, a_source_without_video_is_offered_three_deliveries)
{
    g.source.has_video = false;
    open_on_page_2();
    const wizard_answers& a = wizard_answers_now();
    ASSERT_EQ(a.choices.size(), 4u);
    wizard_answers copy = a;
    wizard_choices_layout(2, winwiz_now().page_rect, &copy.choices);
    EXPECT_EQ(copy.choices[3].frame.left, 0) << "choice 3 is never drawn";
    EXPECT_EQ(copy.choices[2].frame, (wizard_rect{135, 185, 196, 591}));
    g.source.has_video = true;
    winwiz_restart_with_movie();
    EXPECT_EQ(wizard_answers_now().choices.size(), 5u);
}

TEST_F(wizard, page_22_offers_its_choices_by_delivery_and_method)
{
    open_on_page_2();
    const std::string cd_title = winwiz_app_text(wizard_text_cd_choice_title);
    const std::string cd_text = winwiz_app_text(wizard_text_cd_choice_description);
    ASSERT_FALSE(cd_title.empty());
    struct row {
        int16_t delivery, web_method;
        bool video;
        size_t count;
        bool cd_choice;
    };
    const row rows[] = {
        {0, 0, true, 7, false}, {1, 0, true, 6, true}, {2, 0, true, 6, true}, {0, 1, true, 5, false},
        {0, 2, true, 5, false}, {0, 0, false, 4, false}, {1, 0, false, 3, false},
    };
    for (const row& r : rows) {
        g.source.has_video = r.video;
        wizard_answers_now().delivery = r.delivery;
        wizard_answers_now().web_method = r.web_method;
        winwiz_goto(false, 22);
        const auto& c = wizard_answers_now().choices;
        ASSERT_EQ(c.size(), r.count) << r.delivery << " " << r.web_method;
        bool shows_cd = false;
        for (const wizard_choice& choice : c)
            shows_cd |= choice.title == cd_title && choice.description == cd_text;
        EXPECT_EQ(shows_cd, r.cd_choice) << r.delivery << " " << r.web_method;
        if (r.cd_choice) {
            EXPECT_EQ(c[5].title, cd_title);
        }
    }
}

// The page flow a delivery takes with Next, and where it finishes. Finishing without the
// settings builder closes the wizard without starting the batch; with it, the setting is built
// and the batch starts.
TEST_F(wizard, next_follows_the_answers_to_a_finishing_page)
{
    struct step {
        int32_t choice;  // -1: none
        int16_t page;    // the page Next leads to
    };
    struct row {
        const char* what;
        std::vector<step> steps;
    };
    const row rows[] = {
        {"QuickTime on the web, one audience",
         {{0, 4}, {0, 17}, {1, 18}, {2, 19}, {-1, 20}, {-1, 22}, {-1, 30}}},
        {"QuickTime on a CD-ROM", {{1, 3}, {-1, 13}, {2, 14}, {0, 21}, {-1, 22}, {-1, 30}}},
        {"RealMedia, several audiences", {{0, 4}, {1, 15}, {1, 5}, {2, 6}, {0, 19}, {-1, 20}, {-1, 22}}},
        {"RealMedia, one audience", {{0, 4}, {1, 15}, {-1, 16}, {3, 19}}},
        {"a still image", {{4, 23}, {-1, 24}}},
    };
    for (const row& r : rows) {
        install_stand_in();
        open_on_page_2();
        for (const step& s : r.steps) {
            if (s.choice >= 0)
                choose(s.choice);
            winwiz_next();
            ASSERT_EQ(winwiz_now().page, s.page) << r.what;
        }
    }
    // AVI finishes on page 22; without the builder nothing starts.
    install_stand_in();
    open_on_page_2();
    for (int32_t c : {1, -1, 0, 2, -1})
        (c >= 0 ? choose(c) : void()), winwiz_next();
    ASSERT_EQ(winwiz_now().page, 22);
    EXPECT_TRUE(winwiz_is_last_page());
    winwiz_next();
    EXPECT_FALSE(winwiz_now().window);
    EXPECT_TRUE(has_call("enable others"));
    EXPECT_FALSE(has_call("start"));
    // With a builder: built, named and applied, then the batch starts.
    install_stand_in();
    wizard_environment().build_setting = [](bool apply) { note(apply ? "build and apply" : "build"); };
    open_on_page_2();
    choose(4);
    winwiz_next();
    winwiz_next();
    winwiz_next();
    EXPECT_EQ(g.calls.back(), "start");
    EXPECT_TRUE(has_call("build and apply"));
}

TEST_F(wizard, quicktime_on_the_web_stays_on_page_4_without_its_sample_table)
{
    g.hidden.insert(11100);
    open_on_page_2();
    choose(0);
    winwiz_next();
    choose(0);
    winwiz_next();
    EXPECT_EQ(winwiz_now().page, 4);
    g.hidden.clear();
    winwiz_next();
    EXPECT_EQ(winwiz_now().page, 17);
}

TEST_F(wizard, a_realmedia_source_without_sound_skips_the_sound_page)
{
    g.source.has_audio_track = false;
    open_on_page_2();
    for (int32_t c : {0, 1, 1, 0, 0})
        choose(c), winwiz_next();
    EXPECT_EQ(winwiz_now().page, 20);
    EXPECT_EQ(wizard_answers_now().audio_flag, 0);
}

TEST_F(wizard, opening_follows_the_batch_and_its_source)
{
    // An empty batch: nothing happens.
    g.count = 0;
    EXPECT_EQ(winwiz_show(), 0);
    EXPECT_FALSE(winwiz_now().window);
    EXPECT_TRUE(g.calls.empty());

    // No row selected: row 0 is selected, its source opened in place of the other one.
    install_stand_in();
    g.selected = -1;
    ASSERT_EQ(winwiz_show(), 0);
    EXPECT_EQ(g.selected, 0);
    EXPECT_TRUE(has_call("close source"));
    EXPECT_TRUE(has_call("open 0"));
    EXPECT_TRUE(has_call("disable others"));
    EXPECT_EQ(winwiz_now().page, 2);
    EXPECT_EQ(winwiz_now().history_top, 0);
    // Open already: brought to the front, nothing else.
    g.calls.clear();
    EXPECT_EQ(winwiz_show(), 0);
    EXPECT_FALSE(has_call("window"));

    // A still image starts on page 23 with the still delivery.
    install_stand_in();
    g.source.still_image = true;
    ASSERT_EQ(winwiz_show(), 0);
    EXPECT_EQ(winwiz_now().page, 23);
    EXPECT_EQ(wizard_answers_now().delivery, 4);
    winwiz_dispose();

    // A source that cannot be opened closes the wizard with the message.
    install_stand_in();
    g.source_open = false;
    g.opens = false;
    EXPECT_EQ(winwiz_show(), -999);
    EXPECT_FALSE(winwiz_now().window);
    EXPECT_EQ(g.error_message, wizard_message_open_failed);
    EXPECT_FALSE(winwiz_app_text(0).size());

    // No window: -1.
    install_stand_in();
    g.window_opens = false;
    EXPECT_EQ(winwiz_show(), -1);

    // Closing the source: page 1, answers reset; opening a file: page 2.
    install_stand_in();
    open_on_page_2();
    choose(1);
    winwiz_next();
    ASSERT_EQ(winwiz_now().page, 3);
    winwiz_restart();
    EXPECT_EQ(winwiz_now().page, 1);
    EXPECT_EQ(wizard_answers_now().delivery, 0);
    EXPECT_EQ(row_of(2, 5), "-----");
    winwiz_restart_with_movie();
    EXPECT_EQ(winwiz_now().page, 2);
    EXPECT_EQ(selected_of(wizard_answers_now()), "-----");

    // Quit abandons the wizard and stops the program.
    winwiz_control_hit(wizard_control_quit, 0);
    EXPECT_FALSE(winwiz_now().window);
    EXPECT_TRUE(has_call("stop"));
    // Every operation does nothing while the wizard is closed.
    winwiz_restart_with_movie();
    winwiz_next();
    EXPECT_FALSE(winwiz_now().window);
}

// Command 40093 (Save Setting by name) goes to the wizard while it is open, which lays its
// page-30 values over the setting before asking for the name; closed, the command is not its.
TEST_F(wizard, the_save_named_command_goes_to_the_open_wizard)
{
    winwiz_environment_install();
    install_stand_in();
    wizard_environment().save_named = [] { note("save named"); };
    open_on_page_2();
    EXPECT_EQ(app_save_named_setting(), 0);
    EXPECT_TRUE(has_call("save named"));
    winwiz_dispose();
    ASSERT_TRUE(app_window_services().wizard_save_named);
    EXPECT_FALSE(app_window_services().wizard_save_named());
    app_window_services().wizard_save_named = {};
}

// Open Movie on page 1 does not offer batch files or invisible files: a hidden one chosen
// anyway (typed by name) is refused as the dialog refuses it; a movie is taken.
TEST_F(wizard, open_movie_hides_invisible_files)
{
    zt::temp_dir dir;
    const std::string movie = (dir / "a.mov").string();
    const std::string hidden = (dir / ".a.mov").string();
    zt::write_text(movie, "m");
    zt::write_text(hidden, "m");
    static std::string answer;
    w32_set_modal_hook(
        [](const w32_modal_request& r, void*) {
            if (std::string(r.kind) != "open_file" || answer.size() + 1 > size_t(r.answer_size))
                return int32_t(IDCANCEL);
            std::snprintf(r.answer, size_t(r.answer_size), "%s", answer.c_str());
            return int32_t(IDOK);
        },
        nullptr);
    winwiz_environment_install();
    const auto ask = wizard_environment().ask_movie;
    install_stand_in();
    for (const auto& [chosen, taken] : {std::pair{hidden, false}, std::pair{movie, true}}) {
        answer = chosen;
        std::string path;
        EXPECT_EQ(ask(&path), taken) << chosen;
        EXPECT_EQ(path, taken ? chosen : "") << chosen;
    }
    w32_set_modal_hook(nullptr, nullptr);
    app_window_services().wizard_save_named = {};
}

TEST_F(wizard, the_sliders_keep_their_values_in_range)
{
    open_on_page_2();
    struct row {
        int16_t control;
        int32_t value;
        int16_t still, scale, quality;
    };
    const row rows[] = {
        {wizard_control_still_count, 7, 7, 100, 50}, {wizard_control_still_count, 40, 10, 100, 50},
        {wizard_control_scale, 150, 10, 150, 50},     {wizard_control_scale, -5, 10, 0, 50},
        {wizard_control_quality, 80, 10, 0, 80},      {wizard_control_quality, 1000, 10, 0, 100},
    };
    for (const row& r : rows) {
        winwiz_control_hit(r.control, r.value);
        EXPECT_EQ(winwiz_now().still_count, r.still);
        EXPECT_EQ(winwiz_now().scale, r.scale);
        EXPECT_EQ(winwiz_now().quality, r.quality);
    }
}

// A damaged list resource is read within its length: a text without its terminator or a count
// past the data ends the list at the last whole choice; more than 20 choices keep the first 20.
TEST(wizard_lists, a_list_is_read_within_its_block)
{
    const auto choice = [](const std::string& t) { return t + '\0' + "d" + '\0' + std::string("\0\1", 2); };
    std::string twenty_two = std::string("\0\2\0\x16", 4);
    for (int i = 0; i < 22; ++i)
        twenty_two += choice("c" + std::to_string(i));
    struct row {
        const char* what;
        std::string bytes;
        bool ok;
        size_t count;
    };
    const row rows[] = {
        {"two whole choices", std::string("\0\1\0\2", 4) + choice("a") + choice("b"), true, 2},
        {"a count past the data", std::string("\0\1\0\x09", 4) + choice("a") + choice("b"), true, 2},
        {"a negative count", std::string("\0\1\xff\xff", 4) + choice("a"), true, 0},
        {"a title without its terminator", std::string("\0\1\0\2", 4) + choice("a") + "bbbb", true, 1},
        {"a flag cut short", std::string("\0\1\0\2", 4) + choice("a") + "b" + '\0' + "d" + '\0' + '\0', true, 1},
        {"twenty-two choices", twenty_two, true, 20},
        {"no count", std::string("\0\1\0", 3), false, 0},
        {"empty", std::string(), false, 0},
    };
    for (const row& r : rows) {
        int16_t kind = 0;
        std::vector<wizard_choice> choices;
        EXPECT_EQ(wizard_choices_parse(r.bytes, &kind, &choices), r.ok) << r.what;
        EXPECT_EQ(choices.size(), r.count) << r.what;
    }
    // A click on a choice the list does not have changes nothing.
    wizard_answers a;
    wizard_answers_reset(&a);
    wizard_choice_click(19, 25, 1, &a, nullptr);
    wizard_choice_click(40, 0, 1, &a, nullptr);
    EXPECT_EQ(a.rows[19][3], 1);
}

// The program's own lists: every page with a list has one, within 20 choices, with titles.
TEST(wizard_lists, the_program_has_a_list_and_a_text_for_its_pages)
{
    ASSERT_EQ(app_res_open(), 0);
    for (int16_t page = 1; page <= wizard_last_page; ++page) {
        std::string bytes;
        const bool text = app_resource_bytes(0x54455854, int16_t(11000 + page), &bytes);
        EXPECT_EQ(text, page <= 6 || (page >= 13 && page <= 24) || page >= 26) << page;
        const bool list = app_resource_bytes(0x496E7456, int16_t(11000 + page), &bytes);
        EXPECT_EQ(list, wizard_page_has_list(page)) << page;
        if (!list)
            continue;
        int16_t kind = 0;
        std::vector<wizard_choice> choices;
        ASSERT_TRUE(wizard_choices_parse(bytes, &kind, &choices)) << page;
        EXPECT_GE(choices.size(), 2u) << page;
        for (const wizard_choice& c : choices)
            EXPECT_FALSE(c.title.empty()) << page;
    }
}

TEST(wizard_labels, texts_show_as_written)
{
    EXPECT_EQ(winwiz_plain_label("Sound & picture"), "Sound && picture");
    EXPECT_EQ(winwiz_plain_label("<b>&&x</b>"), "<b>&&&&x</b>");
    EXPECT_EQ(winwiz_plain_label(""), "");
}

}  // namespace TEST_FILE_NAMESPACE
