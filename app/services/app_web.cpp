/*
 * Builds web addresses for menu items and commands and hands addresses to the desktop's opener.
 * Both lookups search the same table of links and join the row's path to a host, which is looked
 * up in the settings on each call with a built-in default behind it.
 */
#include "app/services/app_web.h"

#include "platform/win/win.h"

namespace {

constexpr const char* links_key = "Links";

std::string setting(const char* name, const char* fallback)
{
    std::string value;
    // A setting that is present but empty counts as missing, so that no address is built without a
    // host.
    if (w32_registry_get_text(links_key, name, &value) != 0 || value.empty())
        return fallback;
    return value;
}

struct link_row {
    int16_t item;     // of the Internet menu
    int32_t command;  // of the menu bar
    bool codec_info;  // on the codec information service's host
    const char* path;
};

// Item 3 and command 40099 share a row and so give the same address; items 4, 5 and 8 have no row
// and give an empty string.
constexpr link_row links[] = {
    {1, 40046, false, "/"},
    {2, 40098, false, "/zentrel/options/"},
    {3, 40099, false, "/hosting/"},
    {6, 40095, false, "/feedback/"},
    {7, 40047, false, "/support/"},
    {9, 40048, true, "/"},
};

std::string address(const link_row& row)
{
    return "http://" + (row.codec_info ? web_codec_info_host() : web_host()) + row.path;
}

}  // namespace

int32_t run_program(const char* address)
{
    w32_shell_open(address);
    return 0;
}

std::string web_host() { return setting("WebHost", "www.pobrik.example"); }
std::string web_codec_info_host() { return setting("CodecInfoHost", "www.vantolo.example"); }
std::string web_news_host() { return setting("NewsHost", "news.pobrik.example"); }

std::string web_link_for_item(int16_t item)
{
    for (const link_row& row : links)
        if (row.item == item)
            return address(row);
    return std::string();
}

std::string web_link_for_command(int32_t command)
{
    for (const link_row& row : links)
        if (row.command == command)
            return address(row);
    return std::string();
}
