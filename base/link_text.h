// Links written into reference files and web pages: percent-encoded URLs and texts escaped
// for markup, so that a name with "&", a quote or a space keeps the file well-formed and the
// link pointing where it should.
#pragma once

#include <string>

// `keep_reserved` leaves the URL syntax characters of an address as they are (a server
// prefix, except the apostrophe); a file name has every byte but the unreserved ones encoded.
std::string link_percent_encode(const std::string& text, bool keep_reserved);
// The five XML and HTML special characters as entities.
std::string link_markup_escape(const std::string& text);
// A prefix and a file name as one link, ready for a double-quoted attribute.
std::string link_url_attribute(const std::string& prefix, const std::string& name);
