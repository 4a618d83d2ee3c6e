// Web links and the document opener: the maker's pages and the codec information service,
// opened by the desktop's opener, and the Internet menu and Help command that reach them. The
// hosts are settings of the registry values file (key "Links"), with defaults of their own.
#pragma once

#include <cstdint>
#include <string>

// Opens an address or a file path with the desktop's default application; always 0 (a failure
// of the opener is not reported).
int32_t run_program(const char* address);

// The hosts: "WebHost", "CodecInfoHost" and "NewsHost" of key "Links".
std::string web_host();
std::string web_codec_info_host();
std::string web_news_host();

// The address an Internet menu item or command opens ("http://" host path); empty for one
// that opens nothing.
std::string web_link_for_item(int16_t item);
std::string web_link_for_command(int32_t command);
