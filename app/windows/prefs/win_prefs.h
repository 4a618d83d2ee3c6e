// The preferences dialog's model: the values the dialog shows, read from the preferences
// record, checked and stored back on OK. No window is needed: the view shows these values
// and hands back what the person left in its fields.
#pragma once

#include "app/services/app_prefs.h"

#include <cstdint>
#include <string>

// Choices of the decoding method, as stored in the preferences.
enum : uint8_t {
    win_prefs_decode_automatic = 1,
    win_prefs_decode_standard = 2,
    win_prefs_decode_fast = 3,
    win_prefs_decode_fast_half = 4,
};

struct win_prefs_values {
    uint8_t rate_units = 2;     // 1 bytes, 2 bits
    bool chime = true;
    bool append_setting = false;
    bool auto_connect = false;  // an AVI with a WAVE of the same name is one source
    uint8_t source_format = 2;  // 1 to 4; 0 when the record holds another value
    bool auto_detect = true;
    uint8_t decode_method_plus_1 = 2;  // the stored method plus 1, as the dialog counts it
    std::string qt_server;
    std::string real_server;
    std::string wm_server;
};

// The dialog's values from the record.
win_prefs_values win_prefs_fill(const prefs_rec& record);

// Why the values cannot be stored: 0, or the number (1025 QuickTime, 1026 RealServer, 1027
// Windows Media) of the server field too long for the record once it ends in "/".
int32_t win_prefs_check(const win_prefs_values& values);

// The OK of the dialog: the values into the record (a source format outside 1 to 4 stored
// as 1, the decoding method as the dialog's value less 1, each server address ending in "/",
// the multi-rate options the dialog resets). The values must have passed win_prefs_check.
void win_prefs_store(const win_prefs_values& values, prefs_rec* record);

// The address with its trailing "/".
std::string win_prefs_with_slash(const std::string& url);
