// The object mapping: writes the members of a record into a tag tree and reads them back,
// driven by a field map of key paths instead of code per member. Subclasses add a read hook
// (run before the fields) and a write hook (run after them) for what a map cannot express.
// A parser owns the converters and sub-parsers of its map and serves one read or one write.
#pragma once

#include "xml/xom_field.h"

class xml_tag;

class xom_parser {
public:
    // Copies the map and takes over its targets.
    explicit xom_parser(const xom_field_map& map);
    virtual ~xom_parser();
    xom_parser(const xom_parser&) = delete;
    xom_parser& operator=(const xom_parser&) = delete;

    // The read hook with depth 0 and an empty prefix, then the fields.
    void read_object(xml_tag* tag, void* record, const kx_string& prefix);
    // The fields, then the write hook with the mode, depth 0 and an empty prefix.
    void write_object(xml_tag* tag, const void* record, int mode);

    // Reads every attribute, text item and child tag of `tag` whose key (prefix + name) is
    // in the map; whatever the document does not mention keeps its value.
    void read_fields(xml_tag* tag, void* record, kx_string prefix);
    // Writes every field, in ascending key order.
    void write_fields(xml_tag* tag, const void* record);

    virtual void read_hook(xml_tag* tag, void* record, int depth, kx_string& prefix);
    virtual void write_hook(xml_tag* tag, const void* record, int mode, int depth, kx_string& prefix);

protected:
    xom_field_map map;

private:
    bool leads_to_key(const kx_string& prefix) const;
    void read_value_array(const xom_field& f, xml_tag* container, void* record);
    void read_object_array(const xom_field& f, xml_tag* container, void* record);
};
