// Inside the window layer: the widgets of the control classes that live in files of their own.
#pragma once

#include "platform/win/controls.h"

#include <QKeyEvent>

class QWidget;

// The virtual key of a key event (0 for keys the controls do not report) and the modifiers held.
uint16_t w32_control_virtual_key(const QKeyEvent* e);
uint32_t w32_control_key_state(Qt::KeyboardModifiers mods);
// Sends a control's notification to its parent as WM_NOTIFY, from the control's window.
void w32_control_notify(QWidget* view, w32_nmhdr& n);

QWidget* w32_make_slider(QWidget* parent);
// A slider's messages; false when the widget is no slider.
bool w32_slider_message(QWidget* w, uint32_t message, w32_wparam wparam, w32_lparam lparam, w32_lresult* result);
QWidget* w32_make_tree(QWidget* parent);
QWidget* w32_make_list(QWidget* parent);
// The list box ("LISTBOX") and its messages; false when the widget is no list box.
QWidget* w32_make_listbox(QWidget* parent);
bool w32_listbox_message(QWidget* w, uint32_t message, w32_wparam wparam, w32_lparam lparam, w32_lresult* result);
