#include "app/app_menus.h"

#include "app/app_commands.h"
#include "settings/settings_commands.h"

#include <iterator>

namespace {

struct menu_item_row {
    int32_t menu;        // for the position-to-command lookup
    int32_t menu_again;  // for the command-to-position lookup; always equal to `menu`
    int32_t item;        // 1-based
    int32_t command;
};

// Every command the menu bar, the accelerators and the context menus send; ends with -1.
constexpr menu_item_row menu_items[] = {
    {310, 310, 6, 40021}, {310, 310, 1, 40022}, {310, 310, 7, 40023}, {310, 310, 8, 40024},
    {310, 310, 3, 40025}, {310, 310, 9, 40026}, {310, 310, 10, 40027}, {310, 310, 5, 40029},
    {320, 320, 1, 40030}, {320, 320, 2, 40031}, {320, 320, 3, 40032}, {320, 320, 4, 40033},
    {320, 320, 12, 40034}, {320, 320, 14, 40037}, {320, 320, 15, 40036}, {320, 320, 6, 40038},
    {320, 320, 7, 40039}, {320, 320, 8, 40066}, {320, 320, 22, 40101}, {320, 320, 10, 40045},
    {350, 350, 1, 40046}, {350, 350, 2, 40098}, {350, 350, 9, 40048}, {350, 350, 11, 40096},
    {350, 350, 6, 40095}, {350, 350, 3, 40099}, {350, 350, 7, 40103}, {330, 330, 1, 40050},
    {330, 330, 2, 40019}, {330, 330, 3, 40051}, {330, 330, 9, 40052}, {330, 330, 10, 40094},
    {330, 330, 11, 40053}, {330, 330, 5, 40054}, {330, 330, 6, 40035}, {330, 330, 14, 40097},
    {330, 330, 12, 40055}, {330, 330, 13, 40056}, {330, 330, 8, 40057}, {340, 340, 2, 40058},
    {340, 340, 3, 40059}, {340, 340, 11, 40060}, {340, 340, 12, 40061}, {340, 340, 1, 40102},
    {340, 340, 14, 40100}, {340, 340, 7, 40063}, {340, 340, 8, 40068}, {340, 340, 9, 40064},
    {340, 340, 10, 40065}, {340, 340, 5, 40067}, {300, 300, 1, 40069}, {-1, -1, -1, -1},
};

constexpr int32_t preset_first = 20000;
constexpr int32_t preset_last = 33000;
constexpr int32_t command_save_named_setting = 40093;

void file_menu_handler(int32_t item)
{
    app_file_menu(static_cast<int16_t>(item));
}

// The handler of each menu. The Edit, Batch, Windows, Internet and application menus join
// here with the windows and modules their items act on.
struct menu_handler_row {
    int32_t menu;
    void (*handler)(int32_t item);
};

constexpr menu_handler_row menu_handlers[] = {
    {menu_file, file_menu_handler},
};

}  // namespace

void win_mdi_menuitem_win2mac(int32_t* menu, int32_t* item, int32_t command)
{
    int32_t found_menu = 0;
    int32_t found_item = 0;
    for (const menu_item_row* row = menu_items; row->menu != -1; ++row) {
        if (row->command == command) {
            found_menu = row->menu_again;
            found_item = row->item;
            break;
        }
    }
    if (menu)
        *menu = found_menu;
    if (item)
        *item = found_item;
}

int32_t win_mdi_menuitem_mac2win(int32_t menu, int32_t item)
{
    for (const menu_item_row* row = menu_items; row->menu != -1; ++row)
        if (row->menu == menu && row->item == item)
            return row->command;
    return 0;
}

// The commands that run without the table (the system report and help) and the About item
// join here with their modules. Greyed items are not run: that test joins with the menu bar's
// item states; until then every item counts as enabled.
void app_menu_command(int32_t command, int32_t, int32_t)
{
    if (command >= preset_first && command <= preset_last)
        return;
    if (command == command_save_named_setting) {
        app_save_named_setting();
        return;
    }
    int32_t menu = 0;
    int32_t item = 0;
    win_mdi_menuitem_win2mac(&menu, &item, command);
    app_menu_select(menu, item);
}

void app_menu_select(int32_t menu, int32_t item)
{
    for (const menu_handler_row& row : menu_handlers) {
        if (row.menu == menu) {
            row.handler(item);
            return;
        }
    }
}

// Items 3 Close, 6 New Batch, 7 Add Image Sequence, 8 Add Files, 9 Flatten and 10 Save
// Batch As join here with the batch window and the engine; 2 and 4 are separators.
void app_file_menu(int16_t item)
{
    switch (item) {
    case 1:
        cmd_open();
        break;
    case 5:
        app_request_stop(true);
        break;
    default:
        break;
    }
}

// Stores the current setting (the wizard's result once the wizard exists) under a name the
// user gives, in "My Custom Settings". Applying it to the selected batch entries and listing
// it among the user's presets join here with the wizard and the batch window's presets.
int16_t app_save_named_setting()
{
    char name[256] = "";
    return settings_save_as_named(name);
}
