// The open-file dialog with a multiple choice, and the filter text it is given: descriptions
// and patterns joined by "_" ("Media Files_*.mov;*.avi_All Files (*.*)_*.*__"), each pattern
// matched without regard to letter case.
#pragma once

#include "platform/win/win.h"

#include <string>
#include <vector>

// One name filter: its description and its patterns ("*.mov"; "*.*" is every file).
struct w32_name_filter {
    std::string description;
    std::vector<std::string> patterns;
};
// The filters of an "_"-joined text, in order; a description without patterns is dropped.
std::vector<w32_name_filter> w32_parse_filter_text(const char* text);
// The dialog's form of a filter: "Media Files (*.mov *.avi)".
std::string w32_name_filter_label(const w32_name_filter& filter);
// Whether a file name (no folder) matches one of the filter's patterns, letter case ignored.
bool w32_name_filter_matches(const w32_name_filter& filter, const char* name);

// Asks for files to open. `filter_text` is the "_"-joined text (null: every file), `folder`
// the folder shown first. True with the chosen full paths in `chosen` (one at most unless
// `multiple`); false when cancelled, with `chosen` emptied. A test's modal hook sees kind
// "open_files" with the folder as its text and answers the paths one a line; unattended the
// dialog is cancelled without being shown.
bool w32_get_open_file_names(w32_hwnd owner, const char* title, const char* filter_text, const char* folder,
                             bool multiple, std::vector<std::string>* chosen);

// A modal step asked of a test's hook (kind, text, caption, step as the request's type): true
// when a hook is set, with its answer (IDOK, IDCANCEL...) in `answer`.
bool w32_modal_hook_answer(const char* kind, const char* text, const char* caption, uint32_t step, int32_t* answer);
// Nobody can see or answer a dialog: no display, an unattended run, or a quit under way.
bool w32_nobody_to_answer();
