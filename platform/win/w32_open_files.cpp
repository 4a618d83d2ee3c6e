// The open-file dialog with a multiple choice.
#include "platform/win/w32_open_files.h"

#include "platform/win/w32_internal.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// Room for a test's answer: many full paths, one a line.
constexpr int32_t answer_room = 1 << 20;

// Empty parts between separators are kept, but a separator at the end adds none: "a;;b;" gives
// "a", "" and "b", and an empty text gives no parts.
std::vector<std::string> filter_split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// A glob of "*" and "?" against a name, letter case ignored.
bool glob_matches(const char* pattern, const char* name)
{
    if (!*pattern)
        return !*name;
    // The star either stands for nothing more and is dropped, or takes one character and stays.
    // "*.mov" on "a.mov" takes the "a", then drops the star and compares ".mov" with the rest.
    if (*pattern == '*')
        return glob_matches(pattern + 1, name) || (*name && glob_matches(pattern, name + 1));
    if (!*name)
        return false;
    if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                               std::tolower(static_cast<unsigned char>(*name)))
        return false;
    return glob_matches(pattern + 1, name + 1);
}

// "*.*" is every file, with or without an extension, as the filter's authors meant it.
std::string dialog_pattern(const std::string& pattern)
{
    // Read as a plain glob it would demand a dot and miss a name such as "README".
    return pattern == "*.*" ? "*" : pattern;
}

QWidget* open_files_owner(w32_hwnd owner)
{
    return w32_valid(owner) && owner->widget ? owner->widget->window() : nullptr;
}

// True when a test's hook chose files; `hooked` tells whether a hook was there to ask.
bool ask_test_hook(const char* title, const std::string& filters, const char* folder, bool multiple,
                   std::vector<std::string>* chosen, bool* hooked)
{
    // The hook writes its answer straight into this string through the request, so the string must
    // outlive the call.
    std::string answer(size_t(answer_room), '\0');
    w32_modal_request request{"open_files", folder ? folder : "", title ? title : "", multiple ? 1u : 0u};
    request.answer = answer.data();
    request.answer_size = answer_room;
    request.filter = filters.c_str();
    int32_t result = 0;
    *hooked = w32_answer_modal(request, &result);
    // A cancelled hook returns false with `hooked` still true, which keeps the caller from going
    // on to a real dialog.
    if (!*hooked || result != IDOK)
        return false;
    // Guarantees a terminator even when the answer fills the whole buffer; the split below reads
    // only up to the first zero.
    answer.back() = '\0';
    for (const std::string& line : filter_split(answer.c_str(), '\n'))
        if (!line.empty())
            chosen->push_back(line);
    return true;
}

void run_open_files_dialog(w32_hwnd owner, const char* title, const std::vector<w32_name_filter>& filters, const char* folder,
                bool multiple, std::vector<std::string>* chosen)
{
    QFileDialog dialog(open_files_owner(owner), QString::fromUtf8(title ? title : ""));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // "CLIP.MOV" is as much a movie as "clip.mov".
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    QStringList labels;
    for (const w32_name_filter& f : filters)
        labels << QString::fromStdString(w32_name_filter_label(f));
    if (!labels.isEmpty())
        dialog.setNameFilters(labels);
    // A folder that does not exist is passed over, and the dialog starts where it would by
    // default.
    if (folder && *folder && QFileInfo(QString::fromUtf8(folder)).isDir())
        dialog.setDirectory(QString::fromUtf8(folder));
    if (w32_run_modal(dialog, QDialog::Rejected) != QDialog::Accepted)
        return;
    for (const QString& path : dialog.selectedFiles())
        chosen->push_back(path.toStdString());
}

}  // namespace

std::vector<w32_name_filter> w32_parse_filter_text(const char* text)
{
    std::vector<w32_name_filter> filters;
    if (!text)
        return filters;
    std::string body = text;
    // "__" ends the text; what follows it is not read.
    const size_t end = body.find("__");
    if (end != std::string::npos)
        body.resize(end);
    const std::vector<std::string> parts = filter_split(body, '_');
    // Parts are taken in pairs of description and patterns. "Media Files_*.mov;*.avi_All Files
    // (*.*)_*.*__" is cut to four parts and gives two filters; a last description without a
    // partner is never reached.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        w32_name_filter f;
        f.description = parts[i];
        for (const std::string& p : filter_split(parts[i + 1], ';'))
            if (!p.empty())
                f.patterns.push_back(p);
        if (!f.description.empty() && !f.patterns.empty())
            filters.push_back(f);
    }
    return filters;
}

// Spaces part the patterns because QFileDialog splits the parenthesised list on them. "*.*"
// appears as "*", so "All Files (*.*)" becomes "All Files (*.*) (*)".
std::string w32_name_filter_label(const w32_name_filter& filter)
{
    std::string label = filter.description + " (";
    for (size_t i = 0; i < filter.patterns.size(); ++i)
        label += (i ? " " : "") + dialog_pattern(filter.patterns[i]);
    return label + ")";
}

// One matching pattern is enough; a filter without patterns matches nothing, and neither does a
// null name.
bool w32_name_filter_matches(const w32_name_filter& filter, const char* name)
{
    if (!name)
        return false;
    for (const std::string& p : filter.patterns)
        if (glob_matches(dialog_pattern(p).c_str(), name))
            return true;
    return false;
}

bool w32_get_open_file_names(w32_hwnd owner, const char* title, const char* filter_text, const char* folder,
                             bool multiple, std::vector<std::string>* chosen)
{
    w32_init();
    if (!chosen)
        return false;
    // Emptied before anything is asked, so each way of cancelling only has to add nothing, and the
    // result follows from whether the list is empty.
    chosen->clear();
    const std::vector<w32_name_filter> filters = w32_parse_filter_text(filter_text);
    std::string joined;
    // ";;" is the separator Qt uses between name filters in one string; the hook gets the filters
    // in this form, the dialog as a list.
    for (const w32_name_filter& f : filters)
        joined += (joined.empty() ? "" : ";;") + w32_name_filter_label(f);
    bool hooked = false;
    // The order matters: a hook is asked first, even in an unattended run, and the dialog is shown
    // only when there is neither a hook nor an unattended run.
    if (ask_test_hook(title, joined, folder, multiple, chosen, &hooked) || hooked) {
        // The hook answered in the dialog's place, a cancel leaving nothing chosen.
    } else if (w32_modal_unattended()) {
        std::fprintf(stderr, "file dialog [%s]: cancelled\n", title ? title : "");
    } else {
        run_open_files_dialog(owner, title, filters, folder, multiple, chosen);
    }
    // A single choice keeps the first file a test may have answered with several.
    if (!multiple && chosen->size() > 1)
        chosen->resize(1);
    return !chosen->empty();
}

// Null texts are passed on as empty ones. Without a hook `answer` is left as it was, so the caller
// must look at the return value first.
bool w32_modal_hook_answer(const char* kind, const char* text, const char* caption, uint32_t step, int32_t* answer)
{
    w32_modal_request request{kind ? kind : "", text ? text : "", caption ? caption : "", step};
    int32_t result = 0;
    if (!w32_answer_modal(request, &result))
        return false;
    if (answer)
        *answer = result;
    return true;
}

bool w32_nobody_to_answer()
{
    w32_init();
    return w32_modal_unattended();
}
