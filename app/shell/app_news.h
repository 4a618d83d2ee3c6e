// The news check: once a start (where someone sees the program) and whenever the user asks
// for it, a short text of news messages is fetched from the update server in the background
// (a URL download moved on by the main loop) and each message meant for this program that has
// not been shown before is shown in the news window, one at a time. The numbers of the
// messages shown are kept in "Zentrel Info" in the data folder. A link of a message opens in
// the desktop's browser (http and https addresses only).
#pragma once

#include <cstdint>
#include <string>

enum : int16_t { ovilo_idle_state = 0, ovilo_requesting = 3, ovilo_over = 99 };
// The most the news text may hold; a longer one is refused.
inline constexpr uint64_t ovilo_reply_limit = 1024 * 1024;

struct ovilo_message {
    int32_t number = 0;
    std::string head;
    std::string text;
    std::string url;
    bool button = false;  // the link has a button of its own
};

void ovilo_init();
void ovilo_check_start();
void ovilo_ready_to_display();
void ovilo_idle();
// The review command (40096): every message counts as unseen; the check runs even when the
// start-up check is switched off.
void ovilo_check_now();
void ovilo_shutdown();
int16_t ovilo_state();

// The request's address: "http://host:port//ovilo/ovilo.data?OVVQ+5010".
std::string ovilo_request_url();

// The seen-messages file.
bool ovilo_info_has_id(int32_t number);
void ovilo_info_add_id(int32_t number);

// Parses a reply (the markers, then messages separated by "###" lines) and shows the first
// message that qualifies: 0 when none was shown.
int16_t ovilo_parse_reply(const std::string& reply);
// The condition of a message ("Cond" field): whether it holds for this program.
bool ovilo_cond_holds(const std::string& condition);
bool text_starts_with(const char* line, const char* key);

// The news window: whether a message is shown, which, and its two buttons.
bool ovilo_window_open();
const ovilo_message& ovilo_shown();
// The window's close box: the window goes and no further message is shown.
void ovilo_window_closed();
// Button 1: closes the window and shows the next message of the reply that qualifies.
void ovilo_button_next();
// Button 2 (only with a link and a button): closes the window and opens the link.
void ovilo_button_link();
