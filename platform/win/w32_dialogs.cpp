// Message boxes, the beep, and the hook through which tests answer modal requests.
#include "platform/win/w32_internal.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

w32_modal_hook g_hook = nullptr;
void* g_hook_user = nullptr;

int32_t default_answer(uint32_t type)
{
    switch (type & 0x0F) {
    case MB_YESNO: return IDYES;
    default: return IDOK;
    }
}

bool answer_unattended()
{
    const char* v = std::getenv("ZENTREL_ANSWER_DIALOGS");
    return v && std::strcmp(v, "1") == 0;
}

}  // namespace

void w32_set_modal_hook(w32_modal_hook hook, void* user)
{
    g_hook = hook;
    g_hook_user = user;
}

int32_t w32_message_box(w32_hwnd owner, const char* text, const char* caption, uint32_t type)
{
    w32_init();
    w32_modal_request request{"message_box", text ? text : "", caption ? caption : "", type};
    if (g_hook)
        return g_hook(request, g_hook_user);
    if (answer_unattended()) {
        std::fprintf(stderr, "message box [%s]: %s\n", request.caption, request.text);
        return default_answer(type);
    }
    QMessageBox box(w32_valid(owner) && owner->widget ? owner->widget->window() : nullptr);
    box.setWindowTitle(QString::fromUtf8(request.caption));
    box.setText(QString::fromUtf8(request.text));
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
    switch (box.exec()) {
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
