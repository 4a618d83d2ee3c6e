// The open dialog with a multiple choice: its "_"-joined filter text, patterns that ignore
// letter case, the real Qt dialog offering "CLIP.MOV" to a media filter and answering several
// files, a test's hook and an unattended run; then file drops: which URLs are local files, and
// a drop on a real window handed over after the drop with the over/left notices.
#include "platform/win/w32_file_drop.h"
#include "platform/win/w32_internal.h"
#include "platform/win/w32_open_files.h"

#include "support/test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Descriptions and pattern lists alternate, split by "_"; the patterns of one list are split by
// ";" and "__" ends the text. This one holds three pairs, and the parsing, dialog and hook tests
// share it.
const char* const media_text = "Media Files_*.mov;*.qt;*.avi;*.wav;*.aif;*.aiff;*.dv;*.mp3;*.mpg_"
                               "KXES Files_*.kxes_All Files (*.*)_*.*__";

TEST(w32_open_files, the_filter_text_becomes_name_filters_in_order)
{
    const std::vector<w32_name_filter> filters = w32_parse_filter_text(media_text);
    ASSERT_EQ(filters.size(), 3u);
    // A label is the description followed by its patterns in brackets, joined by spaces. In the
    // third one "(*.*)" belongs to the description itself, and the pattern "*.*" has become "*",
    // so that a name without a dot such as README matches too.
    EXPECT_EQ(w32_name_filter_label(filters[0]), "Media Files (*.mov *.qt *.avi *.wav *.aif *.aiff *.dv *.mp3 *.mpg)");
    EXPECT_EQ(w32_name_filter_label(filters[1]), "KXES Files (*.kxes)");
    EXPECT_EQ(w32_name_filter_label(filters[2]), "All Files (*.*) (*)") << "every file, with an extension or not";
    // What follows the end mark is not read; a description without patterns is left out.
    EXPECT_EQ(w32_parse_filter_text("A_*.a__B_*.b__").size(), 1u);
    // Without a "_" there is a description but no patterns, so no filter results; null and empty
    // text give an empty list as well.
    EXPECT_TRUE(w32_parse_filter_text("Lonely").empty());
    EXPECT_TRUE(w32_parse_filter_text(nullptr).empty());
    EXPECT_TRUE(w32_parse_filter_text("").empty());
}

TEST(w32_open_files, patterns_match_names_whatever_their_letter_case)
{
    const std::vector<w32_name_filter> f = w32_parse_filter_text(media_text);
    struct row {
        size_t filter;
        const char* name;
        bool offered;
    };
    // The first column is an index into the parsed filters. A pattern has to cover the whole name:
    // "movie.mov.txt" fails "*.mov" because of its ending and "mov" lacks the dot, while ".mov"
    // passes because "*" may stand for nothing.
    const row rows[] = {
        {0, "clip.mov", true},   {0, "CLIP.MOV", true},     {0, "Sound.AIFF", true}, {0, "tune.Mp3", true},
        {0, "notes.txt", false}, {0, "movie.mov.txt", false}, {0, "mov", false},     {0, ".mov", true},
        {1, "Events.KXES", true}, {1, "a.kxe", false},       {2, "README", true},    {2, "any.thing", true},
    };
    for (const row& r : rows)
        EXPECT_EQ(w32_name_filter_matches(f[r.filter], r.name), r.offered) << r.filter << " " << r.name;
    EXPECT_FALSE(w32_name_filter_matches(f[0], nullptr));
}

// What the dialog lists in its folder now.
std::vector<std::string> listed(QFileDialog* d)
{
    std::vector<std::string> names;
    // Looked up by the object name the view has inside Qt's own dialog; if it is not there, the
    // list stays empty and the caller tries again on its next tick.
    auto* view = d->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!view || !view->model())
        return names;
    // Only the rows under the root index are read, since that index is the folder on display and
    // the model also holds the folders above it.
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        names.push_back(view->model()->index(row, 0, view->rootIndex()).data().toString().toStdString());
    // Sorted by byte value, so capitals come before small letters: "CLIP.MOV", "Sound.AIFF",
    // "a.mov".
    std::sort(names.begin(), names.end());
    return names;
}

TEST(w32_open_files, the_dialog_offers_media_in_any_letter_case_and_answers_several_files)
{
    zt::temp_dir dir;
    for (const char* name : {"a.mov", "CLIP.MOV", "Sound.AIFF", "notes.txt"})
        zt::write_file(dir / name, {'m'});
    std::vector<std::string> seen;
    int ticks = 0;
    w32_init();
    QTimer timer;
    // The call that opens the dialog returns only when the dialog is closed, so the timer is set
    // up beforehand and its ticks run inside the dialog's event loop. Ticks that find no file
    // dialog on top do nothing.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        // Overwritten on each tick, so after the dialog closes it holds the list as it was when
        // the answer was given.
        seen = listed(d);
        // The folder is read in the background: answered once its files are listed, given up
        // (cancelled) after ten seconds.
        if (seen.size() < 3 && ++ticks < 500)
            return;
        // Several names go into the one field, each in double quotes with a space between, which
        // is how Qt's dialog reads a multiple choice.
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QStringLiteral("\"CLIP.MOV\" \"Sound.AIFF\""));
        // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs
        // the file dialog's version through the cast.
        static_cast<QDialog*>(d)->accept();
    });
    timer.start(20);
    std::vector<std::string> chosen;
    ASSERT_TRUE(w32_get_open_file_names(nullptr, "Add", media_text, dir.path().c_str(), true, &chosen));
    timer.stop();
    EXPECT_EQ(seen, (std::vector<std::string>{"CLIP.MOV", "Sound.AIFF", "a.mov"})) << "no notes.txt";
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (std::vector<std::string>{(dir / "CLIP.MOV").string(), (dir / "Sound.AIFF").string()}));
}

// The test sets answer and result before a call; the hook fills in the other fields from the
// request, to be checked afterwards.
struct hook_state {
    std::string kind, text, caption, filter;
    uint32_t type = 0;
    std::string answer;
    int32_t result = IDOK;
};

int32_t answer(const w32_modal_request& r, void* user)
{
    auto* s = static_cast<hook_state*>(user);
    s->kind = r.kind;
    s->text = r.text;
    s->caption = r.caption;
    s->filter = r.filter ? r.filter : "";
    s->type = r.type;
    // The strict comparison leaves room for the closing zero, which is copied too: an answer of 9
    // characters needs a buffer of at least 10. One that does not fit is not written at all.
    if (r.answer && s->answer.size() < size_t(r.answer_size))
        std::copy(s->answer.c_str(), s->answer.c_str() + s->answer.size() + 1, r.answer);
    return s->result;
}

TEST(w32_open_files, a_test_hook_answers_in_the_dialogs_place_and_nobody_there_cancels)
{
    hook_state s;
    // 300 long paths: far more than any fixed buffer of the dialog's.
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i)
        many.push_back("/media/a deep folder/with more/levels/clip " + std::to_string(i) + ".mov");
    // One path per line, 15190 characters in all. The last line ends in a newline too, and that
    // must not add an empty path to the result.
    for (const std::string& p : many)
        s.answer += p + "\n";
    w32_set_modal_hook(answer, &s);
    std::vector<std::string> chosen;
    ASSERT_TRUE(w32_get_open_file_names(nullptr, "Add Files", media_text, "/media/", true, &chosen));
    EXPECT_EQ(chosen, many);
    EXPECT_EQ(s.kind, "open_files");
    EXPECT_EQ(s.text, "/media/");
    EXPECT_EQ(s.caption, "Add Files");
    EXPECT_EQ(s.type, 1u);
    // The hook gets the filters as one string, the labels joined by ";;" in the form Qt's file
    // dialogs take.
    EXPECT_EQ(s.filter, "Media Files (*.mov *.qt *.avi *.wav *.aif *.aiff *.dv *.mp3 *.mpg);;KXES Files (*.kxes);;"
                        "All Files (*.*) (*)");
    // A single choice keeps the first; a cancel leaves nothing chosen.
    ASSERT_TRUE(w32_get_open_file_names(nullptr, "Open", nullptr, nullptr, false, &chosen));
    // The 300 paths from the call before are replaced, not added to.
    EXPECT_EQ(chosen, std::vector<std::string>{many.front()});
    s.result = IDCANCEL;
    EXPECT_FALSE(w32_get_open_file_names(nullptr, "Open", nullptr, nullptr, true, &chosen));
    EXPECT_TRUE(chosen.empty());
    // The hook holds a pointer to the local s, so it is removed before s goes away and before the
    // unattended run, which has to manage without it.
    w32_set_modal_hook(nullptr, nullptr);

    // Unattended: cancelled at once, without a dialog.
    setenv("ZENTREL_ANSWER_DIALOGS", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w32_get_open_file_names(nullptr, "Add Files", media_text, "/", true, &chosen));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "file dialog [Add Files]: cancelled\n");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The environment belongs to the whole process; left set, it would also cancel the dialogs of
    // tests that run later.
    unsetenv("ZENTREL_ANSWER_DIALOGS");
}

TEST(w32_file_drop, only_local_files_are_taken_from_a_drag)
{
    struct row {
        const char* url;
        const char* path;  // empty: refused
    };
    // Percent signs are decoded, "two%20words" to "two words", and a folder named like a shortcut
    // is kept as it stands. A file URL that names another host is refused like the web and share
    // addresses.
    const row rows[] = {
        {"file:///media/a.mov", "/media/a.mov"},
        {"file:///media/two%20words.mov", "/media/two words.mov"},
        {"file:///media/clips.lnk/c.mov", "/media/clips.lnk/c.mov"},
        {"file://otherhost/media/a.mov", ""},
        {"http://example.com/a.mov", ""},
        {"smb://server/share/a.mov", ""},
        {"ftp://example.com/a.mov", ""},
        {"not a url at all", ""},
        {"", ""},
    };
    for (const row& r : rows) {
        const std::vector<std::string> got = w32_local_drop_paths({r.url});
        if (*r.path)
            EXPECT_EQ(got, std::vector<std::string>{r.path}) << r.url;
        else
            EXPECT_TRUE(got.empty()) << r.url;
    }
    // One refused URL does not spoil the rest: the local files around it are kept in their order.
    EXPECT_EQ(w32_local_drop_paths({"file:///a.mov", "http://x/y.mov", "file:///b.mov"}),
              (std::vector<std::string>{"/a.mov", "/b.mov"}));
}

w32_lresult host_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

// over holds the notices in the order they came; drops has one list of paths for each drop handed
// over.
struct drop_record {
    std::vector<bool> over;
    std::vector<std::vector<std::string>> drops;
};

TEST(w32_file_drop, a_drop_on_a_window_is_handed_over_after_it_and_other_urls_are_refused)
{
    w32_wndclass wc{};
    wc.proc = host_proc;
    wc.class_name = "DropHost";
    w32_register_class(&wc);
    w32_hwnd top = w32_create_window(0, "DropHost", "Drop", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr,
                                     nullptr);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->widget, nullptr);
    QWidget* view = top->widget;
    EXPECT_FALSE(w32_takes_drops(top));
    // Static so that the callbacks below can reach it without capturing anything; it is emptied on
    // the next line in case the test runs more than once in a process.
    static drop_record record;
    record = drop_record{};
    w32_drop_target target;
    target.over = [](w32_hwnd, bool over, void*) { record.over.push_back(over); };
    target.dropped = [](w32_hwnd, const std::vector<std::string>& paths, void*) { record.drops.push_back(paths); };
    ASSERT_TRUE(w32_set_drop_target(top, &target));
    EXPECT_TRUE(w32_takes_drops(top));
    EXPECT_TRUE(view->acceptDrops());

    // Sends the enter and drop events straight to the widget, with no real pointer involved. The
    // drop is sent even when the enter was refused, to show that nothing is handed over then
    // either.
    const auto drag = [&](const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        const bool accepted = enter.isAccepted();
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        // Handed over after the drop: nothing yet inside it.
        const size_t during = record.drops.size();
        // The count was taken after the drop event returned but before these passes, so the one
        // extra drop expected below can only have come from the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(record.drops.size(), accepted ? during + 1 : during);
        return accepted;
    };
    EXPECT_TRUE(drag({QUrl::fromLocalFile("/media/a.mov"), QUrl("http://example.com/x.mov"),
                      QUrl::fromLocalFile("/media/CLIP.MOV")}));
    ASSERT_EQ(record.drops.size(), 1u);
    EXPECT_EQ(record.drops[0], (std::vector<std::string>{"/media/a.mov", "/media/CLIP.MOV"}));
    // True when the drag came over the window, false once it was dropped: one pair for the whole
    // drag, not one for each file.
    EXPECT_EQ(record.over, (std::vector<bool>{true, false}));
    // A drag of web addresses only is refused and tells nothing.
    EXPECT_FALSE(drag({QUrl("http://example.com/x.mov")}));
    // Both counts are still those of the first drag.
    EXPECT_EQ(record.drops.size(), 1u);
    EXPECT_EQ(record.over.size(), 2u);
    // No target: the window takes no drops.
    ASSERT_TRUE(w32_set_drop_target(top, nullptr));
    EXPECT_FALSE(w32_takes_drops(top));
    EXPECT_FALSE(view->acceptDrops());
    // A null window is refused even with a valid target.
    EXPECT_FALSE(w32_set_drop_target(nullptr, &target));
    w32_destroy_window(top);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
