// The root of everything that writes itself to, reads itself from and measures itself for
// a buffer stream: the ASF objects and the entries that live inside them.
#pragma once

#include "output/asf_real/asf_buffer_stream.h"

#include <new>

class CPersistentObject {
public:
    virtual ~CPersistentObject() = default;
    virtual asf_result Persist(CASFBufferStream& s) = 0;
    virtual asf_result Load(CASFBufferStream& s) = 0;
    virtual uint32_t GetSize() const = 0;
};

// A copy made through the copy constructor, or none when memory runs out.
template <class T>
T* asf_copy_of(const T& from)
{
    try {
        return new T(from);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
