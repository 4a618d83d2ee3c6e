/*
 * Writes and reads the GUID and size that start an object, and counts references down to the
 * deletion of owned objects.
 */
#include "output/asf_real/asf_longhand_object.h"

asf_result CASFLonghandObject::Persist(CASFBufferStream& s)
{
    return asf_out{s}.guid(guid_).u64(size_).result;
}

asf_result CASFLonghandObject::Load(CASFBufferStream& s)
{
    return asf_in{s}.guid(&guid_).u64(&size_).result;
}

uint32_t CASFLonghandObject::Release()
{
    // The count is unsigned and would wrap below 0.
    if (ref_ > 0)
        --ref_;
    if (ref_ == 0 && owner_) {
        delete this;
        return 0;
    }
    return ref_;
}
