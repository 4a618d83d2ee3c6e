#include "settings/settings_read_log.h"

#include "base/error_hook.h"

#include <map>
#include <set>

namespace {

constexpr int16_t settings_read_error = -1;

std::string g_source;
bool g_quiet = false;

// Reports kept while quiet, by setting file.
std::map<std::string, std::string>& reports_kept()
{
    static auto* kept = new std::map<std::string, std::string>();
    return *kept;
}

std::set<std::string>& reports_given()
{
    static auto* given = new std::set<std::string>();
    return *given;
}

}  // namespace

void settings_read_log::set_source(const std::string& name)
{
    g_source = name;
}

void settings_read_log::set_quiet(bool quiet)
{
    g_quiet = quiet;
}

void settings_read_log::report_kept(const std::string& source)
{
    auto it = reports_kept().find(source);
    if (it == reports_kept().end())
        return;
    const std::string text = it->second;
    reports_kept().erase(it);
    if (reports_given().insert(text).second)
        error_report_text(settings_read_error, text.c_str());
}

void settings_read_log::add(const std::string& problem)
{
    ++total;
    if (static_cast<int32_t>(problems.size()) < max_listed)
        problems.push_back(problem);
}

void settings_read_log::report(const char* section)
{
    if (total == 0)
        return;
    std::string text = g_source.empty() ? std::string("settings_read_xml: ")
                                        : "The setting file \"" + g_source + "\": ";
    text += std::to_string(total);
    text += total == 1 ? " part of the section \"" : " parts of the section \"";
    text += section;
    text += total == 1 ? "\" was not loaded as written: " : "\" were not loaded as written: ";
    for (size_t i = 0; i < problems.size(); ++i) {
        if (i > 0)
            text += "; ";
        text += problems[i];
    }
    if (total > static_cast<int32_t>(problems.size()))
        text += "; and " + std::to_string(total - static_cast<int32_t>(problems.size())) + " more";
    text += ".";
    problems.clear();
    total = 0;
    if (g_quiet) {
        reports_kept()[g_source] = text;
        return;
    }
    // A setting file read again in the same run (for each item that uses it) says it once.
    if (!g_source.empty() && !reports_given().insert(text).second)
        return;
    error_report_text(settings_read_error, text.c_str());
}
