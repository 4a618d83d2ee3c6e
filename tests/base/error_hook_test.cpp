/*
 * Checks where error reports go: to standard error while no handler is installed, to the handlers
 * afterwards. The default case must run before the install, and the handlers are removed at the
 * end because they are shared by the whole process.
 */
#include "base/error_hook.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {
// A colon marks a text report and a hash sign a numbered one.
std::string g_seen;
void seen_text(int16_t code, const char* text) { g_seen = std::to_string(code) + ":" + text; }
void seen_message(int16_t code, int16_t id) { g_seen = std::to_string(code) + "#" + std::to_string(id); }
}  // namespace

TEST(error_hook, reports_reach_the_installed_handlers_or_standard_error)
{
    testing::internal::CaptureStderr();
    error_report_text(-43, "missing");
    error_report_text(-999, "silent");
    error_report(-1, 1309);
    // The -999 report leaves no line at all.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error -43: missing\nerror -1: message 1309\n");

    error_hook_install(seen_text, seen_message);
    error_report_text(-43, "missing");
    EXPECT_EQ(g_seen, "-43:missing");
    error_report(-1, 1309);
    EXPECT_EQ(g_seen, "-1#1309");
    error_hook_install(nullptr, nullptr);
}

TEST(test_environment, every_variable_reaches_the_tests)
{
    // Only presence is checked; an empty value passes.
    EXPECT_NE(std::getenv("ZENTREL_TEST_FIXTURES"), nullptr);
    EXPECT_NE(std::getenv("ZENTREL_SOURCE_DIR"), nullptr);
    EXPECT_NE(std::getenv("ZENTREL_HOME"), nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
