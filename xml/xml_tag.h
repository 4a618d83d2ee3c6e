// An element of the XML item tree. A tag owns its attributes and, in document order, its
// child tags, texts, CDATA sections and comments; a root tag (no parent, empty name) holds a
// whole document, its attributes being those of the prolog.
#pragma once

#include "xml/xml_attribute.h"
#include "xml/xml_enclosed_item.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class xml_parser;

class xml_tag : public xml_enclosed_item {
public:
    // Does not enter the new tag into the parent's lists; add_child does that.
    xml_tag(const kx_string& name, xml_tag* parent);
    xml_tag(kx_string&& name, xml_tag* parent);
    ~xml_tag() override;

    // The element form for an indent of 0 or more, the document form below 0.
    void write(xml_out& out, int16_t indent) const override;

    xml_tag* add_child(const kx_string& name);
    // The same, taking over the name's buffer.
    xml_tag* add_child(kx_string&& name);
    void set_attribute(const kx_string& name, const kx_string& value);
    void add_text(const kx_string& value);
    void add_cdata(const kx_string& value);
    void add_comment(const kx_string& value);

    uint32_t child_count() const { return static_cast<uint32_t>(children.size()); }
    uint32_t attribute_count() const { return static_cast<uint32_t>(attributes.size()); }
    // Text and CDATA items; comments are not counted.
    uint32_t text_count() const { return static_cast<uint32_t>(texts.size()); }

    // The index is not checked: callers keep it below the matching count.
    xml_tag* get_child(int32_t index) const { return children[static_cast<size_t>(index)]; }
    xml_attribute* get_attribute(int32_t index) const { return attributes[static_cast<size_t>(index)]; }
    xml_enclosed_item* get_text(int32_t index) const { return texts[static_cast<size_t>(index)]; }

    // The last child or attribute of that name (exact bytes, case-sensitive), or null.
    xml_tag* find_child(const kx_string& name) const;
    xml_attribute* find_attribute(const kx_string& name) const;

    // Deletes every child tag of that name with its subtree.
    void remove_children(const kx_string& name);
    // Deletes all attributes and items and any parser state left by a failed parse; the
    // name and parent stay.
    void clear();

    const kx_string& get_name() const { return name; }
    xml_tag* get_parent() const { return parent; }

    // Key paths: "a>b>c<" names the attribute c of the tag b inside a, "a>b&" the text of
    // b, "a>b>" the tag b. set_path stores the value there, creating the tags on the way,
    // and returns the tag reached; has_path only tests.
    xml_tag* set_path(const kx_string& path, const kx_string& value);
    // The same, taking over the value's buffer when it becomes an attribute's value.
    xml_tag* set_path(const kx_string& path, kx_string&& value);
    bool has_path(const kx_string& path) const;

    // Parses XML text into this tag (the document root); a length of 0 means the text is
    // NUL-terminated. Throws xml_parse_exception on malformed text.
    void parse(const char* text, int32_t length);

private:
    friend class xml_parser;

    void write_open(xml_out& out, int32_t indent) const;
    void write_document(xml_out& out) const;
    xml_out declaration_for(std::string_view body) const;
    void write_items(xml_out& out, int32_t indent, bool document) const;
    bool is_inline() const;
    void delete_items();
    void index_attributes();
    static std::string_view name_key(const kx_string& text);
    // Lookups by a name that holds no NUL byte, so a path's parts need no string of their own.
    xml_tag* last_child_named(std::string_view name) const;
    xml_attribute* attribute_named(std::string_view name) const;
    void store_attribute(std::string_view name, kx_string&& value);
    void add_attribute(std::unique_ptr<xml_attribute> attribute);

    // Attribute lookups go through a name index once a tag has this many attributes.
    static constexpr size_t indexed_from = 16;

    std::vector<xml_tag*> children;
    std::vector<xml_attribute*> attributes;
    std::vector<xml_enclosed_item*> texts;
    std::vector<xml_enclosed_item*> items;
    kx_string name;
    xml_tag* parent;
    std::unique_ptr<std::unordered_map<std::string_view, xml_attribute*>> attribute_index;
    std::unique_ptr<xml_parser> parser;
};
