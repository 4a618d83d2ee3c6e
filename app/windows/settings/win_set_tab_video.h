// The settings window's video tab (tab 5): 45 pane groups that choose the video compressor and
// its parameters for every output family. The refresh shows or hides a group and its controls
// for the edited setting and loads their values; the change handler stores a changed control
// into the edited setting and refreshes what depends on it.
#pragma once

#include "platform/quicktime/qt_types.h"
#include "platform/win/win.h"

#include <cstdint>

// What the tabs ask of the installed compressors and the MPEG encoders. The program's answers
// are the engine's; a test puts its own in their place (win_set_video_facts_replace).
struct win_set_video_facts {
    bool (*svq1_is_pro)() = nullptr;
    int16_t (*svq1_major_version)() = nullptr;
    bool (*has_settings_dialog)(tb_ostype type) = nullptr;
    bool (*mpeg_hardware_able)(uint8_t selector) = nullptr;
    uint8_t (*mpeg_software_mode)() = nullptr;
    // The compressor's answer to a capability question (1 to 4: the QuickTime data-rate
    // modes it takes; 5: data-rate control at all).
    bool (*codec_query)(tb_ostype type, tb_ostype maker, int16_t question) = nullptr;
};
const win_set_video_facts& win_set_video_facts_now();
// Replaces the facts (null members keep the engine's); answers the previous ones.
win_set_video_facts win_set_video_facts_replace(const win_set_video_facts& facts);

void win_set_video_refresh(int16_t item);
void win_set_video_changed(w32_hwnd window, int32_t id, int32_t value);
// Rebuilds the frame-rate pop-up of group 8 around the rate typed in its field (frames per
// second x 10000) and answers that rate.
int32_t win_set_frame_rate_menu();

// Puts the handlers of tabs 5 and 6 into the settings window's table.
void win_set_tab_video_install();
