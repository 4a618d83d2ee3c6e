// A modal dialog of the destination family: a small top-level window over the frame holding
// controls placed in dialog units, which become pixels from the base units of the pinned
// dialog face (6 x 13 pixels a character: x * 6 / 4, y * 13 / 8). The window's owner stays
// disabled while it runs. Its controls tell `on_command` of a person's actions; after each
// message `on_idle` lets the dialog look at its fields again (enabling follows every edit).
#pragma once

#include "platform/win/win.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct dest_control {
    const char* class_name;  // "BUTTON", "EDIT", "STATIC" or "LISTBOX"
    int32_t id;              // -1 for a plain text with no number
    int16_t x, y, width, height;  // dialog units
    const char* text;
    uint32_t style;  // BS_RADIOBUTTON, BS_CHECKBOX, ES_PASSWORD
    int32_t limit;   // edit fields: the most characters typed (0: none)
};

class dest_dialog {
public:
    using command_fn = std::function<void(int32_t id, uint16_t code)>;

    dest_dialog() = default;
    dest_dialog(const dest_dialog&) = delete;
    dest_dialog& operator=(const dest_dialog&) = delete;
    ~dest_dialog();

    // Makes the window and its controls (hidden until run) over `owner` (the frame, or the
    // dialog that opened this one). False when it cannot be made.
    bool open(const char* caption, int16_t width, int16_t height, const std::vector<dest_control>& controls,
              w32_hwnd owner);
    // Shows the window and waits until end() is called, the close box is pressed or the
    // program is asked to quit (both cancel): IDOK or IDCANCEL.
    int32_t run(const command_fn& on_command, const std::function<void()>& on_idle);
    void end(int32_t answer) { answer_ = answer; }
    w32_hwnd window() const { return window_; }

    w32_hwnd item(int32_t id) const;
    std::string text(int32_t id) const;
    void set_text(int32_t id, const std::string& text);
    void enable(int32_t id, bool on);
    bool enabled(int32_t id) const;
    bool checked(int32_t id) const;
    void check(int32_t id, bool on);

    // The dialog of a window, for its procedure; null for another window.
    static dest_dialog* of(w32_hwnd window);
    void command(int32_t id, uint16_t code);
    void key(uint32_t key);
    void focus_next(w32_hwnd from, bool forward);

private:
    w32_hwnd window_ = nullptr;
    w32_hwnd owner_ = nullptr;
    std::vector<std::pair<int32_t, w32_hwnd>> items_;
    std::vector<w32_hwnd> plain_;
    const command_fn* on_command_ = nullptr;
    int32_t answer_ = 0;
};

// A dialog-unit length in pixels.
int32_t dest_dialog_x(int32_t units);
int32_t dest_dialog_y(int32_t units);
// A text shown as it is on a button or radio (an "&" is no mnemonic mark there).
std::string dest_dialog_plain(const std::string& text);
