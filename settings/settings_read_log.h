// The problems met while one settings document is read: values that could not be loaded and
// parts of the document that no setting field names. The reader loads everything else and
// hands the whole list to the error report once, at the end of the read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class settings_read_log {
public:
    // Problems beyond this many are counted but not spelled out in the report.
    static constexpr int32_t max_listed = 12;

    void add(const std::string& problem);
    int32_t count() const { return total; }
    const std::vector<std::string>& listed() const { return problems; }

    // One report through error_report_text naming `section` and the problems; nothing when
    // there are none, and nothing for a report given already in this run (a setting used by
    // many items is read once per item; its problems are said once). Clears the log.
    void report(const char* section);

    // The setting file whose reads follow (named in the reports); empty: none.
    static void set_source(const std::string& name);
    // While quiet, reads keep their report for later (the start-up's load of the setting used
    // last, which nobody asked for now); report_kept gives it when that setting is used.
    static void set_quiet(bool quiet);
    static void report_kept(const std::string& source);

private:
    std::vector<std::string> problems;
    int32_t total = 0;
};
