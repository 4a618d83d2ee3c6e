// A setting field's converter behind a gate: a value text read from a document reaches the
// field only when it is a value the field can hold; any other text leaves the field as it
// was and goes into the read's problem log. Writing passes straight through.
#pragma once

#include "settings/settings_fields.h"
#include "xml/xom_conv.h"

class settings_read_log;

class settings_checked_conv : public xom_conv {
public:
    // Takes over `inner`; the log outlives the converter.
    settings_checked_conv(const settings_field& row, xom_conv* inner, settings_read_log& log);
    ~settings_checked_conv() override;

    void to_text(const void* record, kx_string& text) override;
    void from_text(const kx_string& text, void* record) override;

private:
    const settings_field& row;
    xom_conv* inner;
    settings_read_log& log;
};
