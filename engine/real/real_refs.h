// The reference files beside a finished RealMedia file: the HTML link (one anchor) and the
// ".ram" file (the streaming address a player opens). Both point at the SMIL presentation
// instead when the item's events hold display texts.
#pragma once

#include <cstdint>
#include <string>

int16_t real_write_html_link();
int16_t real_write_ram_reference();
// The texts: the anchor line, and the ".ram" line; the link target of the HTML file.
std::string real_html_link_text(const std::string& target, const std::string& label);
std::string real_ram_text(const std::string& prefix, const std::string& target);
std::string real_html_link_target(const std::string& output_name, bool ram_on, bool text_events,
                                  const std::string& smil_name);
