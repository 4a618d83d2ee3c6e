// What the settings model reads of the engine, the video path, the preferences and the batch,
// installed at start-up: the last-used setting, the notes of the commands on named settings,
// and the services of the settings summary and of the tab choice.
#pragma once

// The services whose owners exist; the others are on the list of slots that wait
// (app/app_wiring_waits.cpp).
void app_install_settings_services();
