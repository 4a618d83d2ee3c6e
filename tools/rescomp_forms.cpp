// The structured forms of the resource compiler (described in rescomp_forms.h).
#include "tools/rescomp_forms.h"

#include "tools/rescomp_line_parser.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns four resource types between readable source lines and the exact bytes of their blocks.
// When compiling, rescomp_form_header claims a resource line and encodes it, then each indented
// entry line that rescomp_form_is_entry accepts goes to rescomp_form_entry, which adds it to the
// open form and encodes the whole block again. The rescomp_open_form carries this state from line
// to line, so the header has to come first. When dumping, rescomp_form_dump decodes a block
// strictly and writes the same syntax, or returns false so that the caller picks a plainer form.
// Encoders and decoders mirror each other field by field and have to change together.
constexpr tb_ostype type_panl = 0x50414E6C;  // 'PANl'
constexpr tb_ostype type_menu = 0x4D454E55;  // 'MENU'
constexpr tb_ostype type_intv = 0x496E7456;  // 'IntV'
constexpr tb_ostype type_text = 0x54455854;  // 'TEXT'

struct kind_word {
    int16_t kind;
    const char* word;
};
// Searched in both directions, so each number and each word may appear only once. Kind 0 must stay
// out of the table, because rescomp_control_kind returns it for an unknown word.
constexpr kind_word kind_words[] = {
    {1, "button"}, {2, "radio"},   {3, "check"},  {4, "popup"},   {5, "edit"},    {6, "text"},  {7, "slider1"},
    {8, "slider2"}, {9, "scroll"}, {10, "slider3"}, {11, "slider"}, {12, "slider5"}, {13, "user"},
};

// Writes the high byte first whatever the host's byte order: -2 becomes FF FE. The wide parameter
// lets callers pass 0xFFFF and container sizes as they are.
void put16(std::string* out, int32_t v)
{
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
    out->push_back(static_cast<char>(v & 0xFF));
}

void put_cstring(std::string* out, const std::string& text)
{
    *out += text;
    out->push_back('\0');
}

// The length has to fit the single byte in front. Callers keep to this: titles pass text_fits
// (255) and menu entries are held to 32 bytes.
void put_pstring(std::string* out, const std::string& text)
{
    out->push_back(static_cast<char>(text.size()));
    *out += text;
}

// A bounded reader of a block: every read checks the bytes left, so a damaged block fails.
class block_reader {
public:
    // Keeps a reference, not a copy, so the string has to outlive the reader.
    explicit block_reader(const std::string& b) : b_(b) {}
    bool read16(int16_t* out)
    {
        // The subtraction is unsigned and cannot wrap, because at_ never passes the end of the
        // block.
        if (b_.size() - at_ < 2)
            return false;
        *out = static_cast<int16_t>(uint16_t(uint8_t(b_[at_]) << 8 | uint8_t(b_[at_ + 1])));
        at_ += 2;
        return true;
    }
    bool read32(uint32_t* out)
    {
        // Both halves go through uint16_t when joined, otherwise a negative low half would spread
        // its sign over the high one: 00 01 FF FF gives 0x0001FFFF.
        int16_t hi = 0, lo = 0;
        if (!read16(&hi) || !read16(&lo))
            return false;
        *out = uint32_t(uint16_t(hi)) << 16 | uint16_t(lo);
        return true;
    }
    bool cstring(std::string* out)
    {
        // A text without a NUL before the end of the block fails, as does one over the length the
        // source parser accepts, so whatever is decoded can also be written in source form.
        const size_t end = b_.find('\0', at_);
        if (end == std::string::npos || end - at_ > rescomp_max_text)
            return false;
        out->assign(b_, at_, end - at_);
        at_ = end + 1;
        return true;
    }
    bool pstring(std::string* out)
    {
        // The first test guards the read of the length byte in the second. With 4 bytes left and a
        // length byte of 3 the text just fits; a length of 4 fails.
        if (at_ >= b_.size() || b_.size() - at_ - 1 < uint8_t(b_[at_]))
            return false;
        const size_t n = uint8_t(b_[at_]);
        out->assign(b_, at_ + 1, n);
        at_ += 1 + n;
        return true;
    }
    bool byte(uint8_t* out)
    {
        if (at_ >= b_.size())
            return false;
        *out = uint8_t(b_[at_++]);
        return true;
    }
    // Decoders finish with this test, so a block with extra bytes after its last field is refused
    // rather than dumped without them.
    bool done() const { return at_ == b_.size(); }

private:
    const std::string& b_;
    size_t at_ = 0;
};

// Always returns false, so a parser can set the message and leave in one return statement.
bool fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

bool text_fits(const std::string& text, const char* what, std::string* error)
{
    if (text.size() <= rescomp_max_text)
        return true;
    return fail(error, std::string(what) + " of " + std::to_string(text.size()) + " bytes; at most 255 fit");
}

bool read_int16(rescomp_line_parser& p, int16_t* out, const char* what, std::string* error)
{
    if (!p.more())
        return fail(error, std::string(what) + " is missing");
    const std::string text = p.next_word();
    char* end = nullptr;
    // Base 0 takes decimal, 0x hex and leading-zero octal: "0x10" is 16 and "010" is 8. A number
    // too large for long is clamped by strtol and then fails the range test.
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || v < -32768 || v > 32767)
        return fail(error, std::string(what) + " is a number from -32768 to 32767: '" + text + "'");
    *out = static_cast<int16_t>(v);
    return true;
}

// An empty text in quotes is accepted; only a missing quote or more than 255 bytes is an error.
bool read_quoted(rescomp_line_parser& p, std::string* out, const char* what, std::string* error)
{
    if (!p.more() || p.peek() != '"')
        return fail(error, std::string(what) + " in double quotes expected");
    return p.quoted(out, error) && text_fits(*out, what, error);
}

// "name=" followed by a quoted text, when the line holds it here.
bool read_option_text(rescomp_line_parser& p, const char* name, std::string* out, std::string* error)
{
    if (!p.more() || !p.at(name))
        return true;
    p.skip(std::strlen(name));
    return read_quoted(p, out, name, error);
}

bool nothing_left(rescomp_line_parser& p, std::string* error)
{
    return !p.more() || fail(error, "unexpected text at the end of the line");
}

bool header_panl(rescomp_line_parser& p, rescomp_item* item, rescomp_open_form* form, std::string* error)
{
    // The remainder of a negative id is negative in C++, so 100 is added before the second
    // remainder. Id 1205 gives item 5, and id -37 gives 63; id 1200 gives 0 and is refused.
    const int item_number = ((item->id % 100) + 100) % 100;
    if (item_number < 1 || item_number > rescomp_max_groups)
        return fail(error, "a pane group's item (id mod 100) is 1 to 63: " + std::to_string(item->id));
    rescomp_pane_group& g = form->group;
    g = rescomp_pane_group{};
    if (!read_quoted(p, &g.title, "a group title", error))
        return false;
    // The options are read in one fixed order: attributes, fixed=, help=. One given out of order
    // is left over and ends up as an error in nothing_left.
    if (p.more() && !p.attributes(&item->attrs, error))
        return false;
    if (p.more() && p.at("fixed=")) {
        p.skip(6);
        const std::string v = p.next_word();
        if (v != "0" && v != "1")
            return fail(error, "fixed= is 0 or 1: '" + v + "'");
        g.fixed = v == "1";
    }
    if (!read_option_text(p, "help=", &g.help, error) || !nothing_left(p, error))
        return false;
    // The title is not part of the encoded block. It travels as the resource's name, and
    // rescomp_form_dump takes it back from there.
    item->has_name = !g.title.empty();
    item->name = g.title;
    item->text = rescomp_encode(g);
    return true;
}

bool header_menu(rescomp_line_parser& p, rescomp_item* item, rescomp_open_form* form, std::string* error)
{
    form->menu = rescomp_menu{};
    if (!read_quoted(p, &form->menu.title, "a menu title", error) || !nothing_left(p, error))
        return false;
    // Encoded already at the header, so a menu with no item lines still gets a complete block.
    item->text = rescomp_encode(form->menu, item->id);
    return true;
}

bool header_intv(rescomp_line_parser& p, rescomp_item* item, rescomp_open_form* form, std::string* error)
{
    form->list = rescomp_choice_list{};
    // Skipped without a test, because rescomp_form_header comes here only after seeing "kind=" at
    // this position.
    p.skip(5);  // kind=
    if (!read_int16(p, &form->list.kind, "a list kind", error) || !nothing_left(p, error))
        return false;
    item->text = rescomp_encode(form->list);
    return true;
}

bool header_text(rescomp_line_parser& p, rescomp_item* item, std::string* error)
{
    while (p.more()) {
        if (p.peek() != '"')
            return fail(error, "a page text holds texts in double quotes");
        if (!p.quoted(&item->text, error))
            return false;
    }
    if (item->text.size() > rescomp_max_page_text)
        return fail(error, "a page text of " + std::to_string(item->text.size()) + " bytes; at most 32767 fit");
    return true;
}

bool entry_control(rescomp_line_parser& p, rescomp_pane_group* g, std::string* error)
{
    rescomp_control c;
    const std::string word = p.next_word();
    c.kind = rescomp_control_kind(word);
    if (c.kind == 0)
        return fail(error, "unknown control kind '" + word + "'");
    if (!read_quoted(p, &c.label, "a label", error) || !read_int16(p, &c.left, "left", error) ||
        !read_int16(p, &c.top, "top", error) || !read_int16(p, &c.right, "right", error) ||
        !read_int16(p, &c.bottom, "bottom", error) || !read_int16(p, &c.value1, "value 1", error) ||
        !read_int16(p, &c.value2, "value 2", error) || !read_option_text(p, "help=", &c.help, error) ||
        !nothing_left(p, error))
        return false;
    // Tested before the push, so a refused line leaves the group as it was. The decoder applies
    // the same limit.
    if (g->controls.size() >= rescomp_max_controls)
        return fail(error, "a pane group holds at most 20 controls");
    g->controls.push_back(c);
    return true;
}

bool entry_menu(rescomp_line_parser& p, rescomp_menu* m, std::string* error)
{
    p.next_word();  // item
    std::string text;
    if (!read_quoted(p, &text, "an entry", error) || !nothing_left(p, error))
        return false;
    if (text.size() > rescomp_max_menu_entry)
        return fail(error, "a menu entry of " + std::to_string(text.size()) + " bytes; at most 32 fit");
    if (m->entries.size() >= rescomp_max_menu_entries)
        return fail(error, "a menu holds at most 80 entries");
    m->entries.push_back(text);
    return true;
}

bool entry_choice(rescomp_line_parser& p, rescomp_choice_list* l, std::string* error)
{
    p.next_word();  // choice
    rescomp_choice c;
    if (!read_quoted(p, &c.title, "a choice title", error) ||
        !read_quoted(p, &c.description, "a description", error) || !read_int16(p, &c.flag, "a flag", error) ||
        !nothing_left(p, error))
        return false;
    if (l->choices.size() >= rescomp_max_choices)
        return fail(error, "a choice list holds at most 20 choices");
    l->choices.push_back(c);
    return true;
}

// PANl has no single entry word, since its entry lines start with one of the control kinds;
// rescomp_form_is_entry handles it before asking here.
const char* entry_word(tb_ostype type)
{
    switch (type) {
    case type_menu: return "item";
    case type_intv: return "choice";
    default: return nullptr;
    }
}

std::string size_comment(const std::string& bytes)
{
    return "  # " + std::to_string(bytes.size()) + " bytes\n";
}

std::string attrs_text(int16_t attrs)
{
    if (attrs == 0)
        return "";
    // The mask keeps the number to two hex digits, even for a negative value, so the text always
    // fits the buffer.
    char text[16];
    std::snprintf(text, sizeof text, " attrs=0x%02x", static_cast<unsigned>(attrs & 0xFF));
    return text;
}

std::string number_text(int32_t v)
{
    return std::to_string(v);
}

// Title, attributes, fixed= and help= are written in the order header_panl reads them.
void dump_panl(const rescomp_pane_group& g, int16_t id, int16_t attrs, const std::string& bytes, std::string* out)
{
    *out = "PANl " + number_text(id) + " " + rescomp_quote(g.title) + attrs_text(attrs) +
           " fixed=" + (g.fixed ? "1" : "0");
    if (!g.help.empty())
        *out += " help=" + rescomp_quote(g.help);
    *out += size_comment(bytes);
    // The word for the kind cannot be null here, because rescomp_decode refuses a group with an
    // unknown kind.
    for (const rescomp_control& c : g.controls) {
        *out += "  " + std::string(rescomp_control_word(c.kind)) + " " + rescomp_quote(c.label);
        for (int16_t v : {c.left, c.top, c.right, c.bottom, c.value1, c.value2})
            *out += " " + number_text(v);
        if (!c.help.empty())
            *out += " help=" + rescomp_quote(c.help);
        *out += "\n";
    }
}

std::string name_text(const std::string& name)
{
    return name.empty() ? "" : " (" + rescomp_quote(name) + ")";
}

}  // namespace

int16_t rescomp_control_kind(const std::string& word)
{
    for (const kind_word& k : kind_words)
        if (word == k.word)
            return k.kind;
    return 0;
}

const char* rescomp_control_word(int16_t kind)
{
    for (const kind_word& k : kind_words)
        if (kind == k.kind)
            return k.word;
    return nullptr;
}

// A group with no help and no controls takes 5 bytes: 2 for the fixed flag, 1 for the NUL of the
// empty help text and 2 for the count.
std::string rescomp_encode(const rescomp_pane_group& g)
{
    std::string out;
    put16(&out, g.fixed ? 1 : 0);
    put_cstring(&out, g.help);
    put16(&out, static_cast<int32_t>(g.controls.size()));
    for (const rescomp_control& c : g.controls) {
        put16(&out, c.kind);
        put_cstring(&out, c.label);
        for (int16_t v : {c.left, c.top, c.right, c.bottom, c.value1, c.value2})
            put16(&out, v);
        put_cstring(&out, c.help);
    }
    return out;
}

// Id 128 with the title "File" and no entries takes 20 bytes: 2 for the id, 8 zeros, 4 for the
// enable bits, 5 for the title and 1 for the end mark. An entry "Open" adds 9.
std::string rescomp_encode(const rescomp_menu& m, int16_t id)
{
    std::string out;
    put16(&out, id);
    for (int i = 0; i < 4; ++i)
        put16(&out, 0);  // width, height, definition id, filler
    put16(&out, 0xFFFF);
    put16(&out, 0xFFFF);  // every entry enabled
    put_pstring(&out, m.title);
    for (const std::string& e : m.entries) {
        put_pstring(&out, e);
        out.append(4, '\0');  // no icon, key, mark or style
    }
    // There is no count of entries in a menu block; a zero where the next length would stand ends
    // the list.
    out.push_back('\0');
    return out;
}

std::string rescomp_encode(const rescomp_choice_list& l)
{
    std::string out;
    put16(&out, l.kind);
    put16(&out, static_cast<int32_t>(l.choices.size()));
    for (const rescomp_choice& c : l.choices) {
        put_cstring(&out, c.title);
        put_cstring(&out, c.description);
        put16(&out, c.flag);
    }
    return out;
}

// Accepts only what the encoder can produce, so encoding the result again gives the same bytes.
// After false the group may be partly filled and must not be used.
bool rescomp_decode(const std::string& bytes, rescomp_pane_group* g)
{
    block_reader r(bytes);
    int16_t flags = 0, count = 0;
    *g = rescomp_pane_group{};
    if (!r.read16(&flags) || (flags != 0 && flags != 1) || !r.cstring(&g->help) || !r.read16(&count) || count < 0 ||
        count > int16_t(rescomp_max_controls))
        return false;
    g->fixed = flags == 1;
    for (int16_t i = 0; i < count; ++i) {
        rescomp_control c;
        if (!r.read16(&c.kind) || !rescomp_control_word(c.kind) || !r.cstring(&c.label))
            return false;
        for (int16_t* v : {&c.left, &c.top, &c.right, &c.bottom, &c.value1, &c.value2})
            if (!r.read16(v))
                return false;
        if (!r.cstring(&c.help))
            return false;
        g->controls.push_back(c);
    }
    return r.done();
}

bool rescomp_decode(const std::string& bytes, int16_t id, rescomp_menu* m)
{
    block_reader r(bytes);
    *m = rescomp_menu{};
    int16_t head[5];
    uint32_t enabled = 0;
    for (int16_t& h : head)
        if (!r.read16(&h))
            return false;
    // The source form has no place for a different id inside the block, for sizes or for disabled
    // entries, so a menu that has them is refused here instead of losing them in the dump.
    if (head[0] != id || head[1] || head[2] || head[3] || head[4] || !r.read32(&enabled) || enabled != 0xFFFFFFFF ||
        !r.pstring(&m->title))
        return false;
    for (;;) {
        std::string entry;
        uint8_t length = 0;
        if (!r.byte(&length))
            return false;
        if (length == 0)
            break;
        std::string text;
        for (uint8_t i = 0; i < length; ++i) {
            uint8_t c = 0;
            if (!r.byte(&c))
                return false;
            text.push_back(static_cast<char>(c));
        }
        // These four bytes have to be zero, as the item line cannot express an icon, key, mark or
        // style.
        for (int i = 0; i < 4; ++i) {
            uint8_t z = 1;
            if (!r.byte(&z) || z != 0)
                return false;
        }
        // The length byte alone would allow 255, so the limits of entry_menu are checked again.
        if (text.size() > rescomp_max_menu_entry || m->entries.size() >= rescomp_max_menu_entries ||
            text.find('\0') != std::string::npos)
            return false;
        m->entries.push_back(text);
    }
    return r.done() && m->title.find('\0') == std::string::npos;
}

bool rescomp_decode(const std::string& bytes, rescomp_choice_list* l)
{
    block_reader r(bytes);
    int16_t count = 0;
    *l = rescomp_choice_list{};
    // The count is checked before the loop, so a negative or oversized one fails before any choice
    // is read.
    if (!r.read16(&l->kind) || !r.read16(&count) || count < 0 || count > int16_t(rescomp_max_choices))
        return false;
    for (int16_t i = 0; i < count; ++i) {
        rescomp_choice c;
        if (!r.cstring(&c.title) || !r.cstring(&c.description) || !r.read16(&c.flag))
            return false;
        l->choices.push_back(c);
    }
    return r.done();
}

// Returning true with *handled false means the line is not in a structured form and the caller
// should parse it otherwise. Once a form is recognised *handled is true even on failure, and the
// result then tells whether the line was valid. A PANl line that already has a name is not taken,
// since its title would be the name.
bool rescomp_form_header(rescomp_line_parser& p, rescomp_item* item, rescomp_open_form* form, bool* handled,
                         std::string* error)
{
    *handled = false;
    // Closes the form of the previous resource, so later indented lines cannot be added to it.
    form->type = 0;
    const bool quote = p.more() && p.peek() == '"';
    bool ok = true;
    if (item->type == type_panl && quote && !item->has_name)
        ok = header_panl(p, item, form, error);
    else if (item->type == type_menu && quote)
        ok = header_menu(p, item, form, error);
    else if (item->type == type_intv && p.more() && p.at("kind="))
        ok = header_intv(p, item, form, error);
    else if (item->type == type_text && quote)
        ok = header_text(p, item, error);
    else
        return true;
    *handled = true;
    // Encoded blocks carry their own terminators and page texts have none. Marked as data, the
    // bytes are written without the extra NUL a plain text gets.
    item->is_data = true;
    item->is_form = true;
    // A page text takes no entry lines, and a failed header opens no form.
    if (ok && item->type != type_text)
        form->type = item->type;
    return ok;
}

bool rescomp_form_is_entry(const std::string& line, const rescomp_open_form& form)
{
    // The indent is what separates an entry from a new resource: with a menu open, "  item ..." is
    // an entry, while the same words at the start of a line are not.
    if (form.type == 0 || line.empty() || (line[0] != ' ' && line[0] != '\t'))
        return false;
    rescomp_line_parser p(line);
    if (!p.more())
        return false;
    const std::string word = p.next_word();
    if (form.type == type_panl)
        return rescomp_control_kind(word) != 0;
    const char* expected = entry_word(form.type);
    return expected && word == expected;
}

bool rescomp_form_entry(const std::string& line, rescomp_item* item, rescomp_open_form* form, std::string* error)
{
    rescomp_line_parser p(line);
    // Moves past the indent, so that the entry's first word is next. The result is not needed,
    // because rescomp_form_is_entry has already found a word on an accepted line.
    p.more();
    switch (form->type) {
    case type_panl:
        if (!entry_control(p, &form->group, error))
            return false;
        // The whole block is built anew, because the count near its front changes with each
        // control. item->text is thus complete after every line, whether or not more follow.
        item->text = rescomp_encode(form->group);
        return true;
    case type_menu:
        if (!entry_menu(p, &form->menu, error))
            return false;
        item->text = rescomp_encode(form->menu, item->id);
        return true;
    case type_intv:
        if (!entry_choice(p, &form->list, error))
            return false;
        item->text = rescomp_encode(form->list);
        return true;
    default: return fail(error, "an entry line needs a structured resource above it");
    }
}

// On false nothing has been written to *out, and dump_one falls back to a quoted text or a hex
// block.
bool rescomp_form_dump(tb_ostype type, int16_t id, const std::string& name, int16_t attrs, const std::string& bytes,
                       std::string* out)
{
    const std::string head = rescomp_type_text(type) + " " + number_text(id);
    switch (type) {
    case type_panl: {
        rescomp_pane_group g;
        // The same rule as in header_panl; a group outside it would give a line the compiler
        // refuses.
        const int item_number = ((id % 100) + 100) % 100;
        if (!rescomp_decode(bytes, &g) || name.size() > rescomp_max_text || name.find('\0') != std::string::npos ||
            item_number < 1 || item_number > rescomp_max_groups)
            return false;
        g.title = name;
        dump_panl(g, id, attrs, bytes, out);
        return true;
    }
    case type_menu: {
        rescomp_menu m;
        if (!rescomp_decode(bytes, id, &m))
            return false;
        *out = head + name_text(name) + attrs_text(attrs) + " " + rescomp_quote(m.title) + size_comment(bytes);
        for (const std::string& e : m.entries)
            *out += "  item " + rescomp_quote(e) + "\n";
        return true;
    }
    case type_intv: {
        rescomp_choice_list l;
        if (!rescomp_decode(bytes, &l))
            return false;
        *out = head + name_text(name) + attrs_text(attrs) + " kind=" + number_text(l.kind) + size_comment(bytes);
        for (const rescomp_choice& c : l.choices)
            *out += "  choice " + rescomp_quote(c.title) + " " + rescomp_quote(c.description) + " " +
                    number_text(c.flag) + "\n";
        return true;
    }
    case type_text:
        // Page texts have no terminator; one with a NUL inside is dumped as hex.
        if (bytes.empty() || bytes.find('\0') != std::string::npos || bytes.size() > rescomp_max_page_text)
            return false;
        *out = head + name_text(name) + attrs_text(attrs) + " " + rescomp_quote(bytes) + size_comment(bytes);
        return true;
    default: return false;
    }
}
