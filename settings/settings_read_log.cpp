#include "settings/settings_read_log.h"

#include "base/error_hook.h"

namespace {

constexpr int16_t settings_read_error = -1;

}  // namespace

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
    std::string text = "settings_read_xml: ";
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
    error_report_text(settings_read_error, text.c_str());
}
