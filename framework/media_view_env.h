// What the media views need from the layers above them: the front window and the engine's open
// still picture. Installed at start-up; an empty slot answers "none".
#pragma once

#include "base/hook.h"
#include "framework/media_view.h"
#include "platform/quicktime/qt_gworld.h"

struct media_view_env {
    // The port of the program's front window; null when there is none.
    hook<media_view::port()> front_window;
    // The engine's open still picture (32-bit, natural size); null when none is open.
    hook<qt_gworld()> still_picture;
};

media_view_env& media_view_services();
