// Texts stored in the Mac Roman character set are shown in the Windows-1252 set.
#pragma once

// Converts a NUL-terminated text in place; a null text is left alone.
void text_mac_to_ansi(char* text);
// The converted code of one byte.
unsigned char text_mac_to_ansi_byte(unsigned char byte);
