// The wizard's way to the batch window's presets beside it.
#pragma once

// Fills the wizard's preset slots from the batch window's preset routines: the setting it
// made given to the entries (one, or a group of alternates), the user's settings group chosen
// on the bar.
void app_wizard_presets_install();
