// The Internet menu and the Help menu's support command: each opens its web link, and the
// Internet menu's news review runs the news check.
#pragma once

#include <cstdint>

// The Internet menu by item: 1 home page, 2 options and upgrades, 3 video hosting, 6 feedback,
// 7 technical support, 9 codec information, 11 the news review; other items do nothing.
void web_internet_menu(int32_t item);
// The Help menu's "Get Technical Support..." (40047).
void web_help_command(int32_t command);
