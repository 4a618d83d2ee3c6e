// What the settings model reads of the engine, the video path, the preferences and the batch,
// installed at start-up: the services of the settings summary and of the tab choice.
#pragma once

// The summary's services whose owners exist. Waiting for their owners: the QuickTime export
// component's name and answers (and the MP3 exporter's), the MPEG encoders' modes, the
// RealMedia codec names and the Avid AVR profile names; for the tab choice, the export
// component's categories, the batch window's preset count and the settings window's target.
void app_install_settings_services();
