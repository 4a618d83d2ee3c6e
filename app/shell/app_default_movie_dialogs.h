// The two entries of the preferences dialog for the default movie of alternates groups: the
// picture it shows and the options of its text.
#pragma once

#include <cstdint>

// Lets the user pick the default movie's picture (BMP, JPEG, Photoshop or PICT files) in the
// open-file dialog: 0, -998 when cancelled, -999 after reporting 1527 when the chosen file
// cannot be kept (no picture remains chosen then).
int16_t multi_movie_choose_file();
// The default-movie text options (dialog 5000): the text, a font from the installed ones (the
// first when the current one is not installed), the second menu's value, three numbers and
// the style bits. OK keeps them for the dialog's next opening: 0; Cancel keeps the old ones:
// -998.
int16_t multi_movie_options_dialog();
