// The wizard's way into the program: the engine's state and current source, the batch and its
// selection, the settings window, the resource file and the menus' commands, installed into
// `wizard_environment()` at start-up together with the window view, the wizard's slots of the
// commands' window services and the QuickTime input's after-dispose step.
#pragma once

#include <cstdint>
#include <string>

void winwiz_environment_install();
// Start-up: the environment and view installed, then the wizard's state cleared.
void win_wizard_start();
// Text `id` of the application ('TXTs', empty when missing).
std::string winwiz_app_text(int16_t id);
