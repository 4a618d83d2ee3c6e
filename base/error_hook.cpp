/*
 * Routes error reports and yes/no questions from lower layers through function pointers held for
 * the whole program. Each call tests its own pointer: a report without a hook goes to standard
 * error, and a question without one returns false, which means yes.
 */
#include "base/error_hook.h"

#include <cstdio>

namespace {

error_report_text_fn g_report_text = nullptr;
error_report_fn g_report = nullptr;
error_question_fn g_question = nullptr;

constexpr int16_t error_code_silent = -999;

}  // namespace

void error_hook_install(error_report_text_fn report_text, error_report_fn report)
{
    g_report_text = report_text;
    g_report = report;
}

void error_report_text(int16_t code, const char* text)
{
    if (g_report_text) {
        g_report_text(code, text);
        return;
    }
    // The silent code is dropped only on this fallback path; an installed hook receives it too.
    if (code != error_code_silent)
        std::fprintf(stderr, "error %d: %s\n", code, text ? text : "");
}

void error_report(int16_t code, int16_t message_id)
{
    if (g_report) {
        g_report(code, message_id);
        return;
    }
    if (code != error_code_silent)
        std::fprintf(stderr, "error %d: message %d\n", code, message_id);
}

void error_question_install(error_question_fn question) { g_question = question; }

bool error_hook_installed() { return g_report_text && g_report; }

bool error_question_installed() { return g_question != nullptr; }

bool error_question(int16_t code, const char* text) { return g_question ? g_question(code, text) : false; }
