#include "app/services/app_errors.h"

#include "app/services/app_alerts.h"
#include "app/services/app_cmdline_state.h"
#include "app/services/app_state.h"
#include "app/services/app_texts.h"
#include "base/error_hook.h"
#include "base/format.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "batch/batch_text.h"
#include "engine/process_state.h"
#include "platform/toolbox/toolbox.h"
#include "platform/win/win.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int arg_text_max = 255;

std::string g_arg1;
std::string g_arg2;

struct code_row {
    int16_t code;
    int16_t text;
};

// Error code to text number; two codes share 20304 and two share 20308.
const code_row code_rows[] = {
    {-994, 20300},  {10101, 20301}, {10103, 20302}, {10104, 20303}, {10105, 20304}, {10106, 20305},
    {-995, 20306},  {-50, 20307},   {-108, 20304},  {-5031, 20308}, {-46, 20308},   {-35, 20309},
    {-47, 20310},   {-61, 20311},   {-34, 20312},   {-36, 20313},   {-43, 20314},   {-39, 20315},
    {-48, 20316},   {-49, 20317},   {-2008, 20318}, {-2009, 20319}, {-2010, 20320}, {-2015, 20321},
    {-2057, 20322}, {-2058, 20323}, {-2048, 20324}, {-2034, 20325}, {-3000, 20326}, {-8960, 20327},
    {-8972, 20328}, {-8961, 20329}, {-8962, 20330}, {-5000, 20331}, {-2014, 20332}, {-11, 20333},
    {-10, 20334},   {-9, 20335},    {-7, 20336},    {-996, 20337},  {-2003, 20338},
    {-8969, 20349},
};

int16_t code_text_number(int16_t code)
{
    if (code >= 769 && code <= 778)
        return static_cast<int16_t>(20339 + (code - 769));
    for (const code_row& row : code_rows)
        if (row.code == code)
            return row.text;
    return 0;
}

// Puts the argument texts in place of the message's first and second "%s"; any other "%"
// sequence is kept as it stands, so no message text can read arguments it was not given.
std::string fill_message(const char* message, const std::string& a1, const std::string& a2, int args)
{
    std::string out;
    int used = 0;
    for (const char* p = message; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && used < args) {
            out += used == 0 ? a1 : a2;
            ++used;
            ++p;
        } else if (p[0] == '%' && p[1] == '%' && args > 0) {
            out += '%';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string cut(const char* text)
{
    std::string s = text ? text : "";
    if (s.size() > arg_text_max)
        s.resize(arg_text_max);
    return s;
}

// The item a report belongs to, when an item is being processed: its file's name and its
// setting, so that a line read far from the batch still says what failed.
std::string item_context()
{
    if (g_batch.state != batch_processing || g_batch.current_index < 0 || g_batch.current_index >= g_batch.count())
        return std::string();
    const batch_entry& entry = g_batch.entries[size_t(g_batch.current_index)];
    std::string leaf = entry.source_path;
    leaf = leaf.substr(leaf.rfind('/') + 1);
    std::string context = "\"" + leaf + "\"";
    if (entry.setting_name[0])
        context += " with the setting \"" + std::string(entry.setting_name) + "\"";
    return context + ": ";
}

// The line a report gives on standard error: what failed, then the code's text (in brackets
// unless it brings its own).
std::string report_line(const std::string& full, const char* code_text)
{
    std::string line = item_context() + (full.empty() ? std::string("the operation failed") : full);
    const char* code = code_text + std::strspn(code_text, " ");
    if (*code)
        line += *code == '(' ? std::string(" ") + code : std::string(" (") + code + ")";
    return line;
}

// A job running unattended, or a quiet command line, shows no dialog.
bool quiet_or_unattended()
{
    return app_quiet_or_unattended();
}

}  // namespace

void set_error_args(const char* text1, const char* text2)
{
    g_arg1 = cut(text1);
    g_arg2 = cut(text2);
}

char* error_code_text(int16_t code, char* out)
{
    out[0] = '\0';
    if (int16_t number = code_text_number(code))
        app_text_into(out, number);
    if (code != 0 && code != -1) {
        char format[256];
        app_text_into(format, 23144);
        // Text 23144 holds one integer place; it is filled with the code and nothing else.
        std::string filled;
        for (const char* p = format; *p; ++p) {
            if (p[0] == '%' && p[1] == 'd') {
                filled += std::to_string(code);
                ++p;
            } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'd') {
                filled += std::to_string(code);
                p += 2;
            } else {
                filled += *p;
            }
        }
        std::strncat(out, filled.c_str(), 255 - std::strlen(out));
    }
    return out;
}

void report_error(int16_t code, int16_t message_id)
{
    std::string text;
    if (app_resource_text(tb_fourcc("ERRs"), message_id, &text))
        report_error_text(code, text.c_str());
}

void report_error_text(int16_t code, const char* message)
{
    const int16_t saved_res = tb_res_current();
    const std::string arg1 = g_arg1;
    const std::string arg2 = g_arg2;
    g_arg1.clear();
    g_arg2.clear();
    if (code == err_already_reported)
        return;
    // The error chime is for a failure while a job runs; otherwise a beep.
    if (process_is_busy())
        hi_play_sound(1001);
    else
        w32_beep();
    char code_text[256];
    error_code_text(code, code_text);
    const char* msg = message ? message : "";
    std::string full;
    if (!arg2.empty())
        full = fill_message(msg, arg1, arg2, 2);
    else if (!arg1.empty())
        full = fill_message(msg, arg1, "", 1);
    else
        full = msg;
    // The batch item being processed keeps its first error.
    if (g_batch.current_index >= 0)
        batch_set_item_error(g_batch.current_index, code, full.c_str());
    const bool unattended = process_is_unattended();
    if (unattended) {
        char time[256] = {};
        sys_get_time_text(time);
        const std::string line =
            code_text[0] ? batch_text(23145, {time, full, code_text}) : batch_text(23146, {time, full});
        batch_log(line.c_str(), false);
    }
    // A command-line run reports as well whatever went into the batch log: whoever started it
    // reads standard error, the error log and the exit code, not the batch file.
    if (app_nobody_watching()) {
        // No one may be there to answer a box: the report goes to standard error (and the
        // error log with "-log"), and the run ends with a failure code.
        const char* code = code_text + std::strspn(code_text, " ");
        app_cmdline_say(report_line(full, code_text));
        app_cmdline_set_failed();
        if (app_log_option()) {
            char label[256];
            const std::string logged = item_context() + (full.empty() ? std::string("the operation failed") : full);
            error_log_line(logged.c_str(), code, app_text_into(label, 5012));
        }
    } else if (!unattended && !quiet_or_unattended()) {
        // A box always says something: an empty message gives the code's text.
        const std::string shown = !full.empty() ? full : report_line(full, code_text);
        w32_message_box(app_frame_window(), shown.c_str(), app_get_title(), MB_OK | MB_ICONEXCLAMATION);
    }
    tb_res_use(saved_res);
}

bool report_error_message(int16_t code, const char* message)
{
    char code_text[256];
    error_code_text(code, code_text);
    char format[256];
    app_text_into(format, 23147);
    const std::string question = fill_message(format, message ? message : "", code_text, 2);
    return !hi_confirm(question.c_str());
}

void app_errors_install()
{
    error_hook_install(report_error_text, report_error);
    error_question_install(report_error_message);
}
