// Device contexts of program windows. A program window draws into its port (a 32-bit backing
// image the window shows); its device context draws Windows-style on the same pixels for a
// while: it starts from the port's pixels and, when it ends, writes them back and shows the
// window again. The window layer tells which port belongs to a native window.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/win/win.h"

struct support_dc;

struct gdi_window_services {
    // The port of a native window (null when it has none).
    qt_gworld (*port_of)(w32_hwnd window) = nullptr;
    // Shows the window's port again after it was drawn on.
    void (*show)(w32_hwnd window) = nullptr;
};
gdi_window_services& gdi_window_hooks();

// A device context on the window's port (GetDC); null when the window has no port.
support_dc* gdi_window_dc_get(w32_hwnd window);
// Writes what the context drew into the port, shows the window and frees the context
// (ReleaseDC). Nothing for a null context.
void gdi_window_dc_release(w32_hwnd window, support_dc* dc);
