// Installs the output back ends and processing stages of this build into the engine.
#pragma once

// Idempotent; the video path's hooks are in place once this has run (the source itself comes
// from the source adapter through video_install_source).
void engine_install_back_ends();
