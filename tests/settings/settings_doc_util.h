// Helpers of the settings document tests: catching what the settings model reports, and
// writing a record as a document's text.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

#include "base/error_hook.h"
#include "base/kx_string.h"
#include "settings/settings_defaults.h"
#include "settings/settings_document.h"
#include "settings/settings_record.h"
#include "xml/xml_tag.h"

namespace st {

// Collects every error report while it lives.
class report_catcher {
public:
    report_catcher()
    {
        caught().clear();
        error_hook_install(&catch_text, nullptr);
    }
    ~report_catcher() { error_hook_install(nullptr, nullptr); }
    const std::vector<std::string>& reports() const { return caught(); }
    std::string all() const
    {
        std::string s;
        for (const std::string& r : caught())
            s += r + "\n";
        return s;
    }

private:
    static std::vector<std::string>& caught()
    {
        static std::vector<std::string> list;
        return list;
    }
    static void catch_text(int16_t, const char* text) { caught().push_back(text); }
};

// The default setting: every field and the default options.
inline void make_default(settings_record& record)
{
    record.reset();
    set_curr_deflt(record);
}

// The record as a document holding only its committed section.
inline std::string document_text(const settings_record& record)
{
    xml_tag document(kx_string(), nullptr);
    kx_string text;
    EXPECT_EQ(settings_to_document(record, &document, false, text), 0);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// Compares `text` with the golden file tests/fixtures/<relative>; with ZENTREL_UPDATE_GOLDEN
// set in the environment the golden file is written first.
inline void check_golden(const std::string& text, const std::string& relative)
{
    const zt::fs::path golden = zt::fixture(relative);
    if (std::getenv("ZENTREL_UPDATE_GOLDEN"))
        zt::write_text(golden, text);
    EXPECT_EQ(text, zt::read_text(golden)) << "differs from " << golden;
}

// Reads a document's text into a record set to its defaults first.
inline int16_t load(settings_record& record, const std::string& text, bool* modified = nullptr)
{
    record.reset();
    set_curr_deflt(record);
    bool m = modified ? *modified : false;
    int16_t result = settings_from_document(record, m, text.c_str());
    if (modified)
        *modified = m;
    return result;
}

}  // namespace st
