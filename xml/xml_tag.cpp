#include "xml/xml_tag.h"

#include "base/xml_exception.h"
#include "xml/xml_cdata.h"
#include "xml/xml_comment.h"
#include "xml/xml_enclosed_text.h"
#include "xml/xml_parse_exception.h"
#include "xml/xml_parser.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

xml_tag::xml_tag(const kx_string& name, xml_tag* parent)
    : xml_enclosed_item(kx_string()), name(name), parent(parent)
{
}

xml_tag::xml_tag(kx_string&& name, xml_tag* parent)
    : xml_enclosed_item(kx_string()), name(std::move(name)), parent(parent)
{
}

namespace {

// Room for one more entry before the entry is made, so the push that follows cannot throw
// and leak it; the capacity doubles, so a run of adds costs linear time.
template <typename T>
void make_room(std::vector<T>& list)
{
    if (list.size() == list.capacity())
        list.reserve(list.empty() ? 4 : list.capacity() * 2);
}

}  // namespace

xml_tag::~xml_tag()
{
    clear();
}

xml_tag* xml_tag::add_child(const kx_string& child_name)
{
    return add_child(kx_string(child_name));
}

xml_tag* xml_tag::add_child(kx_string&& child_name)
{
    make_room(children);
    make_room(items);
    auto* child = new xml_tag(std::move(child_name), this);
    children.push_back(child);
    items.push_back(child);
    return child;
}

void xml_tag::set_attribute(const kx_string& attribute_name, const kx_string& text)
{
    if (xml_attribute* existing = find_attribute(attribute_name)) {
        existing->set_value(text);
        return;
    }
    add_attribute(std::make_unique<xml_attribute>(attribute_name, text));
}

void xml_tag::store_attribute(std::string_view attribute_name, kx_string&& text)
{
    if (xml_attribute* existing = attribute_named(attribute_name)) {
        existing->set_value(std::move(text));
        return;
    }
    add_attribute(std::make_unique<xml_attribute>(
        kx_string(attribute_name.data(), static_cast<int32_t>(attribute_name.size())), std::move(text)));
}

void xml_tag::add_attribute(std::unique_ptr<xml_attribute> owned)
{
    make_room(attributes);
    if (attribute_index || attributes.size() >= indexed_from) {
        index_attributes();
        attribute_index->emplace(name_key(owned->get_name()), owned.get());
    }
    attributes.push_back(owned.release());
}

void xml_tag::add_text(const kx_string& text)
{
    make_room(texts);
    make_room(items);
    auto* item = new xml_enclosed_text(text);
    texts.push_back(item);
    items.push_back(item);
}

void xml_tag::add_cdata(const kx_string& text)
{
    make_room(texts);
    make_room(items);
    auto* item = new xml_cdata(text);
    texts.push_back(item);
    items.push_back(item);
}

void xml_tag::add_comment(const kx_string& text)
{
    make_room(items);
    items.push_back(new xml_comment(text));
}

std::string_view xml_tag::name_key(const kx_string& text)
{
    return std::string_view(text.c_str());
}

// Builds the name index once a tag has many attributes; attribute names never change, so
// views of them stay valid while the attributes live.
void xml_tag::index_attributes()
{
    if (attribute_index)
        return;
    auto index = std::make_unique<std::unordered_map<std::string_view, xml_attribute*>>();
    index->reserve(attributes.size() * 2);
    for (xml_attribute* attribute : attributes)
        (*index)[name_key(attribute->get_name())] = attribute;  // the last of a name wins
    attribute_index = std::move(index);
}

namespace {

// Names compare as NUL-terminated byte strings.
bool same_name(const kx_string& a, const kx_string& b)
{
    return std::string_view(a.c_str()) == std::string_view(b.c_str());
}

// The same comparison against a name that holds no NUL byte: the text matches when it begins
// with the name and ends (or reaches a NUL) right after it; no length of it is counted.
bool is_named(const kx_string& text, std::string_view name)
{
    return static_cast<size_t>(text.length()) >= name.size() &&
           std::memcmp(text.c_str(), name.data(), name.size()) == 0 && text.c_str()[name.size()] == '\0';
}

}  // namespace

xml_tag* xml_tag::find_child(const kx_string& child_name) const
{
    return last_child_named(name_key(child_name));
}

xml_tag* xml_tag::last_child_named(std::string_view child_name) const
{
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (is_named((*it)->name, child_name))
            return *it;
    }
    return nullptr;
}

xml_attribute* xml_tag::find_attribute(const kx_string& attribute_name) const
{
    return attribute_named(name_key(attribute_name));
}

xml_attribute* xml_tag::attribute_named(std::string_view attribute_name) const
{
    if (attribute_index) {
        auto found = attribute_index->find(attribute_name);
        return found == attribute_index->end() ? nullptr : found->second;
    }
    for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) {
        if (is_named((*it)->get_name(), attribute_name))
            return *it;
    }
    return nullptr;
}

void xml_tag::remove_children(const kx_string& child_name)
{
    auto doomed = [&](const xml_enclosed_item* item) {
        auto* tag = dynamic_cast<const xml_tag*>(item);
        return tag && tag->parent == this && same_name(tag->name, child_name);
    };
    children.erase(std::remove_if(children.begin(), children.end(), doomed), children.end());
    std::vector<xml_tag*> gone;
    auto kept = std::stable_partition(items.begin(), items.end(), [&](xml_enclosed_item* item) {
        return !doomed(item);
    });
    for (auto it = kept; it != items.end(); ++it)
        gone.push_back(static_cast<xml_tag*>(*it));
    items.erase(kept, items.end());
    for (xml_tag* child : gone)
        delete child;
}

void xml_tag::clear()
{
    for (xml_attribute* attribute : attributes)
        delete attribute;
    attributes.clear();
    attribute_index.reset();
    delete_items();
    children.clear();
    texts.clear();
    items.clear();
    parser.reset();
}

// Deletes the whole subtree without recursion, so that no nesting depth can exhaust the
// stack: always the last item of the deepest tag on the path of last items goes first, and
// a tag emptied that way is deleted by its parent.
void xml_tag::delete_items()
{
    xml_tag* tag = this;
    for (;;) {
        if (tag->items.empty()) {
            if (tag == this)
                break;
            xml_tag* up = tag->parent;
            up->items.pop_back();
            delete tag;  // its item list is empty, so its destructor does not descend
            tag = up;
            continue;
        }
        xml_enclosed_item* last = tag->items.back();
        if (auto* child = dynamic_cast<xml_tag*>(last)) {
            child->children.clear();
            child->texts.clear();
            tag = child;
            continue;
        }
        tag->items.pop_back();
        delete last;
    }
}

namespace {

// The bytes of a key path with its NUL bytes left out (they join the parts around them): a
// view of the path itself unless it holds one, else of `joined`.
std::string_view path_bytes(const kx_string& path, std::string& joined)
{
    std::string_view bytes(path.c_str(), static_cast<size_t>(path.length()));
    if (bytes.find('\0') == std::string_view::npos)
        return bytes;
    joined.assign(bytes);
    std::erase(joined, '\0');
    return joined;
}

}  // namespace

xml_tag* xml_tag::set_path(const kx_string& path, const kx_string& text)
{
    return set_path(path, kx_string(text));
}

// A path's parts are views of it, so walking it allocates only the tags and the attribute it
// adds. A ">" or "<" that would end an empty part belongs to the part's name instead.
xml_tag* xml_tag::set_path(const kx_string& path, kx_string&& text)
{
    std::string joined;
    const std::string_view bytes = path_bytes(path, joined);
    xml_tag* current = this;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const std::string_view part = bytes.substr(start, i - start);
        if (c == '>' && !part.empty()) {
            xml_tag* child = current->last_child_named(part);
            current = child ? child : current->add_child(kx_string(part.data(), static_cast<int32_t>(part.size())));
            start = i + 1;
        } else if (c == '<' && !part.empty()) {
            current->store_attribute(part, std::move(text));
            return current;
        } else if (c == '&') {
            // Line feeds too go into CDATA: the parser drops line breaks from plain text.
            if (xml_needs_cdata(text))
                current->add_cdata(text);
            else
                current->add_text(text);
            return current;
        }
    }
    return current;
}

bool xml_tag::has_path(const kx_string& path) const
{
    std::string joined;
    const std::string_view bytes = path_bytes(path, joined);
    const xml_tag* current = this;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const std::string_view part = bytes.substr(start, i - start);
        if (c == '>' && !part.empty()) {
            current = current->last_child_named(part);
            if (!current)
                return false;
            start = i + 1;
        } else if (c == '<' && !part.empty()) {
            return current->attribute_named(part) != nullptr;
        } else if (c == '&') {
            return current->text_count() > 0;
        }
    }
    return true;
}

namespace {

// One tag whose items are being written, with the next item to write.
struct write_frame {
    const xml_tag* tag;
    size_t next;
    int32_t indent;
    bool document;
};

int16_t indent16(int32_t indent)
{
    return static_cast<int16_t>(std::min(indent, 32767));
}

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Length of the UTF-8 sequence at the start of `s` holding a character XML allows (no
// overlong form, surrogate, U+FFFE, U+FFFF or value past U+10FFFF); 0 when there is none.
size_t xml_utf8_length(std::string_view s)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (n == 0 || lead > 0xF4 || s.size() < n)
        return 0;
    uint32_t code = lead & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
        return 0;
    return n;
}

bool is_xml_utf8(std::string_view s)
{
    while (!s.empty()) {
        size_t n = xml_utf8_length(s);
        if (n == 0)
            return false;
        s.remove_prefix(n);
    }
    return true;
}

// A question mark ends the declaration for this reader wherever it stands, quotes or not,
// so declaration values are written without it (a name holding one is refused).
kx_string without_question_marks(const kx_string& text)
{
    std::string kept(text.c_str());
    std::erase(kept, '?');
    return kx_string(kept.data(), static_cast<int32_t>(kept.size()));
}

// Bytes that end or steer a name for the reader: a name holding one would read back as
// another tree (or not at all), so a tree with such a name is refused rather than written.
constexpr std::string_view name_stoppers = " \t\r\n<>/\"'&";

void require_readable_name(const kx_string& name, bool element, bool declaration)
{
    std::string_view s(name.c_str(), static_cast<size_t>(name.length()));
    bool readable = !s.empty() && s.find_first_of(name_stoppers) == std::string_view::npos &&
                    s.find('\0') == std::string_view::npos;
    if (element && readable && (s.front() == '?' || s.front() == '!'))
        readable = false;  // read as a declaration, comment or DTD
    if (declaration && s.find('?') != std::string_view::npos)
        readable = false;  // a question mark ends the declaration
    if (!readable)
        throw xml_exception(-1, 0, kx_string("A name cannot be written so that it reads back: \"") + name + "\"",
                            kx_string(), 0);
}

void write_declaration_attribute(xml_out& out, const kx_string& name, const kx_string& value)
{
    require_readable_name(name, false, true);
    xml_attribute(name, without_question_marks(value)).write(out, 0);
}

}  // namespace

// True when the tag's one item is its one text or CDATA item, written on the tag's line.
bool xml_tag::is_inline() const
{
    return items.size() == 1 && texts.size() == 1;
}

void xml_tag::write_open(xml_out& out, int32_t indent) const
{
    require_readable_name(name, true, false);
    xml_write_tabs(out, indent);
    out += '<';
    xml_write_raw(out, name);
    for (const xml_attribute* attribute : attributes) {
        require_readable_name(attribute->get_name(), false, false);
        attribute->write(out, 0);
    }
}

// Writes the tree with an explicit stack of open tags instead of recursion, so that no
// nesting depth can exhaust the call stack.
void xml_tag::write(xml_out& out, int16_t indent) const
{
    if (indent < 0) {
        write_document(out);
        return;
    }
    write_items(out, indent, false);
}

// The document form. XML readers take only a declaration that begins with its version, bytes
// that are UTF-8 unless the declaration names another encoding, and nothing but markup and
// white space outside the elements. So the version comes first (1.0 when the tree has
// none), a document whose bytes are not all UTF-8 is declared ISO-8859-1 (every byte is a
// character there, so this reader and others get the same bytes back), and the tag's own
// texts are not written, except a leading byte-order mark, which goes before the declaration.
// The body goes straight into `out` and the declaration in front of it afterwards, so the
// document's text is not copied from a buffer of its own; a tree that cannot be written
// leaves `out` as it was.
void xml_tag::write_document(xml_out& out) const
{
    const size_t body_at = out.size();
    try {
        write_items(out, -1, true);
        out.insert(body_at, declaration_for(std::string_view(out).substr(body_at)));
    } catch (...) {
        out.resize(body_at);
        throw;
    }
}

// The declaration (after a byte-order mark when the document begins with one) for a
// document of that body.
xml_out xml_tag::declaration_for(std::string_view body) const
{
    xml_out declaration = "<?xml";
    const xml_attribute* version = find_attribute("version");
    write_declaration_attribute(declaration, "version", version ? version->get_value() : kx_string("1.0"));
    const xml_attribute* encoding = find_attribute("encoding");
    size_t encoding_at = declaration.size();
    for (const xml_attribute* attribute : attributes) {
        if (attribute != version && attribute != encoding)
            write_declaration_attribute(declaration, attribute->get_name(), attribute->get_value());
    }
    declaration += "?>";
    declaration += xml_line_end;

    bool utf8 = is_xml_utf8(body) && is_xml_utf8(declaration) &&
                (!encoding || is_xml_utf8(encoding->get_value().c_str()));
    xml_out named;
    if (!utf8)
        write_declaration_attribute(named, "encoding", "ISO-8859-1");
    else if (encoding)
        write_declaration_attribute(named, "encoding", encoding->get_value());
    declaration.insert(encoding_at, named);

    auto* first = items.empty() ? nullptr : dynamic_cast<const xml_enclosed_text*>(items.front());
    if (utf8 && first && std::string_view(first->get_value().c_str()).starts_with(utf8_bom))
        declaration.insert(0, utf8_bom);
    return declaration;
}

// Writes the element (indent 0 or more) or, for the document form, the tag's items.
void xml_tag::write_items(xml_out& out, int32_t indent, bool document) const
{
    std::vector<write_frame> open;

    // Writes the start of `tag`; when its items go on lines of their own, opens a frame for
    // them and answers true, otherwise writes the whole element.
    auto start = [&](const xml_tag* tag, int32_t level) {
        tag->write_open(out, level);
        if (tag->items.empty()) {
            out += "/>";
            return false;
        }
        out += '>';
        if (tag->is_inline()) {
            tag->items.front()->write(out, 0);
            out += "</";
            xml_write_raw(out, tag->name);
            out += '>';
            return false;
        }
        out += xml_line_end;
        open.push_back({tag, 0, level, false});
        return true;
    };

    if (document)
        open.push_back({this, 0, -1, true});
    else if (!start(this, indent))
        return;

    while (!open.empty()) {
        write_frame& frame = open.back();
        if (frame.next < frame.tag->items.size()) {
            const xml_enclosed_item* item = frame.tag->items[frame.next++];
            int32_t level = frame.indent + 1;
            if (auto* tag = dynamic_cast<const xml_tag*>(item)) {
                if (!start(tag, level))
                    out += xml_line_end;
                continue;  // a started frame writes its line end when it closes
            }
            if (frame.document && !dynamic_cast<const xml_comment*>(item))
                continue;  // character data outside the elements
            // Two texts in a row would be read back as one: the second goes as a CDATA section.
            auto* text = dynamic_cast<const xml_enclosed_text*>(item);
            if (text && frame.next >= 2 && dynamic_cast<const xml_enclosed_text*>(frame.tag->items[frame.next - 2])) {
                xml_write_tabs(out, level);
                xml_write_cdata_section(out, text->get_value());
            } else {
                item->write(out, indent16(level));
            }
            out += xml_line_end;
            continue;
        }
        if (!frame.document) {
            xml_write_tabs(out, frame.indent);
            out += "</";
            xml_write_raw(out, frame.tag->name);
            out += '>';
        }
        open.pop_back();
        if (!open.empty())
            out += xml_line_end;
    }
}

void xml_tag::parse(const char* text, int32_t length)
{
    try {
        parser = std::make_unique<xml_parser>();
    } catch (const std::bad_alloc&) {
        throw xml_parse_exception("XML Parser could not be created.", 0, 0);
    }
    parser->parse(this, text, length);
    parser.reset();
}
