// Message boxes, file dialogs, the input box, the beep, and the hook through which tests
// answer modal requests.
#include "platform/win/w32_internal.h"
#include "platform/win/w32_menus.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSortFilterProxyModel>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The message, file, input and choice boxes test the hook before answer_unattended, so an
// installed hook answers even in an unattended run or after a quit request.
w32_modal_hook g_hook = nullptr;
void* g_hook_user = nullptr;
// Once set by w32_end_modals_for_quit this stays true, so boxes asked for while the program winds
// down answer themselves instead of opening.
bool g_quit_requested = false;
bool g_no_user = false;

// Modal dialogs on the screen, innermost last, each with the code that ends it with its
// default answer.
std::vector<std::pair<QPointer<QDialog>, int>>& open_modals()
{
    // Allocated on first use and not deleted, so no destructor at exit can take the list away from
    // code that still runs then.
    static auto* list = new std::vector<std::pair<QPointer<QDialog>, int>>();
    return *list;
}

// Runs a modal dialog, listed so that a quit request can end it.
int run_modal(QDialog& dialog, int default_code)
{
    // The QPointer turns null if the dialog is destroyed early. Since exec() blocks until its own
    // loop ends, a dialog opened from inside another is popped first, and pop_back removes the
    // entry added here.
    open_modals().emplace_back(&dialog, default_code);
    const int result = dialog.exec();
    open_modals().pop_back();
    return result;
}

// Only the low four bits choose the answer: MB_YESNO gives IDYES, and other button sets,
// MB_OKCANCEL included, give IDOK. With MB_YESNO and a question icon, 0x24 & 0x0F leaves 4, so the
// icon plays no part.
int32_t default_answer(uint32_t type)
{
    switch (type & 0x0F) {
    case MB_YESNO: return IDYES;
    default: return IDOK;
    }
}

// Nobody can answer: unattended runs, runs without a display (or on one nobody sees), and
// runs asked to quit.
bool answer_unattended()
{
    const char* v = std::getenv("ZENTREL_ANSWER_DIALOGS");
    // Only the exact text "1" counts; "true" or "01" does not. The variable is read again on each
    // call.
    return (v && std::strcmp(v, "1") == 0) || !w32_display_usable() || g_quit_requested || g_no_user;
}

// The same default as default_answer, but as the Qt button code that done() must pass for exec()
// to return it.
QMessageBox::StandardButton default_button(uint32_t type)
{
    return default_answer(type) == IDYES ? QMessageBox::Yes : QMessageBox::Ok;
}

}  // namespace

// Neither the hook nor the unattended test is consulted here. A caller that wants them asks
// w32_answer_modal and w32_modal_unattended first.
int w32_run_modal(QDialog& dialog, int default_code)
{
    return run_modal(dialog, default_code);
}

void w32_end_modals_for_quit()
{
    // Set before any dialog ends, because the code resumed after each exec() may ask for another
    // box, which must then not open.
    g_quit_requested = true;
    // Innermost first, so the nested loops can unwind in order. Entries leave the list in
    // run_modal once their exec() returns, not in this walk.
    for (auto it = open_modals().rbegin(); it != open_modals().rend(); ++it)
        if (it->first)
            it->first->done(it->second);
    // An open pop-up menu holds a loop of its own too: it closes as if nothing was chosen.
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
}

bool w32_quit_requested()
{
    return g_quit_requested;
}

// Unlike a quit request, this can be switched off again.
void w32_set_no_user(bool no_user)
{
    g_no_user = no_user;
}

bool w32_no_user()
{
    return g_no_user;
}

// `answer` is written only when a hook is installed; on false it is untouched and the caller has
// to get its answer another way.
bool w32_answer_modal(const w32_modal_request& request, int32_t* answer)
{
    if (!g_hook)
        return false;
    *answer = g_hook(request, g_hook_user);
    return true;
}

bool w32_modal_unattended()
{
    return answer_unattended();
}

// The hook's return value is dropped: true says only that a hook was told. `step` travels in the
// request field that carries the type flags for a message box.
bool w32_tell_modal_hook(const char* kind, const char* text, const char* caption, uint32_t step)
{
    if (!g_hook)
        return false;
    w32_modal_request request{kind ? kind : "", text ? text : "", caption ? caption : "", step};
    g_hook(request, g_hook_user);
    return true;
}

// `user` is handed back to the hook as given and is not owned here, so it must outlive its use by
// the hook. A null hook brings back the normal dialogs.
void w32_set_modal_hook(w32_modal_hook hook, void* user)
{
    g_hook = hook;
    g_hook_user = user;
}

int32_t w32_message_box(w32_hwnd owner, const char* text, const char* caption, uint32_t type)
{
    w32_init();
    w32_modal_request request{"message_box", text ? text : "", caption ? caption : "", type};
    // Returned as it comes, without a check that the box has such a button.
    if (g_hook)
        return g_hook(request, g_hook_user);
    if (answer_unattended()) {
        std::fprintf(stderr, "message box [%s]: %s\n", request.caption, request.text);
        return default_answer(type);
    }
    // The trace tells what the box says, which a test on a desktop cannot read off the screen.
    w32_trace_line((std::string("message box ") + request.text).c_str());
    // An invalid owner, or one without a widget, gives a box with no parent. Otherwise the parent
    // is the top-level window around the widget.
    QMessageBox box(w32_valid(owner) && owner->widget ? owner->widget->window() : nullptr);
    box.setWindowTitle(QString::fromUtf8(request.caption));
    box.setText(QString::fromUtf8(request.text));
    // Icon and buttons sit in separate hex digits of `type`: 0x24 splits into 0x20 for the
    // question icon and 0x04 for Yes and No.
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (type & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // Cancel has no case of its own and reaches IDCANCEL through the default. A Yes/No box has no
    // cancel answer, so there any other code counts as No.
    switch (run_modal(box, default_button(type))) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return (type & 0x0F) == MB_YESNO ? IDNO : IDCANCEL;
    }
}

void w32_beep()
{
    w32_init();
    QApplication::beep();
}

namespace {

constexpr int32_t hook_answer_room = 4096;

// Copies `text` into `out` when it fits with its terminator; false (out unchanged) otherwise.
bool copy_answer(const std::string& text, char* out, int32_t size)
{
    // `size` includes the terminator: with size 5, "abcd" fits and "abcde" is refused rather than
    // cut.
    if (!out || size <= 0 || text.size() >= static_cast<size_t>(size))
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Passes a file dialog or input box to the test hook; the hook answers into a copy of the
// caller's buffer so that a cancelled or overlong answer leaves the caller's text alone.
int32_t ask_hook(w32_modal_request request, char* buffer, int32_t size, std::string* answer)
{
    // As much room as a person could type, so that an answer too long for the caller shows.
    const int32_t room = size > hook_answer_room ? size : hook_answer_room;
    // For a 260-byte caller buffer the hook gets 4096 bytes, so a 300-byte answer arrives whole
    // and copy_answer can refuse it.
    std::string work(static_cast<size_t>(room), '\0');
    // Reads all `size` bytes, not just up to the terminator, so the whole buffer must be readable.
    // A hook that writes nothing thereby answers with the caller's present text.
    std::memcpy(work.data(), buffer, static_cast<size_t>(size));
    request.answer = work.data();
    request.answer_size = room;
    // There is no null test here; callers must have checked g_hook.
    const int32_t result = g_hook(request, g_hook_user);
    // Ends the text even if the hook filled the last byte.
    work.back() = '\0';
    *answer = work.c_str();
    return result;
}

QWidget* owner_widget(w32_hwnd owner)
{
    return w32_valid(owner) && owner->widget ? owner->widget->window() : nullptr;
}

// A path that does not exist is not a folder, so the name of a new file to save passes.
bool is_folder(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).isDir();
}

// Hides, in a file dialog, the files the caller's accept routine refuses.
class accept_proxy : public QSortFilterProxyModel {
public:
    // Both pointers are borrowed and must stay valid while the dialog is open.
    accept_proxy(w32_file_accept accept, void* user) : accept_(accept), user_(user) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        // Folders stay visible so that the user can walk through them; the accept routine sees
        // only files.
        if (files->isDir(index))
            return true;
        // The UTF-8 path is a temporary, so the routine must not keep the pointer after it
        // returns.
        return accept_(files->filePath(index).toUtf8().constData(), user_);
    }

private:
    w32_file_accept accept_;
    void* user_;
};

// Runs a file dialog; answers the chosen path, empty when cancelled.
std::string run_file_dialog(w32_hwnd owner, const char* title, const char* filter, const char* default_ext,
                            w32_file_accept accept, void* accept_user, const char* start, bool save)
{
    QFileDialog dialog(owner_widget(owner), QString::fromUtf8(title ? title : ""));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A native dialog ignores proxy models, so filtering by `accept` needs Qt's own dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, accept != nullptr);
    // "Text (*.txt);;All (*)" becomes two entries in the filter list.
    if (filter && *filter)
        dialog.setNameFilters(QString::fromUtf8(filter).split(QStringLiteral(";;")));
    if (default_ext && *default_ext)
        dialog.setDefaultSuffix(QString::fromUtf8(default_ext));
    // The dialog becomes the proxy's parent and deletes it.
    if (accept)
        dialog.setProxyModel(new accept_proxy(accept, accept_user));
    // A folder is simply opened. For "maps/one.dat" the dialog opens in maps, if that exists, with
    // one.dat filled in; a bare "one.dat" opens in the current directory.
    const QFileInfo info(QString::fromUtf8(start ? start : ""));
    if (info.isDir())
        dialog.setDirectory(info.absoluteFilePath());
    else if (!info.fileName().isEmpty()) {
        if (info.dir().exists())
            dialog.setDirectory(info.dir());
        dialog.selectFile(info.fileName());
    }
    // A quit request ends the dialog with Rejected, so it looks like a cancel.
    if (run_modal(dialog, QDialog::Rejected) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

bool file_dialog(const char* kind, w32_hwnd owner, const char* title, const char* filter, const char* default_ext,
                 w32_file_accept accept, void* accept_user, char* path, int32_t size)
{
    w32_init();
    if (!path || size <= 0)
        return false;
    // Guarantees that the starting path can be read as a string, at the cost of the last byte if
    // the text filled the buffer. This happens even when the call later fails.
    path[size - 1] = '\0';
    std::string chosen;
    if (g_hook) {
        w32_modal_request request{kind, path, title ? title : "", 0};
        request.filter = filter;
        // An empty path counts as cancelled. `default_ext` is not passed on, so a hook's answer
        // gets no suffix added.
        if (ask_hook(request, path, size, &chosen) != IDOK || chosen.empty())
            return false;
    } else if (answer_unattended()) {
        std::fprintf(stderr, "file dialog [%s]: cancelled\n", title ? title : "");
        return false;
    } else {
        chosen = run_file_dialog(owner, title, filter, default_ext, accept, accept_user, path,
                                 std::strcmp(kind, "save_file") == 0);
        if (chosen.empty())
            return false;
    }
    // Hook answers go through these tests too, so a test cannot open a file that the dialog would
    // have hidden.
    const bool save = std::strcmp(kind, "save_file") == 0;
    if (is_folder(chosen) || (!save && accept && !accept(chosen.c_str(), accept_user)))
        return false;  // a folder is no file, and a hidden file cannot be chosen
    return copy_answer(chosen, path, size);
}

}  // namespace

bool w32_get_save_file_name(w32_hwnd owner, const char* title, const char* filter, const char* default_ext,
                            char* path, int32_t size)
{
    return file_dialog("save_file", owner, title, filter, default_ext, nullptr, nullptr, path, size);
}

bool w32_get_open_file_name(w32_hwnd owner, const char* title, const char* filter, w32_file_accept accept,
                            void* accept_user, char* path, int32_t size)
{
    return file_dialog("open_file", owner, title, filter, nullptr, accept, accept_user, path, size);
}

bool w32_input_box(w32_hwnd owner, const char* caption, const char* prompt, char* text, int32_t size)
{
    w32_init();
    if (!text || size <= 0)
        return false;
    text[size - 1] = '\0';
    std::string answer;
    if (g_hook) {
        w32_modal_request request{"input_box", prompt ? prompt : "", caption ? caption : "", 0};
        // Unlike in file_dialog, an empty answer is accepted: a person may clear the field.
        if (ask_hook(request, text, size, &answer) != IDOK)
            return false;
    } else if (answer_unattended()) {
        // The preset text stands as the answer, so this succeeds where an unattended file dialog
        // reports a cancel.
        std::fprintf(stderr, "input box [%s]: %s\n", caption ? caption : "", text);
        return true;
    } else {
        QInputDialog dialog(owner_widget(owner));
        dialog.setWindowTitle(QString::fromUtf8(caption ? caption : ""));
        dialog.setLabelText(QString::fromUtf8(prompt ? prompt : ""));
        dialog.setTextValue(QString::fromUtf8(text));
        if (run_modal(dialog, QDialog::Rejected) != QDialog::Accepted)
            return false;
        answer = dialog.textValue().toStdString();
    }
    return copy_answer(answer, text, size);
}

bool w32_choice_box(w32_hwnd owner, const char* caption, const char* prompt, const std::vector<std::string>& items,
                    int32_t* chosen)
{
    w32_init();
    if (!chosen || items.empty())
        return false;
    // `chosen` is read as well as written, so it must be initialised. With three items, -1 or 5
    // both start at entry 0.
    const int32_t start = *chosen >= 0 && size_t(*chosen) < items.size() ? *chosen : 0;
    std::string answer = items[size_t(start)];
    if (g_hook) {
        char text[256] = {};
        // At most 255 bytes of the entry are preloaded. For a longer entry the hook must write the
        // full text itself to match below.
        std::snprintf(text, sizeof text, "%s", answer.c_str());
        w32_modal_request request{"choice", prompt ? prompt : "", caption ? caption : "", 0};
        if (ask_hook(request, text, int32_t(sizeof text), &answer) != IDOK)
            return false;
    } else if (answer_unattended()) {
        // Goes on to the lookup below with the starting entry, so an out-of-range index comes back
        // as 0.
        std::fprintf(stderr, "choice [%s]: %s\n", caption ? caption : "", answer.c_str());
    } else {
        QInputDialog dialog(owner_widget(owner));
        dialog.setWindowTitle(QString::fromUtf8(caption ? caption : ""));
        dialog.setLabelText(QString::fromUtf8(prompt ? prompt : ""));
        QStringList entries;
        for (const std::string& item : items)
            entries << QString::fromStdString(item);
        dialog.setComboBoxItems(entries);
        dialog.setComboBoxEditable(false);
        dialog.setTextValue(entries[start]);
        if (run_modal(dialog, QDialog::Rejected) != QDialog::Accepted)
            return false;
        answer = dialog.textValue().toStdString();
    }
    // An answer that is not one of the entries is refused as a person's could not be given.
    const auto at = std::find(items.begin(), items.end(), answer);
    // The lookup is by text, so among equal entries the first index is reported: picking the last
    // of "a", "b", "a" gives 0. On refusal `*chosen` keeps its old value.
    if (at == items.end())
        return false;
    *chosen = int32_t(at - items.begin());
    return true;
}

