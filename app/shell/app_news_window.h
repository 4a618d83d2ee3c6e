// The news window: the program window (kind 12) in which the news check shows one message at a
// time: its headline and its text on a white pane, a button that goes on to the next message
// and, for a message with a link button, one that opens the link.
#pragma once

#include "app/shell/app_news.h"
#include "app/shell/app_window_layer.h"

// Opens the window on the message (shown at once, at the client's default place): false when
// the window cannot be made.
bool news_window_show(const ovilo_message& message);
// Closes the window when it is open.
void news_window_close();
// The window while it is open, else null.
window_record* news_window();
