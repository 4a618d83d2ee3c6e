/*
 * Turns five texts into little-endian bytes and writes all five lengths ahead of the texts, in the
 * order of the field enum, which is therefore part of the layout.
 */
#include "output/asf_real/asf_content_description_object.h"

asf_result CASFContentDescriptionObject::set(field f, const char16_t* s)
{
    std::vector<uint8_t>& text = texts_[f];
    std::vector<uint8_t>().swap(text);
    size_t n = 0;
    // 32,767 characters make 65,534 bytes; one more would make 65,536, which wraps to 0 in the
    // 16-bit length.
    while (s && s[n] && n < 32767)
        ++n;
    try {
        text.resize(2 * n);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    for (size_t i = 0; i < n; ++i) {
        // The low byte goes first whatever the stream's order, since byte strings are never
        // swapped: 0x0041 is stored as 41 00.
        text[2 * i] = uint8_t(s[i]);
        text[2 * i + 1] = uint8_t(s[i] >> 8);
    }
    return asf_ok;
}

uint32_t CASFContentDescriptionObject::GetSize() const
{
    uint32_t size = 34;
    for (const auto& t : texts_)
        size += uint32_t(t.size());
    return size;
}

asf_result CASFContentDescriptionObject::Persist(CASFBufferStream& s)
{
    asf_result r = persist_sized(s);
    if (r)
        return r;
    asf_out o{s};
    for (const auto& t : texts_)
        o.u16(uint16_t(t.size()));
    for (const auto& t : texts_)
        o.bytes(t);
    return o.result;
}

asf_result CASFContentDescriptionObject::Load(CASFBufferStream& s)
{
    asf_result r = CASFLonghandObject::Load(s);
    if (r)
        return r;
    uint16_t lengths[field_count] = {};
    asf_in in{s};
    for (auto& n : lengths)
        in.u16(&n);
    for (int i = 0; i < field_count; ++i)
        in.bytes(&texts_[i], lengths[i]);
    return in.result;
}
