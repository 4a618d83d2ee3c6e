// The support library: window, system, registry and debug-file functions under the names the
// system code calls (WINAPI_...), on the window layer and POSIX.
//
// Services that exist:
//   system      WINAPI_GetOSVersionInfo, WINAPI_GetScreenBitDepth, WINAPI_GetModuleFilename,
//               support_program_path,
//               WINAPI_IsModuleOnReadOnlyMedia, WINAPI_GetRegistryEntry
//   debug file  WINAPI_DebugFile_Add, WINAPI_DebugFile_Clear (in the data folder)
//   components  WINAPI_QTMLRegisterPrivateComponents_Init / _Cleanup (nothing to register)
//   windows     WINAPI_FindWindow, WINAPI_ShowWindow, WINAPI_MoveWindow, WINAPI_GetWindowPos,
//               WINAPI_SendMessage, WINAPI_PostMessage, WINAPI_MessageBox,
//               WINAPI_GetScrollInfo, WINAPI_SetScrollInfo
//   dialogs     WINAPI_GetSaveFileName, WINAPI_InputBox, WINAPI_Settings_Dialog,
//               WINAPI_Settings_Rename_Dialog
//   sound       WINAPI_PlaySound
//   data folder support_data_folder
#pragma once

#include "platform/win/win.h"

#include <cstdint>
#include <string>

// The program's data folder: $ZENTREL_HOME, else $XDG_DATA_HOME/Zentrel (default
// ~/.local/share/Zentrel); created when missing. Empty when it cannot be made.
std::string support_data_folder();

// The running system's version; this platform always counts as new enough (major 10).
int16_t WINAPI_GetOSVersionInfo(int32_t* major, int32_t* minor);
// Bits per pixel of the primary screen (32 without a screen).
int32_t WINAPI_GetScreenBitDepth();
// The program file's full path, of any length; a program file replaced or removed while this
// copy runs still gives the path it was started from. Empty when unknown.
std::string support_program_path();
// Full path of the program file, cut to size - 1; answers its length (0 when unknown).
int32_t WINAPI_GetModuleFilename(w32_hinstance instance, char* out, int32_t size);
// True when the program's data folder cannot be written.
bool WINAPI_IsModuleOnReadOnlyMedia(w32_hinstance instance);
// A numeric registry value; 0 when read.
int16_t WINAPI_GetRegistryEntry(const char* key, const char* value_name, int32_t* value);

// The debug file "Zentrel Debug.txt" of the data folder: one line added, or emptied.
void WINAPI_DebugFile_Add(const char* line);
void WINAPI_DebugFile_Clear();
std::string support_debug_file_path();

// Codecs come from the media layer; there are no private components to register.
int16_t WINAPI_QTMLRegisterPrivateComponents_Init(w32_hinstance instance);
int16_t WINAPI_QTMLRegisterPrivateComponents_Cleanup();

w32_hwnd WINAPI_FindWindow(const char* class_name, const char* title);
bool WINAPI_ShowWindow(w32_hwnd hwnd, int32_t command);
bool WINAPI_MoveWindow(w32_hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
// Non-zero when the window's screen position was read.
int32_t WINAPI_GetWindowPos(w32_hwnd hwnd, int32_t* x, int32_t* y);
w32_lresult WINAPI_SendMessage(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam);
bool WINAPI_PostMessage(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam);
// A scroll bar control's range, page and position (SIF_ mask of platform/win/controls.h).
// Get: true when `bar` is a scroll bar. Set: the position it then has.
struct w32_scrollinfo;
bool WINAPI_GetScrollInfo(w32_hwnd bar, w32_scrollinfo* info);
int32_t WINAPI_SetScrollInfo(w32_hwnd bar, const w32_scrollinfo* info, bool redraw);
int32_t WINAPI_MessageBox(w32_hwnd owner, const char* text, const char* caption, uint32_t type);

// Plays a named sound of the program ("ERROR_WAV", "SUCCESS_WAV"); without a sound output
// layer the system beep stands for each. False for an unknown name.
bool WINAPI_PlaySound(const char* name, uint32_t flags);

// The save dialog. `name` (`size` bytes) holds the starting file name or full path and
// receives the full path chosen; a bare name starts in `folder` (a file's path stands for
// its folder). The filter offers files with `extension` (no dot) and all files; a name typed
// without an extension gets it. The last value is the caller's and is not used here. True on OK.
bool WINAPI_GetSaveFileName(w32_hwnd owner, w32_hinstance instance, char* name, int32_t size, const char* extension,
                            const char* folder, int32_t flags);
// A one-line input box; `text` holds the starting text and receives the answer. True on OK.
bool WINAPI_InputBox(w32_hwnd owner, const char* caption, const char* prompt, char* text, int32_t size);

// The new-setting dialog's parameter block. The dialog asks for the setting's name, offering
// `default_name`; it names no subfolder of the settings folder, so the chosen category is
// the folder itself (`folder_name`).
struct WINAPI_settings_dialog_block {
    w32_hinstance instance = nullptr;
    w32_hwnd parent = nullptr;
    int32_t size = 0;                   // sizeof the block
    const char* default_name = nullptr;
    char pattern[260] = {};             // the settings folder's full path and "/*.*"
    int32_t window_data = 0;
    const char* folder_name = nullptr;  // the settings folder's own name
    char* name = nullptr;               // receives the chosen name
    int32_t name_size = 0;
    char* category = nullptr;           // receives the chosen subfolder
    int32_t category_size = 0;
    int32_t result = -1;                // 0 when the user confirmed
};
// Shows the dialog; the block's result is 0 when confirmed, else it stays -1.
void WINAPI_Settings_Dialog(WINAPI_settings_dialog_block* block);

// The rename dialog's parameter block: `name` holds the proposed name and receives the typed
// one, whatever its length (the caller checks it against `max_length`).
struct WINAPI_settings_rename_block {
    w32_hinstance instance = nullptr;
    w32_hwnd parent = nullptr;
    int32_t size = 0;
    int32_t window_data = 0;
    char* name = nullptr;
    int32_t name_size = 0;
    int32_t max_length = 0;
    int32_t result = -1;                // 0 when the user confirmed
};
void WINAPI_Settings_Rename_Dialog(WINAPI_settings_rename_block* block);

// Text rendering (WINAPI_RenderString_Setup, WINAPI_CreateFont, WINAPI_RenderString,
// WINAPI_RenderString_Cleanup): a surface of the given size, white, that lines of text are
// drawn onto in black with a font of the support library. Fonts are DejaVu Sans, the face
// the program pins for its own texts; the height is in pixels, style flag 1 is bold.
struct support_text_surface;
struct support_font;
// Null for a size below 1 or above 32,767 on either side, or when memory runs out.
support_text_surface* WINAPI_RenderString_Setup(int32_t width, int32_t height);
void WINAPI_RenderString_Cleanup(support_text_surface* surface);
support_font* WINAPI_CreateFont(int32_t height, int32_t width, int32_t style);
void WINAPI_DeleteFont(support_font* font);
// The font's line metrics and the width of `length` bytes of UTF-8 text in it.
void support_font_info(const support_font* font, w32_font_info* out);
int32_t support_font_text_width(const support_font* font, const char* text, int32_t length);
// Draws `length` bytes of UTF-8 text with its baseline's left end at (x, y).
void WINAPI_RenderString(support_text_surface* surface, const support_font* font, int32_t x, int32_t y,
                         const char* text, int32_t length);
int32_t support_text_surface_width(const support_text_surface* surface);
int32_t support_text_surface_height(const support_text_surface* surface);
// Copies the surface out as a device-independent bitmap: rows bottom-up, 4 bytes a pixel in
// the order blue, green, red, unused; `row_bytes` apart in `out`.
void support_text_surface_bits(const support_text_surface* surface, uint8_t* out, int32_t row_bytes);
// Copies the part of the surface from (left, top), width x height pixels (inside the surface),
// top-down with 4 bytes a pixel in the order unused (0), red, green, blue, `row_bytes` apart:
// a window's port read back where it changed, without converting the rest.
void support_text_surface_rect_0rgb(const support_text_surface* surface, int32_t left, int32_t top, int32_t width,
                                    int32_t height, uint8_t* out, int32_t row_bytes);
