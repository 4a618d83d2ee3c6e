// The wizard on screen: an MDI child of kind 6 made from window resource 11000, its header
// panel and page drawn offscreen and copied into the window's port, and real controls on top
// (Quit, Back, Next, Open Movie, Save Setting, the sliders, a check box or radio button per
// choice). It forwards clicks and keys to the model (winwiz.h) and shows what the model
// decides. Installed as the model's view at start-up.
#pragma once

#include <string>

void winwiz_view_install();
// A label as the control shows it: the text as written, with no mnemonic made of an "&".
std::string winwiz_plain_label(const std::string& text);
