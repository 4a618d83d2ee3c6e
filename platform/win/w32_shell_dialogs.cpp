// The folder chooser, the two-number box and the modeless progress box.
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Runs modal pickers for a folder, a colour and a pair of texts, and keeps one modeless progress
// box. Each picker takes the same path: the test hook is asked first, then an unattended run gets
// a fixed outcome and a line on stderr, and only otherwise is a Qt dialog shown. Text results are
// checked before they are stored, so a false return leaves the caller's buffers as they were,
// apart from the terminator forced into the last byte. The progress functions share one guarded
// pointer and one cancel flag that outlives the box.
QWidget* owner_of(w32_hwnd owner)
{
    return w32_valid(owner) && owner->widget ? owner->widget->window() : nullptr;
}

// The size counts the terminator, so a size of 4 takes at most three bytes of text. A text that
// does not fit is refused whole and leaves out untouched, since a shortened path could name
// another folder.
bool copy_into(const std::string& text, char* out, int32_t size)
{
    if (!out || size <= 0 || text.size() >= static_cast<size_t>(size))
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Answers a request through the test hook into a copy of the caller's text.
int32_t hooked_answer(const char* kind, const char* text, const char* caption, const std::string& start,
                      std::string* answer, bool* hooked)
{
    // The room starts out holding the caller's text, so IDOK with nothing written accepts the
    // present value. It grows past 4096 bytes when the start text and its terminator need more.
    std::string room(std::max<size_t>(4096, start.size() + 1), '\0');
    std::memcpy(room.data(), start.c_str(), start.size());
    w32_modal_request request{kind, text ? text : "", caption ? caption : "", 0};
    request.answer = room.data();
    request.answer_size = static_cast<int32_t>(room.size());
    int32_t result = 0;
    *hooked = w32_answer_modal(request, &result);
    // An answer that fills the room loses its last byte here. The copy below stops at the first
    // zero byte, which keeps the padding out of the result.
    room.back() = '\0';
    *answer = room.c_str();
    return result;
}

// The QPointer turns null by itself when Qt deletes the box, for example along with the owner
// window it is a child of, so the progress functions can test it at any time.
QPointer<QProgressDialog>& progress_box()
{
    static QPointer<QProgressDialog> box;
    return box;
}

// Kept apart from the box so that a cancel can still be read after the box is gone; only opening a
// new box clears it.
bool g_progress_cancelled = false;

}  // namespace

bool w32_choose_folder(w32_hwnd owner, const char* title, char* path, int32_t size)
{
    w32_init();
    if (!path || size <= 0)
        return false;
    // The buffer is read as a C string from here on, so it gets an end even if the caller filled
    // it completely.
    path[size - 1] = '\0';
    bool hooked = false;
    std::string chosen;
    const int32_t answer = hooked_answer("choose_folder", path, title, path, &chosen, &hooked);
    if (hooked) {
        if (answer != IDOK)
            return false;
    } else if (w32_modal_unattended()) {
        std::fprintf(stderr, "folder chooser [%s]: cancelled\n", title ? title : "");
        return false;
    } else {
        QFileDialog dialog(owner_of(owner), QString::fromUtf8(title ? title : ""));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (QFileInfo(QString::fromUtf8(path)).isDir())
            dialog.setDirectory(QString::fromUtf8(path));
        if (w32_run_modal(dialog, QDialog::Rejected) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        chosen = dialog.selectedFiles().first().toStdString();
    }
    // Holds for the hook's answer as well as the dialog's: a path that is not an existing
    // directory counts as no choice.
    if (!QFileInfo(QString::fromStdString(chosen)).isDir())
        return false;
    return copy_into(chosen, path, size);
}

bool w32_choose_color(w32_hwnd owner, const char* prompt, uint32_t start_rgb, uint32_t* chosen_rgb)
{
    w32_init();
    if (!chosen_rgb)
        return false;
    // A hash, six digits and the terminator fill this exactly. The mask drops bits above the low
    // 24, which could add digits: 0x3366FF becomes #3366FF.
    char start[8];
    std::snprintf(start, sizeof start, "#%06X", static_cast<unsigned>(start_rgb & 0xFFFFFF));
    bool hooked = false;
    std::string answer;
    const int32_t result = hooked_answer("choose_color", prompt, prompt, start, &answer, &hooked);
    QColor colour;
    if (hooked) {
        if (result != IDOK)
            return false;
        colour = QColor(QString::fromStdString(answer));
    } else if (w32_modal_unattended()) {
        std::fprintf(stderr, "colour picker [%s]: cancelled\n", prompt ? prompt : "");
        return false;
    } else {
        QColorDialog dialog(QColor(QString::fromLatin1(start)), owner_of(owner));
        dialog.setWindowTitle(QString::fromUtf8(prompt ? prompt : ""));
        if (w32_run_modal(dialog, QDialog::Rejected) != QDialog::Accepted)
            return false;
        colour = dialog.selectedColor();
    }
    // Hook text that QColor cannot parse ends here. The packing below leaves out alpha: red 0x33,
    // green 0x66 and blue 0xFF give 0x3366FF.
    if (!colour.isValid())
        return false;
    *chosen_rgb = (static_cast<uint32_t>(colour.red()) << 16) | (static_cast<uint32_t>(colour.green()) << 8) |
                  static_cast<uint32_t>(colour.blue());
    return true;
}

// Both buffers have the same size and take the texts as typed, with no test that they are numbers.
// An unattended run returns true with the given pair, where the folder and colour pickers report a
// cancel.
bool w32_ratio_box(w32_hwnd owner, const char* caption, const char* message, const char* note, char* first,
                   char* second, int32_t size)
{
    w32_init();
    if (!first || !second || size <= 0)
        return false;
    first[size - 1] = second[size - 1] = '\0';
    std::string a = first;
    std::string b = second;
    bool hooked = false;
    std::string answer;
    const int32_t result = hooked_answer("ratio_box", message, caption, a + ":" + b, &answer, &hooked);
    if (hooked) {
        // The split is at the first colon: 16:9 gives 16 and 9, while 1:2:3 gives 1 and 2:3.
        const size_t colon = answer.find(':');
        if (result != IDOK || colon == std::string::npos)
            return false;
        a = answer.substr(0, colon);
        b = answer.substr(colon + 1);
    } else if (w32_modal_unattended()) {
        std::fprintf(stderr, "ratio box [%s]: %s:%s\n", caption ? caption : "", first, second);
        return true;
    } else {
        QDialog dialog(owner_of(owner));
        dialog.setWindowTitle(QString::fromUtf8(caption ? caption : ""));
        auto* grid = new QGridLayout(&dialog);
        auto plain = [&dialog](const char* text) {
            auto* label = new QLabel(QString::fromUtf8(text ? text : ""), &dialog);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            return label;
        };
        auto* edit_a = new QLineEdit(QString::fromStdString(a), &dialog);
        auto* edit_b = new QLineEdit(QString::fromStdString(b), &dialog);
        edit_a->setObjectName(QStringLiteral("first"));
        edit_b->setObjectName(QStringLiteral("second"));
        grid->addWidget(plain(message), 0, 0, 1, 3);
        grid->addWidget(edit_a, 1, 0);
        grid->addWidget(plain(":"), 1, 1);
        grid->addWidget(edit_b, 1, 2);
        grid->addWidget(plain("Width"), 2, 0);
        grid->addWidget(plain("Height"), 2, 2);
        grid->addWidget(plain(note), 3, 0, 1, 3);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, &dialog);
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        grid->addWidget(buttons, 4, 0, 1, 3);
        if (w32_run_modal(dialog, QDialog::Rejected) != QDialog::Accepted)
            return false;
        a = edit_a->text().toStdString();
        b = edit_b->text().toStdString();
    }
    // Both lengths are tested before either copy, so the pair is stored whole or not at all.
    if (a.size() >= static_cast<size_t>(size) || b.size() >= static_cast<size_t>(size))
        return false;
    copy_into(a, first, size);
    copy_into(b, second, size);
    return true;
}

// While a box exists, another call returns true but changes nothing: caption, range and cancel
// flag stay as they are.
bool w32_progress_open(w32_hwnd owner, const char* caption, const char* message, int32_t maximum)
{
    w32_init();
    if (progress_box())
        return true;
    auto* box = new QProgressDialog(owner_of(owner));
    box->setWindowTitle(QString::fromUtf8(caption ? caption : ""));
    auto* label = new QLabel(QString::fromUtf8(message ? message : ""), box);
    label->setTextFormat(Qt::PlainText);
    box->setLabel(label);
    box->setCancelButtonText(QStringLiteral("Cancel"));
    // A maximum of zero or less gives the range 0 to 0, which Qt shows as a busy bar.
    box->setRange(0, std::max(0, maximum));
    box->setMinimumDuration(0);
    // With Qt's defaults the box would reset and hide itself on reaching the maximum.
    box->setAutoClose(false);
    box->setAutoReset(false);
    // A modal QProgressDialog processes pending events inside setValue; a non-modal one leaves
    // that to the caller's event loop.
    box->setWindowModality(Qt::NonModal);
    g_progress_cancelled = false;
    QObject::connect(box, &QProgressDialog::canceled, box, [] { g_progress_cancelled = true; });
    progress_box() = box;
    box->show();
    return true;
}

void w32_progress_set(int32_t position)
{
    if (progress_box())
        progress_box()->setValue(std::clamp(position, progress_box()->minimum(), progress_box()->maximum()));
}

bool w32_progress_cancelled()
{
    if (progress_box() && progress_box()->wasCanceled())
        g_progress_cancelled = true;
    return g_progress_cancelled;
}

bool w32_progress_is_open()
{
    return !progress_box().isNull();
}

void w32_progress_close()
{
    if (progress_box()) {
        progress_box()->hide();
        progress_box()->deleteLater();
    }
    // The box is only freed once the event loop runs again. Clearing the pointer now keeps a new
    // open from taking the dying box for a live one.
    progress_box() = nullptr;
}
