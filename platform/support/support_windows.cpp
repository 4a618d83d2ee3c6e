// Window functions of the support library: the window layer's calls under their support names.
#include "platform/support/support.h"

#include "platform/win/controls.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

w32_hwnd WINAPI_FindWindow(const char* class_name, const char* title)
{
    return w32_find_window(class_name, title);
}

bool WINAPI_ShowWindow(w32_hwnd hwnd, int32_t command)
{
    return w32_show_window(hwnd, command);
}

bool WINAPI_MoveWindow(w32_hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint)
{
    return w32_move_window(hwnd, x, y, width, height, repaint);
}

// The bar fills the caller's record through the pointer in the message; only the answer 1 counts
// as success.
bool WINAPI_GetScrollInfo(w32_hwnd bar, w32_scrollinfo* info)
{
    return info && w32_send_message(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<w32_lparam>(info)) == 1;
}

// Passes on the bar's own answer, cut to 32 bits. The cast to an integer drops the const, so the
// compiler no longer guards the record against a write by the receiver.
int32_t WINAPI_SetScrollInfo(w32_hwnd bar, const w32_scrollinfo* info, bool redraw)
{
    if (!info)
        return 0;
    return static_cast<int32_t>(
        w32_send_message(bar, SBM_SETSCROLLINFO, redraw ? 1 : 0, reinterpret_cast<w32_lparam>(info)));
}

int32_t WINAPI_GetWindowPos(w32_hwnd hwnd, int32_t* x, int32_t* y)
{
    return w32_get_window_pos(hwnd, x, y) ? 1 : 0;
}

w32_lresult WINAPI_SendMessage(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_send_message(hwnd, message, wparam, lparam);
}

bool WINAPI_PostMessage(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_post_message(hwnd, message, wparam, lparam);
}

int32_t WINAPI_MessageBox(w32_hwnd owner, const char* text, const char* caption, uint32_t type)
{
    return w32_message_box(owner, text, caption, type);
}

// Knows two names, compared with case, and answers both with the same beep; another name or null
// is refused without a sound. The flags are ignored.
bool WINAPI_PlaySound(const char* name, uint32_t)
{
    if (!name || (std::strcmp(name, "ERROR_WAV") != 0 && std::strcmp(name, "SUCCESS_WAV") != 0))
        return false;
    w32_beep();
    return true;
}

namespace {

// The starting path of a save dialog: a full path in `name` stands as it is; a bare name
// goes into `folder` (a file's path stands for the folder that holds it).
std::string save_start_path(const char* name, const char* folder)
{
    const std::string n = name ? name : "";
    if (!n.empty() && n.front() == '/')
        return n;
    std::string dir = folder ? folder : "";
    std::error_code ec;
    // A path that is not an existing folder is cut to its parent: "/home/user/a.txt" gives
    // "/home/user", and so would a folder that does not exist. The error code form keeps a failed
    // lookup from throwing.
    if (!dir.empty() && !std::filesystem::is_directory(dir, ec))
        dir = std::filesystem::path(dir).parent_path().string();
    // Without a folder, also after cutting a plain "a.txt" down to nothing, the name stays
    // relative.
    if (dir.empty())
        return n;
    return (std::filesystem::path(dir) / n).string();
}

}  // namespace

// `name` carries the suggestion in and is the buffer handed to the dialog for the chosen path;
// `size` is its full size with the ending zero.
bool WINAPI_GetSaveFileName(w32_hwnd owner, w32_hinstance, char* name, int32_t size, const char* extension,
                            const char* folder, int32_t)
{
    if (!name || size <= 0)
        return false;
    // Ends the text inside the buffer before it is read as a string, even if the caller left it
    // without a zero.
    name[size - 1] = '\0';
    const std::string start = save_start_path(name, folder);
    // One byte is kept for the ending zero, so a size of 260 takes a start path of up to 259
    // bytes; a longer one is refused before any dialog opens.
    if (start.size() >= static_cast<size_t>(size))
        return false;
    std::memcpy(name, start.c_str(), start.size() + 1);
    std::string filter;
    std::string ext = extension ? extension : "";
    // "txt" and ".txt" both lead to "TXT Files (*.txt);;All Files (*)"; without an extension only
    // the last part remains.
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    if (!ext.empty()) {
        std::string upper = ext;
        // toupper is undefined for negative values, which a plain char above 0x7F could give.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        filter = upper + " Files (*." + ext + ");;";
    }
    filter += "All Files (*)";
    return w32_get_save_file_name(owner, "", filter.c_str(), ext.c_str(), name, size);
}

bool WINAPI_InputBox(w32_hwnd owner, const char* caption, const char* prompt, char* text, int32_t size)
{
    return w32_input_box(owner, caption, prompt, text, size);
}

// Asks for the name alone; the category is taken from folder_name once the name is confirmed. An
// unusable block is left as it is, with its result unchanged.
void WINAPI_Settings_Dialog(WINAPI_settings_dialog_block* block)
{
    if (!block || !block->name || block->name_size <= 0 || !block->category || block->category_size <= 0)
        return;
    // Set before the dialog, so a cancelled one leaves -1.
    block->result = -1;
    // The suggestion is cut to the buffer: with name_size 8, "Untitled" becomes "Untitle".
    std::snprintf(block->name, static_cast<size_t>(block->name_size), "%s",
                  block->default_name ? block->default_name : "");
    if (!w32_input_box(block->parent, "New Setting", "Name of the new setting:", block->name, block->name_size))
        return;
    std::snprintf(block->category, static_cast<size_t>(block->category_size), "%s",
                  block->folder_name ? block->folder_name : "");
    block->result = 0;
}

// `name` is not filled here, so it must already hold a zero-terminated text, normally the present
// name. The result is -1 until the box is confirmed, then 0.
void WINAPI_Settings_Rename_Dialog(WINAPI_settings_rename_block* block)
{
    if (!block || !block->name || block->name_size <= 0)
        return;
    block->result = -1;
    const std::string prompt = "Name of the setting (at most " + std::to_string(block->max_length) + " characters):";
    if (w32_input_box(block->parent, "Setting Name", prompt.c_str(), block->name, block->name_size))
        block->result = 0;
}
