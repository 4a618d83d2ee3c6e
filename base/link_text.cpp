/*
 * Encodes text byte by byte in two layers. link_url_attribute percent-encodes prefix and name by
 * different rules, joins them and escapes the result for markup; in the other order the "&" and
 * ";" of the entities would be encoded in the name.
 */
#include "base/link_text.h"

#include <string_view>

std::string link_percent_encode(const std::string& text, bool keep_reserved)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type keeps both hex indexes within 0 to 15 for bytes above 127.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        // "%" counts as reserved, so a prefix that is already encoded is not encoded twice.
        const bool reserved = std::string_view(":/?#[]@!$&()*+,;=%").find(char(c)) != std::string_view::npos;
        if (unreserved || (keep_reserved && reserved)) {
            out += char(c);
        } else {
            out += '%';
            // A blank, code 32, gives digits 2 and 0: "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string link_markup_escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string link_url_attribute(const std::string& prefix, const std::string& name)
{
    return link_markup_escape(link_percent_encode(prefix, true) + link_percent_encode(name, false));
}
