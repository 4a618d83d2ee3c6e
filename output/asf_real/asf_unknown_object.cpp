#include "output/asf_real/asf_unknown_object.h"

// Copies the whole object, header included, when it lies within the buffer; otherwise
// nothing is consumed.
asf_result CASFUnknownObject::Load(CASFBufferStream& s)
{
    const size_t start = s.position();
    asf_result r = CASFLonghandObject::Load(s);
    s.set_position(start);
    if (r || size_ == 0)
        return r;
    std::vector<uint8_t>().swap(raw_);
    if (size_ > s.remaining())
        return asf_ok;
    try {
        raw_.resize(size_t(size_));
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    return s.ReadBytes(raw_.data(), raw_.size());
}
