#include "app/services/app_alerts.h"

#include "app/services/app_cmdline_state.h"
#include "app/services/app_state.h"
#include "app/services/app_texts.h"
#include "platform/support/support.h"
#include "platform/toolbox/toolbox.h"
#include "platform/win/win.h"

#include <cstdio>
#include <string>

namespace {

std::string g_param[4];

// In command-line mode nobody may be there to answer: texts go to standard error and, with
// "-log", to the error log; questions take their unattended answer.
bool log_instead_of_asking()
{
    return app_nobody_watching();
}

void log_line(const char* text, int16_t label_id)
{
    app_cmdline_say(text ? text : "");
    if (app_log_option()) {
        char label[256];
        error_log_line(text, "", app_text_into(label, label_id));
    }
}

// Notes are skipped while a job runs unattended or dialogs are suppressed for another
// program; questions then take their unattended answer, yes.
bool notes_suppressed()
{
    return app_no_user_dialogs();
}

// The chime preference is kept with the preferences; it is on by default.
bool chime_on()
{
    return true;
}

}  // namespace

void hi_note(const char* text)
{
    if (log_instead_of_asking()) {
        log_line(text, 5010);
        return;
    }
    if (notes_suppressed())
        return;
    w32_message_box(app_frame_window(), text ? text : "", app_get_title(), MB_OK | MB_ICONINFORMATION);
}

void hi_note_res(int16_t id)
{
    std::string text;
    if (app_resource_text(tb_fourcc("MSGs"), id, &text))
        hi_note(text.c_str());
}

bool alert_show(const char* text, bool yes_no, bool ok_cancel)
{
    debug_log_message(text, nullptr, nullptr, nullptr);
    if (log_instead_of_asking()) {
        log_line(text, 5009);
        return false;
    }
    bool answer = false;
    if (yes_no)
        answer = w32_message_box(app_frame_window(), text ? text : "", app_get_title(), MB_YESNO | MB_ICONQUESTION) ==
                 IDYES;
    if (ok_cancel)
        answer = w32_message_box(app_frame_window(), text ? text : "", app_get_title(),
                                 MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    return answer;
}

bool hi_confirm(const char* text)
{
    if (notes_suppressed())
        return true;
    return alert_show(text, true, false);
}

bool hi_confirm_ok_cancel(const char* text)
{
    if (notes_suppressed())
        return true;
    return alert_show(text, false, true);
}

void debug_log_message(const char* t1, const char* t2, const char* t3, const char* t4)
{
    const char* texts[4] = {t1, t2, t3, t4};
    for (int i = 0; i < 4; ++i)
        g_param[i] = texts[i] ? texts[i] : "";
}

const char* alert_param_text(int16_t index)
{
    return index >= 0 && index < 4 ? g_param[index].c_str() : "";
}

void hi_play_sound(int16_t id)
{
    if (!chime_on())
        return;
    if (id == 1001)
        WINAPI_PlaySound("ERROR_WAV", 0);
    else if (id == 1000)
        WINAPI_PlaySound("SUCCESS_WAV", 0);
}

bool hi_control_key_down()
{
    return w32_key_down(VK_CONTROL);
}

// Files dragged from the desktop or a file manager reach a window through the platform's drop.
bool hi_has_drag_manager()
{
    return true;
}
