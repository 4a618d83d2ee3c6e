// Fonts by family name and the mouse cursor.
#include "platform/win/controls.h"
#include "platform/win/w32_internal.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>

std::string w32_font_resolve(const char* family)
{
    w32_init();
    // Qt asks fontconfig for the installed families; a name it does not know is drawn in the
    // face the program pins for its own texts.
    const QString name = QString::fromUtf8(family ? family : "");
    if (!name.isEmpty() && QFontDatabase::hasFamily(name))
        return name.toStdString();
    return "DejaVu Sans";
}

namespace {

w32_cursor g_program_cursor = w32_cursor::arrow;

Qt::CursorShape shape_of(w32_cursor cursor)
{
    switch (cursor) {
    case w32_cursor::wait: return Qt::WaitCursor;
    case w32_cursor::text: return Qt::IBeamCursor;
    case w32_cursor::cross: return Qt::CrossCursor;
    case w32_cursor::size_all: return Qt::SizeAllCursor;
    case w32_cursor::custom: return Qt::OpenHandCursor;  // the program's own hand
    default: return Qt::ArrowCursor;
    }
}

w32_cursor cursor_of(Qt::CursorShape shape)
{
    switch (shape) {
    case Qt::WaitCursor: return w32_cursor::wait;
    case Qt::IBeamCursor: return w32_cursor::text;
    case Qt::CrossCursor: return w32_cursor::cross;
    case Qt::SizeAllCursor: return w32_cursor::size_all;
    case Qt::OpenHandCursor: return w32_cursor::custom;
    default: return w32_cursor::arrow;
    }
}

}  // namespace

void w32_set_cursor(w32_hwnd hwnd, w32_cursor cursor)
{
    w32_init();
    if (!hwnd) {
        // The whole program: one override cursor at a time, replaced rather than stacked.
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(QCursor(shape_of(cursor)));
        else if (cursor != w32_cursor::arrow)
            QApplication::setOverrideCursor(QCursor(shape_of(cursor)));
        if (cursor == w32_cursor::arrow)
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        g_program_cursor = cursor;
        return;
    }
    if (w32_valid(hwnd) && hwnd->widget)
        hwnd->widget->setCursor(QCursor(shape_of(cursor)));
}

w32_cursor w32_get_cursor(w32_hwnd hwnd)
{
    if (!hwnd)
        return g_program_cursor;
    if (w32_valid(hwnd) && hwnd->widget)
        return cursor_of(hwnd->widget->cursor().shape());
    return w32_cursor::arrow;
}
