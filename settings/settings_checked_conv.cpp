/*
 * Passes a value text through settings_conv_check before handing it to the wrapped converter,
 * which does the actual reading and writing.
 */
#include "settings/settings_checked_conv.h"

#include <string>

#include "settings/settings_conv.h"
#include "settings/settings_read_log.h"

settings_checked_conv::settings_checked_conv(const settings_field& row, xom_conv* inner, settings_read_log& log)
    : xom_conv(inner->get_offset()), row(row), inner(inner), log(log)
{
}

settings_checked_conv::~settings_checked_conv()
{
    delete inner;
}

void settings_checked_conv::to_text(const void* record, kx_string& text)
{
    inner->to_text(record, text);
}

void settings_checked_conv::from_text(const kx_string& text, void* record)
{
    std::string problem;
    settings_check verdict = settings_conv_check(row, text, problem);
    if (verdict != settings_check::ok)
        log.add(problem);
    // A cut text is logged and still converted, so only a rejected one leaves the field alone.
    if (verdict != settings_check::rejected)
        inner->from_text(text, record);
}
