// The list box: what its messages answer while it is being filled, that a run of added rows
// reaches the view and is drawn, and which changes tell the parent.
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"
#include "platform/win/w32_windows.h"
#include "platform/win/win.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

std::vector<uint16_t> g_told;  // the notification codes the parent heard

w32_lresult owner_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    // WM_COMMAND packs the notification code into the high 16 bits of wparam and the control's id
    // into the low 16. For the list box with id 7, LBN_SELCHANGE (1) arrives as 0x00010007, and
    // the shift leaves 1.
    if (message == WM_COMMAND)
        g_told.push_back(uint16_t(wparam >> 16));
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

// Runs Qt's events and the program's messages by turns, because handling one kind can queue the
// other. Three passes are a fixed limit, so work that keeps queuing more can't hang the test.
// Peeking with true takes each message off the queue, without which the inner loop would not end.
void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        for (w32_msg msg{}; w32_peek_message(&msg, nullptr, true);)
            w32_dispatch_message(&msg);
    }
}

// Takes a const pointer so that literals and buffers both fit. LB_GETTEXT writes through it, so
// the caller must then pass a buffer that is not const itself.
w32_lresult send(w32_hwnd list, uint32_t message, w32_wparam wparam = 0, const void* lparam = nullptr)
{
    return w32_send_message(list, message, wparam, reinterpret_cast<w32_lparam>(lparam));
}

// LB_GETTEXT is not told how large the buffer is: 256 bytes hold the 255 characters the tests
// expect at most, plus the terminator. The buffer starts as "unchanged", so a call that reports
// success but writes nothing shows up as a wrong text. A refusal comes back as the word LB_ERR,
// which lets a table of expected texts list bad rows too.
std::string text_at(w32_hwnd list, int32_t row)
{
    char buffer[256] = "unchanged";
    return send(list, LB_GETTEXT, w32_wparam(row), buffer) == LB_ERR ? "LB_ERR" : std::string(buffer);
}

// Gives each test a fresh, empty list box in an owner that is not shown. Tests that look at
// drawing show the owner themselves.
class listbox : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(w32_controls_init());
        w32_wndclass owner_class{};
        owner_class.proc = owner_proc;
        owner_class.class_name = "ListBoxTestOwner";
        // Runs again for each test with the same class name, so the result is not checked here;
        // the windows created below are.
        w32_register_class(&owner_class);
        owner = w32_create_window(0, "ListBoxTestOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 320, 260, nullptr, 0,
                                  nullptr, nullptr);
        list = w32_create_window(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 10, 10, 280, 200, owner, 7, nullptr,
                                 nullptr);
        ASSERT_TRUE(owner && list);
        // Comes last, so that codes left by an earlier test or sent during creation don't count.
        g_told.clear();
    }
    void TearDown() override
    {
        w32_destroy_window(owner);
        // Lets queued messages and deferred deletions of this test's windows finish before the
        // next test begins.
        settle();
    }

    w32_hwnd owner = nullptr;
    w32_hwnd list = nullptr;
};

// Rows added one after another answer at once, between additions and after them, whatever
// else is asked in between.
TEST_F(listbox, every_message_answers_for_the_rows_added_so_far)
{
    const std::string long_text(300, 'x');
    // Covers an ampersand, an empty text, a two-byte UTF-8 letter, a text longer than 255
    // characters and the same text twice, at rows 0 and 5.
    const std::vector<std::string> texts = {"Folder 0000/", "R&D", "", "Caf\xC3\xA9", long_text, "Folder 0000/"};
    for (size_t i = 0; i < texts.size(); ++i) {
        // The answer is the new row's index. The list was made without a sorting style, so each
        // row goes to the end.
        EXPECT_EQ(send(list, LB_ADDSTRING, 0, texts[i].c_str()), w32_lresult(i));
        EXPECT_EQ(send(list, LB_GETCOUNT), w32_lresult(i + 1)) << "asked between additions";
    }
    // Six rows are there already, so "Site n" lands at row n + 6: "Site 1999" is row 2005, and the
    // count becomes 2006.
    for (int32_t i = 0; i < 2000; ++i)
        send(list, LB_ADDSTRING, 0, ("Site " + std::to_string(i)).c_str());
    struct row {
        int32_t at;
        std::string text;
    };
    // Row 4 comes back cut from 300 characters to 255. Row 2006 is one past the end, and -1
    // becomes a huge unsigned number in wparam; both must be refused.
    const row rows[] = {{0, "Folder 0000/"}, {1, "R&D"},   {2, ""},      {3, "Caf\xC3\xA9"},
                        {4, std::string(255, 'x')},       {6, "Site 0"}, {2005, "Site 1999"},
                        {2006, "LB_ERR"},                 {-1, "LB_ERR"}};
    for (const row& r : rows)
        EXPECT_EQ(text_at(list, r.at), r.text) << r.at;
    EXPECT_EQ(send(list, LB_GETCOUNT), 2006);
    EXPECT_EQ(send(list, LB_FINDSTRINGEXACT, 0, "Folder 0000/"), 0) << "the first of two equal texts";
    EXPECT_EQ(send(list, LB_FINDSTRINGEXACT, 0, "Site 1999"), 2005);
    EXPECT_EQ(send(list, LB_FINDSTRINGEXACT, 0, "site 1999"), LB_ERR) << "exact, letter case too";

    EXPECT_EQ(send(list, LB_GETCURSEL), LB_ERR) << "nothing chosen yet";
    EXPECT_EQ(send(list, LB_SETCURSEL, 2005), 2005);
    EXPECT_EQ(send(list, LB_GETCURSEL), 2005);
    send(list, LB_ADDSTRING, 0, "after the selection");
    EXPECT_EQ(send(list, LB_GETCURSEL), 2005) << "an addition keeps the selection";
    // Deleting answers how many rows are left: 2007 with the row just added, less one. Row 1 was
    // "R&D", so the empty text from row 2 moves into its place.
    EXPECT_EQ(send(list, LB_DELETESTRING, 1), 2006);
    EXPECT_EQ(text_at(list, 1), "");
    EXPECT_EQ(send(list, LB_GETCURSEL), 2004) << "the chosen row moved up with the rows under it";
    // 2006 rows are left, so the last valid index is 2005.
    EXPECT_EQ(send(list, LB_DELETESTRING, 2006), LB_ERR);
    // The error also clears the choice, which stood at 2004 until now.
    EXPECT_EQ(send(list, LB_SETCURSEL, 9999), LB_ERR);
    EXPECT_EQ(send(list, LB_GETCURSEL), LB_ERR) << "a row past the end chooses none";
    EXPECT_EQ(send(list, LB_RESETCONTENT), 0);
    EXPECT_EQ(send(list, LB_GETCOUNT), 0);
    EXPECT_EQ(text_at(list, 0), "LB_ERR");
    EXPECT_TRUE(g_told.empty()) << "the program's own changes tell nothing";
}

// A run of added rows reaches the view before it draws: the chosen last row is scrolled to and
// drawn highlighted, and the view knows every row.
TEST_F(listbox, a_run_of_added_rows_is_drawn_with_the_chosen_one)
{
    w32_show_window(owner, SW_SHOWNORMAL);
    settle();
    auto* view = qobject_cast<QAbstractItemView*>(list->widget.data());
    ASSERT_NE(view, nullptr);
    // Taken while the list has no rows, as the picture the filled list must differ from.
    const QImage empty = list->widget->grab().toImage();
    for (int32_t i = 0; i < 1000; ++i)
        send(list, LB_ADDSTRING, 0, ("Folder " + std::to_string(i)).c_str());
    settle();
    EXPECT_EQ(view->model()->rowCount(), 1000) << "the view heard of every row";
    const QImage filled = list->widget->grab().toImage();
    EXPECT_NE(filled, empty) << "the rows are drawn";
    send(list, LB_SETCURSEL, 999);
    settle();
    EXPECT_EQ(view->currentIndex().row(), 999);
    // visualRect answers in the viewport's coordinates, so it is compared with the viewport and
    // not with the whole widget.
    const QRect last = view->visualRect(view->model()->index(999, 0));
    EXPECT_TRUE(view->viewport()->rect().contains(last.center())) << "scrolled to the chosen row";
    // Text and highlight differ from the plain background along the chosen row.
    const QImage shown = view->viewport()->grab().toImage();
    // Sampled near the top right corner, beyond the end of these short texts and away from the
    // chosen row, which is the last one.
    const QRgb background = shown.pixel(shown.width() - 2, 1);
    int highlighted = 0;
    for (int x = 0; x < shown.width(); ++x)
        highlighted += shown.pixel(x, last.center().y()) != background;
    // The text alone covers only a small part of the line, so more than half the width can differ
    // only if the highlight is drawn.
    EXPECT_GT(highlighted, shown.width() / 2) << "the chosen row is highlighted";
    EXPECT_TRUE(g_told.empty());
}

// A person's choice and double click tell the parent; the program's own choice does not.
TEST_F(listbox, a_persons_choice_and_double_click_tell_the_parent)
{
    for (const char* text : {"a", "b", "c"})
        send(list, LB_ADDSTRING, 0, text);
    // Starts on row 0, so that the later choice of row 2 is a real change.
    send(list, LB_SETCURSEL, 0);
    EXPECT_TRUE(g_told.empty());
    auto* view = qobject_cast<QAbstractItemView*>(list->widget.data());
    ASSERT_NE(view, nullptr);
    // As a click does: the view's selection changed from outside the list box's messages.
    view->selectionModel()->setCurrentIndex(view->model()->index(2, 0), QItemSelectionModel::ClearAndSelect);
    settle();
    // Exactly one code: the call above changes both the current row and the selection, yet the
    // parent is told once.
    EXPECT_EQ(g_told, (std::vector<uint16_t>{LBN_SELCHANGE}));
    EXPECT_EQ(send(list, LB_GETCURSEL), 2);
    // Raises the view's signal directly in place of mouse events. The selection stays as it is, so
    // only LBN_DBLCLK is added.
    emit view->doubleClicked(view->model()->index(2, 0));
    settle();
    EXPECT_EQ(g_told, (std::vector<uint16_t>{LBN_SELCHANGE, LBN_DBLCLK}));
}

// A data-less list answers every message from its count and its reader, and a list that keeps
// its texts refuses a count.
TEST_F(listbox, a_data_less_list_answers_from_its_count_and_its_reader)
{
    EXPECT_EQ(send(list, LB_ADDSTRING, 0, "kept"), 0);
    EXPECT_EQ(send(list, LB_SETCOUNT, 5), LB_ERR) << "a list of texts is not counted";
    EXPECT_EQ(text_at(list, 0), "kept");
    // The owner is a valid window of another class, so the reader is refused.
    EXPECT_FALSE(w32_listbox_read_texts_from(owner, [](int32_t) { return std::string(); })) << "no list box";

    const std::string long_text(300, 'y');
    std::vector<int32_t> asked;
    // Every read is recorded in order, repeats included. Row 3 answers 300 characters, to show
    // that a reader's text is cut to 255 just as a kept one is.
    ASSERT_TRUE(w32_listbox_read_texts_from(list, [&](int32_t row) {
        asked.push_back(row);
        return row == 3 ? long_text : "Site " + std::to_string(row);
    }));
    EXPECT_EQ(send(list, LB_GETCOUNT), 0) << "its texts are gone";
    // Success is 0 here, not the new count.
    EXPECT_EQ(send(list, LB_SETCOUNT, 2000), 0);
    EXPECT_TRUE(asked.empty()) << "counting reads nothing";
    struct row {
        int32_t at;
        std::string text;
    };
    const row rows[] = {{0, "Site 0"},    {3, std::string(255, 'y')}, {1999, "Site 1999"},
                        {2000, "LB_ERR"}, {-1, "LB_ERR"}};
    for (const row& r : rows)
        EXPECT_EQ(text_at(list, r.at), r.text) << r.at;
    EXPECT_EQ(send(list, LB_FINDSTRINGEXACT, 0, "Site 1500"), 1500);
    // The reader would make "Site 2000" if asked for row 2000, so the search has to stop at the
    // count.
    EXPECT_EQ(send(list, LB_FINDSTRINGEXACT, 0, "Site 2000"), LB_ERR);
    EXPECT_EQ(send(list, LB_SETCURSEL, 1999), 1999);
    EXPECT_EQ(send(list, LB_GETCURSEL), 1999);
    // The answer is the index of the new row, which makes 2001 rows. The text passed in is
    // dropped.
    EXPECT_EQ(send(list, LB_ADDSTRING, 0, "ignored"), 2000) << "a row more";
    EXPECT_EQ(text_at(list, 2000), "Site 2000") << "its text is the reader's";
    EXPECT_EQ(send(list, LB_GETCURSEL), 1999);
    // One of 2001 rows goes, which leaves 2000. The choice moves from 1999 to 1998 although no
    // stored text moves.
    EXPECT_EQ(send(list, LB_DELETESTRING, 0), 2000);
    EXPECT_EQ(send(list, LB_GETCURSEL), 1998) << "the chosen row moved up";
    EXPECT_EQ(send(list, LB_DELETESTRING, 2000), LB_ERR);
    EXPECT_EQ(send(list, LB_SETCOUNT, 3), 0);
    EXPECT_EQ(send(list, LB_GETCURSEL), LB_ERR) << "a new count chooses none";
    // As an unsigned wparam, -1 is a huge number. It is refused, and the count of 3 stands.
    EXPECT_EQ(send(list, LB_SETCOUNT, w32_wparam(-1)), LB_ERR);
    EXPECT_EQ(send(list, LB_GETCOUNT), 3);
    EXPECT_EQ(send(list, LB_RESETCONTENT), 0);
    EXPECT_EQ(send(list, LB_GETCOUNT), 0);
    EXPECT_EQ(text_at(list, 0), "LB_ERR");
    EXPECT_TRUE(g_told.empty()) << "the program's own changes tell nothing";
}

// Shown, a data-less list of 100,000 rows reads only the rows it draws, each once while its
// count stands: the chosen last row is scrolled to and drawn highlighted; a new count reads
// the drawn rows again; a person's choice and double click tell the parent.
TEST_F(listbox, a_data_less_list_reads_only_the_rows_it_draws)
{
    w32_show_window(owner, SW_SHOWNORMAL);
    settle();
    auto* view = qobject_cast<QAbstractItemView*>(list->widget.data());
    ASSERT_NE(view, nullptr);
    const QImage empty = list->widget->grab().toImage();
    std::vector<int32_t> asked;
    // The reader refers to this string and does not copy it, so a later change alters what the
    // next read gives without a new reader being set.
    std::string prefix = "Folder ";
    ASSERT_TRUE(w32_listbox_read_texts_from(list, [&](int32_t row) {
        asked.push_back(row);
        return prefix + std::to_string(row);
    }));
    send(list, LB_SETCOUNT, 100000);
    // Chosen before the first settle(), so that drawing can start at the end of the list.
    send(list, LB_SETCURSEL, 99999);
    settle();
    const QImage filled = list->widget->grab().toImage();
    EXPECT_NE(filled, empty) << "the rows are drawn";
    EXPECT_EQ(view->model()->rowCount(), 100000);
    EXPECT_EQ(view->currentIndex().row(), 99999);
    const QRect last = view->visualRect(view->model()->index(99999, 0));
    EXPECT_TRUE(view->viewport()->rect().contains(last.center())) << "scrolled to the chosen row";
    const QImage shown = view->viewport()->grab().toImage();
    const QRgb background = shown.pixel(shown.width() - 2, 1);
    int highlighted = 0;
    for (int x = 0; x < shown.width(); ++x)
        highlighted += shown.pixel(x, last.center().y()) != background;
    EXPECT_GT(highlighted, shown.width() / 2) << "the chosen row is highlighted";
    const std::set<int32_t> rows_read(asked.begin(), asked.end());
    // A set drops repeats, so equal sizes mean that no row was read twice, although the list was
    // drawn more than once by now.
    EXPECT_EQ(rows_read.size(), asked.size()) << "a drawn row is read once";
    // A loose limit: the list is 200 pixels high, so 100 visible rows would be 2 pixels each.
    EXPECT_LT(asked.size(), 100u) << "only the rows drawn are read";
    EXPECT_TRUE(rows_read.count(99999)) << "the chosen row was drawn";

    asked.clear();
    prefix = "Site ";
    // The number is the same as before, yet it must still discard the texts already read. The row
    // is chosen again below because a new count clears the choice.
    send(list, LB_SETCOUNT, 100000);
    send(list, LB_SETCURSEL, 99999);
    settle();
    EXPECT_TRUE(std::count(asked.begin(), asked.end(), 99999)) << "a new count reads the drawn rows again";
    // The same rows are in view with the same one highlighted, so the difference comes from "Site"
    // in place of "Folder".
    EXPECT_NE(list->widget->grab().toImage(), filled) << "their new texts are drawn";
    EXPECT_TRUE(g_told.empty());

    // Row 99998 is not the row already chosen, so the parent has a change to hear of.
    view->selectionModel()->setCurrentIndex(view->model()->index(99998, 0), QItemSelectionModel::ClearAndSelect);
    emit view->doubleClicked(view->model()->index(99998, 0));
    settle();
    EXPECT_EQ(g_told, (std::vector<uint16_t>{LBN_SELCHANGE, LBN_DBLCLK}));
    EXPECT_EQ(send(list, LB_GETCURSEL), 99998);
}

}  // namespace TEST_FILE_NAMESPACE
