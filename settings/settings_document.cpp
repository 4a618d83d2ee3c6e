/*
 * Turns a settings record into XML text and back. Writing works on the caller's document: old
 * sections are removed, the record is written as one section, and the version and text come last,
 * so other top-level elements survive. Reading parses into a local document, prefers the pending
 * section to the committed one and fills the record from it. Exceptions raised by parsing, reading
 * and writing become 16-bit result codes, and settings_from_document also reports a message.
 */
#include "settings/settings_document.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "base/error_hook.h"
#include "base/kx_exception.h"
#include "settings/settings_keytree.h"
#include "settings/settings_record.h"
#include "xml/xml_parse_exception.h"
#include "xml/xml_tag.h"

namespace {

constexpr const char* committed_section = "settings";
constexpr const char* pending_section = "settings.modified";

void remove_all(xml_tag* document, const char* name)
{
    // Repeats until the lookup finds none, so duplicate sections of the same name go too.
    while (document->find_child(name))
        document->remove_children(name);
}

// The document's text, with its version set; -1 when it could not be written.
int16_t document_text(xml_tag* document, kx_string& out_text)
{
    try {
        // Set before the text is made, because the text has to carry it.
        document->set_attribute("version", "1.0");
        document->to_text(out_text);
    } catch (const kx_exception&) {
        return -1;
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

void report(const std::string& text)
{
    error_report_text(-1, text.c_str());
}

std::string message_of(const kx_exception& e)
{
    return std::string(e.message.c_str(), static_cast<size_t>(e.message.length()));
}

}  // namespace

int16_t settings_to_document(const settings_record& record, xml_tag* document, bool modified, kx_string& out_text)
{
    // Emptied before any check, so an early return leaves no text from a previous call.
    out_text = kx_string();
    if (!document)
        return -50;
    if (modified) {
        remove_all(document, pending_section);
    } else {
        remove_all(document, committed_section);
        // Committed values replace the pending edits; a section left here would still be preferred
        // by the next read.
        remove_all(document, pending_section);
    }
    // A pending section needs a committed one beside it; without one the values are written
    // as the committed section.
    const char* section = modified && document->find_child(committed_section) ? pending_section : committed_section;
    try {
        // On failure out_text stays empty, but the old sections are already gone from the
        // document.
        settings_write_xml(record, document, section);
    } catch (const kx_exception&) {
        return -1;
    } catch (const std::exception&) {
        return -1;
    }
    return document_text(document, out_text);
}

int16_t settings_drop_pending(xml_tag* document, kx_string& out_text)
{
    out_text = kx_string();
    if (!document)
        return -50;
    remove_all(document, pending_section);
    return document_text(document, out_text);
}

int16_t settings_parse_text(const char* text, xml_tag* document)
{
    if (!document)
        return -50;
    size_t length = text ? std::strlen(text) : 0;
    // Keeps the length, and the length plus its NUL, within int32_t, the type the parser is given.
    if (length > static_cast<size_t>(INT32_MAX - 1))
        return -108;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
    if (!copy)
        return -108;
    std::memcpy(copy.get(), text ? text : "", length);
    copy[length] = '\0';
    try {
        document->parse(copy.get(), static_cast<int32_t>(length));
    } catch (const kx_exception&) {
        return -1;
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

int16_t settings_from_document(settings_record& record, bool& modified, const char* text)
{
    xml_tag document(kx_string(), nullptr);
    size_t length = text ? std::strlen(text) : 0;
    try {
        // Thrown so that oversized text ends in the std::exception handler below and is reported
        // as out of memory.
        if (length > static_cast<size_t>(INT32_MAX - 1))
            throw std::bad_alloc();
        document.parse(text ? text : "", static_cast<int32_t>(length));
    } catch (const xml_parse_exception& e) {
        // Handled ahead of kx_exception because this type carries the line and column.
        report("settings_from_document: the settings document is not well-formed: " + message_of(e) + " (line " +
               std::to_string(e.line) + ", column " + std::to_string(e.column) + ")");
        return -1;
    } catch (const kx_exception& e) {
        report("settings_from_document: the settings document could not be read: " + message_of(e));
        return -1;
    } catch (const std::exception&) {
        report("settings_from_document: the settings document could not be read: out of memory");
        return -1;
    }

    bool pending = document.find_child(pending_section) != nullptr;
    if (!pending && !document.find_child(committed_section)) {
        report("settings_from_document: the document holds neither a \"settings\" nor a \"settings.modified\" section");
        return -1;
    }
    try {
        // The record's old contents are given up only once the document has parsed and a section
        // was found. If the read below fails, they are not restored.
        record.dispose_handles();
        record.clear_options();
        settings_read_xml(record, &document, pending ? pending_section : committed_section);
    } catch (const kx_exception& e) {
        report("settings_from_document: the setting could not be read: " + message_of(e));
        return -1;
    } catch (const std::exception&) {
        report("settings_from_document: the setting could not be read: out of memory");
        return -1;
    }
    // Set on success alone; after -1 the caller's flag is unchanged.
    modified = pending;
    return 0;
}
