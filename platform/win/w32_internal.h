// Inside the window layer: the window record behind a handle and the Qt views that show it.
#pragma once

#include "platform/win/win.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <string>
#include <vector>

class QDialog;
class QMdiArea;
class QMdiSubWindow;

enum class w32_kind { plain, top_level, mdi_client, mdi_child, status_bar, remote };

struct w32_class_rec {
    std::string name;
    uint32_t style = 0;
    w32_wndproc proc = nullptr;
    int32_t window_extra = 0;
    uint32_t background_rgb = 0;
    bool has_background = false;
    std::string menu_name;
    std::string icon_name;
};

struct w32_window {
    uint32_t magic = 0x57494E44;  // "WIND"
    w32_kind kind = w32_kind::plain;
    std::string class_name;
    std::string title;
    w32_wndproc proc = nullptr;
    uint32_t style = 0;
    uint32_t exstyle = 0;
    w32_hwnd parent = nullptr;
    intptr_t id = 0;
    intptr_t user_data = 0;
    std::vector<intptr_t> longs;
    QPointer<QWidget> widget;          // the view; for a top-level window, its main window
    QPointer<QWidget> client;          // top-level: the client area children live in
    QPointer<QMdiSubWindow> sub;       // MDI child: the sub-window that frames it
    bool paint_pending = false;
    int32_t hilite = 0;  // dialog items: the control's highlight
    bool destroyed = false;
    int32_t live_children = 0;  // children not destroyed yet: a window without any skips the search
    // Remote windows: where they are on the bus.
    std::string bus_name;
    std::string bus_path;
    // Status bars: their part texts.
    std::vector<std::string> parts;
    // Child windows: the backing image the client area shows (w32_windows.h).
    QImage port_image;
    // The program asked for its window to be drawn again (an invalidation, a repainting move,
    // a new size) and has not had the WM_PAINT for it yet. Without it, a paint Qt asks for on
    // its own (an expose, a child control's change) only shows the kept image.
    bool invalid = false;
};

// Process-wide state of the layer.
bool w32_valid(w32_hwnd hwnd);
w32_hwnd w32_from_widget(QWidget* widget);
// The window of a view made by the layer's own control classes, held in the view itself; any
// other view holds it as the dynamic property "w32_hwnd" (which costs each view an allocation
// and a property event, too much for windows that make their controls anew at each change).
struct w32_view_handle {
    w32_hwnd hwnd = nullptr;
};
const w32_class_rec* w32_find_class(const std::string& name);

// Sends a message from inside a Qt event handler: an exception thrown by the window
// procedure is kept and rethrown when the layer's own waiting or peeking returns, so it never
// crosses Qt's event dispatch.
w32_lresult w32_send_from_qt(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam);
void w32_keep_exception(std::exception_ptr e);
void w32_rethrow_kept();

void w32_queue_push(const w32_msg& msg);
// Lists a record of another process's window so its handle counts as a window.
void w32_adopt_remote(w32_hwnd hwnd);
uint32_t w32_key_flags_now();

// The session-bus side (w32_bus.cpp).
void w32_bus_register(w32_hwnd hwnd);
void w32_bus_unregister(w32_hwnd hwnd);
w32_hwnd w32_bus_find(const char* class_name, const char* title);
// A call to a window of another process: answered, the owner is still starting (its window
// does not exist yet), or failed (no bus, no such window or process, refused, no answer).
enum class w32_bus_status { answered, not_ready, failed };
w32_bus_status w32_bus_call(w32_hwnd remote, uint32_t message, w32_wparam wparam, w32_lparam lparam,
                            uint32_t timeout_ms, w32_lresult* result);
// Queues the message at the other process without waiting; false when it could not be sent.
bool w32_bus_post(w32_hwnd remote, uint32_t message, w32_wparam wparam, w32_lparam lparam);
// Messages the bridge reserves for calls that are not window messages on the receiving side.
inline constexpr uint32_t w32_bridge_show_window = 0x7FFF0001;
inline constexpr uint32_t w32_bridge_set_foreground = 0x7FFF0002;

// Dialogs (w32_dialogs.cpp): a quit request ends every open modal dialog with its default
// answer (a message box's default button; other dialogs are cancelled), and every later one is
// answered the same way without being shown.
void w32_end_modals_for_quit();
// The display connection broke: no more toolkit event processing, no display usable.
void w32_forget_display();
// A test's hook answers the request (true, with its answer), or there is no hook.
bool w32_answer_modal(const w32_modal_request& request, int32_t* answer);
// Nobody can answer a modal request: an unattended run, no display, or a quit asked for.
bool w32_modal_unattended();
// A modal dialog run so that a quit request ends it.
int w32_run_modal(QDialog& dialog, int default_code);

// Views (w32_views.cpp).
void w32_make_view(w32_hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height);
QMdiArea* w32_mdi_area(w32_hwnd client);
// Placement and images (w32_windows.cpp): the client area's image, drawn by a child's paint;
// the MDI client's activation changes sent as WM_MDIACTIVATE.
// True when the kept image is all the paint needs: there is one and the program has not
// invalidated the window (nor was it resized) since; false asks for a WM_PAINT.
bool w32_paint_image(w32_hwnd hwnd, QWidget* view);
void w32_mdi_watch(w32_hwnd client, QMdiArea* area);
// Controls (w32_controls.cpp): the Qt widget of a control class's window, null for other classes.
QWidget* w32_make_control_view(w32_hwnd hwnd, QWidget* parent);
void w32_status_update(w32_hwnd status);
