// Event-stream documents for the markup tests: a root with version="1.0" holding one
// "EventStream" element, written as text and parsed back.
#pragma once

#include "annotations/maml.h"
#include "xml/xml_tag.h"

#include <memory>
#include <string>

namespace maml_doc {

// The whole document for `list`, as the XML writer produces it.
inline std::string write(maml& list)
{
    xml_tag root("", nullptr);
    root.set_attribute("version", "1.0");
    list.write(root.add_child("EventStream"), maml_format);
    kx_string text;
    root.to_text(text);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// Parses `text` and reads its "EventStream" element into `list`.
inline void read(const std::string& text, maml& list)
{
    xml_tag root("", nullptr);
    root.parse(text.c_str(), static_cast<int32_t>(text.size()));
    xml_tag* stream = root.find_child("EventStream");
    if (stream)
        list.read(stream, maml_format);
}

}  // namespace maml_doc
