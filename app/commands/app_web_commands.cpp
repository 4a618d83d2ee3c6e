#include "app/commands/app_web_commands.h"

#include "app/services/app_web.h"
#include "app/shell/app_news.h"

#include <string>

void web_internet_menu(int32_t item)
{
    if (item == 11) {
        ovilo_check_now();
        return;
    }
    const std::string link = web_link_for_item(static_cast<int16_t>(item));
    if (!link.empty())
        run_program(link.c_str());
}

void web_help_command(int32_t command)
{
    const std::string link = web_link_for_command(command);
    if (!link.empty())
        run_program(link.c_str());
}
