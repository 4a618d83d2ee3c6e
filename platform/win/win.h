// The window layer: the subset of the Win32 window services the system code calls, built on
// Qt 6 Widgets. System code sees handles, message numbers and plain values only; no Qt type
// crosses this header.
//
// Services that exist:
//   window classes          w32_register_class, w32_unregister_class, w32_get_class_name
//   windows                 w32_create_window (top-level, child, "MDICLIENT", MDI children),
//                           w32_destroy_window, w32_is_window, w32_show_window, w32_move_window,
//                           w32_get_client_rect, w32_get_window_pos, w32_set/get_window_text,
//                           w32_set_foreground_window, focus, window longs, show state
//   window procedures       w32_def_window_proc, w32_def_frame_proc, w32_def_mdi_child_proc,
//                           w32_set_window_proc (subclassing), w32_call_window_proc
//   message queue           w32_peek_message, w32_get_message, w32_wait_message,
//                           w32_translate_message, w32_dispatch_message, w32_post_message,
//                           w32_send_message, w32_post_quit_message
//   timers                  w32_set_timer, w32_kill_timer (WM_TIMER through the queue)
//   MDI                     the client ("MDICLIENT"), its active child, system-key translation
//   status bar              w32_create_status_window, w32_status_set_text
//   accelerators            w32_create_accelerator_table, w32_translate_accelerator
//   message boxes           w32_message_box, w32_beep; test hooks answer every modal request
//   file dialogs            w32_get_save_file_name, w32_get_open_file_name (with a file filter)
//   input box               w32_input_box (one line of text)
//   dialog items            w32_get_dlg_item, w32_hilite_control, w32_control_hilite
//   global atoms            w32_global_add_atom, w32_global_get_atom_name, w32_global_atom_text,
//                           w32_global_delete_atom (texts of any length, bytes kept exactly)
//   other processes         w32_find_window finds top-level windows of other copies on the
//                           D-Bus session bus; send, post and show reach them over the bus;
//                           w32_send_message_timeout tells an answer from a failed call;
//                           w32_claim_window_name takes a window's bus name before the window
//                           exists, so that of copies started together exactly one owns it
//   registry values         w32_registry_get_int (an INI file under $XDG_CONFIG_HOME)
//   shell                   w32_shell_open (the desktop's opener)
//   keyboard                w32_get_key_state for Ctrl, Shift and Alt
//   screen                  w32_screen_size, w32_screen_depth, w32_cursor_pos,
//                           w32_set_cursor_pos, w32_screen_to_client
//   process                 w32_set_terminate_handler (SIGTERM, SIGINT and SIGHUP as a quit
//                           request; it also ends open modal boxes with their default
//                           answers; SIGXFSZ is ignored)
//   named objects           w32_named.h: semaphores and shared memory found by name
//                           (POSIX shared memory of this user only)
//   display                 w32_display_usable (false when no display could be opened)
//   tests                   w32_grab_window_png, w32_set_modal_hook, w32_window_count
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct w32_window;
using w32_hwnd = w32_window*;
using w32_wparam = uintptr_t;
using w32_lparam = intptr_t;
using w32_lresult = intptr_t;
using w32_atom = uint16_t;
using w32_hinstance = void*;
using w32_haccel = struct w32_accel_table*;

using w32_wndproc = w32_lresult (*)(w32_hwnd, uint32_t message, w32_wparam, w32_lparam);

// Window messages (the numbers the system code and other copies of the program use).
enum : uint32_t {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_SYSCOLORCHANGE = 0x0015,
    WM_ACTIVATEAPP = 0x001C,
    WM_MOUSEACTIVATE = 0x0021,
    WM_DRAWITEM = 0x002B,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,
    WM_INITMENU = 0x0116,
    WM_LBUTTONDOWN = 0x0201,
    WM_MDICREATE = 0x0220,
    WM_MDIDESTROY = 0x0221,
    WM_MDIACTIVATE = 0x0222,
    WM_MDIGETACTIVE = 0x0229,
    WM_POWERBROADCAST = 0x0218,
    WM_USER = 0x0400,
};

// Status bar messages.
enum : uint32_t { SB_SETTEXT = 0x0401, SB_GETTEXT = 0x0402 };

// WM_SYSCOMMAND codes, WM_SIZE kinds, show commands.
enum : uint32_t { SC_CLOSE = 0xF060, SC_NEXTWINDOW = 0xF040 };
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : int32_t {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
    SW_SHOWDEFAULT = 10,
};

// Window styles the layer looks at.
enum : uint32_t {
    WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x10000000,
    WS_CLIPSIBLINGS = 0x04000000,
    WS_CLIPCHILDREN = 0x02000000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
    MDIS_ALLCHILDSTYLES = 0x0001,
};
// Class styles.
enum : uint32_t { CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_OWNDC = 0x0020, CS_NOCLOSE = 0x0200 };
inline constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000);

// Message boxes: buttons, icons and answers.
enum : uint32_t {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int32_t { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Virtual keys the layer produces (letters and digits are their upper-case ASCII codes).
enum : uint16_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_F4 = 0x73,
    VK_F6 = 0x75,
};

// Accelerator flags.
enum : uint8_t { FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };

struct w32_point {
    int32_t x;
    int32_t y;
};

struct w32_rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct w32_msg {
    w32_hwnd hwnd;
    uint32_t message;
    w32_wparam wparam;
    w32_lparam lparam;
    uint32_t time;  // milliseconds since the layer started
    w32_point pt;
    uint32_t key_state;  // FSHIFT/FCONTROL/FALT held when a key message was made
};

struct w32_wndclass {
    uint32_t style;
    w32_wndproc proc;
    int32_t class_extra;
    int32_t window_extra;
    w32_hinstance instance;
    const char* icon_name;      // kept, not drawn
    uint32_t background_rgb;    // 0xRRGGBB, used when has_background
    bool has_background;
    const char* menu_name;      // kept for the frame's menu bar
    const char* class_name;
};

// lParam of WM_CREATE points at this.
struct w32_createstruct {
    void* create_param;
    w32_hinstance instance;
    intptr_t menu;
    w32_hwnd parent;
    int32_t cy, cx, y, x;
    uint32_t style;
    const char* name;
    const char* class_name;
    uint32_t exstyle;
};

// create_param of a "MDICLIENT" window.
struct w32_clientcreatestruct {
    intptr_t window_menu;
    uint32_t first_child_id;
};

// The layer starts on first use; this starts it explicitly. Without QT_QPA_PLATFORM it opens
// the display named by WAYLAND_DISPLAY or DISPLAY and, when none can be opened, falls back to
// Qt's offscreen platform instead of aborting.
void w32_init();
// False when the layer fell back to the offscreen platform because no display could be opened
// (an offscreen platform chosen through QT_QPA_PLATFORM counts as usable). In the fallback
// nobody can answer a message box: each is answered with its default button and written to
// standard error.
bool w32_display_usable();
// True once the display connection broke under the running program. The toolkit then ends the
// process through exit(), whose handlers run after the objects made late (the window tables
// among them) are gone: nothing may touch a window after that.
bool w32_display_lost();
// True when windows are drawn off screen (the offscreen platform, chosen or fallen back to):
// nobody sees them.
bool w32_display_offscreen();
w32_hinstance w32_get_module_handle();

// Window classes. Registration answers a class atom, 0 when the name is taken or invalid.
w32_atom w32_register_class(const w32_wndclass* wc);
bool w32_unregister_class(const char* class_name);
// Copies the class name (cut to size - 1); returns its length.
int32_t w32_get_class_name(w32_hwnd hwnd, char* out, int32_t size);

// Windows. A window without a parent is a top-level window (a frame with a client area
// and an optional menu bar); the class "MDICLIENT" makes an MDI client; a window whose
// parent is an MDI client becomes one of its child windows.
w32_hwnd w32_create_window(uint32_t exstyle, const char* class_name, const char* title, uint32_t style,
                           int32_t x, int32_t y, int32_t width, int32_t height, w32_hwnd parent,
                           intptr_t menu_or_id, w32_hinstance instance, void* create_param);
bool w32_destroy_window(w32_hwnd hwnd);
bool w32_is_window(w32_hwnd hwnd);
w32_hwnd w32_get_parent(w32_hwnd hwnd);
bool w32_show_window(w32_hwnd hwnd, int32_t command);
// A child window parked looks hidden (out of its parent's sight, passed over by the keyboard,
// not visible to w32_is_window_visible) but stays shown for the toolkit, so that showing it
// again (unparking) costs no question to the display: the toolkit asks where the pointer is
// for each child it shows while the pointer is over the window. A window that holds the
// keyboard focus, or one never shown, is hidden or shown the ordinary way. Moves of a parked
// window take effect when it is unparked.
void w32_park_window(w32_hwnd hwnd, bool parked);
bool w32_is_window_visible(w32_hwnd hwnd);
bool w32_is_iconic(w32_hwnd hwnd);
bool w32_is_zoomed(w32_hwnd hwnd);
bool w32_update_window(w32_hwnd hwnd);
// Paints a window not shown yet, with its controls, into a picture that is thrown away: it is
// laid out at the size it will show at, and what a window's first paint does once (its
// controls' styles, the font engines and glyphs of their texts) is done before it is shown.
// False for a visible window or none.
bool w32_paint_hidden(w32_hwnd hwnd);
bool w32_invalidate(w32_hwnd hwnd);
// Position relative to the parent's client area (screen for top-level windows).
bool w32_move_window(w32_hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool w32_get_client_rect(w32_hwnd hwnd, w32_rect* out);
// Screen position of the window's top-left corner.
bool w32_get_window_pos(w32_hwnd hwnd, int32_t* x, int32_t* y);
// Screen position of the top-left corner of the client area.
bool w32_client_to_screen(w32_hwnd hwnd, w32_point* point);
// A screen point in the window's client coordinates (ScreenToClient).
bool w32_screen_to_client(w32_hwnd hwnd, w32_point* point);
bool w32_set_window_text(w32_hwnd hwnd, const char* text);
int32_t w32_get_window_text(w32_hwnd hwnd, char* out, int32_t size);
bool w32_set_foreground_window(w32_hwnd hwnd);
w32_hwnd w32_get_focus();
w32_hwnd w32_set_focus(w32_hwnd hwnd);
// Per-window extra bytes in 4-byte slots (offset / 4), and one user value.
intptr_t w32_get_window_long(w32_hwnd hwnd, int32_t offset);
intptr_t w32_set_window_long(w32_hwnd hwnd, int32_t offset, intptr_t value);
intptr_t w32_get_user_data(w32_hwnd hwnd);
void w32_set_user_data(w32_hwnd hwnd, intptr_t value);
// Replaces the window procedure; answers the previous one.
w32_wndproc w32_set_window_proc(w32_hwnd hwnd, w32_wndproc proc);
w32_lresult w32_call_window_proc(w32_wndproc proc, w32_hwnd hwnd, uint32_t message, w32_wparam wparam,
                                 w32_lparam lparam);

// Default processing.
w32_lresult w32_def_window_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam);
w32_lresult w32_def_frame_proc(w32_hwnd hwnd, w32_hwnd client, uint32_t message, w32_wparam wparam,
                               w32_lparam lparam);
w32_lresult w32_def_mdi_child_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam);

// The message queue. Waiting runs Qt's event processing until a message is queued; peeking
// and getting first let Qt deliver what is pending (input, timers, calls from other copies).
bool w32_peek_message(w32_msg* msg, w32_hwnd hwnd, bool remove);
// False when the message taken is WM_QUIT.
bool w32_get_message(w32_msg* msg, w32_hwnd hwnd);
void w32_wait_message();
// Waits at most `ms` milliseconds for a message; true when one is waiting.
bool w32_wait_message_for(int32_t ms);
// Turns a key-down message into a character message queued behind it.
bool w32_translate_message(const w32_msg* msg);
w32_lresult w32_dispatch_message(const w32_msg* msg);
bool w32_post_message(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam);
// Calls the window procedure at once; a window of another copy is called over the bus and
// answers 0 when it does not answer.
w32_lresult w32_send_message(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam);
// Sends and tells whether the window answered: false (and *result 0) for no window, a window
// of another copy that is gone, refuses the call or does not answer within `timeout_ms`.
inline constexpr uint32_t w32_call_timeout_ms = 10000;  // what a plain send waits for another copy
bool w32_send_message_timeout(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam,
                              uint32_t timeout_ms, w32_lresult* result);
void w32_post_quit_message(int32_t exit_code);
// Number of messages waiting (for tests and diagnostics).
int32_t w32_queue_length();

// Timers: every period a WM_TIMER (wParam = id) is queued for the window unless one for the
// same timer is still waiting. Setting an existing id restarts it.
bool w32_set_timer(w32_hwnd hwnd, uintptr_t id, uint32_t period_ms);
bool w32_kill_timer(w32_hwnd hwnd, uintptr_t id);
uint32_t w32_tick_ms();

// MDI: the active child of a client, and the client's Ctrl+F4 / Ctrl+F6 keys.
w32_hwnd w32_mdi_get_active(w32_hwnd client);
bool w32_mdi_activate(w32_hwnd client, w32_hwnd child);
bool w32_translate_mdi_sys_accel(w32_hwnd client, const w32_msg* msg);

// Status bar: a child strip that shows one text per part.
w32_hwnd w32_create_status_window(uint32_t style, const char* text, w32_hwnd parent, int32_t id);
bool w32_status_set_text(w32_hwnd status, int32_t part, const char* text);
int32_t w32_status_get_text(w32_hwnd status, int32_t part, char* out, int32_t size);

// Accelerators: a key-down that matches an entry becomes WM_COMMAND (high word 1) to the
// window, and the key message is not to be dispatched.
struct w32_accel {
    uint8_t flags;
    uint16_t key;
    uint16_t command;
};
w32_haccel w32_create_accelerator_table(const w32_accel* entries, int32_t count);
void w32_destroy_accelerator_table(w32_haccel table);
bool w32_translate_accelerator(w32_hwnd hwnd, w32_haccel table, const w32_msg* msg);
// Modeless dialogs are not built yet: no message is a dialog message.
bool w32_is_dialog_message(w32_hwnd dialog, const w32_msg* msg);

// Message boxes (modal); the answer is IDOK, IDCANCEL, IDYES or IDNO.
int32_t w32_message_box(w32_hwnd owner, const char* text, const char* caption, uint32_t type);
void w32_beep();

// Modal requests that a test (or an unattended run) answers in place of a person.
struct w32_modal_request {
    const char* kind;     // "message_box", "save_file", "open_file", "input_box", "choice",
                          // "popup_menu" (platform/win/w32_menus.h)
    const char* text;     // message, starting path of a file dialog, prompt of an input box
    const char* caption;
    uint32_t type;        // MB_ flags for message boxes
    // File dialogs and the input box: room for the answer, `answer_size` bytes (at least
    // 4096, whatever the caller's buffer holds), with the starting path or text on entry. A
    // hook that answers IDOK writes the chosen full path or text here, NUL-terminated; an
    // answer too long for the caller is refused as a person's would be.
    char* answer = nullptr;
    int32_t answer_size = 0;
    const char* filter = nullptr;  // file dialogs: the filter list, e.g. "Movies (*.mov)"
};
using w32_modal_hook = int32_t (*)(const w32_modal_request& request, void* user);
// While a hook is set, every message box and modal dialog is passed to it and never shown.
// Without a hook, ZENTREL_ANSWER_DIALOGS=1 in the environment answers each with its default
// button and writes it to standard error (file dialogs are cancelled, the input box keeps
// its starting text).
void w32_set_modal_hook(w32_modal_hook hook, void* user);
// A modeless window's step (a progress window's open, update or close) told to the hook in
// the window's place: the request's kind, text and caption, and `step` as its type. True when
// a hook is set and took it; the window is then not to be shown.
bool w32_tell_modal_hook(const char* kind, const char* text, const char* caption, uint32_t step);
// Nobody can see or answer a box (the program runs on the offscreen platform): from now on
// each is answered as without a display, never waited on.
void w32_set_no_user(bool no_user);
bool w32_no_user();

// Decides whether a file dialog offers a file (true) or hides it; folders are always offered
// so that they can be opened.
using w32_file_accept = bool (*)(const char* path, void* user);

// Modal file dialogs. `path` (`size` bytes) holds the starting full path or file name and
// receives the full path chosen. `filter` is a list of "Description (*.ext *.ext2)" entries
// separated by ";;" (null for every file). False when cancelled, when the chosen path does
// not fit `path`, or when `accept` hides the file answered.
bool w32_get_save_file_name(w32_hwnd owner, const char* title, const char* filter, const char* default_ext,
                            char* path, int32_t size);
bool w32_get_open_file_name(w32_hwnd owner, const char* title, const char* filter, w32_file_accept accept,
                            void* accept_user, char* path, int32_t size);
// A one-line input box: `text` (`size` bytes) holds the starting text and receives the answer
// (an answer too long for it is refused: false). True when closed with OK.
bool w32_input_box(w32_hwnd owner, const char* caption, const char* prompt, char* text, int32_t size);
// A choice of one entry from a list: `chosen` holds the entry offered first and receives the
// one chosen. A hook sees kind "choice" with the offered entry's text as the answer and
// answers with an entry's text; an answer that names no entry is refused (false). Unattended,
// the offered entry is taken. True when closed with OK.
bool w32_choice_box(w32_hwnd owner, const char* caption, const char* prompt, const std::vector<std::string>& items,
                    int32_t* chosen);

// Dialog items: the child window of `dialog` whose id is `item`, or null.
w32_hwnd w32_get_dlg_item(w32_hwnd dialog, int32_t item);
// The highlight of a control (0 normal, 1-253 a part highlighted, 255 inactive); setting it
// redraws the control at once.
bool w32_hilite_control(w32_hwnd control, int32_t value);
int32_t w32_control_hilite(w32_hwnd control);
// A text field whose text the program selected without giving it the keyboard keeps that
// selection when its window comes to the front (by default the toolkit drops the selection of
// a field that is not focused then). False for a window that is not a text field.
bool w32_edit_keep_selection(w32_hwnd edit, bool keep);

// Global atoms: non-empty texts of any length, counted references, 0xC000 and up. Texts are
// compared byte for byte (names that differ in letter case are different files here).
w32_atom w32_global_add_atom(const char* text);
// Copies the text (cut to size - 1); returns its length, 0 for an unknown atom.
int32_t w32_global_get_atom_name(w32_atom atom, char* out, int32_t size);
// The whole text of an atom; empty for an unknown atom.
std::string w32_global_atom_text(w32_atom atom);
w32_atom w32_global_delete_atom(w32_atom atom);

// A top-level window by class and title (a null title matches any); windows of this process
// first, then those of other copies on the session bus. Null when none.
w32_hwnd w32_find_window(const char* class_name, const char* title);
// True for a window of another process.
bool w32_is_remote_window(w32_hwnd hwnd);

// Takes, at once and atomically, the session-bus name of the top-level window with this class
// and title, before the window exists: of several copies started together exactly one gets
// it. The window created later with that class and title answers under the name; until then
// calls to it are answered "not ready" and the caller tries again. Taken means another process
// owns the name; no bus means there is no session bus to find other copies on.
enum class w32_claim { owned, taken, no_bus };
w32_claim w32_claim_window_name(const char* class_name, const char* title);

// Opens a web address or a file in the desktop's default application (xdg-open, found on
// PATH); true when the opener was started. Nothing waits for it.
bool w32_shell_open(const char* address);

// Registry values: "<key>" sections and "<value>=<number>" lines of
// $XDG_CONFIG_HOME/Zentrel/registry.ini (default ~/.config), compared without letter case.
// 0 when read, -43 when the file, key or value is missing, -50 when the value is no number.
int16_t w32_registry_get_int(const char* key, const char* value_name, int32_t* out);
// The value as text (a path, say), by the same rules.
int16_t w32_registry_get_text(const char* key, const char* value_name, std::string* out);

bool w32_key_down(uint16_t virtual_key);
void w32_screen_size(int32_t* width, int32_t* height);
int32_t w32_screen_depth();
// The mouse position on the screen (GetCursorPos).
void w32_cursor_pos(int32_t* x, int32_t* y);
// Lets the toolkit take in the input that waits (the program's own messages stay queued) and
// answers whether the left mouse button is down (GetAsyncKeyState(VK_LBUTTON)); up once no
// window of the program has the focus, as a release lost with it would never come.
bool w32_left_button_down();
// Moves the mouse pointer to a screen point (SetCursorPos).
void w32_set_cursor_pos(int32_t x, int32_t y);

// Calls `handler` with the signal's number on the user-interface thread when the process gets
// SIGTERM, SIGINT or SIGHUP; from then on SIGXFSZ is ignored (writes past the file-size limit
// fail with EFBIG instead).
void w32_set_terminate_handler(void (*handler)(int signal_number));
// True once such a signal has come: the program's own modal loops end on it, as the toolkit's
// dialogs are ended with their default answers.
bool w32_quit_requested();
// Calls `handler` (on the user-interface thread) when the process is being ended under the
// program: the toolkit calls exit() when the display connection breaks. The handler cleans
// up and ends the process itself. Registered as late as possible, so that it runs before
// any other exit handler; w32_exit_normally marks the program's own way out.
void w32_set_display_lost_handler(void (*handler)());
void w32_exit_normally();

// Tests: a picture of the window as a person would see it, written as PNG.
bool w32_grab_window_png(w32_hwnd hwnd, const char* path);
int32_t w32_window_count();

// Text measuring, as QuickDraw's font information and text width: a font number and a size
// in points (one point a pixel) give the line metrics and the width of a text in pixels.
// Every font number is drawn in DejaVu Sans, the face the program pins for its own texts.
struct w32_font_info {
    int16_t ascent;
    int16_t descent;
    int16_t widmax;
    int16_t leading;
};
void w32_get_font_info(int16_t font, int16_t size, w32_font_info* out);
// Width of `length` bytes of UTF-8 text.
int32_t w32_text_width(int16_t font, int16_t size, const char* text, int32_t length);
