#include "app/commands/app_window_services.h"

app_window_service_hooks& app_window_services()
{
    static app_window_service_hooks hooks;
    return hooks;
}
