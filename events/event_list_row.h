// The three texts of a row of the event list: the annotation's time, the name of its kind and
// its one-line description.
#pragma once

#include <cstdint>

class media_ano;

// Each buffer holds 256 bytes; every text is cut to 255 characters. The time is empty for
// metadata and for a hotspot's actions listed under it; kind names come from string list 129
// of the application's resource file. -1 (nothing written) when an argument is null, else 0.
int16_t event_list_row_texts(const media_ano* annotation, char* time_text, char* kind_text, char* description);
