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
    // there are none. Clears the log.
    void report(const char* section);

private:
    std::vector<std::string> problems;
    int32_t total = 0;
};
