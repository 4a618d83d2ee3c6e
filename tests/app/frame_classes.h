// The window classes win_mdi_init registers. A test that registers them removes them at its
// end, so the next test of the same process can register them anew.
#pragma once

#include "platform/win/win.h"

inline void unregister_frame_classes()
{
    for (const char* name : {"MainClassW", "QVChildWindow", "QVChildWindowNoClose", "QVChildWindowBlue",
                             "QVChildWindowNoCloseBlue", "QVChildWindowNoCloseT", "QVChildWindowCanCloseT"})
        w32_unregister_class(name);
}
