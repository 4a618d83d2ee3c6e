// Menu commands: the table that joins the frame's command numbers (40029) to numbered menus
// and 1-based item positions (menu 310, item 5), the command callback the frame calls for every
// menu, accelerator and close-box command, and the per-menu handlers that turn an item into an
// application command.
#pragma once

#include <cstdint>

enum : int32_t {
    menu_apple = 300,
    menu_file = 310,
    menu_edit = 320,
    menu_batch = 330,
    menu_windows = 340,
    menu_internet = 350,
    menu_360 = 360,
};

// The menu and item of a command; 0 and 0 when no row has it.
void win_mdi_menuitem_win2mac(int32_t* menu, int32_t* item, int32_t command);
// The command of a menu item; 0 when no row has it.
int32_t win_mdi_menuitem_mac2win(int32_t menu, int32_t item);

// The frame's command callback (slot 1): (command, 0, 0).
void app_menu_command(int32_t command, int32_t, int32_t);
// Runs the item through its menu's handler; a menu without one does nothing.
void app_menu_select(int32_t menu, int32_t item);
void app_file_menu(int16_t item);
void app_batch_menu(int16_t item);
// Greys or enables the item's command on the menu bar; item 0 stands for items 1 to 9.
void menu_item_enable(int32_t menu, int32_t item, bool enable);
// Recomputes every item's state from the encoding state, the batch and the open windows
// (the frame's menu-update callback, called before a menu opens); nothing once quitting.
void app_menus_update();
// Command 40093: stores the current setting under a name the user gives; 0, -998 when
// cancelled, or the error of making its file.
int16_t app_save_named_setting();
