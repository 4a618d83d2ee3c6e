// The program's scripting events (class 'Comp'): start, settings, a custom setting, adding a
// file, clearing and selecting the batch, the default destination, whether the program is
// ready, and the editing application's hand-over. The handlers are installed at start-up
// into an event service that delivers nothing here, so they run when called directly; the
// same commands reach other programs through remote control and the automation server.
// Every parameter is checked before it is used: the events come from another program.
#pragma once

#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_script_events.h"

#include <cstdint>

inline constexpr tb_ostype aevent_class = tb_fourcc("Comp");

// An event id: the byte 0xA5 and three letters.
constexpr tb_ostype aevent_id(const char (&letters)[4])
{
    return (tb_ostype{0xA5} << 24) | (tb_ostype(uint8_t(letters[0])) << 16) | (tb_ostype(uint8_t(letters[1])) << 8) |
           tb_ostype(uint8_t(letters[2]));
}

// The file specification parameter ('fss '): the volume (16-bit) and folder id (32-bit),
// little-endian as the program's stored file records are, then the length-prefixed full path.
inline constexpr int32_t aevent_fss_size = 262;
// The most names a settings list may give.
inline constexpr int32_t aevent_max_names = 100;

int16_t aevent_HandleCompress(const ae_desc* event, ae_desc* reply, intptr_t refcon);
int16_t aevent_apply_settings(const ae_desc* event, ae_desc* reply, intptr_t refcon);
int16_t aevent_apply_alternates(const ae_desc* event, ae_desc* reply, intptr_t refcon);
int16_t aevent_custom_setting(const ae_desc* event, ae_desc* reply, intptr_t refcon);
int16_t aevent_add_file(const ae_desc* event, ae_desc* reply, intptr_t refcon);
int16_t aevent_clear(const ae_desc* event, ae_desc* reply, intptr_t refcon);
int16_t aevent_select_all(const ae_desc* event, ae_desc* reply, intptr_t refcon);
int16_t aevent_destination(const ae_desc* event, ae_desc* reply, intptr_t refcon);
int16_t aevent_ready(const ae_desc* event, ae_desc* reply, intptr_t refcon);
int16_t aevent_nle_open(const ae_desc* event, ae_desc* reply, intptr_t refcon);
int16_t aevent_nle_close(const ae_desc* event, ae_desc* reply, intptr_t refcon);
int16_t aevent_qtx_open(const ae_desc* event, ae_desc* reply, intptr_t refcon);
int16_t aevent_qtx_close(const ae_desc* event, ae_desc* reply, intptr_t refcon);

// Installs every handler, and the output file a start event leaves where the media layer
// takes it.
void aevent_install();
// The output file a start event gave for a batch of one item: true once, then forgotten.
bool aevent_take_output(tb_fsspec* out);
// Packs a path into the file specification parameter (for callers and tests); false when it
// does not fit.
bool aevent_pack_fss(const char* path, uint8_t out[aevent_fss_size]);
