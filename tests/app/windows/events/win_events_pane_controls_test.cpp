// The event-stream window's detail pane on its real controls (the frame made offscreen): a
// row of another kind shows and hides the pane's controls before the program's events are
// handled, so the window paints the row change once; once every kind has been shown, a row
// change shows no control again for the toolkit (the controls of other kinds are parked out of
// sight), and Tab passes over the parked controls.
#include "app/frame_classes.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_window_layer.h"
#include "app/commands/app_window_services.h"
#include "app/windows/events/events_list.h"
#include "app/windows/events/win_events.h"
#include "app/windows/events/win_events_detail.h"
#include "app/windows/events/win_events_view.h"
#include "batch/batch_fixture.h"
#include "controls/batch_list.h"
#include "controls/ditem.h"
#include "events/eventstream.h"
#include "events/eventstream_file.h"
#include "platform/win/w32_internal.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// One row of each kind whose pane differs: chapter, display text, go to time, hotspot, its
// open-URL action, marker, replace movie.
constexpr const char* stream =
    "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
    "\t<chapter time=\"0:0:1.000\">Intro</chapter>\r\n"
    "\t<display_text time=\"0:0:2.000\" duration=\"0:0:1.000\">Caption</display_text>\r\n"
    "\t<go_to_time time=\"0:0:3.000\" destination=\"0:0:8.000\"/>\r\n"
    "\t<hotspot time=\"0:0:4.000\" stop=\"0:0:5.000\" rectangle=\"20, 10, 70, 110\">\r\n"
    "\t\t<open_url href=\"http://example.com/\" target=\"_top\" time=\"0:0:4.000\"/>\r\n"
    "\t</hotspot>\r\n"
    "\t<marker time=\"0:0:6.000\" label=\"Ending\"/>\r\n"
    "\t<replace_movie time=\"0:0:7.000\" href=\"old.mov\"/>\r\n"
    "</EventStream>\r\n";
constexpr int16_t rows = 7;

// Show events of the pane's controls and titles: each one, made while the pointer is over the
// window, is a question to the display.
class show_counter : public QObject {
public:
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        shows += e->type() == QEvent::Show;
        return false;
    }
};

class pane_controls : public bt::batch_test {
protected:
    void SetUp() override
    {
        bt::batch_test::SetUp();
        saved_view_ = win_events_view();
        saved_detail_ = win_events_detail_view();
        saved_list_ = events_list_control_slots();
        saved_rows_ = event_list_hooks();
        saved_services_ = app_window_services();
        unregister_frame_classes();
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        win_layer_init();
        ASSERT_EQ(win_mdi_create_frame(), 0);
        w32_show_window(app_frame_window(), SW_SHOWNORMAL);
        ASSERT_EQ(ditem_table_init(), 0);
        win_events_install();
        bool left_out = false;
        ASSERT_TRUE(eventstream_parse(stream, std::string(stream).size(), &g_event_stream, &left_out));
        ASSERT_EQ(g_event_stream.count_rows(), rows);
        ASSERT_EQ(win_events_open(), 0);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        win_events_close();
        eventstream_set_refilled_notice(nullptr);
        g_event_stream.clear();
        ditem_table_free();
        win_mdi_shutdown();
        unregister_frame_classes();
        win_events_view() = saved_view_;
        win_events_detail_view() = saved_detail_;
        events_list_control_slots() = saved_list_;
        event_list_hooks() = saved_rows_;
        app_window_services() = saved_services_;
        bt::batch_test::TearDown();
    }

    static void select(int16_t row)
    {
        win_events_state& s = win_events_now();
        win_events_select_row(s.window, &s.list, row);
    }
    // The pane's controls, in the order of win_events_detail_control.
    static std::vector<const ditem_rec*> controls()
    {
        std::vector<const ditem_rec*> out;
        const w32_hwnd native = win_native_of(win_events_now().window);
        for (int16_t c = 0; c < detail_controls; ++c)
            out.push_back(ditem_get(ditem_find_by_id(4300 + c)));
        for (const ditem_rec* r : out)
            if (!r || r->window != native)
                return {};
        return out;
    }
    // Which controls (and titles) the screen shows, as the record's names list them.
    static std::string on_screen()
    {
        std::string out;
        const std::vector<const ditem_rec*> all = controls();
        for (size_t c = 0; c < all.size(); ++c) {
            const bool shown = w32_is_window_visible(all[c]->control);
            out += shown ? "1" : "0";
            if (all[c]->label && w32_is_window_visible(all[c]->label) != shown)
                out += "(title differs)";
        }
        return out;
    }
    static std::string in_record()
    {
        std::string out;
        for (bool shown : win_events_detail().shown)
            out += shown ? "1" : "0";
        return out;
    }

    win_events_view_slots saved_view_;
    win_events_detail_view_slots saved_detail_;
    events_list_control saved_list_;
    event_list_services saved_rows_;
    app_window_service_hooks saved_services_;
};

}  // namespace

// Every row change between kinds, back and forth: what the screen shows matches the pane's
// record as soon as the selection returns, before any of the program's events are handled.
// A show or hide left for later made the window paint the new texts first and the swapped
// controls after.
TEST_F(pane_controls, a_row_of_another_kind_shows_its_controls_before_the_window_paints)
{
    ASSERT_EQ(controls().size(), size_t(detail_controls));
    for (int16_t from = 0; from < rows; ++from)
        for (int16_t to = 0; to < rows; ++to) {
            select(from);
            QApplication::processEvents();
            select(to);
            SCOPED_TRACE("row " + std::to_string(from) + " to row " + std::to_string(to));
            EXPECT_EQ(on_screen(), in_record());
        }
}

// Once each kind has been shown, going through every kind again shows no control or title
// again for the toolkit (no question to the display for each), and the controls of other
// kinds stay out of the keyboard's way.
TEST_F(pane_controls, controls_of_other_kinds_are_parked_and_tab_passes_over_them)
{
    const std::vector<const ditem_rec*> all = controls();
    ASSERT_EQ(all.size(), size_t(detail_controls));
    // A row clicked: the list has the keyboard when the row changes (a field that holds it is
    // hidden the ordinary way, so that the keyboard never stays on an unseen field).
    QWidget* list = win_native_of(win_events_now().window)->widget->findChild<QAbstractScrollArea*>();
    ASSERT_NE(list, nullptr);
    for (int16_t row = 0; row < rows; ++row) {
        list->setFocus();
        select(row);
    }
    show_counter counter;
    for (const ditem_rec* r : all) {
        r->control->widget->installEventFilter(&counter);
        if (r->label)
            r->label->widget->installEventFilter(&counter);
    }
    for (int16_t row = rows - 1; row >= 0; --row) {
        list->setFocus();
        select(row);
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(on_screen(), in_record());
        // The toolkit's own focus chain (its Tab where the program does not take the key):
        // every control it would stop at is one the row shows.
        QWidget* start = all[detail_kind_menu]->control->widget.data();
        QWidget* w = start;
        do {
            w = w->nextInFocusChain();
            if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
                continue;
            for (size_t c = 0; c < all.size(); ++c) {
                if (all[c]->control->widget.data() == w) {
                    EXPECT_TRUE(win_events_detail().shown[c]) << "Tab stops at hidden control " << c;
                }
            }
        } while (w != start);
    }
    EXPECT_EQ(counter.shows, 0);
    for (const ditem_rec* r : all) {
        r->control->widget->removeEventFilter(&counter);
        if (r->label)
            r->label->widget->removeEventFilter(&counter);
    }
}

}  // namespace TEST_FILE_NAMESPACE
