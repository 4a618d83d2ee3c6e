/*
 * Holds the program's one hook table, made on first use.
 */
#include "app/shell/app_shell_hooks.h"

app_shell_hook_table& app_shell_hooks()
{
    static app_shell_hook_table table;
    return table;
}
