// The text-options box: a text with its font, style bits and numbers, and a preview of it.
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Edits a set of text options through a dialog, or through the test hook in a text form of one
// key=value line per field. The public box function asks the hook first, keeps the options as they
// are in an unattended run, and otherwise shows the dialog. Both ways of editing write to the
// caller's options only once the answer is accepted. The order of these names fixes the style
// bits: Bold is bit 0, value 1, and Extended is bit 6, value 64.
constexpr const char* style_names[] = {"Bold", "Italic", "Underline", "Outline", "Shadow", "Condensed", "Extended"};

// Writes the form that read_fields reads back. The font goes by name, and its line is left out
// when the index points outside the list, so reading the text back then keeps the index.
std::string fields_text(const w32_text_options& o)
{
    std::string text = "text=" + o.text + "\n";
    if (o.font >= 0 && size_t(o.font) < o.fonts.size())
        text += "font=" + o.fonts[size_t(o.font)] + "\n";
    text += "second=" + std::to_string(o.second) + "\n";
    text += "numbers=" + std::to_string(o.numbers[0]) + "," + std::to_string(o.numbers[1]) + "," +
            std::to_string(o.numbers[2]) + "\n";
    text += "style=" + std::to_string(o.style) + "\n";
    return text;
}

// Takes a whole decimal number or nothing: 12a is refused because end stops at the a, and
// 2147483648 because it is above INT32_MAX. Empty text needs its own test, as strtol would give 0
// with end already at the terminator.
bool read_number(const std::string& text, int32_t* out)
{
    if (text.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = int32_t(v);
    return true;
}

// Reads a hook's answer over a copy of the options; false when a field does not read.
bool read_fields(const std::string& answer, w32_text_options* o)
{
    // Fields are collected in a copy that replaces the options only at the end, so a bad line
    // leaves them all unchanged. Keys that are missing from the answer keep their present values,
    // and unknown keys are skipped.
    w32_text_options r = *o;
    std::istringstream lines(answer);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the first equals sign separates, so text=a=b sets the text to a=b.
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "text") {
            r.text = value;
        } else if (key == "font") {
            const auto at = std::find(r.fonts.begin(), r.fonts.end(), value);
            if (at == r.fonts.end())
                return false;
            r.font = int32_t(at - r.fonts.begin());
        } else if (key == "second") {
            if (!read_number(value, &r.second))
                return false;
        } else if (key == "style") {
            int32_t bits = 0;
            // Seven style bits reach at most 127; 33, for example, is Bold (1) plus Condensed
            // (32).
            if (!read_number(value, &bits) || bits < 0 || bits > 127)
                return false;
            r.style = uint32_t(bits);
        } else if (key == "numbers") {
            std::istringstream parts(value);
            std::string part;
            // Needs three readable parts: 1,2 fails at the third and 1,,3 at the empty second.
            // Parts after the third are not looked at.
            for (int32_t& n : r.numbers)
                if (!std::getline(parts, part, ',') || !read_number(part, &n))
                    return false;
        }
    }
    *o = r;
    return true;
}

// The masks follow the order of style_names. Condensed wins when both width bits are set, and bits
// 8 and 16 do not alter the preview font.
QFont preview_font(const QString& family, uint32_t style)
{
    QFont font(family);
    font.setPixelSize(16);
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    if (style & 32)
        font.setStretch(QFont::Condensed);
    else if (style & 64)
        font.setStretch(QFont::Expanded);
    return font;
}

// The dialog itself, for a person.
bool run_dialog(w32_hwnd owner, const char* caption, w32_text_options* o)
{
    QDialog dialog(w32_valid(owner) && owner->widget ? owner->widget->window() : nullptr);
    dialog.setWindowTitle(QString::fromUtf8(caption ? caption : ""));
    auto* grid = new QGridLayout(&dialog);
    auto* text = new QLineEdit(QString::fromStdString(o->text), &dialog);
    auto* fonts = new QComboBox(&dialog);
    for (const std::string& f : o->fonts)
        fonts->addItem(QString::fromStdString(f));
    // The list must not be empty, since the upper bound would then be -1, below the lower one.
    // w32_text_options_box refuses an empty list before it gets here.
    fonts->setCurrentIndex(std::clamp<int32_t>(o->font, 0, int32_t(o->fonts.size()) - 1));
    auto* second = new QSpinBox(&dialog);
    // The spin boxes hold 16-bit values and pin what they are given: 40000 shows as 32767, and OK
    // stores that.
    second->setRange(INT16_MIN, INT16_MAX);
    second->setValue(o->second);
    QSpinBox* numbers[3];
    for (int i = 0; i < 3; ++i) {
        numbers[i] = new QSpinBox(&dialog);
        numbers[i]->setRange(INT16_MIN, INT16_MAX);
        numbers[i]->setValue(o->numbers[i]);
    }
    QCheckBox* styles[7];
    auto* preview = new QLabel(&dialog);
    preview->setTextFormat(Qt::PlainText);
    preview->setMinimumSize(240, 60);
    // Reads all seven check boxes through the array, so it must not run before the loop below has
    // filled it.
    auto refresh = [&] {
        uint32_t bits = 0;
        for (int i = 0; i < 7; ++i)
            bits |= styles[i]->isChecked() ? 1u << i : 0u;
        preview->setFont(preview_font(fonts->currentText(), bits));
        preview->setText(text->text());
    };
    grid->addWidget(new QLabel(QStringLiteral("Text:"), &dialog), 0, 0);
    grid->addWidget(text, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Font:"), &dialog), 1, 0);
    grid->addWidget(fonts, 1, 1);
    grid->addWidget(second, 1, 2);
    for (int i = 0; i < 3; ++i)
        grid->addWidget(numbers[i], 2, 1 + i);
    for (int i = 0; i < 7; ++i) {
        styles[i] = new QCheckBox(QString::fromUtf8(style_names[i]), &dialog);
        // Set before toggled is connected; the other way round, a checked style would call refresh
        // while later entries of the array are still unset.
        styles[i]->setChecked(o->style & (1u << i));
        // Four boxes to a row: index 5 goes to row 4, column 1.
        grid->addWidget(styles[i], 3 + i / 4, i % 4);
        QObject::connect(styles[i], &QCheckBox::toggled, &dialog, refresh);
    }
    grid->addWidget(preview, 5, 0, 1, 4);
    QObject::connect(text, &QLineEdit::textChanged, &dialog, refresh);
    QObject::connect(fonts, &QComboBox::currentIndexChanged, &dialog, refresh);
    // The signals report only later changes, so the first preview is drawn by hand.
    refresh();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    grid->addWidget(buttons, 6, 0, 1, 4);
    if (w32_run_modal(dialog, QDialog::Rejected) != QDialog::Accepted)
        return false;
    o->text = text->text().toStdString();
    // The combo box was filled in list order, so its index is also the index into fonts.
    o->font = fonts->currentIndex();
    o->second = second->value();
    for (int i = 0; i < 3; ++i)
        o->numbers[i] = numbers[i]->value();
    o->style = 0;
    for (int i = 0; i < 7; ++i)
        o->style |= styles[i]->isChecked() ? 1u << i : 0u;
    return true;
}

}  // namespace

std::vector<std::string> w32_font_families()
{
    w32_init();
    std::vector<std::string> out;
    for (const QString& family : QFontDatabase::families())
        out.push_back(family.toStdString());
    // Gives callers at least one name, which matters because w32_text_options_box rejects an empty
    // font list.
    if (out.empty())
        out.push_back("DejaVu Sans");
    return out;
}

bool w32_text_options_box(w32_hwnd owner, const char* caption, w32_text_options* options)
{
    w32_init();
    if (!options || options->fonts.empty())
        return false;
    const std::string start = fields_text(*options);
    // The hook gets the present fields to edit in place. IDOK with nothing written reads the same
    // values back.
    std::string room(std::max<size_t>(4096, start.size() + 1), '\0');
    std::memcpy(room.data(), start.c_str(), start.size());
    w32_modal_request request{"text_options", "", caption ? caption : "", 0};
    request.answer = room.data();
    request.answer_size = int32_t(room.size());
    int32_t answer = 0;
    if (w32_answer_modal(request, &answer)) {
        room.back() = '\0';
        return answer == IDOK && read_fields(room.c_str(), options);
    }
    // An unattended run counts as accepted: true is returned and the options stay as given.
    if (w32_modal_unattended()) {
        std::fprintf(stderr, "text options [%s]: kept\n", caption ? caption : "");
        return true;
    }
    return run_dialog(owner, caption, options);
}
