#include "pane_fixture.h"

#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"
#include "app/services/app_prefs.h"
#include "engine/process_state.h"
#include "settings/settings_option.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <algorithm>

namespace TEST_FILE_NAMESPACE {

using namespace pane_test;

namespace {

std::string groups_of(const std::vector<int>& counts)
{
    std::string s;
    for (size_t i = 0; i < counts.size(); ++i)
        s += group_source(static_cast<int16_t>(i + 1), counts[i]);
    return s;
}

bool shown(const ditem_rec* r)
{
    return r && r->visible;
}

// The widget showing `text` as a check box or label: the real control behind a dialog item.
QWidget* control_widget(const QString& text)
{
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->text() == text)
            return w;
        if (auto* l = qobject_cast<QLabel*>(w); l && l->text() == text)
            return w;
    }
    return nullptr;
}

}  // namespace

TEST(win_set_ids, split_and_form_the_control_ids)
{
    struct row {
        int32_t id;
        int16_t tab, item, control;
    };
    for (const row& r : {row{11203, 1, 12, 3}, row{50000 + 4500 + 20, 5, 45, 20}, row{80300, 8, 3, 0},
                         row{170101, 17, 1, 1}}) {
        int16_t tab = -1, item = -1, control = -1;
        win_set_split_item_id(r.id, &tab, &item, &control);
        EXPECT_EQ(tab, r.tab) << r.id;
        EXPECT_EQ(item, r.item) << r.id;
        EXPECT_EQ(control, r.control) << r.id;
    }
    int16_t only_item = 0;
    win_set_split_item_id(11203, nullptr, &only_item, nullptr);  // each part optional
    EXPECT_EQ(only_item, 12);
}

TEST_F(pane_window, ids_carry_the_built_tab_and_find_their_dialog_items)
{
    use_layouts(groups_of({2, 1}));
    build();
    ASSERT_EQ(win_set_group_count(), 2);
    EXPECT_EQ(win_set_item_id(12, 3), test_tab * 10000 + 1203);
    for (int16_t item : {1, 2})
        for (int16_t k = 0; k <= (item == 1 ? 2 : 1); ++k) {
            const ditem_rec* r = control(item, k);
            ASSERT_NE(r, nullptr) << item << "/" << k;
            EXPECT_EQ(r->id, win_set_item_id(item, k));
            EXPECT_EQ(ditem_find_by_id(r->id), win_set_find_control(item, k));
        }
    EXPECT_EQ(win_set_find_control(2, 2), 0);
    EXPECT_EQ(win_set_find_control(3, 0), 0);
}

// Height: 4 + max(20, lowest wanted-visible bottom - top); a control the refresh does not
// want takes no room, and a hidden group none at all.
TEST_F(pane_window, a_group_is_as_high_as_its_wanted_controls)
{
    struct row {
        const char* what;
        int controls;
        std::pair<int16_t, int16_t> shown;
        bool hidden;
        int16_t height;
    };
    const row rows[] = {
        {"no controls", 0, {1, 0}, false, 24},
        {"one control", 1, {1, 1}, false, 24},
        {"three shown", 3, {1, 3}, false, 64},
        {"three, the last two unwanted", 3, {1, 1}, false, 24},
        {"five, the first two wanted", 5, {1, 2}, false, 44},
        {"hidden by its refresh", 3, {1, 3}, true, 0},
    };
    std::string source;
    for (size_t i = 0; i < std::size(rows); ++i) {
        source += group_source(static_cast<int16_t>(i + 1), rows[i].controls);
        state().shown[static_cast<int16_t>(i + 1)] = rows[i].shown;
        if (rows[i].hidden)
            state().hidden_groups.push_back(static_cast<int16_t>(i + 1));
    }
    use_layouts(source);
    build();
    ASSERT_EQ(win_set_group_count(), static_cast<int16_t>(std::size(rows)));
    int32_t y = test_pane.top;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const win_set_group& g = group(static_cast<int16_t>(i + 1));
        EXPECT_EQ(g.height, rows[i].height) << rows[i].what;
        if (g.visible) {
            EXPECT_EQ(g.top, y) << rows[i].what;  // stacked one below the other
            y += g.height;
        }
    }
    // A hidden group shows nothing, not even its check box.
    EXPECT_FALSE(shown(control(6, 0)));
    EXPECT_TRUE(shown(control(5, 2)));
    EXPECT_FALSE(shown(control(5, 3)));
}

// The scroll range steps group by group: a page moves 8 groups and stops at the last useful
// position, where the last group shows and the one before the first shown would not fit.
TEST_F(pane_window, scrolling_steps_by_groups_and_stops_at_the_last_useful_position)
{
    struct row {
        std::vector<int> controls;
        int16_t steps;
    };
    const std::vector<int> mixed{1, 4, 2, 6, 1, 1, 3, 8, 2, 1, 5, 1, 1, 2, 4, 1, 7, 1, 2, 3, 1, 1};
    const row rows[] = {
        {{1, 1, 1}, 0},
        {std::vector<int>(18, 1), 0},  // 18 x 24 = 432 fits exactly
        {std::vector<int>(19, 1), 1},
        {std::vector<int>(30, 1), 12},
        {mixed, -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.controls.size());
        use_layouts(groups_of(r.controls));
        build();
        const int16_t steps = win_set_scroll_steps();
        if (r.steps >= 0) {
            EXPECT_EQ(steps, r.steps);
        }
        EXPECT_EQ(bar_max(), steps);
        EXPECT_EQ(ditem_is_enabled(bar_), steps > 0);
        // Page down until the bar stops: every group has been the first shown or visible.
        int16_t handled = 0;
        for (int i = 0; i < 10; ++i) {
            win_set_scroll_action(win_set_sb_page_down, 0, &handled);
            win_set_scroll_hit(static_cast<int16_t>(bar_position()));
        }
        EXPECT_EQ(bar_position(), steps);
        EXPECT_EQ(win_set_first_shown(), steps + 1);
        const int16_t count = win_set_group_count();
        const win_set_group& last = group(count);
        EXPECT_LE(last.top + last.height, test_pane.bottom);
        EXPECT_TRUE(shown(control(count, 0)));
        if (steps > 0) {
            // No blank page: the group before the first shown would not fit as well.
            const win_set_group& before = group(steps);
            EXPECT_GT(last.top + last.height + before.height, test_pane.bottom);
            EXPECT_FALSE(shown(control(steps, 0)));
        }
        win_set_scroll_action(win_set_sb_page_up, 0, &handled);
        EXPECT_EQ(bar_position(), std::max(0, steps - 8));
        win_set_scroll_action(win_set_sb_thumb_track, 3, &handled);
        EXPECT_EQ(handled, -1);
    }
}

// A count of 21 (written as a hex block: the compiler refuses it as a layout) ends the tab at
// that item; the groups before it stay, and the reason names the group.
TEST_F(pane_window, a_count_outside_0_to_20_ends_the_tab_at_that_group)
{
    use_layouts(groups_of({1, 2}) + "PANl 1303 (\"bad\") $\"0000 00 0015\"\n" + group_source(4, 1));
    build();
    EXPECT_EQ(win_set_group_count(), 2);
    EXPECT_TRUE(shown(control(2, 2)));
    EXPECT_NE(win_set_panes_stop_reason().find("tab 13 ends at group 3: a control count outside 0 to 20"),
              std::string::npos)
        << win_set_panes_stop_reason();
    EXPECT_EQ(ditem_find_by_id(test_tab * 10000 + 300), 0);  // nothing of the bad group is left
    EXPECT_EQ(ditem_find_by_id(test_tab * 10000 + 400), 0);
}

// A fixed group is always on and shows its title; a batch item's own setting gives it a check
// box switching that item's option.
TEST_F(pane_window, a_fixed_group_shows_a_title_except_for_a_batch_item)
{
    use_layouts(group_source(1, 1, "Fixed", true) + group_source(2, 1, "Plain"));
    settings_option_set(2, test_tab, 1, 0);
    settings_option_set(2, test_tab, 2, 1);
    settings_option_set(0, test_tab, 2, 1);
    struct row {
        uint8_t target;
        int16_t kind;
        uint8_t on;
        int16_t left;
    };
    for (const row& r : {row{0, ditem_label, 1, int16_t(test_pane.left + 9)},
                         row{2, ditem_check_box, 0, int16_t(test_pane.left + 4)}}) {
        attach(r.target);
        build();
        const ditem_rec* title = control(1, 0);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->kind, r.kind);
        EXPECT_EQ(title->title, "Fixed 1");
        EXPECT_EQ(title->rect.left, r.left);
        EXPECT_EQ(title->rect.top, test_pane.top + 4);
        EXPECT_EQ(group(1).on, r.on);
        EXPECT_EQ(control(2, 0)->kind, ditem_check_box);
        EXPECT_EQ(ditem_get_value(win_set_find_control(2, 0)), 1);
    }
}

// A group's title is as wide as its control needs for the whole text (the check box's mark and
// spacing, the text in the control's own font), and never wider than the group's frame.
TEST_F(pane_window, a_title_has_the_room_its_control_needs_within_the_frame)
{
    const std::string too_long(40, 'W');
    use_layouts(group_source(1, 1, "Noise removal", true) + group_source(2, 1, "Colour depth") +
                group_source(3, 1, "File suffix") + group_source(4, 1, "Sound & picture") +
                group_source(5, 1, too_long.c_str()));
    build();
    struct row {
        int16_t item;
        const char* shown_text;  // as the control shows it: a button doubles "&"
        int16_t kind;
    };
    const std::string long_text = too_long + " 5";
    for (const row& r : {row{1, "Noise removal 1", ditem_label}, row{2, "Colour depth 2", ditem_check_box},
                         row{3, "File suffix 3", ditem_check_box}, row{4, "Sound && picture 4", ditem_check_box},
                         row{5, long_text.c_str(), ditem_check_box}}) {
        SCOPED_TRACE(r.shown_text);
        const ditem_rec* title = control(r.item, 0);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->kind, r.kind);
        QWidget* widget = control_widget(QString::fromUtf8(r.shown_text));
        ASSERT_NE(widget, nullptr);
        const int needed = widget->sizeHint().width();
        EXPECT_LE(title->rect.right, test_pane.right - 16);
        EXPECT_EQ(widget->width(), title->rect.right - title->rect.left);
        if (r.item == 5)
            EXPECT_LT(widget->width(), needed);  // cut at the frame, not past the scroll bar
        else
            EXPECT_GE(widget->width(), needed);
    }
}

// The note below the last group that fits takes the place of the next one: a group whose frame
// passes the bottom shows nothing, not even a check box that would fit alone.
TEST_F(pane_window, a_group_whose_frame_passes_the_bottom_leaves_the_note_alone)
{
    use_layouts(groups_of({1, 1}));  // 24 high each; the second's check box spans 4 to 20
    for (const int32_t below_first : {20, 23, 24}) {
        SCOPED_TRACE(below_first);
        attach(0, test_pane.top + 24 + below_first);
        build();
        const win_set_group& second = group(2);
        const bool fits = second.top + second.height <= test_pane.top + 24 + below_first;
        EXPECT_EQ(fits, below_first == 24);
        EXPECT_EQ(shown(control(2, 0)), fits);
        EXPECT_EQ(second.overflow, fits ? 0 : 1);
    }
}

// Controls that would pass the pane's bottom hide their whole group; the space below the last
// group that fits shows text 23029.
TEST_F(pane_window, a_group_past_the_pane_bottom_is_hidden_and_the_note_fills_the_space)
{
    use_layouts(groups_of({10, 10, 10}));  // 204 each: the third passes 440
    build();
    EXPECT_TRUE(shown(control(2, 10)));
    EXPECT_EQ(group(3).overflow, 1);
    for (int16_t k = 0; k <= 10; ++k)
        EXPECT_FALSE(shown(control(3, k))) << k;

    gdi_port* port = gdi_port_new(636, 480);
    ASSERT_NE(port, nullptr);
    gdi_port* previous = gdi_set_port(port);
    win_set_draw_groups();
    gdi_set_port(previous);
    const int32_t space_top = test_pane.top + 2 * 204;
    EXPECT_EQ(gdi_port_pixel(port, test_pane.left + 40, space_top), ui_rgb_hex(ui_color(50, 1)));
    EXPECT_EQ(gdi_port_pixel(port, test_pane.left, test_pane.top), ui_rgb_hex(ui_color(50, 1)));
    // The note's text darkens pixels in the middle of the space.
    int dark = 0;
    for (int32_t y = space_top + 2; y < test_pane.bottom - 1; ++y)
        for (int32_t x = test_pane.left + 2; x < test_pane.right - 18; ++x)
            dark += (gdi_port_pixel(port, x, y) & 0xFF) < 0x80;
    EXPECT_GT(dark, 20);
    gdi_port_dispose(port);
}

// Switching a group off hides its controls and shrinks it; on again restores the same ones,
// as the refresh decides both times. The option follows the check box.
TEST_F(pane_window, switching_a_group_off_and_on_restores_the_same_controls)
{
    use_layouts(groups_of({4, 3, 2}));
    state().shown[2] = {1, 2};
    settings_option_set(0, test_tab, 2, 1);
    build();
    const int16_t height_on = group(2).height;
    const int16_t third_top = group(3).top;
    auto visible_controls = [this] {
        std::vector<int16_t> v;
        for (int16_t k = 0; k <= 3; ++k)
            if (shown(control(2, k)))
                v.push_back(k);
        return v;
    };
    const std::vector<int16_t> before = visible_controls();
    EXPECT_EQ(before, (std::vector<int16_t>{0, 1, 2}));
    // A click on the check box goes through the dialog item's action, as a person's would.
    ASSERT_TRUE(ditem_command(window_, 0, control(2, 0)->control));
    pump();
    EXPECT_FALSE(settings_option_is_on(0, test_tab, 2));
    EXPECT_EQ(group(2).on, 0);
    EXPECT_EQ(visible_controls(), (std::vector<int16_t>{0}));
    EXPECT_EQ(group(2).height, 24);
    EXPECT_EQ(group(3).top, third_top - (height_on - 24));
    EXPECT_TRUE(settings_modified);
    ASSERT_TRUE(ditem_command(window_, 0, control(2, 0)->control));
    pump();
    EXPECT_TRUE(settings_option_is_on(0, test_tab, 2));
    EXPECT_EQ(visible_controls(), before);
    EXPECT_EQ(group(2).height, height_on);
    EXPECT_EQ(group(3).top, third_top);
}

// A change invalidates only the groups whose top, height or shown controls changed, and the
// strip their shrinking freed.
TEST_F(pane_window, only_changed_groups_are_invalidated)
{
    std::vector<int> counts(28, 1);
    counts[19] = 3;  // group 20: 64 high while on
    use_layouts(groups_of(counts));
    settings_option_set(0, test_tab, 20, 1);
    attach(0, 800);  // a window tall enough for all 28
    build();
    ASSERT_EQ(win_set_scroll_steps(), 0);
    const int16_t top_20 = group(20).top;
    const int32_t total_before = group(28).top + group(28).height;
    state().invalidated.clear();
    ASSERT_TRUE(ditem_command(window_, 0, control(20, 0)->control));
    pump();
    const std::vector<gdi_rect>& inv = state().invalidated;
    ASSERT_FALSE(inv.empty());
    std::vector<int16_t> changed;
    for (int16_t item = 1; item <= 28; ++item)
        for (const gdi_rect& r : inv)
            if (r.top == group(item).top && r.bottom == group(item).top + group(item).height) {
                changed.push_back(item);
                break;
            }
    std::vector<int16_t> expected;
    for (int16_t item = 20; item <= 28; ++item)
        expected.push_back(item);
    EXPECT_EQ(changed, expected);
    const int32_t total_after = group(28).top + group(28).height;
    EXPECT_EQ(total_after, total_before - 40);
    // Nothing above group 20 is invalidated; the freed strip below the last group is.
    for (const gdi_rect& r : inv)
        EXPECT_GE(r.top, top_20);
    EXPECT_TRUE(std::any_of(inv.begin(), inv.end(),
                            [&](const gdi_rect& r) { return r.top == total_after && r.bottom == 800; }));
}

// A change reaches the tab's handler with the window, the control's id and its value; while
// the engine works it is dropped.
TEST_F(pane_window, a_changed_control_reaches_the_tabs_handler_unless_the_engine_is_busy)
{
    use_layouts("PANl 1301 \"Kinds\" fixed=1\n"
                "  check \"Check\" 0 0 100 16 0 0\n"
                "  slider \"\" 0 20 200 40 0 100\n"
                "  button \"Go\" 110 0 180 16 0 0\n");
    build();
    ASSERT_TRUE(ditem_command(window_, 0, control(1, 1)->control));
    ASSERT_TRUE(ditem_command(window_, 0, control(1, 3)->control));
    ASSERT_EQ(state().changes.size(), 2u);
    EXPECT_EQ(state().changes[0].window, window_);
    EXPECT_EQ(state().changes[0].id, 130101);
    EXPECT_EQ(state().changes[0].value, 1);
    EXPECT_EQ(state().changes[1].id, 130103);
    EXPECT_EQ(state().changes[1].value, 2);  // a push button reports 2
    g_process.state = process_compressing;
    ASSERT_TRUE(ditem_command(window_, 0, control(1, 1)->control));
    g_process.state = process_idle_state;
    EXPECT_EQ(state().changes.size(), 2u);
}

// An unbuilt tab's entries do nothing: its groups are built with their check boxes and no
// control of theirs shows.
TEST_F(pane_window, an_unbuilt_tabs_dispatch_entries_do_nothing)
{
    const win_set_tab_handlers saved = win_set_tab_handlers_replace(test_tab, {});
    use_layouts(groups_of({2}));
    build();
    win_set_tab_handlers_replace(test_tab, saved);
    EXPECT_EQ(win_set_group_count(), 1);
    EXPECT_TRUE(shown(control(1, 0)));
    EXPECT_FALSE(shown(control(1, 1)));
    for (int16_t tab : {0, 7, 12, 17, 18})
        win_set_group_refresh(1, tab);  // nothing to call: no crash
    win_set_control_changed(window_, 70101, 1);
}

// Every text of a layout is shown as written: no markup, no "&" mnemonic.
TEST_F(pane_window, layout_texts_are_plain_text)
{
    use_layouts("PANl 1301 \"Tom & Jerry <b>\" fixed=0 help=\"<i>help</i>\"\n"
                "  check \"Fast & safe\" 0 0 150 16 0 0 help=\"a & b\"\n"
                "  text \"<b>bold?</b> & more\" 0 20 200 36 0 0\n");
    build();
    char text[128] = {};
    w32_send_message(control(1, 0)->control, WM_GETTEXT, sizeof text, reinterpret_cast<w32_lparam>(text));
    EXPECT_STREQ(text, "Tom && Jerry <b>");  // the button shows one "&", no mnemonic
    w32_send_message(control(1, 1)->control, WM_GETTEXT, sizeof text, reinterpret_cast<w32_lparam>(text));
    EXPECT_STREQ(text, "Fast && safe");
    w32_send_message(control(1, 2)->control, WM_GETTEXT, sizeof text, reinterpret_cast<w32_lparam>(text));
    EXPECT_STREQ(text, "<b>bold?</b> & more");  // a label is plain text and keeps "&" as is
    EXPECT_EQ(control(1, 0)->help, "<i>help</i>");
    EXPECT_EQ(control(1, 1)->help, "a & b");
}

// Damaged layouts end the tab at that group: every cut of a good block, a count of 400, a
// text without its terminator. Earlier groups stay usable and nothing of the damaged one is
// left (the sanitizer build reads these too).
TEST_F(pane_window, damaged_layouts_end_the_tab_cleanly)
{
    const std::string good = "0000 6800 0002 0003 6100 0000 0000 0064 0010 0000 0000 6800 0004 00 0000 0014 00b4 "
                             "0024 0000 0004 00";
    std::string hex;
    for (char c : good)
        if (c != ' ')
            hex.push_back(c);
    use_layouts(group_source(1, 1) + "PANl 1302 (\"whole\") $\"" + hex + "\"\n");
    build();
    ASSERT_EQ(win_set_group_count(), 2) << win_set_panes_stop_reason();
    EXPECT_EQ(control(2, 2)->kind, ditem_popup);

    std::vector<std::string> damaged;
    for (size_t cut = 0; cut < hex.size(); cut += 2)
        damaged.push_back(hex.substr(0, cut));
    damaged.push_back("0000 00 0190" + hex.substr(10));  // a count of 400
    damaged.push_back("0000 6868 6868");                 // help without its terminator
    for (const std::string& block : damaged) {
        SCOPED_TRACE(block);
        use_layouts(group_source(1, 1) + "PANl 1302 (\"cut\") $\"" + block + "\"\n" + group_source(3, 1));
        build();
        EXPECT_EQ(win_set_group_count(), 1);
        EXPECT_TRUE(shown(control(1, 1)));
        EXPECT_FALSE(win_set_panes_stop_reason().empty());
        for (int16_t k = 0; k <= 2; ++k)
            EXPECT_EQ(ditem_find_by_id(test_tab * 10000 + 200 + k), 0);
    }
}

// The item table full: the tab ends at the group that did not fit, the earlier ones usable,
// the reason names it. The table holds 259 items: tab 5's 45 groups must fit.
TEST_F(pane_window, a_full_item_table_ends_the_tab_at_the_group_that_does_not_fit)
{
    // 258 items left (the scroll bar has one): 12 groups of 21 take 252, the 13th does not fit.
    std::string source;
    for (int16_t item = 1; item <= 14; ++item)
        source += group_source(item, 20);
    use_layouts(source);
    build();
    EXPECT_EQ(win_set_group_count(), 12);
    EXPECT_NE(win_set_panes_stop_reason().find("tab 13 ends at group 13: the dialog-item table is full"),
              std::string::npos)
        << win_set_panes_stop_reason();
    EXPECT_EQ(ditem_find_by_id(test_tab * 10000 + 1300), 0);
    EXPECT_EQ(ditem_find_by_id(test_tab * 10000 + 1220), win_set_find_control(12, 20));
    // Building again disposes the old tab first: the same 12 groups again.
    build();
    EXPECT_EQ(win_set_group_count(), 12);
    win_set_dispose_tab_panes();
    int in_use = 0;
    for (int32_t index = 1; index < ditem_table_size; ++index)
        in_use += ditem_get(index) != nullptr;
    EXPECT_EQ(in_use, 1);  // only the scroll bar is left
}

TEST_F(pane_window, a_tab_holds_at_most_63_groups)
{
    std::string source;
    for (int16_t item = 1; item <= 64; ++item)
        source += group_source(item, 0);
    // The compiler refuses item 64 as a layout: written as a hex block here.
    source.replace(source.find("PANl 1364"), std::string::npos, "PANl 1364 (\"64\") $\"0000 00 0000\"\n");
    use_layouts(source);
    build();
    EXPECT_EQ(win_set_group_count(), 63);
    EXPECT_NE(win_set_panes_stop_reason().find("at most 63 groups"), std::string::npos) << win_set_panes_stop_reason();
}

// The bar's own actions reach the panes through the window: a page down from the bar moves
// the groups by 8, the wheel and the arrows by one.
TEST_F(pane_window, the_scroll_bar_drives_the_groups_through_the_window)
{
    use_layouts(groups_of(std::vector<int>(40, 1)));
    build();
    ASSERT_EQ(win_set_scroll_steps(), 22);
    w32_hwnd bar = ditem_get(bar_)->control;
    // What a person's click below the thumb sends.
    w32_send_message(window_, WM_VSCROLL, w32_make_wparam(SB_PAGEDOWN, 0), reinterpret_cast<w32_lparam>(bar));
    w32_send_message(window_, WM_VSCROLL, w32_make_wparam(SB_ENDSCROLL, 0), reinterpret_cast<w32_lparam>(bar));
    EXPECT_EQ(bar_position(), 8);
    EXPECT_EQ(win_set_first_shown(), 9);
    EXPECT_EQ(group(9).top, test_pane.top);
    EXPECT_FALSE(shown(control(8, 0)));
    w32_send_message(window_, WM_VSCROLL, w32_make_wparam(SB_LINEUP, 0), reinterpret_cast<w32_lparam>(bar));
    w32_send_message(window_, WM_VSCROLL, w32_make_wparam(SB_ENDSCROLL, 0), reinterpret_cast<w32_lparam>(bar));
    EXPECT_EQ(win_set_first_shown(), 8);
    w32_send_message(window_, WM_VSCROLL, w32_make_wparam(SB_THUMBPOSITION, 30), reinterpret_cast<w32_lparam>(bar));
    w32_send_message(window_, WM_VSCROLL, w32_make_wparam(SB_ENDSCROLL, 0), reinterpret_cast<w32_lparam>(bar));
    EXPECT_EQ(win_set_first_shown(), 23);  // clamped to the range
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

// Data rates are typed and shown in kilobytes (1024 bytes a unit) or kilobits (128).
TEST(win_set_rate_unit, follows_the_preferred_data_rate_unit)
{
    const uint8_t saved = g_prefs.u8(prefs_at_rate_units);
    for (const auto& [unit, bytes] : {std::pair<uint8_t, double>{1, 1024.0}, {2, 128.0}}) {
        g_prefs.set_u8(prefs_at_rate_units, unit);
        EXPECT_EQ(win_set_rate_unit(), bytes) << int(unit);
    }
    g_prefs.set_u8(prefs_at_rate_units, saved);
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

using namespace pane_test;

// After every change of the scroll position the groups that do not fit below the last shown
// one stay hidden, and the ones scrolled past too.
TEST_F(pane_window, groups_past_the_bottom_stay_hidden_while_scrolling)
{
    use_layouts(groups_of(std::vector<int>(20, 2)));  // 44 high each: 9 fit in 432
    build();
    // Group 1 switched off first: the groups below it move up.
    ASSERT_TRUE(ditem_command(window_, 0, control(1, 0)->control));
    pump();
    int16_t handled = 0;
    for (int16_t step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        for (int16_t item = 1; item <= 20; ++item) {
            const win_set_group& g = group(item);
            const bool in_view = item >= win_set_first_shown() && g.top + g.height <= test_pane.bottom;
            EXPECT_EQ(shown(control(item, 0)), in_view) << item;
            EXPECT_EQ(shown(control(item, 2)), in_view && g.on) << item;
        }
        win_set_scroll_action(win_set_sb_line_down, 0, &handled);
        win_set_scroll_hit(static_cast<int16_t>(bar_position()));
        pump();
    }
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

using namespace pane_test;

// A group check box's follow-ups on the edited setting: switching on the Video CD group of an
// MPEG-1 setting gives it the Video CD parameters; switching on tab 3's deinterlace group
// turns an inverse-telecine type into "even".
TEST_F(pane_window, group_check_boxes_carry_their_follow_ups_into_the_setting)
{
    struct row {
        const char* what;
        int32_t id;
        int32_t value;
        uint8_t format;
        uint8_t deinterlace;
        int32_t width_after;
        uint8_t deinterlace_after;
    };
    const row rows[] = {
        {"Video CD on, MPEG-1", 12200, 1, 51, 0, 352, 0},
        {"Video CD on, QuickTime", 12200, 1, 1, 0, 640, 0},
        {"Video CD off, MPEG-1", 12200, 0, 51, 0, 640, 0},
        {"deinterlace on, inverse telecine", 30500, 1, 1, 4, 640, 2},
        {"deinterlace on, odd", 30500, 1, 1, 1, 640, 1},
    };
    for (const row& r : rows) {
        settings_record& s = settings_copy_by_selector(settings_sel_current);
        s.output_format = r.format;
        s.video_encode_image_size_width = 640;
        s.video_process_deinterlace_type = r.deinterlace;
        win_set_group_toggled(window_, r.id, r.value);
        EXPECT_EQ(s.video_encode_image_size_width, r.width_after) << r.what;
        EXPECT_EQ(s.video_process_deinterlace_type, r.deinterlace_after) << r.what;
        int16_t tab = 0, item = 0;
        win_set_split_item_id(r.id, &tab, &item, nullptr);
        EXPECT_EQ(settings_option_is_on(0, uint8_t(tab), uint8_t(item)), r.value != 0) << r.what;
    }
}

}  // namespace TEST_FILE_NAMESPACE
