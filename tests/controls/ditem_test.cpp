/*
 * Tests the dialog-item table, the subclassing that lets Tab walk between controls, and the
 * slider's arithmetic. The fixture builds a frame, an MDI client and a child window, whose
 * procedure offers every message to the item code before the MDI default. Tests create items with
 * make(), act on their Qt widgets by clicks and key events, and read what the items reported from
 * g_hits, which the record callback fills. Work left in the message queue is delivered by pump(),
 * so focus is checked only after a pump.
 */
#include "controls/ctl_subclass.h"
#include "controls/ditem.h"
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

struct hit {
    int32_t id;
    int32_t value;
    int32_t index;
};
// Shared by all tests because the callback has no user pointer to a fixture. The fixture empties
// it before and after each test, so an index into it counts from that test's first report.
std::vector<hit> g_hits;

void record(w32_hwnd, int32_t id, int32_t value, int32_t index)
{
    g_hits.push_back({id, value, index});
}

// The result is returned only when the item code says it handled the message. Everything else must
// reach the MDI child default, since the window lives inside an MDICLIENT.
w32_lresult child_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    w32_lresult result = 0;
    if (ditem_window_message(hwnd, message, wparam, lparam, &result))
        return result;
    return w32_def_mdi_child_proc(hwnd, message, wparam, lparam);
}

w32_lresult frame_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

// Takes messages off the queue until it is empty and never waits, so it returns at once when
// nothing is pending.
void pump()
{
    w32_msg msg{};
    while (w32_peek_message(&msg, nullptr, true))
        w32_dispatch_message(&msg);
}

QWidget* widget_of(w32_hwnd hwnd)
{
    return hwnd ? hwnd->widget.data() : nullptr;
}

// Delivers a key press synchronously, without a release. Keys that type a character need the text
// argument too, because a QLineEdit inserts the event's text and not its key code.
void key(w32_hwnd control, int qt_key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, qt_key, mods, text);
    QApplication::sendEvent(widget_of(control), &press);
}

// A program window (an MDI child) with the dialog-item table ready.
class ditem_window : public ::testing::Test {
protected:
    // The item and subclass tables are set up before any window exists, so no control can be
    // created without them. The windows then follow from parent to child: frame, MDI client, item
    // window.
    void SetUp() override
    {
        g_hits.clear();
        ASSERT_EQ(ditem_table_init(), 0);
        ctl_subclass_init();
        static const bool registered = [] {
            w32_wndclass frame{};
            frame.proc = frame_proc;
            frame.class_name = "DitemFrame";
            w32_register_class(&frame);
            w32_wndclass child{};
            child.proc = child_proc;
            child.class_name = "DitemChild";
            child.window_extra = 40;
            return w32_register_class(&child) != 0;
        }();
        ASSERT_TRUE(registered);
        frame_ = w32_create_window(0, "DitemFrame", "Items", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, 0, nullptr,
                                   nullptr);
        w32_clientcreatestruct ccs{0, 0};
        client_ = w32_create_window(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 640, 460, frame_, 0,
                                    nullptr, &ccs);
        w32_show_window(frame_, SW_SHOWNORMAL);
        window_ = w32_create_window(0, "DitemChild", "Window", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, client_, 0,
                                    nullptr, nullptr);
        w32_mdi_activate(client_, window_);
        pump();
    }
    void TearDown() override
    {
        // Items are released while their windows are still alive. The pump then clears messages
        // left by the destruction, so that they cannot run during the next test.
        ditem_table_free();
        w32_destroy_window(frame_);
        pump();
        g_hits.clear();
    }
    // Rectangles are written top, left, bottom, right: {10, 10, 40, 242} is 30 high and 232 wide.
    // Indexes start at 1, so a returned 0 means that creation failed.
    int32_t make(int16_t kind, ditem_rect rect, const char* title, uint32_t flags = 0, uint32_t flags2 = 0,
                 int32_t id = 0, bool visible = true)
    {
        int32_t index = 0;
        EXPECT_EQ(ditem_create(&index, window_, kind, &rect, title, 0, flags, flags2, record, 0, id, visible), 0);
        return index;
    }
    // The index must belong to an item in use, since the record is read without a null check.
    w32_hwnd control(int32_t index) { return ditem_get(index)->control; }

    w32_hwnd frame_ = nullptr;
    w32_hwnd client_ = nullptr;
    w32_hwnd window_ = nullptr;
};

}  // namespace

TEST_F(ditem_window, the_table_holds_259_items_and_its_count_follows_the_highest_in_use)
{
    std::vector<int32_t> made;
    // Ids are the indexes themselves here, 1 to 259, so looking up id 17 must give index 17.
    for (int i = 0; i < 259; ++i)
        made.push_back(make(ditem_user, {0, 0, 10, 10}, "", 0, 0, i + 1));
    EXPECT_EQ(made.front(), 1);
    EXPECT_EQ(made.back(), 259);
    int32_t index = -7;
    const ditem_rect r{0, 0, 1, 1};
    // The 260th item is refused. The -7 set beforehand shows that the caller's index is left
    // alone.
    EXPECT_EQ(ditem_create(&index, window_, ditem_user, &r, "", 0, 0, 0, nullptr, 0, 0, true), -1);
    EXPECT_EQ(index, -7);  // no index written when the table is full
    EXPECT_EQ(ditem_find_by_id(17), 17);

    EXPECT_EQ(ditem_dispose(259), 0);
    EXPECT_EQ(ditem_count(), 259);  // disposing the highest alone does not lower the count
    EXPECT_EQ(ditem_dispose(259), -1);
    EXPECT_EQ(ditem_get_value(0), 0);
    EXPECT_EQ(ditem_dispose(300), -1);
    EXPECT_EQ(ditem_dispose(5), 0);
    // Records 5 and 259 are both free at this point.
    EXPECT_EQ(make(ditem_user, {0, 0, 1, 1}, ""), 5);  // the lowest free record is taken first
    ditem_dispose_window(window_);
    EXPECT_EQ(ditem_count(), 0);
}

TEST_F(ditem_window, clicks_report_the_values_of_their_kind)
{
    const int32_t box = make(ditem_check_box, {10, 10, 30, 200}, "Deinterlace", 0, 0, 41);
    const int32_t radio = make(ditem_radio, {40, 10, 60, 200}, "Source", 0, 0, 42);
    const int32_t button = make(ditem_push_button, {70, 10, 90, 100}, "Start", 0, 0, 43);
    // Going through QAbstractButton lets one helper click the check box, the radio button and the
    // push button alike.
    auto click = [this](int32_t index) { qobject_cast<QAbstractButton*>(widget_of(control(index)))->click(); };

    click(box);
    click(box);
    click(radio);
    click(button);
    // An assertion rather than an expectation, because the lines below index the vector.
    ASSERT_EQ(g_hits.size(), 4u);
    EXPECT_EQ(g_hits[0].id, 41);
    EXPECT_EQ(g_hits[0].value, 1);  // an unchecked box is checked and reports 1
    EXPECT_EQ(g_hits[1].value, 0);
    EXPECT_EQ(ditem_get_value(box), 0);
    EXPECT_EQ(g_hits[2].value, 1);
    EXPECT_EQ(ditem_get_value(radio), 0);  // the radio button is the owner's to check
    EXPECT_EQ(g_hits[3].value, 2);
    EXPECT_EQ(g_hits[3].index, button);

    // A hidden or disabled item reports nothing.
    ditem_enable(box, false);
    EXPECT_FALSE(ditem_is_enabled(box));
    // Calls the command handler directly, because Qt's click() does nothing on a disabled button
    // and so would not test the item code's own refusal.
    EXPECT_FALSE(ditem_command(window_, 0, control(box)));
    // Enabled again before it is hidden, so the second refusal can come only from the item being
    // invisible.
    ditem_enable(box, true);
    ditem_show(box, false);
    pump();
    EXPECT_FALSE(w32_is_window_visible(control(box)));
    EXPECT_FALSE(ditem_command(window_, 0, control(box)));
    EXPECT_EQ(g_hits.size(), 4u);
}

TEST_F(ditem_window, popup_menus_select_and_step_over_separators)
{
    const int32_t popup = make(ditem_popup, {10, 10, 28, 160}, "Codec", 0, 0, 7);
    // Each entry has room for 32 characters and a terminator. Entry numbers start at 1, so
    // "Animation" is 3, and "-" makes a separator.
    const char entries[4][33] = {"Cinepak", "-", "Animation", "Photo - JPEG"};
    ASSERT_EQ(ditem_set_menu_items(popup, 4, entries), 0);
    // 0 is not an entry number, and the popup reads back 1 afterwards. Setting a value from code
    // reports no hit, so the first key below gives the first one.
    ditem_set_value(popup, 0);
    EXPECT_EQ(ditem_get_value(popup), 1);
    ditem_set_value(popup, 1);
    EXPECT_EQ(ditem_get_value(popup), 1);

    key(control(popup), Qt::Key_Down);  // the separator is stepped over
    ASSERT_EQ(g_hits.size(), 1u);
    EXPECT_EQ(g_hits[0].value, 3);
    key(control(popup), Qt::Key_Up);
    EXPECT_EQ(ditem_get_value(popup), 1);
    // Entry 1 is already selected, so the count stays at two: one hit for Down to 3 and one for Up
    // back to 1.
    key(control(popup), Qt::Key_Up);  // nothing before the first entry
    EXPECT_EQ(g_hits.size(), 2u);

    char text[128] = {};
    EXPECT_EQ(ditem_popup_get_item_text(popup, 4, text), 0);
    EXPECT_STREQ(text, "Photo - JPEG");
    ditem_popup_set_item_text(popup, 3, "250");
    int32_t n = 0;
    EXPECT_EQ(ditem_popup_get_item_int(popup, 3, &n), 0);
    EXPECT_EQ(n, 250);
    EXPECT_EQ(ditem_set_menu_items(make(ditem_label, {0, 0, 10, 10}, "x"), 1, entries), -1);

    // The popup already has 4 entries, so 90 more would make 94. Appending stops at
    // popup_max_entries.
    std::vector<std::string> many(90, "entry");
    for (const std::string& e : many)
        w32_send_message(control(popup), popup_append, 1, reinterpret_cast<w32_lparam>(e.c_str()));
    EXPECT_EQ(qobject_cast<QComboBox*>(widget_of(control(popup)))->count(), popup_max_entries);
}

TEST_F(ditem_window, text_fields_grow_by_their_label_and_read_only_whole_numbers)
{
    const int32_t left = make(ditem_text_field, {10, 100, 30, 160}, "Width", ditem_style_label_left | ditem_style_12pt);
    const int32_t below = make(ditem_text_field, {50, 100, 70, 160}, "Height", ditem_style_label_below | ditem_style_12pt);
    w32_font_info fi{};
    w32_get_font_info(3, 12, &fi);
    const ditem_rec* l = ditem_get(left);
    // frame is the edit box alone and rect is the box with its label. A label on the left widens
    // rect by the text's width plus a gap of 2 pixels, while the right edges stay together.
    EXPECT_EQ(l->frame.left - l->rect.left, w32_text_width(3, 12, "Width", 5) + 2);
    EXPECT_EQ(l->frame.right, l->rect.right);
    const ditem_rec* b = ditem_get(below);
    // A label below adds one line of the font, which is ascent, descent and leading, plus 2
    // pixels.
    EXPECT_EQ(b->rect.bottom - b->frame.bottom, fi.ascent + fi.descent + fi.leading + 2);
    // The labels stand before and below their boxes.
    w32_rect box{};
    ASSERT_TRUE(w32_get_client_rect(l->label, &box));
    EXPECT_EQ(widget_of(l->label)->geometry(), QRect(l->rect.left, l->frame.top, box.right, box.bottom));
    EXPECT_EQ(box.right, l->frame.left - l->rect.left - 2);
    EXPECT_EQ(widget_of(b->label)->geometry().top(), b->frame.bottom + 1);

    // Surrounding blanks are accepted, but trailing letters, an empty text and a number too big
    // for 32 bits are not. The value starts at 5 in each round, so a 5 afterwards shows that a
    // failed read leaves it alone.
    struct {
        const char* text;
        int16_t result;
        int32_t value;
    } cases[] = {{"320", 0, 320}, {" -12 ", 0, -12}, {"12x", -1, 5}, {"", -1, 5}, {"abc", -1, 5},
                 {"99999999999", -1, 5}};
    for (const auto& c : cases) {
        ditem_edit_set_text(left, c.text);
        int32_t value = 5;
        EXPECT_EQ(ditem_edit_get_int(left, &value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    ditem_edit_set_text(left, "1.333");
    int32_t tenk = 0;
    EXPECT_EQ(ditem_edit_get_tenk(left, &tenk), 0);
    // The result is in ten-thousandths: 1.333 times 10000 is 13330.
    EXPECT_EQ(tenk, 13330);
    EXPECT_EQ(ditem_edit_get_int(make(ditem_label, {0, 0, 10, 10}, "x"), &tenk), -1);

    // Setting the text a field already shows keeps its selection.
    auto* edit = qobject_cast<QLineEdit*>(widget_of(control(left)));
    ditem_edit_select(left);
    EXPECT_EQ(ditem_active_edit(), left);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("1.333"));
    // QLineEdit drops its selection whenever its text is set, so the selection survives only if an
    // equal text is not set again.
    ditem_edit_set_text(left, "1.333");
    EXPECT_EQ(edit->selectedText(), QStringLiteral("1.333"));

    // A typed character is a hit with value 0.
    g_hits.clear();
    key(control(left), Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    ASSERT_EQ(g_hits.size(), 1u);
    EXPECT_EQ(g_hits[0].value, 0);
    EXPECT_EQ(g_hits[0].index, left);
}

// Fields hold texts of any length: a long text reads back whole, and a new text that shares
// its first hundred and more characters with the field's still replaces it.
TEST_F(ditem_window, text_fields_keep_and_replace_texts_of_any_length)
{
    const int32_t field = make(ditem_text_field, {10, 100, 30, 560}, "Label", ditem_style_label_left);
    // Both texts are 300 characters long and differ only from the 201st on. A comparison that
    // stopped earlier would take the second for the first and leave the field unchanged.
    const std::string first = std::string(200, 'a') + std::string(100, 'b');
    const std::string second = std::string(200, 'a') + std::string(100, 'c');
    ASSERT_EQ(ditem_edit_set_text(field, first.c_str()), 0);
    EXPECT_EQ(ditem_edit_get_string(field), first);
    ASSERT_EQ(ditem_edit_set_text(field, second.c_str()), 0);
    EXPECT_EQ(ditem_edit_get_string(field), second);
    // The fixed-size reader still stops at 254 characters.
    char cut[255] = {};
    ASSERT_EQ(ditem_edit_get_text(field, cut), 0);
    EXPECT_EQ(std::string(cut), second.substr(0, 254));
    EXPECT_EQ(ditem_edit_get_string(0), "");
}

TEST_F(ditem_window, tab_moves_to_the_next_visible_enabled_item_and_wraps)
{
    // The items get indexes 1 to 6 in this order. Tab from the first must pass the hidden second
    // and the disabled third and stop at the label, which is the fourth.
    const int32_t a = make(ditem_text_field, {10, 10, 30, 100}, "");
    const int32_t hidden = make(ditem_check_box, {40, 10, 60, 100}, "Hidden", 0, 0, 0, false);
    const int32_t disabled = make(ditem_check_box, {70, 10, 90, 100}, "Off");
    const int32_t label = make(ditem_label, {100, 10, 120, 100}, "<b>not bold</b>");
    const int32_t b = make(ditem_push_button, {130, 10, 150, 100}, "OK");
    make(ditem_user, {160, 10, 200, 100}, "");
    ditem_enable(disabled, false);
    (void)hidden;
    ASSERT_TRUE(ctl_subclassed(control(a)));

    w32_set_focus(control(a));
    key(control(a), Qt::Key_Tab);
    pump();
    EXPECT_EQ(w32_get_focus(), control(label));  // labels take part, as every kind 1-7 does
    key(control(label), Qt::Key_Tab);
    pump();
    EXPECT_EQ(w32_get_focus(), control(b));
    // The user item made last is not a Tab stop, so the search passes it and wraps to the first.
    // Going backwards from there skips it too and lands on the push button.
    key(control(b), Qt::Key_Tab);  // past the last item: from the first again
    pump();
    EXPECT_EQ(w32_get_focus(), control(a));
    key(control(a), Qt::Key_Backtab, Qt::ShiftModifier);
    pump();
    EXPECT_EQ(w32_get_focus(), control(b));

    // A label shows names as they are, never as markup.
    auto* shown = qobject_cast<QLabel*>(widget_of(control(label)));
    // Qt's default, AutoText, would recognise the tags in this title and draw bold text, so the
    // plain format has to be set explicitly.
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
}

TEST(ctl_subclass, a_full_table_is_purged_of_controls_that_are_gone)
{
    // This test runs without the fixture and needs an empty table, or the first 400 controls would
    // not all fit.
    ctl_subclass_init();
    ASSERT_TRUE(w32_controls_init());
    w32_wndclass host{};
    host.proc = frame_proc;
    host.class_name = "SubclassHost";
    w32_register_class(&host);
    w32_hwnd top = w32_create_window(0, "SubclassHost", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, 0,
                                     nullptr, nullptr);
    std::vector<w32_hwnd> made;
    // One control more than the table holds. Registering the last one finds no free entry, as none
    // of the earlier controls is gone yet.
    for (int i = 0; i < ctl_subclass_table_size + 1; ++i) {
        made.push_back(w32_create_window(0, "BUTTON", "b", WS_CHILD, 0, 0, 10, 10, top, i + 1, nullptr, nullptr));
        ctl_subclass_register(made.back(), i + 1, ditem_push_button);
    }
    EXPECT_TRUE(ctl_subclassed(made[ctl_subclass_table_size - 1]));
    EXPECT_FALSE(ctl_subclassed(made.back()));  // the 401st stays as it is
    // One destroyed window is enough: the next registration on the full table reclaims its entry
    // and succeeds.
    w32_destroy_window(made[3]);
    w32_hwnd again = w32_create_window(0, "BUTTON", "b", WS_CHILD, 0, 0, 10, 10, top, 999, nullptr, nullptr);
    EXPECT_NE(ctl_subclass_register(again, 1, ditem_push_button), nullptr);
    EXPECT_TRUE(ctl_subclassed(again));
    w32_destroy_window(top);
    // Empties the table again, so no entry for the controls just destroyed is left to later tests.
    ctl_subclass_init();
    pump();
}

// A window that makes its items anew at each change (an option pane at each tab switch) gets
// every control subclassed however often it does, Tab still walks the new items, and the
// entry of a disposed item is free again.
TEST_F(ditem_window, items_made_anew_again_and_again_are_all_subclassed)
{
    const int16_t kinds[] = {ditem_push_button, ditem_radio, ditem_check_box, ditem_popup, ditem_text_field,
                             ditem_label};
    std::vector<w32_hwnd> gone;
    // Four rounds of 150 controls make 600 registrations for 400 entries. If disposed items kept
    // theirs, the third round would run out at 300 + 150.
    for (int round = 0; round < 4; ++round) {
        std::vector<int32_t> items;
        // The items are made hidden, 25 of each of the six kinds. Only the first two are shown
        // later, so Tab from the first has exactly one place to go.
        for (int16_t i = 0; i < 150; ++i)
            items.push_back(make(kinds[i % 6], {int16_t(i), 10, int16_t(i + 16), 100}, "x", 0, 0, 0, false));
        for (int32_t index : items)
            ASSERT_TRUE(ctl_subclassed(control(index))) << "round " << round << " item " << index;
        for (w32_hwnd old : gone)
            EXPECT_FALSE(ctl_subclassed(old));
        ditem_show(items[0], true);
        ditem_show(items[1], true);
        pump();
        w32_set_focus(control(items[0]));
        key(control(items[0]), Qt::Key_Tab);
        pump();
        EXPECT_EQ(w32_get_focus(), control(items[1])) << "round " << round;
        for (int32_t index : items) {
            // The handle is read before the item is disposed of, because the record that holds it
            // is given up by the next call.
            gone.push_back(control(index));
            ditem_dispose(index);
        }
    }
}

TEST(slider_geometry, tick_steps_follow_the_pixels_a_unit_spans)
{
    // A step must span more pixels than the spacing, not just as many. With 0 to 10 on 200 pixels
    // a unit spans 20, so spacing 20 rejects step 1 and gives 5. In the last two rows even 50
    // units do not reach the spacing, or the range is empty, and 50 is returned.
    struct {
        slider_geometry g;
        int32_t spacing;
        int32_t step;
    } cases[] = {
        {{232, 0, 100, 1}, 5, 5},   {{232, 0, 100, 1}, 20, 25}, {{232, 0, 10, 1}, 5, 1},
        {{232, 0, 10, 1}, 20, 5},   {{100, 0, 1000, 2}, 5, 50}, {{232, 5, 5, 1}, 5, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slider_tick_step(c.g, c.spacing), c.step) << c.g.width << " " << c.g.maximum << " " << c.spacing;
    const slider_geometry g{232, 0, 100, 1};
    // The scale leaves 16 pixels free at each end, so a width of 232 has 200 to use. Value 50 of
    // 100 stands at 16 + 100 = 116, and the maximum at 216.
    EXPECT_EQ(slider_x_of(g, 50), 116);
    EXPECT_EQ(slider_x_of(g, 500), 216);  // clamped to the scale
    EXPECT_EQ(slider_value_at(g, 116), 50);
    // Pixel 0 lies left of the scale's start at 16, so the value is held at the minimum.
    EXPECT_EQ(slider_value_at(g, 0), 0);
    EXPECT_EQ(slider_x_of({232, 5, 5, 1}, 5), 16);  // an empty range stands at the left end
}

TEST_F(ditem_window, slider_keys_step_clamp_and_always_notify)
{
    // For a slider the two flag arguments carry the range, here 0 to 100.
    const int32_t slider = make(ditem_slider_1, {10, 10, 40, 242}, "", 0, 100, 9);
    ditem_set_value(slider, 95);
    key(control(slider), Qt::Key_PageUp);
    key(control(slider), Qt::Key_PageUp);  // at the maximum: unchanged, still told
    key(control(slider), Qt::Key_Left);
    key(control(slider), Qt::Key_Home);
    key(control(slider), Qt::Key_Up);  // does nothing
    // Five keys give four hits. Page Up from 95 stops at 100, the second one reports 100 again,
    // Left gives 99 and Home gives 0, while Up reports nothing.
    ASSERT_EQ(g_hits.size(), 4u);
    EXPECT_EQ(g_hits[0].value, 100);
    EXPECT_EQ(g_hits[1].value, 100);
    EXPECT_EQ(g_hits[2].value, 99);
    EXPECT_EQ(g_hits[3].value, 0);
    ditem_set_value(slider, 250);  // set values are not clamped
    EXPECT_EQ(ditem_get_value(slider), 250);
    EXPECT_EQ(ditem_set_track_proc(make(ditem_slider_plain, {0, 0, 10, 10}, ""), nullptr), -1);
}

}  // namespace TEST_FILE_NAMESPACE
