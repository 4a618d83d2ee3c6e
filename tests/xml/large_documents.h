// Large XML documents made in memory, shared by the large-input tests and the reader's
// benchmark: n sibling elements, n attributes on one element, n CDATA sections.
#pragma once

#include <cstdint>
#include <string>

namespace large_documents {

inline std::string siblings(int64_t n)
{
    std::string doc = "<?xml version=\"1.0\"?><root>";
    for (int64_t i = 0; i < n; ++i)
        doc += "<item n=\"" + std::to_string(i) + "\"/>";
    return doc + "</root>";
}

// Attribute a<i> holds the value i.
inline std::string attributes(int64_t n)
{
    std::string doc = "<?xml version=\"1.0\"?><root";
    for (int64_t i = 0; i < n; ++i)
        doc += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return doc + "/>";
}

// Each section holds `length` characters 'c' followed by a ']'.
inline std::string cdata_sections(int64_t n, size_t length = 99)
{
    std::string doc = "<?xml version=\"1.0\"?><root>";
    for (int64_t i = 0; i < n; ++i)
        doc += "<![CDATA[" + std::string(length, 'c') + "]]]>";
    return doc + "</root>";
}

}  // namespace large_documents
