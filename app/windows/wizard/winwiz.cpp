/*
 * Runs the wizard's page flow over three shared objects: the window state, the answers and the
 * rates. A Next press asks transition for a page number; winwiz_goto then drops the old list,
 * records the page in the history, sets the new page up and tells the view, while Back takes its
 * page from the history instead. Finish and Quit meet in winwiz_done, which builds the setting if
 * asked, closes the window and only then starts the batch. Hooks of the environment and the view
 * may be empty, so they are tested before a call.
 */
#include "app/windows/wizard/winwiz.h"
#include "app/windows/wizard/winwiz_preview.h"

#include <algorithm>

namespace {

constexpr uint32_t choice_list_type = 0x496E7456;  // 'IntV'
constexpr uint32_t page_text_type = 0x54455854;    // 'TEXT'
// A page's list resource is this base plus the page number, so page 22 reads resource 11022.
constexpr int16_t choice_list_base = 11000;
constexpr int16_t sample_table_id = 11100;

winwiz_state g_state;
// Outlives the window: closing drops the choice list and its kind, while the other answers stay
// until winwiz_reset or start-up clears them.
wizard_answers g_answers;
// Handed to the choice clicks together with the answers. winwiz_reset leaves it alone;
// win_wizard_init clears it.
wizard_rates g_rates;

wizard_env& env()
{
    return wizard_environment();
}

wizard_source current_source()
{
    return env().source ? env().source() : wizard_source{};
}

bool source_open()
{
    return env().source_open && env().source_open();
}

void view_refresh()
{
    if (wizard_view().refresh_controls)
        wizard_view().refresh_controls();
}

void view_page_changed()
{
    if (wizard_view().page_changed)
        wizard_view().page_changed();
}

// An empty music_codec or realmedia slot counts as available, unlike an empty source_open slot,
// which counts as closed.
wizard_list_context list_context()
{
    wizard_list_context c;
    c.source = current_source();
    c.music_codec = !env().music_codec || env().music_codec();
    c.realmedia = !env().realmedia || env().realmedia();
    if (env().text) {
        c.cd_title = env().text(wizard_text_cd_choice_title);
        c.cd_description = env().text(wizard_text_cd_choice_description);
    }
    return c;
}

void choices_unload()
{
    g_answers.choices.clear();
    g_answers.list_kind = 0;
}

// The page's list from its resource, the page's adjustments, the remembered selections, and
// the page's grouping rule applied again to what was selected (page 22 keeps its row as is).
void choices_setup(int16_t page)
{
    // Cleared before the load, so a missing resource leaves an empty list and not the previous
    // page's choices.
    choices_unload();
    std::string bytes;
    if (!env().resource || !env().resource(choice_list_type, int16_t(choice_list_base + page), &bytes))
        return;
    if (!wizard_choices_parse(bytes, &g_answers.list_kind, &g_answers.choices))
        return;
    const wizard_list_context c = list_context();
    if (page == 2 && c.source.present && !c.source.has_video && env().set_audio_on)
        env().set_audio_on(true);
    // On page 21 the audio switch follows the source both ways, on or off; on page 2 it is only
    // ever turned on.
    if (page == 21 && c.source.present && env().set_audio_on)
        env().set_audio_on(c.source.has_audio_track);
    wizard_choices_adjust(page, c, &g_answers);
    wizard_choices_enable(page, c, &g_answers);
    // The selected flag is read afresh for each row, so a row that an earlier click turned off is
    // not clicked again.
    if (page != 22)
        for (size_t i = 0; i < g_answers.choices.size(); ++i)
            if (g_answers.choices[i].selected)
                wizard_choice_click(page, int32_t(i), 1, &g_answers, &g_rates);
}

void enter_page(int16_t page)
{
    if (page == 22) {
        // With no source the rates are left as they are, but the list is still made.
        if (current_source().present && env().calc_data_rates)
            env().calc_data_rates();
        choices_setup(page);
    } else if (page == 24) {
        // Rectangles run top, left, bottom, right. The default header {20, 20, 351, 169} gives an
        // information box of {291, 24, 347, 165}.
        const wizard_rect& h = g_state.header;
        g_state.info_rect = wizard_rect{int16_t(h.bottom - 60), int16_t(h.left + 4), int16_t(h.bottom - 4),
                                        int16_t(h.right - 4)};
    } else if (page == 30) {
        g_state.page30_flag = 1;
    } else if (wizard_page_has_list(page)) {
        choices_setup(page);
    }
}

// Only the success is kept; the bytes go when the function returns. A failure holds the wizard on
// page 4.
bool sample_table_load()
{
    std::string bytes;
    g_state.sample_table = env().resource && env().resource(page_text_type, sample_table_id, &bytes);
    return g_state.sample_table;
}

// Next on a page: the page to enter, 0 to finish, -1 to stay.
int16_t transition(int16_t page)
{
    wizard_answers& a = g_answers;
    const wizard_source s = current_source();
    switch (page) {
    case 1: return 2;
    case 2:
        // A still image goes to page 23 whatever delivery is selected.
        if (s.still_image)
            return 23;
        if (a.delivery == 0) {
            // Selects choice 1 of page 22 in advance, which wiz_apply_final_options reads as the
            // volume option. It is set on each Next from here, so going Back and forward selects
            // it again.
            a.rows[22][1] = 1;
            return 4;
        }
        if (a.delivery == 1 || a.delivery == 2) {
            // Answers left from an earlier web choice must go: page 22 tests both fields, and an
            // audience count above 1 would finish the wizard there instead of going on to page 30.
            a.web_method = 0;
            a.audience_count = 1;
            return 3;
        }
        return a.delivery == 4 ? 23 : -1;
    case 3: return a.delivery == 1 ? 13 : a.delivery == 2 ? 14 : -1;
    case 4:
        if (a.web_method == 0)
            return sample_table_load() ? 17 : -1;
        return a.web_method == 1 ? 15 : a.web_method == 2 ? 26 : -1;
    case 5: return 6;
    case 6:
        // A source without sound skips page 19, and the flag is cleared because that page will not
        // be asked.
        if (s.has_audio_track)
            return 19;
        a.audio_flag = 0;
        return 20;
    case 13: return 14;
    case 14: return 21;
    case 15: return a.rows[15][1] ? 5 : 16;
    case 16: return 19;
    case 17: return 18;
    case 18: return 19;
    case 19: return 20;
    case 20: return 22;
    case 21: return 22;
    case 22:
        // These cases finish at once, and winwiz_done does the building. Otherwise the setting is
        // built unapplied first, then web_method 0 goes on to page 30 and the other methods
        // finish. winwiz_is_last_page repeats this rule for the button text, so change both
        // together.
        if (a.avi || (a.web_method == 0 && a.audience_count > 1))
            return 0;
        if (env().build_setting)
            env().build_setting(false);
        return a.web_method == 0 ? 30 : 0;
    case 23: return 24;
    case 24: return 0;
    case 26: return 27;
    case 27: return s.has_audio_track ? 28 : 29;
    case 28: return s.has_video_track ? 29 : 22;
    case 29: return 22;
    case 30: return 0;
    default: return -1;
    }
}

// The wizard's window and buttons.
wizard_control_plan button(bool exists, bool enabled, int16_t left, int16_t text)
{
    wizard_control_plan p;
    p.exists = exists;
    // A control that does not exist is never enabled, so winwiz_key can test enabled alone.
    p.enabled = exists && enabled;
    // The bottom row: in a window 420 high the buttons run from 395 to 415 and are 80 wide.
    p.rect = wizard_rect{int16_t(wizard_window_height - 25), left, int16_t(wizard_window_height - 5),
                         int16_t(left + 80)};
    p.text = text;
    return p;
}

// The ranges passed in by winwiz_controls equal the clamps in winwiz_control_hit; a change to one
// needs the other.
wizard_control_plan slider(bool exists, wizard_rect rect, int16_t text, int16_t minimum, int16_t maximum)
{
    wizard_control_plan p;
    p.exists = exists;
    p.enabled = exists;
    p.rect = rect;
    p.text = text;
    p.minimum = minimum;
    p.maximum = maximum;
    return p;
}

}  // namespace

// Made on the first call, so start-up code in any file can fill the slots whatever the order of
// static initialisation.
wizard_env& wizard_environment()
{
    static wizard_env e;
    return e;
}

wizard_view_ops& wizard_view()
{
    static wizard_view_ops v;
    return v;
}

winwiz_state& winwiz_now()
{
    return g_state;
}

wizard_answers& wizard_answers_now()
{
    return g_answers;
}

// A function in spite of its prefix; it returns the live rates, not a copy.
wizard_rates& g_wizard_settings()
{
    return g_rates;
}

// Clears the answers and rates directly, because winwiz_reset does nothing while no window is
// open.
void win_wizard_init()
{
    g_state = winwiz_state{};
    wizard_answers_reset(&g_answers);
    g_rates = wizard_rates{};
    winwiz_reset();
}

// A top of -1 means empty; the old entries stay in the array but are not read.
void winwiz_history_clear()
{
    g_state.history_top = -1;
}

// The top entry stands for the page on show. Returns -1 when all 20 places are taken, and 0 when
// the page is recorded or already on top, so a repeated page costs no extra Back.
int16_t winwiz_history_push(int16_t page)
{
    winwiz_state& s = g_state;
    if (s.history_top >= wizard_history_size - 1)
        return -1;
    if (s.history_top >= 0 && s.history[s.history_top] == page)
        return 0;
    s.history[++s.history_top] = page;
    return 0;
}

// Drops the current page and returns the one beneath, so it needs two entries: with 2, 4, 17 it
// gives 4 and leaves 2, 4. On failure the caller's page is untouched.
int16_t winwiz_history_pop(int16_t* page)
{
    winwiz_state& s = g_state;
    if (s.history_top < 1 || s.history_top >= wizard_history_size)
        return -1;
    --s.history_top;
    const int16_t out = s.history[s.history_top];
    // A page number from outside the table is no page: the pop fails.
    if (!wizard_page_valid(out))
        return -1;
    *page = out;
    return 0;
}

void winwiz_reset()
{
    winwiz_state& s = g_state;
    if (!s.window)
        return;
    s.header = winwiz_state{}.header;
    s.page_rect = winwiz_state{}.page_rect;
    // The history entry this makes is removed by the clear further down, so after a reset the
    // caller enters the first page with push true.
    if (s.page != 1)
        winwiz_goto(true, 1);
    s.page = 1;
    s.page30_flag = 0;
    wizard_answers_reset(&g_answers);
    s.scale = 100;
    s.quality = 50;
    s.still_count = 4;
    s.rerender = true;
    winwiz_preview_release();
    winwiz_history_clear();
    g_answers.setting_name.clear();
}

// Back passes push as false, because its pop has already left the page on top of the history. A
// closed window or an invalid page number changes nothing.
void winwiz_goto(bool push, int16_t page)
{
    winwiz_state& s = g_state;
    if (!s.window || !wizard_page_valid(page))
        return;
    choices_unload();
    winwiz_preview_release();
    s.page = page;
    if (push)
        winwiz_history_push(page);
    // The list must be ready before the view hears of the page, since page_changed makes the
    // choice controls again.
    enter_page(page);
    view_page_changed();
    view_refresh();
}

bool winwiz_is_last_page()
{
    const wizard_answers& a = g_answers;
    switch (g_state.page) {
    case 22: return a.avi || a.web_method != 0 || a.audience_count > 1;
    case 24:
    case 30: return true;
    default: return false;
    }
}

bool winwiz_next_enabled()
{
    const int16_t page = g_state.page;
    switch (page) {
    case 1:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 28:
    case 29: return true;
    case 30:
        // Finishing starts the batch, so page 30 needs at least one entry and no running job. An
        // empty batch_count slot counts as no entries, an empty idle slot as idle.
        return (env().batch_count && env().batch_count() > 0) && (!env().idle || env().idle());
    default: return wizard_choice_made(page, g_answers);
    }
}

wizard_controls_plan winwiz_controls()
{
    const winwiz_state& s = g_state;
    const int16_t page = s.page;
    const wizard_rect& p = s.page_rect;
    const wizard_rect& h = s.header;
    const int16_t right = wizard_window_width;
    wizard_controls_plan plan;
    // On page 1 Next appears only once a source is open. With a width of 602 the left edges are
    // 512 for Next, 427 for Back and 342 for Quit.
    plan.next = button(page > 1 || source_open(), winwiz_next_enabled(), int16_t(right - 90),
                       winwiz_is_last_page() ? wizard_text_finish : wizard_text_next);
    // The same condition as in winwiz_history_pop: a page must lie beneath the current one.
    plan.back = button(true, s.history_top >= 1, int16_t(right - 90 - 85), wizard_text_back);
    plan.quit = button(true, true, int16_t(right - 90 - 170), wizard_text_quit);
    plan.open_movie = button(page == 1, true, int16_t(p.left + 160), wizard_text_open_movie);
    // Replaces the bottom-row place that button() gave; with the default page rectangle this is
    // 344 to 432 across.
    plan.open_movie.rect = wizard_rect{175, int16_t(p.left + 160), 195, int16_t(p.right - 160)};
    plan.save_setting = button(page == 30, true, int16_t(h.left + 10), wizard_text_save_setting);
    plan.save_setting.rect =
        wizard_rect{int16_t(h.bottom - 30), int16_t(h.left + 10), int16_t(h.bottom - 10), int16_t(h.right - 10)};
    plan.still_count = slider(page == 23,
                              wizard_rect{int16_t(p.top + 255), int16_t(p.left + 60), int16_t(p.top + 279),
                                          int16_t(p.right - 60)},
                              wizard_text_still_count, 2, 10);
    // Scale and quality share one line of page 24: across, 192 to 388 and 398 to 584 with the
    // default page rectangle.
    plan.scale = slider(page == 24,
                        wizard_rect{int16_t(p.bottom - 42), int16_t(p.left + 8), int16_t(p.bottom - 18),
                                    int16_t(p.left + 204)},
                        wizard_text_scale, 0, 200);
    plan.quality = slider(page == 24,
                          wizard_rect{int16_t(p.bottom - 42), int16_t(p.left + 214), int16_t(p.bottom - 18),
                                      int16_t(p.right - 8)},
                          wizard_text_quality, 0, 100);
    return plan;
}

void winwiz_next()
{
    winwiz_state& s = g_state;
    if (!s.window || !current_source().present)
        return;
    const int16_t to = transition(s.page);
    if (to == 0) {
        // The window is gone after this, so nothing below may run.
        winwiz_done(true);
        return;
    }
    if (to > 0)
        winwiz_goto(true, to);
    // Also covers a result of -1, where winwiz_goto was not called and the controls still need
    // their states.
    if (s.window)
        view_refresh();
}

void winwiz_back()
{
    winwiz_state& s = g_state;
    if (!s.window)
        return;
    s.page30_flag = 0;
    if (s.page == 1)
        return;
    int16_t page = 1;
    // With nothing to go back to, or a bad page number, the wizard falls back to page 1.
    if (winwiz_history_pop(&page) != 0) {
        winwiz_goto(true, 1);
        page = 1;
    }
    winwiz_goto(false, page);
}

void winwiz_key(int32_t character)
{
    winwiz_state& s = g_state;
    if (!s.window)
        return;
    const bool enter = character == 13 || character == 3;
    if (s.page == 1 && enter) {
        win_wiz_open_movie();
        return;
    }
    // Keys go by the same plan as the buttons, so a key cannot do what a disabled button would
    // refuse.
    const wizard_controls_plan plan = winwiz_controls();
    if (enter && plan.next.enabled) {
        winwiz_control_hit(wizard_control_next, 0);
        return;
    }
    // On page 30 only Enter works; 28 and 29 neither leave the page nor finish.
    if (s.page == 30)
        return;
    if (character == 29 && plan.next.enabled)
        winwiz_control_hit(wizard_control_next, 0);
    else if (character == 28 && plan.back.enabled)
        winwiz_control_hit(wizard_control_back, 0);
}

void winwiz_control_hit(int16_t control, int32_t value)
{
    winwiz_state& s = g_state;
    if (!s.window)
        return;
    switch (control) {
    case wizard_control_quit:
        winwiz_done(false);
        if (env().request_stop)
            env().request_stop();
        break;
    case wizard_control_back: winwiz_back(); break;
    case wizard_control_next: winwiz_next(); break;
    case wizard_control_open_movie:
        if (s.page == 1)
            win_wiz_open_movie();
        break;
    case wizard_control_save_setting: winwiz_save_named(); break;
    case wizard_control_quality:
        // Clamped before it is narrowed: 70000 becomes 100, where a bare cast to 16 bits would
        // give 4464.
        s.quality = int16_t(std::clamp(value, 0, 100));
        s.rerender = true;
        if (env().render_preview)
            env().render_preview(true);
        break;
    case wizard_control_still_count: s.still_count = int16_t(std::clamp(value, 2, 10)); break;
    case wizard_control_scale:
        s.scale = int16_t(std::clamp(value, 0, 200));
        s.rerender = true;
        if (env().render_preview)
            env().render_preview(true);
        break;
    default: break;
    }
}

void winwiz_choice_hit(int32_t i, int32_t value)
{
    if (!g_state.window)
        return;
    // A click may change other choices of its group and decide whether Next is enabled, so both
    // the choice controls and the buttons are refreshed afterwards.
    wizard_choice_click(g_state.page, i, value, &g_answers, &g_rates);
    if (wizard_view().choices_changed)
        wizard_view().choices_changed();
    view_refresh();
}

void win_wiz_open_movie()
{
    if (!g_state.window)
        return;
    std::string path;
    if (!env().ask_movie || !env().ask_movie(&path))
        return;
    // Loading the movie opens its source, which brings the wizard to page 2.
    if (env().load_movie)
        env().load_movie(path);
    // The window is tested again because the hooks above run program code that may have closed the
    // wizard.
    if (g_state.window && wizard_view().front)
        wizard_view().front();
}

void winwiz_save_named()
{
    if (!g_state.window)
        return;
    if (env().save_named)
        env().save_named();
}

void winwiz_done(bool start)
{
    if (!g_state.window)
        return;
    // Building comes before winwiz_dispose, which puts the state, slider values included, back to
    // its defaults.
    const bool built = start && env().build_setting;
    if (built)
        env().build_setting(true);
    else if (!start && env().rebuild_presets)
        env().rebuild_presets();
    winwiz_dispose();
    if (env().batch_front_with_status)
        env().batch_front_with_status(wizard_text_batch_status);
    // Without the builder no setting came of the answers: the batch is not started on the
    // settings the entries had before.
    if (built && env().start_batch)
        env().start_batch();
}

void winwiz_dispose()
{
    if (!g_state.window)
        return;
    // The other windows are enabled before this one goes; on Windows, closing the only enabled
    // window can pass the activation to another program.
    if (env().enable_other_windows)
        env().enable_other_windows(true);
    choices_unload();
    g_state.sample_table = false;
    if (wizard_view().dispose)
        wizard_view().dispose();
    // Also turns the window flag off, so a second call returns at once.
    g_state = winwiz_state{};
}

void winwiz_restart()
{
    if (!g_state.window)
        return;
    winwiz_reset();
    winwiz_goto(true, 1);
}

// The reset empties the history, so page 2 is its only entry and Back starts disabled.
void winwiz_restart_with_movie()
{
    if (!g_state.window)
        return;
    winwiz_reset();
    winwiz_goto(true, 2);
}

// Returns 0 when the wizard is shown, was already open or has nothing to work on, -1 when the
// window or the source is not there, and -999 when the row's source does not open.
int winwiz_show()
{
    winwiz_state& s = g_state;
    const bool idle = !env().idle || env().idle();
    const int16_t count = env().batch_count ? env().batch_count() : 0;
    if (!idle || count < 1)
        return 0;
    int16_t row = env().selected_row ? env().selected_row() : -1;
    if (row < 0) {
        row = 0;
        if (env().select_row)
            env().select_row(row);
    }
    if (s.window) {
        if (wizard_view().front)
            wizard_view().front();
        return 0;
    }
    if (env().close_settings_window)
        env().close_settings_window();
    winwiz_reset();
    // A source belonging to another row is closed, so that the selected row's own source is opened
    // below.
    if (source_open() && env().source_is_row && !env().source_is_row(row) && env().close_source)
        env().close_source();
    if (!wizard_view().open || !wizard_view().open())
        return -1;
    s = winwiz_state{};
    // From here on the other operations take effect; before this they return at once.
    s.window = true;
    if (!source_open()) {
        if (env().open_row_source)
            env().open_row_source(row);
        // Success is judged by asking again whether a source is open, not by the hook's return
        // value.
        if (!source_open()) {
            winwiz_dispose();
            if (env().report_error)
                env().report_error(-1, wizard_message_open_failed);
            return -999;
        }
    }
    if (!current_source().present) {
        winwiz_dispose();
        return -1;
    }
    winwiz_restart_with_movie();
    // Removes the page 2 entry just made, so for a still image the history starts at page 23 and
    // Back cannot reach the delivery question.
    winwiz_history_clear();
    if (current_source().still_image) {
        // Page 2 is skipped, so its answer is given here; wiz_build_unnamed picks the still
        // builder by delivery 4.
        g_answers.delivery = 4;
        winwiz_goto(true, 23);
    } else {
        winwiz_goto(true, 2);
    }
    if (wizard_view().front)
        wizard_view().front();
    if (env().enable_other_windows)
        env().enable_other_windows(false);
    return 0;
}
