// Text samples: the sample description carries the display flags, justification, text box
// and font; each sample its text and one style run with the font size.
#include "platform/quicktime/qt_out_text.h"

#include "platform/quicktime/qt_internal.h"
#include "platform/quicktime/qt_out_atoms.h"

#include <vector>

namespace {

void description(const qt_text_style& style, std::vector<uint8_t>* out)
{
    qt_atom_writer w{*out, {}};
    w.u32(0);  // size, set when the description is stored
    w.u32(qt_text_type);
    w.zeros(6);
    w.u16(1);  // data reference index
    w.u32(uint32_t(style.display_flags));
    w.u32(uint32_t(style.justification));
    for (int i = 0; i < 3; ++i) w.u16(0xFFFF);  // background colour: white, the default
    w.u16(uint16_t(style.box.top));
    w.u16(uint16_t(style.box.left));
    w.u16(uint16_t(style.box.bottom));
    w.u16(uint16_t(style.box.right));
    w.zeros(8);
    w.u16(uint16_t(style.font));
    w.u16(uint16_t(style.face));
    w.u8(0);
    w.u16(0);
    w.zeros(6);  // foreground colour: black
    w.u8(0);     // no font name: the number names it
}

void sample(const char* text, int32_t length, const qt_text_style& style, std::vector<uint8_t>* out)
{
    qt_atom_writer w{*out, {}};
    w.u16(uint32_t(length));
    w.bytes(reinterpret_cast<const uint8_t*>(text), size_t(length));
    // One style run over the whole text.
    w.begin(tb_fourcc("styl"));
    w.u16(1);
    w.u32(0);  // first character
    w.u16(uint16_t(style.line_height));
    w.u16(uint16_t(style.ascent));
    w.u16(uint16_t(style.font));
    w.u8(uint32_t(style.face));
    w.u8(0);
    w.u16(uint16_t(style.size));
    w.zeros(6);  // black
    w.end();
}

}  // namespace

int16_t qt_text_media_add_sample(qt_out_media media, const char* text, int32_t length, const qt_text_style& style,
                                 int32_t duration, int64_t* sample_time)
{
    if (length < 0 || length > 0xFFFF || (length > 0 && !text) || duration < 1) {
        qt_set_error(-50, "a text sample needs a text of at most 65535 bytes and a duration");
        return -50;
    }
    std::vector<uint8_t> desc;
    description(style, &desc);
    std::vector<uint8_t> data;
    sample(text, length, style, &data);
    return qt_add_out_media_sample(media, data.data(), int32_t(data.size()), duration, desc, 1, 0, sample_time);
}
