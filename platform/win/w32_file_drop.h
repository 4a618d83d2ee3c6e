// Files dropped on a window from the desktop or a file manager: a drag that carries local
// files is offered to the window, which is told when it comes over and goes, and is handed
// the dropped files' paths once the drag has ended. Other URLs (web addresses, remote files)
// are refused.
#pragma once

#include "platform/win/win.h"

#include <string>
#include <vector>

// The local paths among a drag's URLs, in order; a URL that is no local file is left out.
std::vector<std::string> w32_local_drop_paths(const std::vector<std::string>& urls);

struct w32_drop_target {
    // A drag with local files came over the window (true) or left it or was dropped (false).
    void (*over)(w32_hwnd window, bool over, void* user) = nullptr;
    // The local files dropped; called from the event loop after the drop, not inside it.
    void (*dropped)(w32_hwnd window, const std::vector<std::string>& paths, void* user) = nullptr;
    void* user = nullptr;
};
// Makes the window take file drops (null target: no longer). False without a window.
bool w32_set_drop_target(w32_hwnd window, const w32_drop_target* target);
// Whether the window takes file drops now.
bool w32_takes_drops(w32_hwnd window);
