// The preferences dialog (Edit › Preferences): the dialog over the preferences record, which
// is written when the dialog is confirmed.
#pragma once

// Shows the dialog; on OK stores its values, applies the ones the program keeps elsewhere
// (the sound companion of AVI files) and writes the preferences file. Cancel changes nothing.
void prefs_dialog_run();

// Makes the dialog the Edit menu's Preferences command.
void prefs_dialog_install();
