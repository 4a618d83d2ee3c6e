/*
 * Keeps the program's own command-line record and a pointer to the record in force, and answers
 * questions about options, paths and servers through that pointer. Switching the pointer before a
 * job runs and back afterwards lets the same getters and setters serve a handed-over line without
 * touching the program's own record. Messages, failures and error-log lines are also noted in the
 * record in force, while the process exit code is read from the program's own record alone.
 */
#include "app/services/app_cmdline_state.h"

#include "base/format.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

cmdline_record g_own;
// Never null: it starts at the program's own record, and a null passed to the switch brings it
// back there, so the functions below dereference it unchecked.
cmdline_record* g_current = &g_own;

}  // namespace

std::string app_cmdline_working_folder()
{
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer))
        return ".";
    return buffer;
}

void app_cmdline_use(cmdline_record* record)
{
    // Only the address is kept, so the caller's record must stay alive until another call replaces
    // it.
    g_current = record ? record : &g_own;
}

cmdline_record& app_cmdline_own()
{
    return g_own;
}

cmdline_record& app_cmdline_current()
{
    return *g_current;
}

const char* app_cmdline_folder()
{
    return g_current->folder.c_str();
}

void app_cmdline_say(const std::string& text)
{
    std::fprintf(stderr, "zentrel: %s\n", text.c_str());
    // The report gets the bare text with a newline; the "zentrel: " prefix goes to standard error
    // only.
    if (g_current->handed)
        g_current->report += text + "\n";
}

bool app_command_line_mode()
{
    return g_current->kind != cmdline_job_none && !g_current->noprocess;
}

bool app_log_option() { return g_current->log; }
bool app_debug_option() { return g_current->debug; }
bool app_splash_on_top() { return !g_current->nologo; }
bool app_quit_when_done() { return !g_current->noquit; }
// Reads the program's own record, so a failure noted while a handed-over record is in force does
// not change this value.
int32_t app_exit_code() { return g_own.exit_code; }
const char* app_error_log_path() { return g_current->error_log_path.c_str(); }
int32_t app_cmdline_job_kind() { return g_current->kind; }
const char* app_cmdline_file_name() { return g_current->file_name.c_str(); }
const char* app_cmdline_setting_name() { return g_current->setting_name.c_str(); }
const char* app_cmdline_destination() { return g_current->destination.c_str(); }

bool app_cmdline_option(const char* option)
{
    const std::string o = option ? option : "";
    if (o == "-debug") return g_current->debug;
    if (o == "-recursive" || o == "-r" || o == "-s") return g_current->recursive;
    if (o == "-mirror") return g_current->mirror;
    if (o == "-noprocess") return g_current->noprocess;
    if (o == "-add") return g_current->add;
    if (o == "-log") return g_current->log;
    if (o == "-nologo") return g_current->nologo;
    if (o == "-nodelete") return g_current->nodelete;
    if (o == "-noquit") return g_current->noquit;
    if (o == "-automation") return g_current->automation;
    return false;
}

const char* app_cmdline_server(int32_t which)
{
    switch (which) {
    case 1: return g_current->real_server.c_str();
    case 2: return g_current->wm_server.c_str();
    case 3: return g_current->qt_server.c_str();
    default: return "";
    }
}

void app_cmdline_set_noprocess()
{
    g_current->noprocess = true;
}

void app_cmdline_set_destination(const char* folder)
{
    g_current->destination = folder ? folder : "";
}

void app_cmdline_set_server(int32_t which, const char* url)
{
    // The order must match the numbers in app_cmdline_server: which = 2 picks fields[1], the
    // wm_server text. Numbers outside 1 to 3 change nothing.
    std::string* fields[] = {&g_current->real_server, &g_current->wm_server, &g_current->qt_server};
    if (which >= 1 && which <= 3)
        *fields[which - 1] = url ? url : "";
}

void app_cmdline_set_failed()
{
    if (g_current->exit_code == 0)
        g_current->exit_code = 1;
}

void error_log_append(const char* line)
{
    std::string path = g_current->error_log_path;
    if (path.empty())
        path = app_cmdline_working_folder() + "/QVRErrorLog.txt";
    // Binary append keeps the CR LF written below exactly as given on any platform; if the file
    // cannot be opened, the line is dropped silently.
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s\r\n", line ? line : "");
        std::fclose(f);
    }
}

int16_t error_log_line(const char* message, const char* code_text, const char* label)
{
    char date[format_text_max];
    char time[format_text_max];
    sys_get_date_text(date);
    sys_get_time_text(time);
    // snprintf cuts a longer line at its end, so the code text is lost before the label and date.
    char line[388];  // at most 387 characters
    if (code_text && *code_text)
        std::snprintf(line, sizeof line, "%s at %s %s: %s (%s)", label ? label : "", date, time,
                      message ? message : "", code_text);
    else
        std::snprintf(line, sizeof line, "%s at %s %s: %s", label ? label : "", date, time, message ? message : "");
    // Set before the append, so the error counts even when the log cannot be written.
    g_current->exit_code = 1;
    error_log_append(line);
    return 0;
}
