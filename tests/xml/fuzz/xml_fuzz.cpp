// libFuzzer harness: any bytes given to the XML parser give a tree or the parser's error;
// a parsed tree is written, parsed again (to the same tree, written the same) and read
// through the object mapping, and the
// bytes are read by every value converter, all without a crash or undefined behaviour.
#include "xml/xml_parse_exception.h"
#include "xml/xml_tag.h"
#include "xml/xom_conv_bs64.h"
#include "xml/xom_conv_fd.h"
#include "xml/xom_conv_str.h"
#include "xml/xom_make_conv.h"
#include "xml/xom_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct colour {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

struct sample {
    int32_t number;
    uint32_t wide;
    float real;
    colour rgb;
    unsigned char flag;
    unsigned char named;
    uint16_t list[3];
    char text[8];
    uint8_t block[7];
};

xom_field value(xom_conv* conv)
{
    return xom_field(conv->get_offset(), conv);
}

xom_field_map sample_map()
{
    xom_field_map m;
    m["a>n<"] = value(xom_conv_generic<int32_t>::create(offsetof(sample, number)));
    m["a>w<"] = value(xom_conv_generic<xom_ulong>::create(offsetof(sample, wide)));
    m["a>f<"] = value(xom_conv_generic<float>::create(offsetof(sample, real)));
    m["a>c<"] = value(xom_conv_generic<colour>::create(offsetof(sample, rgb)));
    m["a>b<"] = value(xom_conv_bool<unsigned char>::create(offsetof(sample, flag), "True", "False"));
    m["a>e<"] = value(xom_conv_enum<unsigned char>::create(offsetof(sample, named), {{"x", 1}, {"y", 2}}));
    m["a>t&"] = value(new xom_conv_str(offsetof(sample, text), 8, 1));
    m["a>d<"] = value(new xom_conv_bs64(offsetof(sample, block), 7));
    m["a>r<"] = value(new xom_conv_fd(offsetof(sample, number)));
    m["l>"] = xom_field(offsetof(sample, list), 3, sizeof(uint16_t), "i",
                        xom_conv_generic<uint16_t>::create(offsetof(sample, list)));
    return m;
}

void convert_all(const kx_string& text)
{
    sample s{};
    xom_parser parser(sample_map());
    xml_tag tag("a", nullptr);
    for (const char* name : {"n", "w", "f", "c", "b", "e", "d", "r"})
        tag.set_attribute(name, text);
    tag.add_text(text);
    parser.read_fields(&tag, &s, kx_string("a>"));
    kx_string out;
    xml_tag written("", nullptr);
    parser.write_object(&written, &s, 0);
    written.to_text(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    convert_all(kx_string(input.data(), static_cast<int32_t>(input.size())));

    xml_tag root("", nullptr);
    try {
        root.parse(input.data(), static_cast<int32_t>(input.size()));
    } catch (const xml_parse_exception& e) {
        if (e.line < 1 || e.column < 0)
            __builtin_trap();
        return 0;
    }
    kx_string text;
    try {
        root.to_text(text);
    } catch (const xml_exception&) {
        return 0;  // the writer refuses names that would read back as another tree
    }
    // A written document must read back as the tree it was written from: refused, or written
    // differently the second time, is a fault. (The first write may leave out what no XML
    // document can hold: text outside the elements, control characters.)
    xml_tag again("", nullptr);
    try {
        again.parse(text.c_str(), text.length());
    } catch (const xml_parse_exception&) {
        __builtin_trap();
    }
    kx_string text_again;
    again.to_text(text_again);
    if (!(text_again == text))
        __builtin_trap();
    sample s{};
    xom_parser parser(sample_map());
    parser.read_object(&again, &s, kx_string());
    return 0;
}
