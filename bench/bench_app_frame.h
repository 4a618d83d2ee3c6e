// The program's frame window as the window benches start it: a fresh ZENTREL_HOME, the text
// resources, the preferences, an empty batch, the frame shown and the dialog items ready. On
// the display where DISPLAY is set and QT_QPA_PLATFORM is not, offscreen otherwise.
#pragma once

#include "app/services/app_prefs.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_window_layer.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "controls/ditem.h"
#include "platform/win/w32_internal.h"

#include <cstdlib>

namespace bench {

// False when the home folder or the frame cannot be made.
inline bool start_frame()
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static char home[] = "/tmp/zentrel-bench-XXXXXX";
    if (!mkdtemp(home))
        return false;
    setenv("ZENTREL_HOME", home, 1);
    w32_init();
    app_res_open();
    prefs_init(nullptr);
    batch_init();
    win_mdi_init(w32_get_module_handle());
    win_layer_init();
    if (win_mdi_create_frame() != 0)
        return false;
    w32_show_window(app_frame_window(), SW_SHOWNORMAL);
    ditem_table_init();
    return true;
}

// Where the bench's windows were drawn, for its report.
inline const char* where_drawn()
{
    return std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM") ? "on the display" : "offscreen";
}

}  // namespace bench
